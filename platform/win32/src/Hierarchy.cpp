// Parents, owners, siblings and children: walking and finding windows.
#include <algorithm>

#include "Desktop.h"
#include "Internal.h"
#include "base/WString.h"

using namespace win32;

// ---- Hierarchy ----
HWND GetParent(HWND wnd)
{
    if (!IsLive(wnd)) return nullptr;
    return wnd->parent ? wnd->parent : wnd->owner;
}

HWND GetAncestor(HWND wnd, UINT flags)
{
    if (!IsLive(wnd)) return nullptr;
    switch (flags) {
    case GA_PARENT: return wnd->parent;
    case GA_ROOT: return TopLevelOf(wnd);
    case GA_ROOTOWNER: {
        // From the top-level window only owner links are followed, so a dialog owned by a dialog
        // owned by the main window gives the main window.
        HWND r = TopLevelOf(wnd);
        while (r->owner) r = r->owner;
        return r;
    }
    default: return nullptr;
    }
}

HWND GetWindow(HWND wnd, UINT cmd)
{
    if (!IsLive(wnd)) return nullptr;
    if (cmd == GW_CHILD) return wnd->children.empty() ? nullptr : wnd->children.front();
    if (cmd == GW_OWNER) return wnd->owner;
    const auto& list = wnd->parent ? wnd->parent->children : TopLevels();
    // The NEXT and PREV steps below rely on a live window being in its parent's list, or in
    // TopLevels() when it has no parent.
    auto it = std::find(list.begin(), list.end(), wnd);
    switch (cmd) {
    case GW_HWNDFIRST: return list.front();
    case GW_HWNDLAST: return list.back();
    case GW_HWNDNEXT: return (it + 1) == list.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == list.begin() ? nullptr : *(it - 1);
    default: return nullptr;
    }
}

HWND GetTopWindow(HWND wnd)
{
    if (!wnd) return TopLevels().empty() ? nullptr : TopLevels().front();
    return GetWindow(wnd, GW_CHILD);
}

HWND GetDesktopWindow()
{
    return nullptr;
}

namespace {
// Finds the innermost visible child at a point given relative to the top-level window's corner.
// Children are tried front first, so the first hit wins; with no hit the answer is wnd itself.
HWND DeepestAt(HWND wnd, QPoint inTop)
{
    for (HWND c : wnd->children) {
        if (!(c->style & WS_VISIBLE) || !WindowRectInTop(c).contains(inTop)) continue;
        // A region is relative to its own window: for a child at (10, 20), the point (15, 25) is
        // tested as (5, 5).
        if (c->region && !c->region->contains(inTop - WindowRectInTop(c).topLeft())) continue;
        // Children are clipped to the parent's client area. Outside it no sibling can be hit
        // either, so the search ends with wnd.
        if (!ClientRectInTop(wnd).contains(inTop)) break;
        return DeepestAt(c, inTop);
    }
    return wnd;
}
} // namespace

HWND WindowFromPoint(POINT p)
{
    for (HWND t : TopLevels()) {
        // Layered windows that let input through (drag images, overlays) are never found.
        bool clickThrough = (t->exStyle & WS_EX_LAYERED) && (t->exStyle & WS_EX_TRANSPARENT);
        if (!(t->style & WS_VISIBLE) || t->minimized || clickThrough) continue;
        QPoint in(p.x - t->rect.left, p.y - t->rect.top);
        if (!WindowRectInTop(t).contains(in) || (t->region && !t->region->contains(in))) continue;
        // Pixels in the key colour are holes. COLORREF keeps red in the low byte and the surface
        // keeps blue there, hence the conversion; the alpha byte is masked off.
        if (HasColorKey(t) && t->surface.rect().contains(in) &&
            (t->surface.pixel(in) & 0x00FFFFFF) ==
                (qRgb(GetRValue(t->colorKey), GetGValue(t->colorKey), GetBValue(t->colorKey)) & 0x00FFFFFF))
            continue;
        if (t->perPixelAlpha && t->surface.rect().contains(in) && qAlpha(t->surface.pixel(in)) == 0) continue;
        // A disabled child hands the hit to its nearest enabled ancestor. The climb stops at the
        // top-level window, which is returned even when disabled.
        HWND w = DeepestAt(t, in);
        while (w != t && (w->style & WS_DISABLED)) w = w->parent;
        return w;
    }
    return nullptr;
}

// Looks at direct children only, and hidden or disabled ones count too.
HWND ChildWindowFromPoint(HWND parent, POINT cp)
{
    if (!IsLive(parent)) return nullptr;
    RECT cr;
    GetClientRect(parent, &cr);
    if (!PtInRect(&cr, cp)) return nullptr;
    for (HWND c : parent->children)
        if (PtInRect(&c->rect, cp)) return c;
    return parent;
}

HWND FindWindowW(LPCWSTR className, LPCWSTR title)
{
    for (HWND t : TopLevels()) {
        if (className && !base::WEqualsNoCase(t->className, base::View(className))) continue;
        if (title && t->text != base::View(title)) continue;
        return t;
    }
    // The windows of the user's other processes (another running instance).
    for (HWND f : ForeignTopLevels()) {
        auto state = QueryForeign(f);
        if (!state || (className && !base::WEqualsNoCase(state->className, base::View(className))) ||
            (title && state->title != base::View(title)))
            continue;
        return f;
    }
    return nullptr;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param)
{
    // A copy, because the callback may create or destroy windows while the list is walked.
    auto tops = TopLevels();
    for (HWND t : tops)
        if (IsLive(t) && !proc(t, param)) return FALSE;
    for (HWND f : ForeignTopLevels())
        if (!proc(f, param)) return FALSE;
    return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param)
{
    if (!IsLive(parent)) return FALSE;
    auto children = parent->children;
    for (HWND c : children) {
        if (!IsLive(c)) continue;
        if (!proc(c, param)) return FALSE;
        // The nested call also returns FALSE when the callback has just destroyed c, and that must
        // not end the walk over its siblings.
        if (!EnumChildWindows(c, proc, param) && IsLive(c) && !c->children.empty()) return FALSE;
    }
    return TRUE;
}
