/*
 * Ties the menu page to its editor and to the menu model. Keys, activation and focus are passed on
 * to Editor, which may be null and is checked before use. The background lives in a model element
 * set by SetBackgroundElement: the setters write a source, and for video a portion, into it and
 * put the old values back when a step fails. RenderBackground turns the element into a bitmap and
 * hands it to the base class's SetBackgroundImage, which shows it.
 */
#include "MenuDesigner/DVDMenuPageEx2.h"

#include <cmath>

#include "MenuDesigner/DVDMenuBound.h"
#include "MenuDesigner/MenuEditor.h"
#include "MenuModelCalls.h"

namespace menudesign {

using vcl::TClass;
using vcl::TMessage;
using vcl::TShiftState;

TClass& TDVDMenuPageEx2::Class()
{
    static TClass cls = [] {
        TClass c(u"TDVDMenuPageEx2", &TDVDMenuPageEx::Class());
        OnMessage(c, vcl::CM_FOCUSCHANGED, &TDVDMenuPageEx2::CMFocusChanged);
        OnMessage(c, CM_MENUITEM_ACTIVATE, &TDVDMenuPageEx2::CMItemActivate);
        OnMessage(c, CM_MENUITEM_FOCUS, &TDVDMenuPageEx2::CMItemFocus);
        return c;
    }();
    return cls;
}

TDVDMenuPageEx2::TDVDMenuPageEx2(vcl::TComponent* owner) : TDVDMenuPageEx(owner) {}

TDVDMenuPageEx2::~TDVDMenuPageEx2()
{
    // With the callback empty, CMFocusChanged stops before calling out, should the focus still
    // move while the page is taken down.
    OnFocusItem = nullptr;
}

void TDVDMenuPageEx2::SetBackgroundElement(IMenuVisionElement* element)
{
    // With a null element BackgroundSourceElement finds nothing, and the getters and setters built
    // on it return false.
    m_background = com::ComPtr<IMenuVisionElement>(element);
}

void TDVDMenuPageEx2::CMFocusChanged(TMessage& m)
{
    // The inherited handler runs first, so an open label edit is dealt with before the listener
    // hears of the new focus.
    DispatchInherited(Class(), m);
    if (!OnFocusItem) return;
    // The page itself, or anything else, focused: no item.
    auto* item = dynamic_cast<TDiagramItem*>(reinterpret_cast<vcl::TObject*>(m.WParam));
    // An item that belongs to another page is reported as no item.
    OnFocusItem(item && item->Panel() == this ? item : nullptr);
}

void TDVDMenuPageEx2::CMItemActivate(TMessage& m)
{
    // Only an item still on the page: it may have gone since the message was posted.
    auto* item = reinterpret_cast<TDiagramItem*>(m.WParam);
    if (Editor && Items()->IndexOf(item) >= 0) Editor->DeliverItemActivate(item);
}

void TDVDMenuPageEx2::CMItemFocus(TMessage& m)
{
    auto* target = reinterpret_cast<vcl::TObject*>(m.WParam);
    // The page is not in its own item list, so it is let through separately; any other pointer
    // must be found in the list before it is used, since the item may be gone.
    if (target != this && Items()->IndexOf(reinterpret_cast<TDiagramItem*>(m.WParam)) < 0) return;
    // Perform runs the focus handlers before it returns, so the flag is set for exactly the time
    // they take and the editor can tell this focus from a user's.
    if (Editor) Editor->SetServingOwnFocus(true);
    Perform(vcl::CM_FOCUSCHANGED, m.WParam, m.LParam);
    if (Editor) Editor->SetServingOwnFocus(false);
    // The editor posts this focus when it shows or builds a page: no person's
    // choice, so no floating tools for it, however late a busy machine
    // serves it (they would pop up over whatever the person does then).
    if (Editor) Editor->HideFloatingTools();
}

bool TDVDMenuPageEx2::CanDeleteItem(TDiagramItem* item)
{
    // Only labels of this class can go, and of those only ones with neither a group picture nor an
    // activation handler.
    auto* label = dynamic_cast<TDVDMenuLabelEx2*>(item);
    return label && !label->GroupPicture && !label->OnActivate;
}

bool TDVDMenuPageEx2::DeleteSelected(IMenuLayout* layout)
{
    bool deleted = false;
    // Runs backwards because removing an item shifts the ones after it: with items 1 and 2
    // selected, removing 2 first leaves 1 where it was.
    for (int i = Items()->Count() - 1; i >= 0; --i) {
        TDiagramItem* item = Items()->Items(i);
        if (!item->HasState(isSelected) || !CanDeleteItem(item)) continue;
        // CanDeleteItem has just checked the type, so a static cast is enough.
        auto* label = static_cast<TDVDMenuLabelEx2*>(item);
        // A label whose element stays in the model stays on the page too.
        if (layout && label->GetElement() && layout->RemoveElement(label->GetElement()) < 0) continue;
        // The editor lets go of the item while it is still on the page; after Remove the pointer
        // must not be used.
        if (Editor) Editor->Forget(item);
        Items()->Remove(item);
        deleted = true;
    }
    if (!deleted) return false;
    Invalidate();
    // One notice covers the whole batch, so it names no single item.
    if (Editor) Editor->ItemChanged(nullptr, mcMoved);
    return true;
}

bool TDVDMenuPageEx2::KeyDown(WORD& key, TShiftState shift)
{
    const bool handled = TDVDMenuPageEx::KeyDown(key, shift);
    // A key the base class has set to 0 is used up and must not trigger a command as well.
    if (!Editor || key == 0) return handled;
    const TShiftState mods = shift & ((1u << vcl::ssShift) | (1u << vcl::ssCtrl) | (1u << vcl::ssAlt));
    if (key == VK_DELETE) {
        // This is the editor's method, not the page's own of the same name, which needs a layout
        // passed in.
        Editor->DeleteSelected();
    } else if (key == VK_ESCAPE) {
        Editor->HideFloatingTools();
    } else if (mods == (1u << vcl::ssCtrl)) {
        // The letters count only with Ctrl alone, so Ctrl+Shift+C copies nothing. Delete and
        // Escape above work with any modifiers.
        if (key == 'C' && Editor->CanCopy())
            Editor->CopySelectedLabels();
        else if (key == 'V' && Editor->CanPaste())
            Editor->PasteLabels();
        else if (key == 'X' && Editor->CanCut())
            Editor->CutSelectedLabels();
    }
    return handled;
}

void TDVDMenuPageEx2::SetShowSafeRegion(bool on)
{
    if (on == m_showSafeRegion) return;
    m_showSafeRegion = on;
    Invalidate();
}

RECT TDVDMenuPageEx2::SafeRegionRect() const
{
    // Mapping is not a const method, hence the cast.
    const PageMapping map = const_cast<TDVDMenuPageEx2*>(this)->Mapping();
    const RectF page = map.RectToClient(GetPageRect());
    // A twentieth of the page is left free on each side, in whole client pixels. A page of 720 by
    // 576 at scale 1 gets margins of 36 and 29, which leaves 648 by 518.
    const float dx = std::round(page.width * 0.05f), dy = std::round(page.height * 0.05f);
    return RoundRect({page.left + dx, page.top + dy, page.width - 2 * dx, page.height - 2 * dy});
}

void TDVDMenuPageEx2::PaintForeground(lx::TGPGraphics* graphics)
{
    if (!m_showSafeRegion) return;
    const RECT r = SafeRegionRect();
    lx::TGPPen pen(0xFF0000FFu, 1.0f);
    pen.SetDashStyle(DashStyleDot);
    graphics->DrawRectangleI(&pen, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// ---------------------------------------------------------------- background in the model

com::ComPtr<IMenuImageElement> TDVDMenuPageEx2::BackgroundSourceElement() const
{
    // The element is looked up through the editor's current page on each call, so a change of page
    // needs no update here. A missing element, editor or page gives an empty pointer, as does a
    // failed lookup.
    if (!m_background || !Editor || !Editor->CurrentPage()) return {};
    com::ComPtr<IUnknown> object;
    if (Editor->CurrentPage()->GetElementObject(m_background.Get(), object.Out()) < 0) return {};
    return QueryAs<IMenuImageElement>(object.Get(), IID_IMenuImageElement);
}

bool TDVDMenuPageEx2::GetBackgroundSource(int state, int& kind, std::u16string& file)
{
    auto image = BackgroundSourceElement();
    INT k = 0;
    base::Bstr f;
    // The caller's variables are written only on success; on failure they keep their values.
    if (!image || image->GetSource(state, &k, f.Out()) < 0) return false;
    kind = k;
    file = f.Str();
    return true;
}

bool TDVDMenuPageEx2::GetBackgroundPortion(int state, LONGLONG& start, LONGLONG& end, int& value)
{
    auto image = BackgroundSourceElement();
    INT v = 0;
    if (!image || image->GetPortion(state, &start, &end, &v) < 0) return false;
    value = v;
    return true;
}

bool TDVDMenuPageEx2::GetBackgroundSourceDirect(int& kind, std::u16string& file)
{
    // Asks the stored element itself instead of the page's object for it, so this works without an
    // editor or a current page. Only the design state can be read this way.
    auto image = QueryAs<IMenuImageElement>(m_background.Get(), IID_IMenuImageElement);
    INT k = 0;
    base::Bstr f;
    if (!image || image->GetSource(kDesignState, &k, f.Out()) < 0) return false;
    kind = k;
    file = f.Str();
    return true;
}

bool TDVDMenuPageEx2::GetBackgroundPortionDirect(LONGLONG& start, LONGLONG& end, int& value)
{
    auto image = QueryAs<IMenuImageElement>(m_background.Get(), IID_IMenuImageElement);
    INT v = 0;
    if (!image || image->GetPortion(kDesignState, &start, &end, &v) < 0) return false;
    value = v;
    return true;
}

bool TDVDMenuPageEx2::RenderBackground()
{
    // The bitmap is passed straight on to SetBackgroundImage, whose result tells RenderElement
    // whether it was accepted.
    return RenderElement(m_background.Get(), [this](const BITMAPINFOHEADER* header, const BYTE* bits) {
        return SetBackgroundImage(header, bits);
    });
}

namespace {

constexpr INT kAllStates[] = {MST_PLAY, MST_ENTER, MST_EXIT};

// Keeps the source read before a change, so that a failed change can be undone.
struct TOldSource {
    INT kind = 0;
    base::Bstr file;
};

} // namespace

bool TDVDMenuPageEx2::SetBackgroundPicture(const std::u16string& file)
{
    auto image = BackgroundSourceElement();
    TOldSource old;
    // The old source must be read before anything is written; if it cannot be, nothing is changed.
    if (!image || image->GetSource(kDesignState, &old.kind, old.file.Out()) < 0) return false;
    bool ok = true;
    // The first failure stops the writing, because ok is tested before each call. A picture is
    // stored as kind 0, a video as kind 1.
    for (INT state : kAllStates) ok = ok && image->SetSource(state, 0, base::Bstr(file).Get()) >= 0;
    if (ok && RenderBackground()) return true;
    for (INT state : kAllStates) image->SetSource(state, old.kind, old.file.Get());
    // Rendered again after the old source is back, so that the page does not keep showing the
    // rejected one.
    RenderBackground();
    return false;
}

bool TDVDMenuPageEx2::SetBackgroundVideo(const std::u16string& file, int value, LONGLONG start, LONGLONG end)
{
    auto image = BackgroundSourceElement();
    TOldSource old;
    LONGLONG oldStart = 0, oldEnd = 0;
    INT oldValue = 0;
    if (!image || image->GetSource(kDesignState, &old.kind, old.file.Out()) < 0) return false;
    bool sourced = true;
    for (INT state : kAllStates) sourced = sourced && image->SetSource(state, 1, base::Bstr(file).Get()) >= 0;
    // Tells the undo step whether the old portion was really read. Without it, the initial zeros
    // could be written into the element as a portion.
    const bool portionRead = sourced && image->GetPortion(kDesignState, &oldStart, &oldEnd, &oldValue) >= 0;
    bool ok = portionRead;
    for (INT state : kAllStates) ok = ok && image->SetPortion(state, start, end, value) >= 0;
    if (ok && RenderBackground()) return true;
    // The portion goes back first and the source after it, the reverse of the order in which they
    // were set.
    if (portionRead)
        for (INT state : kAllStates) image->SetPortion(state, oldStart, oldEnd, oldValue);
    for (INT state : kAllStates) image->SetSource(state, old.kind, old.file.Get());
    RenderBackground();
    return false;
}

bool TDVDMenuPageEx2::SetBackgroundState(int state, const std::u16string& file, LONGLONG start, LONGLONG end, int value)
{
    auto image = BackgroundSourceElement();
    TOldSource old;
    LONGLONG oldStart = 0, oldEnd = 0;
    INT oldValue = 0;
    if (!image || image->GetSource(state, &old.kind, old.file.Out()) < 0) return false;
    bool ok = image->SetSource(state, 1, base::Bstr(file).Get()) >= 0;
    const bool portionRead = ok && image->GetPortion(state, &oldStart, &oldEnd, &oldValue) >= 0;
    ok = portionRead && image->SetPortion(state, start, end, value) >= 0;
    // The page shows the design state, so a change to another state needs no rendering.
    if (ok && state == kDesignState) ok = RenderBackground();
    if (ok) return true;
    if (portionRead) image->SetPortion(state, oldStart, oldEnd, oldValue);
    image->SetSource(state, old.kind, old.file.Get());
    return false;
}

bool TDVDMenuPageEx2::RefreshBackground()
{
    int kind = 0;
    std::u16string file;
    // An unreadable source is the one case that returns false; later steps that fail still end in
    // true.
    if (!GetBackgroundSource(kDesignState, kind, file)) return false;
    LONGLONG start = 0, end = 0;
    int value = 0;
    // Only kind 1 carries a portion to apply again, so a picture is left as it is.
    if (kind != 1 || !GetBackgroundPortion(kDesignState, start, end, value)) return true;
    if (!SetBackgroundState(kDesignState, file, start, end, value)) return true;
    // Each state gets its own source and portion back, so differing states stay different. One
    // that cannot be read is skipped.
    for (int state : {MST_ENTER, MST_EXIT}) {
        int k = 0;
        std::u16string f;
        LONGLONG s = 0, e = 0;
        int v = 0;
        if (GetBackgroundSource(state, k, f) && GetBackgroundPortion(state, s, e, v))
            SetBackgroundState(state, f, s, e, v);
    }
    return true;
}

} // namespace menudesign
