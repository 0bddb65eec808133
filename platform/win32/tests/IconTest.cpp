// Cursor and icon files read by hand, and file-type icons.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>

#include <thread>

#include "TestWindows.h"
#include "base/WString.h"
#include "testing/TestSupport.h"

namespace {

// Low byte first, as these files store numbers: 0x1234 becomes 34 12.
void Put16(QByteArray& b, int v)
{
    b.append(static_cast<char>(v & 0xFF));
    b.append(static_cast<char>((v >> 8) & 0xFF));
}

void Put32(QByteArray& b, quint32 v)
{
    // The low half goes first, so the four bytes are little-endian too.
    Put16(b, static_cast<int>(v & 0xFFFF));
    Put16(b, static_cast<int>(v >> 16));
}

// One image of an icon or cursor file: its payload and what the directory says.
struct Image {
    QByteArray payload;
    // The size goes into the directory as given and is not compared with the payload. The hot spot
    // is written for cursors only.
    int width, height, hotX = 0, hotY = 0;
};

// A device-independent bitmap of `bits` (1 or 32) per pixel with its AND
// mask; `colour(x, y)` gives 0xAARRGGBB (1 bit: white when non-zero),
// `clear(x, y)` sets the mask bit.
template <typename Colour, typename Clear>
QByteArray Dib(int w, int h, int bits, Colour colour, Clear clear)
{
    QByteArray b;
    Put32(b, 40);
    Put32(b, static_cast<quint32>(w));
    // The stored height counts the colour rows and the mask rows together: 64 for a picture 32
    // high.
    Put32(b, static_cast<quint32>(h * 2));
    Put16(b, 1);
    Put16(b, bits);
    // Six zero fields fill the header up to its 40 bytes: 16 are written above and 24 here. The
    // first of them is the compression, and zero means plain pixels.
    for (int i = 0; i < 6; ++i) Put32(b, 0);
    if (bits == 1) {
        Put32(b, 0x00000000); // palette: black, white
        Put32(b, 0x00FFFFFF);
    }
    // Rows are padded to whole 4-byte units: 16 pixels of 32 bits take 64 bytes, 32 pixels of 1
    // bit take 4.
    int stride = ((w * bits + 31) / 32) * 4;
    // Rows are stored from the bottom up, so the picture's last row is written first.
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(stride, 0);
        for (int x = 0; x < w; ++x) {
            quint32 c = colour(x, y);
            if (bits == 32) {
                // The bytes of a pixel are stored as blue, green, red, alpha.
                row[x * 4] = static_cast<char>(c & 0xFF);
                row[x * 4 + 1] = static_cast<char>((c >> 8) & 0xFF);
                row[x * 4 + 2] = static_cast<char>((c >> 16) & 0xFF);
                row[x * 4 + 3] = static_cast<char>(c >> 24);
            } else if (c) {
                // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        b += row;
    }
    // The mask has one bit per pixel whatever the colour depth, with the same padding: 16 pixels
    // need 2 bytes but take 4.
    int maskStride = ((w + 31) / 32) * 4;
    for (int y = h - 1; y >= 0; --y) {
        QByteArray row(maskStride, 0);
        for (int x = 0; x < w; ++x)
            if (clear(x, y)) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
        b += row;
    }
    return b;
}

QByteArray IconFile(int type, const std::vector<Image>& images)
{
    QByteArray b;
    Put16(b, 0);
    Put16(b, type);
    Put16(b, static_cast<int>(images.size()));
    // Payloads start after the 6-byte header and 16 bytes for each entry, so with two images the
    // first begins at 38. Each entry then moves the offset on by its payload, which requires the
    // payloads to follow in the same order.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (const Image& i : images) {
        b.append(static_cast<char>(i.width & 0xFF));
        b.append(static_cast<char>(i.height & 0xFF));
        b.append('\0');
        b.append('\0');
        // The two fields depend on the file type: a cursor (2) keeps its hot spot there, an icon
        // the number of planes and the bits per pixel.
        Put16(b, type == 2 ? i.hotX : 1);
        Put16(b, type == 2 ? i.hotY : 32);
        Put32(b, static_cast<quint32>(i.payload.size()));
        Put32(b, offset);
        offset += static_cast<quint32>(i.payload.size());
    }
    for (const Image& i : images) b += i.payload;
    return b;
}

// Two sizes: 16 x 16 with alpha (hot spot 3, 4) and 32 x 32 in one bit per
// pixel (hot spot 7, 9): white left half, black right half, the top two rows
// see-through.
QByteArray TwoSizeCursor()
{
    Image small{Dib(
                    16, 16, 32, [](int, int) { return 0xFF0000FFu; }, [](int, int) { return false; }),
                16, 16, 3, 4};
    Image large{Dib(
                    32, 32, 1, [](int x, int) { return x < 16 ? 1u : 0u; }, [](int, int y) { return y < 2; }),
                32, 32, 7, 9};
    return IconFile(2, {small, large});
}

HCURSOR LoadFrom(const testsupport::TempFolder& folder, const QByteArray& bytes, const std::string& name = "c.cur")
{
    QFile f(QString::fromStdString(folder.File(name)));
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    // Closed before loading, so the bytes are written out when the loader opens the file.
    f.close();
    // Written the way the program names files beside it: with backslashes.
    std::string path = folder.Path() + "\\" + name;
    return LoadCursorFromFileW(base::Utf8ToUtf16(path).c_str());
}

TEST(IconFileTest, CursorFileGivesTheNearestSizeWithItsHotSpotAndMask)
{
    win32::EnsureApplication();
    testsupport::TempFolder folder;
    HCURSOR cursor = LoadFrom(folder, TwoSizeCursor());
    ASSERT_TRUE(cursor);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(cursor, &info));
    // The hot spot tells which image was taken: 7, 9 belongs to the 32 x 32 one, 3, 4 to the
    // smaller.
    EXPECT_EQ(info.xHotspot, 7u);
    EXPECT_EQ(info.yHotspot, 9u);
    const QImage& colour = *win32::BitmapImage(info.hbmColor);
    ASSERT_EQ(colour.size(), QSize(32, 32));
    // Column 5 is in the white half and column 20 in the black one, both below the masked rows.
    // Row 1 is masked, so its alpha must be 0.
    EXPECT_EQ(colour.pixel(5, 10), 0xFFFFFFFFu);
    EXPECT_EQ(colour.pixel(20, 10), 0xFF000000u);
    EXPECT_EQ(qAlpha(colour.pixel(5, 1)), 0);
    // GetIconInfo hands over both bitmaps, and the caller has to delete them apart from the
    // cursor.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyCursor(cursor);
}

TEST(IconFileTest, IconFileWithAPngImageLoads)
{
    win32::EnsureApplication();
    QImage picture(32, 32, QImage::Format_ARGB32);
    // Half-transparent green: the alpha 0x80 must come through the PNG payload unchanged.
    picture.fill(0x8000FF00u);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    testsupport::TempFolder folder;
    HCURSOR icon = LoadFrom(folder, IconFile(1, {Image{png, 32, 32}}), "i.ico");
    ASSERT_TRUE(icon);
    ICONINFO info;
    ASSERT_TRUE(GetIconInfo(icon, &info));
    EXPECT_EQ(info.xHotspot, 0u);
    EXPECT_EQ(qAlpha(win32::BitmapImage(info.hbmColor)->pixel(3, 3)), 0x80);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

TEST(IconFileTest, DamagedFilesGiveNoCursor)
{
    win32::EnsureApplication();
    const QByteArray good = IconFile(2,
                                     {Image{Dib(
                                                32, 32, 1, [](int, int) { return 1u; }, [](int, int) { return false; }),
                                            32, 32}});
    // Offsets into the good file: the only directory entry starts at 6, its bitmap header at 22.
    constexpr int entry = 6, dib = 6 + 16;
    // Changes a copy and leaves the good file as it is. The value is written low byte first:
    // patched(2, 3, 2) puts 03 00 into the type field.
    auto patched = [&](int at, quint32 value, int bytes) {
        QByteArray b = good;
        for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        return b;
    };
    // Each case breaks one thing. In the entry, +8 is the image's size and +12 its offset; in the
    // bitmap header, +4 is the width, +8 the height, +14 the bits per pixel and +16 the
    // compression. A width of 200 needs 28 bytes a row, so 32 rows take 896 bytes, more than the
    // payload holds.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"too short", good.left(5)},
        {"directory cut off", good.left(entry + 8)},
        {"unknown type", patched(2, 3, 2)},
        {"no images", patched(4, 0, 2)},
        {"image past the end", patched(entry + 12, 0x7FFFFFF0u, 4)},
        {"image larger than the file", patched(entry + 8, 0xFFFFFFFFu, 4)},
        {"file cut inside the image", good.left(good.size() - 100)},
        {"huge bitmap width", patched(dib + 4, 100000, 4)},
        {"rows beyond the image", patched(dib + 4, 200, 4)},
        {"no rows", patched(dib + 8, 0, 4)},
        {"odd bit count", patched(dib + 14, 7, 2)},
        {"compressed bitmap", patched(dib + 16, 1, 4)},
    };
    testsupport::TempFolder folder;
    // The undamaged file has to load first, otherwise the null results below would prove nothing.
    ASSERT_TRUE(LoadFrom(folder, good));
    for (const Case& c : cases) EXPECT_EQ(LoadFrom(folder, c.bytes), nullptr) << c.what;
}

// ---- File-type icons ----

QSize IconSize(HICON icon)
{
    ICONINFO ii;
    // A failed query gives an invalid QSize, which matches none of the expected sizes.
    if (!GetIconInfo(icon, &ii)) return QSize();
    QSize size = win32::BitmapImage(ii.hbmColor)->size();
    DeleteObject(ii.hbmColor);
    DeleteObject(ii.hbmMask);
    return size;
}

TEST(ShellIconTest, FilesOfOneTypeShareAnIconInBothSizes)
{
    win32::EnsureApplication();
    testsupport::TempFolder folder;
    // All four files get the same content, so different icons can only come from their names.
    for (const char* name : {"a.png", "b.png", "c.txt", "d.html"}) {
        QFile f(QString::fromStdString(folder.File(name)));
        f.open(QIODevice::WriteOnly);
        f.write("x");
    }
    auto info = [&](const std::string& path, UINT flags, DWORD attributes = 0) {
        SHFILEINFOW i;
        // Zero means failure for the flags used through this helper. The attributes count only
        // together with SHGFI_USEFILEATTRIBUTES.
        DWORD_PTR ok = SHGetFileInfoW(base::Utf8ToUtf16(path).c_str(), attributes, &i, sizeof i, flags);
        EXPECT_NE(ok, 0u) << path;
        return i;
    };
    SHFILEINFOW a = info(folder.File("a.png"),
                         SHGFI_SYSICONINDEX | SHGFI_TYPENAME | SHGFI_DISPLAYNAME | SHGFI_SMALLICON);
    SHFILEINFOW b = info(folder.File("b.png"), SHGFI_SYSICONINDEX);
    SHFILEINFOW text = info(folder.File("c.txt"), SHGFI_SYSICONINDEX);
    SHFILEINFOW dir = info(folder.Path(), SHGFI_SYSICONINDEX | SHGFI_ATTRIBUTES);
    EXPECT_EQ(a.iIcon, b.iIcon);
    EXPECT_NE(a.iIcon, text.iIcon);
    EXPECT_NE(a.iIcon, dir.iIcon);
    EXPECT_EQ(dir.dwAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_EQ(std::u16string(a.szDisplayName), u"a.png");
    EXPECT_NE(a.szTypeName[0], 0);
    // An index stands for one type; the second argument chooses between the small and the large
    // picture.
    EXPECT_EQ(IconSize(win32::ShellIconAt(a.iIcon, true)), QSize(16, 16));
    EXPECT_EQ(IconSize(win32::ShellIconAt(a.iIcon, false)), QSize(32, 32));

    SHFILEINFOW large = info(folder.File("a.png"), SHGFI_ICON | SHGFI_LARGEICON);
    EXPECT_EQ(IconSize(large.hIcon), QSize(32, 32));
    // SHGFI_ICON gives the caller an icon of its own to destroy, unlike a plain index.
    DestroyIcon(large.hIcon);

    // A name alone, for a file that is not there, with the caller's attributes.
    SHFILEINFOW missing;
    // Without SHGFI_USEFILEATTRIBUTES the file must exist, so this fails. With the flag the name
    // and the attributes decide, and the result is the index already used for a.png or for the
    // folder.
    EXPECT_EQ(SHGetFileInfoW(u"/no/such/picture.png", 0, &missing, sizeof missing, SHGFI_SYSICONINDEX), 0u);
    EXPECT_EQ(info("/no/such/picture.png", SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES).iIcon, a.iIcon);
    EXPECT_EQ(info("/no/such/folder", SHGFI_SYSICONINDEX | SHGFI_USEFILEATTRIBUTES, FILE_ATTRIBUTE_DIRECTORY).iIcon,
              dir.iIcon);

    // The thumbnail thread asks from its own thread, for a type not seen before.
    int fromThread = -1;
    // A new type goes to the end of the list, so its index equals the count taken before: with 3
    // icons known, the next one is 3.
    int known = win32::ShellIconCount();
    std::thread worker([&] { fromThread = info(folder.File("d.html"), SHGFI_SYSICONINDEX).iIcon; });
    // Joining first makes the thread's write to fromThread visible here before it is read.
    worker.join();
    EXPECT_EQ(fromThread, known);
    EXPECT_EQ(IconSize(win32::ShellIconAt(fromThread, true)), QSize(16, 16));
}

} // namespace
