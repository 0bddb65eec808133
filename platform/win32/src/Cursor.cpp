// Cursors and icons: the system set as Qt cursor shapes, cursor and icon
// files (IconFile.cpp), and drawing icons into a DC.
#include <cstdint>
#include <vector>

#include "GdiInternal.h"
#include "Host.h"
#include "base/File.h"
#include "base/Path.h"
#include "base/WString.h"

// Cursors and icons share one record, so a handle of either kind goes through the same code.
// Pictures enter through IconFromImage, from files or from a pair of bitmaps, while the system
// shapes come from SystemCursor and have no image. SetCursor and ShowCursor change the two
// globals, and ApplyCursor carries the result to the widget under the mouse. A record is a plain
// heap object that lives until DestroyCursor, except a shared one, which stays for the life of the
// process.
struct HCURSOR__ {
    // Made from the image when first shown: pixmaps belong to the GUI thread,
    // and icons are also made on others (file-type icons).
    std::optional<QCursor> cursor;
    QImage image; // icons and file cursors
    POINT hotspot;
    bool shared = false;
};

namespace win32 {
namespace {

HCURSOR g_current = nullptr;
// The cursor shows while this is zero or more, so one ShowCursor(FALSE) from the start gives -1
// and hides it. Calls nest: two hides need two shows.
int g_showCount = 0;

// The ids are the numbers behind the IDC_ constants. An id without a case gets the arrow, so the
// lookup cannot fail.
Qt::CursorShape ShapeOf(ULONG_PTR id)
{
    switch (id) {
    case 32513: return Qt::IBeamCursor;
    case 32514: return Qt::WaitCursor;
    case 32515: return Qt::CrossCursor;
    case 32516: return Qt::UpArrowCursor;
    case 32642: return Qt::SizeFDiagCursor;
    case 32643: return Qt::SizeBDiagCursor;
    case 32644: return Qt::SizeHorCursor;
    case 32645: return Qt::SizeVerCursor;
    case 32646: return Qt::SizeAllCursor;
    case 32648: return Qt::ForbiddenCursor;
    case 32649: return Qt::PointingHandCursor;
    case 32650: return Qt::BusyCursor;
    case 32651: return Qt::WhatsThisCursor;
    default: return Qt::ArrowCursor;
    }
}

} // namespace

QCursor CursorOf(HCURSOR cursor)
{
    if (!cursor) return QCursor(Qt::ArrowCursor);
    // The pixmap is made on the first request and kept. System cursors come with this field
    // filled, so their empty image is never converted.
    if (!cursor->cursor)
        cursor->cursor = QCursor(QPixmap::fromImage(cursor->image), cursor->hotspot.x, cursor->hotspot.y);
    return *cursor->cursor;
}

HICON IconFromImage(const QImage& image, POINT hotspot)
{
    // A null image gives a null handle, so a caller need not test the image first.
    if (image.isNull()) return nullptr;
    auto* c = new HCURSOR__;
    c->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    c->hotspot = hotspot;
    return c;
}

QImage IconImage(HICON icon)
{
    return icon ? icon->image : QImage();
}

HCURSOR SystemCursor(LPCWSTR id)
{
    // Never destroyed, like every registry of the window layer: objects with
    // static lifetime still pump messages and close windows at exit.
    static auto& cursors = *new std::map<ULONG_PTR, HCURSOR>{};
    // The id is a small number held in a pointer, so the pointer value itself is the key and is
    // not read as a string.
    auto key = reinterpret_cast<ULONG_PTR>(id);
    auto it = cursors.find(key);
    if (it != cursors.end()) return it->second;
    auto* c = new HCURSOR__;
    c->cursor = QCursor(ShapeOf(key));
    // The map hands the same record to every caller, so DestroyCursor must leave it alone.
    c->shared = true;
    cursors[key] = c;
    return c;
}

void ApplyCursor(HCURSOR cursor)
{
    // Without a window or widget under the mouse nothing is drawn now, but SetCursor has already
    // stored the handle in g_current.
    HWND over = LastMouseWindow();
    QWidget* w = over ? WindowWidget(over) : nullptr;
    if (!w) return;
    if (g_showCount < 0 || !cursor)
        w->setCursor(Qt::BlankCursor);
    else
        w->setCursor(CursorOf(cursor));
}

} // namespace win32

using namespace win32;

HCURSOR LoadCursorW(HINSTANCE, LPCWSTR name)
{
    // Only numeric ids are served; a cursor named by a string gives null.
    if (!name || !IS_INTRESOURCE(name)) return nullptr;
    EnsureApplication();
    return SystemCursor(name);
}

HCURSOR LoadCursorFromFileW(LPCWSTR fileName)
{
    EnsureApplication();
    std::string path = base::NormalizeSeparators(base::Utf16ToUtf8(base::View(fileName)));
    std::vector<std::uint8_t> bytes;
    QImage image;
    POINT hotspot;
    // The order matters: the file is parsed only once its bytes are read, and image and hotspot
    // are used only if both steps succeed.
    if (!base::ReadFileBytes(path, bytes) ||
        !ReadIconFile(QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())),
                      GetSystemMetrics(SM_CXCURSOR), image, hotspot))
        return nullptr;
    return IconFromImage(image, hotspot);
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR old = g_current;
    g_current = cursor;
    if (cursor != old) ApplyCursor(cursor);
    return old;
}

HCURSOR GetCursor()
{
    return g_current;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    // A shared cursor reports success without being freed; null reports failure.
    if (!cursor || cursor->shared) return cursor != nullptr;
    // Otherwise GetCursor would return, and ShowCursor would apply, a freed record.
    if (g_current == cursor) g_current = nullptr;
    delete cursor;
    return TRUE;
}

BOOL DestroyIcon(HICON icon)
{
    return DestroyCursor(icon);
}

HICON CopyIcon(HICON icon)
{
    if (!icon) return nullptr;
    auto* c = new HCURSOR__(*icon);
    // The copy belongs to the caller even when the source is a system cursor, so DestroyIcon must
    // be able to free it.
    c->shared = false;
    return c;
}

BOOL GetIconInfo(HICON icon, ICONINFO* info)
{
    // System cursors hold only a Qt shape and no pixels, so they fail here.
    if (!icon || !info || icon->image.isNull()) return FALSE;
    info->fIcon = TRUE;
    info->xHotspot = static_cast<DWORD>(icon->hotspot.x);
    info->yHotspot = static_cast<DWORD>(icon->hotspot.y);
    info->hbmColor = BitmapFromImage(icon->image);
    QImage mask(icon->image.size(), QImage::Format_ARGB32_Premultiplied);
    // Black in the mask marks a pixel to draw and white one to leave out. Partial alpha counts as
    // drawn: alpha 1 gives black, alpha 0 gives white. CreateIconIndirect reads the mask the same
    // way.
    for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
            mask.setPixel(x, y, qAlpha(icon->image.pixel(x, y)) ? 0xFF000000 : 0xFFFFFFFF);
    info->hbmMask = BitmapFromImage(mask);
    BitmapOf(info->hbmMask)->mono = true;
    return TRUE;
}

HICON CreateIconIndirect(const ICONINFO* info)
{
    if (!info || !BitmapOf(info->hbmColor)) return nullptr;
    QImage color = BitmapOf(info->hbmColor)->image.convertToFormat(QImage::Format_ARGB32);
    // Bitmaps without real transparency may carry alpha 0 in every pixel. One nonzero alpha is
    // enough to trust the channel, and then the mask is ignored.
    bool hasAlpha = false;
    for (int y = 0; y < color.height() && !hasAlpha; ++y)
        for (int x = 0; x < color.width(); ++x)
            if (qAlpha(color.pixel(x, y)) != 0) {
                hasAlpha = true;
                break;
            }
    HBITMAP__* mask = BitmapOf(info->hbmMask);
    for (int y = 0; y < color.height(); ++y)
        for (int x = 0; x < color.width(); ++x) {
            QRgb p = color.pixel(x, y);
            // A pixel outside a smaller mask, or with no mask at all, counts as opaque. With no
            // alpha in the color bitmap, a white mask pixel gives alpha 0 and a black one 255.
            bool transparent = mask && mask->image.rect().contains(x, y) && (mask->image.pixel(x, y) & 0x00FFFFFF);
            int a = hasAlpha ? qAlpha(p) : (transparent ? 0 : 255);
            color.setPixel(x, y, qRgba(qRed(p), qGreen(p), qBlue(p), a));
        }
    return IconFromImage(color, POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)});
}

int ShowCursor(BOOL show)
{
    g_showCount += show ? 1 : -1;
    ApplyCursor(g_current);
    return g_showCount;
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int w, int h, UINT, HBRUSH, UINT)
{
    if (!icon || icon->image.isNull()) return FALSE;
    Target t;
    if (!Resolve(dc, t)) return FALSE;
    QPainter p(t.image);
    SetupPainter(p, dc, t);
    // Set after SetupPainter, so that the icon is blended by its alpha whatever mode the painter
    // was given.
    p.setCompositionMode(QPainter::CompositionMode_SourceOver);
    // Each side falls back by itself: w 16 and h 0 draw a 32x32 icon as 16x32. DrawIcon passes 0
    // for both to get the natural size.
    QSize size(w > 0 ? w : icon->image.width(), h > 0 ? h : icon->image.height());
    p.drawImage(QRect(QPoint(x, y), size), icon->image);
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon)
{
    return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}
