// Window regions, layered attributes (alpha and colour key) and flashing.
#include <QApplication>

#include "GdiInternal.h"
#include "Host.h"

namespace win32 {

// Keeps the parts of a window's look that lie outside its painting: region, opacity, colour key
// and ready-made layered content. The functions that change them store the new values in the
// window first and call ApplyShape afterwards, because the Qt mask is computed from those fields
// and, for a colour key, from the pixels the surface holds at that moment. UpdateLayeredWindow
// switches a window to given content; SetLayeredWindowAttributes switches it back to painting
// through messages.
QRegion ColorKeyRegion(HWND top)
{
    const QImage& s = top->surface;
    // The alpha byte is dropped here and in the comparison below, so a pixel matches the key by
    // colour alone.
    QRgb key = qRgb(GetRValue(top->colorKey), GetGValue(top->colorKey), GetBValue(top->colorKey)) & 0x00FFFFFF;
    QRegion shown;
    for (int y = 0; y < s.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        int start = -1;
        // The step past the last pixel counts as not kept and so closes a run that reaches the
        // right edge: in a row 4 wide with pixels 2 and 3 kept, x = 4 adds a rectangle 2 wide.
        for (int x = 0; x <= s.width(); ++x) {
            bool keep = x < s.width() && (line[x] & 0x00FFFFFF) != key;
            if (keep && start < 0) start = x;
            if (!keep && start >= 0) {
                shown += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return shown;
}

bool HasColorKey(HWND wnd)
{
    return !wnd->parent && (wnd->exStyle & WS_EX_LAYERED) && (wnd->layeredFlags & LWA_COLORKEY);
}

void ApplyShape(HWND wnd)
{
    if (!wnd->widget) return;
    std::optional<QRegion> shape = wnd->region;
    if (HasColorKey(wnd)) shape = shape ? (*shape & ColorKeyRegion(wnd)) : ColorKeyRegion(wnd);
    if (shape)
        wnd->widget->setMask(*shape);
    else
        wnd->widget->clearMask();
}

} // namespace win32

using namespace win32;

// ---- Regions and layering ----
int SetWindowRgn(HWND wnd, HRGN region, BOOL redraw)
{
    if (!IsLive(wnd)) return 0;
    if (region) {
        wnd->region = RegionOf(region);
        // The window has its own copy, so the handle is used up here; after the early return of 0
        // it is still the caller's.
        DeleteObject(region);
    } else {
        wnd->region.reset();
    }
    ApplyShape(wnd);
    if (redraw && (wnd->style & WS_VISIBLE)) {
        InvalidateWhole(wnd);
        if (wnd->parent) InvalidateAreaInParent(wnd, wnd->rect);
    }
    return 1;
}

int GetWindowRgn(HWND wnd, HRGN region)
{
    if (!IsLive(wnd) || !wnd->region || !region) return ERROR;
    SetRegionOf(region, *wnd->region);
    return wnd->region->isEmpty() ? NULLREGION : wnd->region->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL SetLayeredWindowAttributes(HWND wnd, COLORREF key, BYTE alpha, DWORD flags)
{
    if (!IsLive(wnd) || !(wnd->exStyle & WS_EX_LAYERED)) return FALSE;
    wnd->colorKey = key;
    wnd->alpha = (flags & LWA_ALPHA) ? alpha : 255;
    wnd->layeredFlags = flags;
    if (wnd->layeredContent) {
        // Back to painting through messages.
        wnd->layeredContent = false;
        wnd->perPixelAlpha = false;
        if (wnd->widget) wnd->widget->setAttribute(Qt::WA_TranslucentBackground, false);
        InvalidateWhole(wnd);
    }
    if (wnd->widget && !wnd->parent) wnd->widget->setWindowOpacity(wnd->alpha / 255.0);
    ApplyShape(wnd);
    FlushToScreen(wnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND wnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    if (!IsLive(wnd) || !(wnd->exStyle & WS_EX_LAYERED)) return FALSE;
    if (key) *key = wnd->colorKey;
    if (alpha) *alpha = wnd->alpha;
    if (flags) *flags = wnd->layeredFlags;
    return TRUE;
}

BOOL UpdateLayeredWindow(HWND wnd, HDC, const POINT* pos, const SIZE* size, HDC src, const POINT* srcPos, COLORREF key,
                         const BLENDFUNCTION* blend, DWORD flags)
{
    if (!IsLive(wnd) || wnd->parent || !(wnd->exStyle & WS_EX_LAYERED)) return FALSE;
    Target source;
    // Resolved before anything changes, so a bad source leaves the window as it was.
    if (src && !Resolve(src, source)) return FALSE;
    UINT move = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW | (pos ? 0 : SWP_NOMOVE) | (size ? 0 : SWP_NOSIZE);
    if (pos || size)
        SetWindowPos(wnd, nullptr, pos ? pos->x : 0, pos ? pos->y : 0, size ? size->cx : 0, size ? size->cy : 0, move);
    // SetWindowPos can send messages, and a handler may have destroyed the window.
    if (!IsLive(wnd)) return FALSE;
    bool perPixel = (flags & ULW_ALPHA) && blend && (blend->AlphaFormat & AC_SRC_ALPHA);
    wnd->layeredContent = true;
    wnd->perPixelAlpha = perPixel;
    // Cleared after the resize, so that an update it asked for does not lead to painting over the
    // content set below.
    wnd->update = QRegion();
    wnd->ncDirty = false;
    if (src) {
        QSize windowSize(wnd->rect.right - wnd->rect.left, wnd->rect.bottom - wnd->rect.top);
        QPoint at = (srcPos ? QPoint(srcPos->x, srcPos->y) : QPoint()) + source.offset;
        QImage content(windowSize, QImage::Format_ARGB32_Premultiplied);
        // Window area the source does not cover stays transparent, or turns black in the RGB32
        // form.
        content.fill(Qt::transparent);
        QPainter p(&content);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(QPoint(), *source.image, QRect(at, windowSize));
        p.end();
        wnd->surface = perPixel ? content : content.convertToFormat(QImage::Format_RGB32);
    }
    wnd->alpha = (flags & ULW_ALPHA) && blend ? blend->SourceConstantAlpha : 255;
    wnd->colorKey = key;
    // Translated to the LWA bits, so that HasColorKey and GetLayeredWindowAttributes work the same
    // whichever call set them.
    wnd->layeredFlags = ((flags & ULW_ALPHA) ? LWA_ALPHA : 0) | ((flags & ULW_COLORKEY) ? LWA_COLORKEY : 0);
    if (wnd->widget) {
        wnd->widget->setAttribute(Qt::WA_TranslucentBackground, perPixel);
        wnd->widget->setWindowOpacity(wnd->alpha / 255.0);
    }
    ApplyShape(wnd);
    FlushToScreen(wnd);
    return TRUE;
}

BOOL FlashWindowEx(const FLASHWINFO* info)
{
    if (!info || !IsLive(info->hwnd)) return FALSE;
    // Count times interval gives the alert's length in milliseconds: 3 flashes of 500 make 1500.
    if (info->hwnd->widget)
        QApplication::alert(TopLevelOf(info->hwnd)->widget.get(), static_cast<int>(info->uCount * info->dwTimeout));
    return TRUE;
}
