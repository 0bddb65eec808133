/*
 * Produces thumbnails and icons for files, and holds an icon as a graphic object. A thumbnail
 * comes from the first source that yields an image: the desktop's thumbnail cache, the picture
 * decoder, then a video frame; the result is shrunk to the requested box. The decoders are started
 * on first use, kept per thread, and released by ClearShellCache or when the thread ends. The icon
 * graphic owns its handle, so replacing, loading and copying all go through one setter that
 * destroys the previous one.
 */
#include "LxControls/IconImage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>

#include <array>
#include <memory>

#include "Corvanta.h"
#include "LxControls/LxCommon.h"
#include "Pixelry.h"
#include "base/Bstr.h"
#include "com/ComPtr.h"
#include "win32/ShellApi.h"
#include "win32/Surface.h"

using namespace vcl;
using com::ComPtr;

namespace lx {

namespace {

QString ToQString(const String& s)
{
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// The freedesktop flavours, by their largest side.
constexpr std::array<std::pair<int, const char*>, 4> kFlavours{
    {{128, "normal"}, {256, "large"}, {512, "x-large"}, {1024, "xx-large"}}};

// Shrinks to the box with the proportions kept and never enlarges: 400 x 300 into 100 x 100 gives
// 100 x 75, while 50 x 40 comes back as it is. A null image or an empty box gives a null image.
QImage Fit(const QImage& image, int width, int height, bool highQuality)
{
    if (image.isNull() || width <= 0 || height <= 0) return QImage();
    if (image.width() <= width && image.height() <= height) return image;
    return image.scaled(width, height, Qt::KeepAspectRatio,
                        highQuality ? Qt::SmoothTransformation : Qt::FastTransformation);
}

// Only the exact sizes of the table match; any other number, such as 200, falls back to the first
// entry, "normal".
const char* FlavourName(int pixels)
{
    for (const auto& [size, name] : kFlavours)
        if (size == pixels) return name;
    return kFlavours.front().second;
}

// The name is the MD5 of the encoded file URI, so the path must be absolute and encoded the same
// way as by the program that stored the thumbnail. Whether the file exists is not checked.
QString ThumbnailPath(const QFileInfo& file, int pixels)
{
    const QByteArray uri = QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded();
    const QByteArray md5 = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return folder + QStringLiteral("/thumbnails/") + QLatin1String(FlavourName(pixels)) + u'/' + QLatin1String(md5) +
           QStringLiteral(".png");
}

// The cached thumbnail when it was made from the file as it is now (its URI
// and modification time recorded in the PNG's text); the flavours that need
// no enlarging come first, smallest first.
QImage CachedThumbnail(const QFileInfo& file, int wanted)
{
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(file.absoluteFilePath()).toEncoded());
    const QString mtime = QString::number(file.lastModified().toSecsSinceEpoch());
    // For a wanted side of 200 the order is 256, 512, 1024, then 128; for 600 it is 1024, 512,
    // 256, 128.
    std::vector<int> order;
    for (const auto& [pixels, name] : kFlavours)
        if (pixels >= wanted) order.push_back(pixels);
    for (auto it = kFlavours.rbegin(); it != kFlavours.rend(); ++it)
        if (it->first < wanted) order.push_back(it->first);
    for (int pixels : order) {
        QImage image(ThumbnailPath(file, pixels));
        // A PNG without the time entry gives an empty text, which never equals mtime, so it is
        // passed over like an outdated one.
        if (image.isNull() || image.text(QStringLiteral("Thumb::MTime")) != mtime) continue;
        const QString recorded = image.text(QStringLiteral("Thumb::URI"));
        // A missing URI is accepted, since the file name already depends on it; only a different
        // one rules the image out.
        if (!recorded.isEmpty() && recorded != uri) continue;
        return image;
    }
    return QImage();
}

// What a thread keeps for decoding until it calls ClearShellCache.
struct Decoders {
    bool pixelryStarted = false;
    ComPtr<IStockwell> resources;
    ComPtr<ICorvanta> service;
    ~Decoders() { Clear(); }
    // Can be called repeatedly: the exchange pairs each startup with one shutdown, and the next
    // decode starts everything again.
    void Clear()
    {
        service.Reset();
        resources.Reset();
        if (std::exchange(pixelryStarted, false)) PixelryShutdown();
    }
};

Decoders& ThreadDecoders()
{
    thread_local Decoders decoders;
    return decoders;
}

QImage DecodePicture(const String& fileName)
{
    Decoders& d = ThreadDecoders();
    if (!d.pixelryStarted) {
        PixelryStartup();
        d.pixelryStarted = true;
    }
    PixelrySetPictureFile(fileName.c_str());
    std::unique_ptr<PixelryPicture> picture(PixelryLoadPicture());
    // The file name is a setting of the library and not an argument of the load, so it is taken
    // back once the load is done.
    PixelrySetPictureFile(nullptr);
    if (!picture || picture->IsEmpty()) return QImage();
    // Rows come bottom-up.
    const QImage rows(picture->GetBits(), picture->GetWidth(), picture->GetHeight(), picture->GetStride(),
                      QImage::Format_ARGB32);
    // The QImage above only wraps the picture's memory. Mirroring makes a copy of its own, which
    // stays valid after the picture is freed on return.
    return rows.mirrored();
}

QImage VideoFrame(const String& fileName, int width, int height)
{
    Decoders& d = ThreadDecoders();
    if (!d.resources && FAILED(CreateResourceInstance(d.resources.Out()))) return QImage();
    if (!d.service && FAILED(CreateServiceInstance(d.service.Out()))) return QImage();
    const base::Bstr path(fileName);
    ComPtr<IAVResource> resource;
    if (FAILED(d.resources->OpenAVResource(path.Get(), resource.Out()))) return QImage();
    INT videoWidth = 0, videoHeight = 0;
    if (FAILED(resource->GetValuePair(&videoWidth, &videoHeight)) || videoWidth <= 0 || videoHeight <= 0)
        return QImage();
    QSize size(videoWidth, videoHeight);
    // Only larger videos are scaled: 1920 x 1080 into 256 x 256 asks for 256 x 144.
    if (videoWidth > width || videoHeight > height) size = size.scaled(width, height, Qt::KeepAspectRatio);
    ClipCreatingArgs args{CLIP_KIND_MEDIA, resource.Get()};
    // Integer scaling can bring a very flat video to a height of 0 (4000 x 10 into 100 x 100), so
    // each side is raised to at least 1 below.
    ComPtr<IClip> clip;
    if (FAILED(d.service->CreateClip(&args, clip.Out())) ||
        FAILED(clip->SetThumbnailSize(std::max(1, size.width()), std::max(1, size.height()))))
        return QImage();
    const BitmapInfoHeader* header = nullptr;
    const BYTE* bits = nullptr;
    if (FAILED(clip->GetThumbnail(&header, &bits)) || !header || !bits || header->biBitCount != 32) return QImage();
    const int w = header->biWidth;
    const int h = std::abs(header->biHeight);
    const QImage rows(bits, w, h, w * 4, QImage::Format_RGB32);
    // A positive height means rows stored bottom-up, a negative one top-down. Both branches copy
    // the pixels, because the wrapped bits are not owned by the image.
    return header->biHeight > 0 ? rows.mirrored() : rows.copy();
}

} // namespace

std::string FreedesktopThumbnailPath(const String& fileName, int pixels)
{
    return ThumbnailPath(QFileInfo(ToQString(fileName)), pixels).toStdString();
}

QImage ShellThumbnailImage(const String& fileName, int width, int height, bool highQuality)
{
    const QFileInfo file(ToQString(fileName));
    if (width <= 0 || height <= 0 || !file.isFile()) return QImage();
    // The larger side picks the flavour, so that the cached image covers the box in both
    // directions where possible.
    QImage image = CachedThumbnail(file, std::max(width, height));
    if (image.isNull()) image = DecodePicture(fileName);
    if (image.isNull()) image = VideoFrame(fileName, width, height);
    return Fit(image, width, height, highQuality);
}

bool GetShellThumbnail(const String& fileName, int width, int height, HBITMAP& bitmap, bool highQuality)
{
    const QImage image = ShellThumbnailImage(fileName, width, height, highQuality);
    // On failure the variable is set to null; a handle it held before is overwritten, not deleted.
    bitmap = image.isNull() ? nullptr
                            : win32::BitmapFromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    return bitmap != nullptr;
}

bool GetShellIcon(const String& fileName, int size, HICON& icon)
{
    SHFILEINFOW info;
    // The size only chooses between the system's small and large icon: 16 gives the small one, 17
    // already the large one.
    const UINT flags = SHGFI_ICON | (size <= 16 ? SHGFI_SMALLICON : SHGFI_LARGEICON);
    icon = SHGetFileInfoW(fileName.c_str(), 0, &info, sizeof(info), flags) ? info.hIcon : nullptr;
    return icon != nullptr;
}

void ClearShellCache()
{
    // Reaches only the calling thread's decoders; other threads keep theirs.
    ThreadDecoders().Clear();
}

// ---------------------------------------------------------------- TIconEx

TClass& TIconEx::Class()
{
    static TClass cls(u"TIconEx", &TGraphic::Class());
    return cls;
}

TIconEx::~TIconEx()
{
    DestroyIcon(m_icon);
}

void TIconEx::SetHandle(HICON icon)
{
    // Setting the same handle again must stop here, or the icon being kept would be destroyed.
    if (icon == m_icon) return;
    DestroyIcon(m_icon);
    m_icon = icon;
    if (OnChange) OnChange(this);
}

int TIconEx::Width() const
{
    int w = 0, h = 0;
    GetIconSize(m_icon, w, h);
    return w;
}

int TIconEx::Height() const
{
    int w = 0, h = 0;
    GetIconSize(m_icon, w, h);
    return h;
}

void TIconEx::Draw(TCanvas* canvas, const RECT& rect)
{
    if (m_icon)
        DrawIconEx(canvas->Handle(), rect.left, rect.top, m_icon, rect.right - rect.left, rect.bottom - rect.top, 0,
                   nullptr, DI_NORMAL);
}

void TIconEx::LoadFromStream(TStream* stream)
{
    // Takes everything from the current position to the end, so the icon has to be the last thing
    // in the stream.
    QByteArray bytes(static_cast<qsizetype>(stream->Size() - stream->Position()), Qt::Uninitialized);
    stream->ReadBuffer(bytes.data(), bytes.size());
    const QImage image = QImage::fromData(bytes, "ICO");
    if (image.isNull()) throw EInvalidGraphicOperation(u"Invalid icon");
    HBITMAP color = win32::BitmapFromImage(image.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    ICONINFO info;
    info.hbmColor = color;
    SetHandle(CreateIconIndirect(&info));
    // CreateIconIndirect copies the bitmap, so this one still has to be deleted here.
    DeleteObject(color);
}

void TIconEx::SaveToStream(TStream* stream)
{
    ICONINFO info;
    if (!GetIconInfo(m_icon, &info)) return;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (const QImage* image = win32::BitmapImage(info.hbmColor)) image->save(&buffer, "ICO");
    // GetIconInfo hands out new bitmaps that the caller must delete.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    stream->WriteBuffer(bytes.constData(), bytes.size());
}

void TIconEx::Assign(TPersistent* source)
{
    if (auto* other = dynamic_cast<TIconEx*>(source)) {
        // Each object destroys its own handle, so the other's icon is copied and not shared.
        SetHandle(other->m_icon ? CopyIcon(other->m_icon) : nullptr);
        return;
    }
    TGraphic::Assign(source);
}

} // namespace lx
