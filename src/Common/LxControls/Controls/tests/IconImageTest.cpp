// File pictures: thumbnails from the desktop's thumbnail cache while they are
// current, else decoded from real pictures and videos made with ffmpeg; the
// file-type icon; an icon drawn stretched.
#include <gtest/gtest.h>

#include <QFileInfo>
#include <QImage>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "LxControls/IconImage.h"
#include "base/WString.h"
#include "testing/TestSupport.h"
#include "win32/Surface.h"

using namespace lx;

namespace {

// Checks which pixels a file's thumbnail is made from, what comes back when there is none, and how
// an icon is stretched. The fixture points XDG_CACHE_HOME at a scratch folder before each test, so
// thumbnails planted by the Cache helper lie where the lookup searches, and it puts the variable
// back afterwards. Test files are real ones in a flat colour, so one pixel from the middle of a
// result tells its source. Colours that went through an encoder are compared with a tolerance,
// sizes exactly.
String Wide(const std::string& s)
{
    return base::Utf8ToUtf16(s);
}

// Compares channel by channel and ignores alpha. With the default of 24, a green of 128 still
// matches 110 but not 100.
bool Near(QRgb a, QRgb b, int tolerance = 24)
{
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The halves round down, so a 96 x 72 image is read at (48, 36). The image must not be null or
// empty, as there is no such pixel then.
QRgb Middle(const QImage& image)
{
    return image.pixel(image.width() / 2, image.height() / 2);
}

// A scratch folder that also stands in for the user's cache folder.
class IconImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // File-type icons come from the desktop's icon theme, through Qt.
        win32::EnsureApplication();
        const char* previous = std::getenv("XDG_CACHE_HOME");
        // The value is copied because setenv may invalidate the pointer that getenv returned. An
        // empty optional keeps "was not set" apart from "was set to an empty text".
        m_previousCache = previous ? std::optional<std::string>(previous) : std::nullopt;
        setenv("XDG_CACHE_HOME", m_folder.File("cache").c_str(), 1);
    }
    void TearDown() override
    {
        ClearShellCache();
        // A variable that was not set before is removed again, since an empty value is not the
        // same as none.
        if (m_previousCache)
            setenv("XDG_CACHE_HOME", m_previousCache->c_str(), 1);
        else
            unsetenv("XDG_CACHE_HOME");
    }
    std::string Picture(const std::string& name, const std::string& colour, const std::string& size)
    {
        const std::string path = m_folder.File(name);
        // An ASSERT cannot be used in a function that returns a value, so a failed ffmpeg run is
        // recorded and the path is returned all the same.
        EXPECT_TRUE(
            testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=" + colour + ":s=" + size, "-frames:v", "1", path}));
        return path;
    }
    // Writes a cached thumbnail for `file` as a thumbnailer would.
    void Cache(const std::string& file, int pixels, QRgb colour, qint64 mtime)
    {
        // The path comes from the function under test, so this helper agrees with the lookup even
        // if both are wrong; the MD5 test pins the path itself.
        const std::string path = FreedesktopThumbnailPath(Wide(file), pixels);
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        // The thumbnail is 4:3 like the photo it stands for: 128 pixels give 128 x 96.
        QImage thumb(pixels, pixels * 3 / 4, QImage::Format_ARGB32);
        thumb.fill(colour);
        // The freedesktop thumbnail standard ties a thumbnail to its file by these two PNG texts.
        // The encoded URI is pure ASCII, so fromLatin1 loses nothing.
        thumb.setText(QStringLiteral("Thumb::URI"),
                      QString::fromLatin1(QUrl::fromLocalFile(QString::fromStdString(file)).toEncoded()));
        thumb.setText(QStringLiteral("Thumb::MTime"), QString::number(mtime));
        // A failure here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(thumb.save(QString::fromStdString(path), "PNG"));
    }
    static qint64 MTime(const std::string& file)
    {
        return QFileInfo(QString::fromStdString(file)).lastModified().toSecsSinceEpoch();
    }

    testsupport::TempFolder m_folder;
    std::optional<std::string> m_previousCache;
};

TEST_F(IconImageTest, CachePathIsTheMd5OfTheFileUri)
{
    // The freedesktop example: file:///home/jens/photos/me.png.
    setenv("XDG_CACHE_HOME", "/c", 1);
    // The size picks only the folder, 128 for normal and 256 for large. The hash depends on the
    // URI alone and is the same in both.
    EXPECT_EQ(FreedesktopThumbnailPath(u"/home/jens/photos/me.png", 128),
              "/c/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png");
    EXPECT_EQ(FreedesktopThumbnailPath(u"/home/jens/photos/me.png", 256),
              "/c/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png");
}

TEST_F(IconImageTest, CurrentCachedThumbnailsAreTakenStaleOnesAreNot)
{
    const std::string photo = Picture("photo.png", "red", "320x240");
    // The photo is red and the planted thumbnail blue, so the colour shows which one was used. The
    // offset is in seconds: -100 records a time older than the file's own.
    const struct {
        const char* what;
        qint64 mtimeOffset;
        QRgb expected;
    } cases[] = {
        {"current", 0, qRgb(0, 0, 255)}, {"stale", -100, qRgb(255, 0, 0)}, // the file changed since: decoded again
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both rounds write the same cache file, so the stale entry replaces the current one.
        Cache(photo, 128, qRgb(0, 0, 255), MTime(photo) + c.mtimeOffset);
        const QImage thumb = ShellThumbnailImage(Wide(photo), 96, 96, true);
        ASSERT_FALSE(thumb.isNull());
        EXPECT_TRUE(Near(Middle(thumb), c.expected)) << std::hex << Middle(thumb);
        // Both sources end at the same size: the photo's 320 x 240 times 0.3 and the thumbnail's
        // 128 x 96 times 0.75 are each 96 x 72.
        EXPECT_EQ(thumb.width(), 96);
        EXPECT_EQ(thumb.height(), 72);
    }
}

TEST_F(IconImageTest, PicturesAndVideosAreDecodedAndFitted)
{
    const std::string small = Picture("small.jpg", "green", "40x30");
    const std::string wide = Picture("wide.png", "blue", "400x100");
    const std::string video = m_folder.File("clip.mp4");
    ASSERT_TRUE(
        testsupport::Ffmpeg({"-f", "lavfi", "-i", "color=c=yellow:s=160x120:d=1:r=10", "-pix_fmt", "yuv420p", video}));
    // The box is 96 x 96 and the tighter side decides: 400 x 100 shrinks by 0.24 to 96 x 24, 160 x
    // 120 by 0.6 to 96 x 72.
    const struct {
        std::string file;
        int width, height;
        QRgb colour;
    } cases[] = {
        {small, 40, 30, qRgb(0, 128, 0)}, // never enlarged
        {wide, 96, 24, qRgb(0, 0, 255)},
        {video, 96, 72, qRgb(255, 255, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        HBITMAP bitmap = nullptr;
        ASSERT_TRUE(GetShellThumbnail(Wide(c.file), 96, 96, bitmap, false));
        const QImage* image = win32::BitmapImage(bitmap);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        // The tolerance is wider here because JPEG and yuv420p video do not give colours back
        // exactly.
        EXPECT_TRUE(Near(Middle(*image), c.colour, 40)) << std::hex << Middle(*image);
        DeleteObject(bitmap);
    }
}

TEST_F(IconImageTest, FilesThatAreNoPictureGiveNoThumbnailButAnIcon)
{
    const std::string text = m_folder.File("notes.txt");
    ASSERT_TRUE(testsupport::Run({"sh", "-c", "echo notes > " + text}));
    for (const std::string& file : {text, m_folder.File("missing.jpg")}) {
        // The handle starts as a non-null dummy, so a null afterwards proves that the failing call
        // cleared it.
        HBITMAP bitmap = reinterpret_cast<HBITMAP>(1);
        EXPECT_FALSE(GetShellThumbnail(Wide(file), 96, 96, bitmap, true)) << file;
        EXPECT_EQ(bitmap, nullptr);
    }
    HICON icon = nullptr;
    ASSERT_TRUE(GetShellIcon(Wide(text), 32, icon));
    int w = 0, h = 0;
    GetIconSize(icon, w, h);
    EXPECT_EQ(w, 32);
    DestroyIcon(icon);
}

TEST(IconExTest, DrawsStretchedAndReportsItsOwnSize)
{
    QImage square(32, 32, QImage::Format_ARGB32_Premultiplied);
    square.fill(qRgb(200, 0, 0));
    HBITMAP colour = win32::BitmapFromImage(square);
    ICONINFO info;
    info.hbmColor = colour;
    TIconEx icon;
    icon.SetHandle(CreateIconIndirect(&info));
    // CreateIconIndirect copies the bitmap, so it can be deleted before the icon is measured and
    // drawn.
    DeleteObject(colour);
    EXPECT_EQ(icon.Width(), 32);
    EXPECT_EQ(icon.Height(), 32);

    vcl::TBitmap target;
    target.SetSize(80, 80);
    target.Canvas()->Brush()->SetColor(vcl::clWhite);
    target.Canvas()->FillRect(RECT{0, 0, 80, 80});
    // The 32 pixel icon is stretched to 64. The right and bottom edges are exclusive, so pixel 71
    // is the last one painted and 72 stays white.
    icon.Draw(target.Canvas(), RECT{8, 8, 72, 72});
    const QImage drawn = target.Image();
    // Setting the alpha bits on the drawn pixel leaves only red, green and blue to be compared.
    EXPECT_EQ(drawn.pixel(8, 8) | 0xFF000000, qRgb(200, 0, 0));
    EXPECT_EQ(drawn.pixel(71, 71) | 0xFF000000, qRgb(200, 0, 0));
    EXPECT_EQ(drawn.pixel(72, 72) | 0xFF000000, qRgb(255, 255, 255));
    EXPECT_EQ(drawn.pixel(7, 40) | 0xFF000000, qRgb(255, 255, 255));
}

} // namespace
