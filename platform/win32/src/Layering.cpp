// Window regions, layered attributes (alpha and colour key) and flashing.
#include <QApplication>

#include "Host.h"
#include "Internal.h"

namespace win32 {

QRegion ColorKeyRegion(HWND top)
{
    const QImage& s = top->surface;
    QRgb key = qRgb(GetRValue(top->colorKey), GetGValue(top->colorKey), GetBValue(top->colorKey)) & 0x00FFFFFF;
    QRegion shown;
    for (int y = 0; y < s.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(s.constScanLine(y));
        int start = -1;
        for (int x = 0; x <= s.width(); ++x) {
            bool keep = x < s.width() && (line[x] & 0x00FFFFFF) != key;
            if (keep && start < 0)
                start = x;
            if (!keep && start >= 0) {
                shown += QRect(start, y, x - start, 1);
                start = -1;
            }
        }
    }
    return shown;
}

bool HasColorKey(HWND wnd) { return !wnd->parent && (wnd->exStyle & WS_EX_LAYERED) && (wnd->layeredFlags & LWA_COLORKEY); }

void ApplyShape(HWND wnd)
{
    if (!wnd->widget)
        return;
    std::optional<QRegion> shape = wnd->region;
    if (HasColorKey(wnd))
        shape = shape ? (*shape & ColorKeyRegion(wnd)) : ColorKeyRegion(wnd);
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
    if (!IsLive(wnd))
        return 0;
    if (region) {
        wnd->region = RegionOf(region);
        DeleteObject(region);
    } else {
        wnd->region.reset();
    }
    ApplyShape(wnd);
    if (redraw && (wnd->style & WS_VISIBLE)) {
        InvalidateWhole(wnd);
        if (wnd->parent)
            InvalidateAreaInParent(wnd, wnd->rect);
    }
    return 1;
}

int GetWindowRgn(HWND wnd, HRGN region)
{
    if (!IsLive(wnd) || !wnd->region || !region)
        return ERROR;
    SetRegionOf(region, *wnd->region);
    return wnd->region->isEmpty() ? NULLREGION : wnd->region->rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

BOOL SetLayeredWindowAttributes(HWND wnd, COLORREF key, BYTE alpha, DWORD flags)
{
    if (!IsLive(wnd) || !(wnd->exStyle & WS_EX_LAYERED))
        return FALSE;
    wnd->colorKey = key;
    wnd->alpha = (flags & LWA_ALPHA) ? alpha : 255;
    wnd->layeredFlags = flags;
    if (wnd->widget && !wnd->parent)
        wnd->widget->setWindowOpacity(wnd->alpha / 255.0);
    ApplyShape(wnd);
    FlushToScreen(wnd);
    return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND wnd, COLORREF* key, BYTE* alpha, DWORD* flags)
{
    if (!IsLive(wnd) || !(wnd->exStyle & WS_EX_LAYERED))
        return FALSE;
    if (key)
        *key = wnd->colorKey;
    if (alpha)
        *alpha = wnd->alpha;
    if (flags)
        *flags = wnd->layeredFlags;
    return TRUE;
}

BOOL FlashWindowEx(const FLASHWINFO* info)
{
    if (!info || !IsLive(info->hwnd))
        return FALSE;
    if (info->hwnd->widget)
        QApplication::alert(TopLevelOf(info->hwnd)->widget.get(), static_cast<int>(info->uCount * info->dwTimeout));
    return TRUE;
}
