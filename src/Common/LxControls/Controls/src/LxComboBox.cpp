/*
 * Puts a skin on the system combo box and builds a colour picker on top of it. WndProc is the
 * centre: notifications go to CNCommand, painting goes to PaintSkinned when a skin item exists,
 * and the rest falls through to the class library. The edit part has its window procedure
 * replaced, so its keys pass through KeyDown, KeyPress and TypeAhead before the edit sees them.
 * CreateWnd obtains the edit and list handles and DestroyWnd clears them, so code between tests
 * them for null. The colour combo keeps each colour in its item's object slot and puts off filling
 * the list until there is a window and loading has ended.
 */
#include "LxControls/LxComboBox.h"

#include <algorithm>

#include "ControlDraw.h"
#include "base/Time.h"
#include "base/WString.h"
#include "base/Format.h"
#include "vcl/Dialogs.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

// ---------------------------------------------------------------- TLxCustomComboBox

// The published classes chain to the list control, not to the class
// library's combo box: the colour combo publishes a Style of its own (a set
// of colour sources), which must not meet the combo style in a form file.
TClass& TLxCustomComboBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxCustomComboBox", &TCustomListControl::Class());
        using T = TLxCustomComboBox;
        Publisher<T>(c)
            .Str(u"SkinName", &T::SkinName, &T::SetSkinName)
            .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
            .Boolean(u"AutoComplete", &T::AutoComplete, &T::SetAutoComplete)
            .Integer(u"AutoCompleteDelay", &T::AutoCompleteDelay, &T::SetAutoCompleteDelay)
            .Boolean(u"AutoDropDown", &T::AutoDropDown, &T::SetAutoDropDown)
            .Boolean(u"AutoCloseUp", &T::AutoCloseUp, &T::SetAutoCloseUp)
            .Integer(u"DropDownCount", &T::DropDownCount, &T::SetDropDownCount)
            .Method(u"OnChange", &T::OnChange)
            .Method(u"OnSelect", &T::OnSelect)
            .Method(u"OnDropDown", &T::OnDropDown)
            .Method(u"OnCloseUp", &T::OnCloseUp);
        return c;
    }();
    return cls;
}

TLxCustomComboBox::TLxCustomComboBox(TComponent* owner)
    : TCustomComboBox(owner), m_listScrollBar(std::make_unique<TNCScrollBar>(this, SkinEngine()))
{
    // csReflector has the notifications a combo box sends to its parent come back to this control
    // as CN_ messages, which WndProc handles.
    ControlStyle |= csFixedHeight | csReflector;
    SetParentColor(false);
    // The scroll bar object exists from the start, but it is attached to a window in CreateWnd,
    // once the list handle is known.
    m_listScrollBar->SetTimerClipping(false);
    m_hideFocus = !GetKeyboardCues();
    UpdateSkin();
}

// The window goes while this object still answers its messages: the edit
// part's procedure and the list's scroll bar call back into it.
TLxCustomComboBox::~TLxCustomComboBox()
{
    m_fade.reset();
    DestroyHandle();
}

TSkinItem* TLxCustomComboBox::SkinItem()
{
    // Refreshes just the pointer when the skin has changed. The part numbering and the
    // transparency are brought up to date by UpdateSkin.
    if (m_skinGeneration != SkinEngine()->Generation()) {
        m_skinItem = SkinEngine()->GetItem(m_skinItemName);
        m_skinGeneration = SkinEngine()->Generation();
    }
    return m_skinItem;
}

void TLxCustomComboBox::UpdateSkin()
{
    m_skinItem = SkinEngine()->GetItem(m_skinItemName);
    m_skinGeneration = SkinEngine()->Generation();
    const TFrameLayout layout = FrameLayoutOf(m_skinItem);
    // Records how the skin numbers its parts. If set, the button is part 0, its glyph part 1 and
    // the frame part 2; otherwise the frame is 0, the button 1 and the glyph 2.
    m_frameIsPart2 = layout.frameIsPart2;
    if (TSkinItemPart* applied = layout.applied) {
        SetTransparent(applied->IsTransparent());
        applied->ApplyToControl(this);
        // Double buffering is switched on for a transparent skin and is not switched off again by
        // a later opaque one.
        if (Transparent()) SetDoubleBuffered(true);
    }
    Invalidate();
}

void TLxCustomComboBox::SetSkinName(const String& name)
{
    String item;
    int32_t partId = 0;
    ParseSkinPartName(name, item, partId);
    // The part id is parsed but plays no role here: two names that differ just in the part count
    // as the same skin.
    if (item == m_skinItemName) return;
    m_skinItemName = item;
    UpdateSkin();
}

void TLxCustomComboBox::SetTransparent(bool on)
{
    ControlStyle = on ? ControlStyle | csParentBackground : ControlStyle & ~csParentBackground;
    Invalidate();
}

// For properties that become window styles. CreateParams reads them when a window is made, so an
// existing window must be rebuilt; without one, storing the value is enough.
template <class V>
void TLxCustomComboBox::SetAndRecreate(V& field, V value)
{
    if (field == value) return;
    field = value;
    if (HandleAllocated()) RecreateWnd();
}

void TLxCustomComboBox::SetCharCase(TEditCharCase c)
{
    SetAndRecreate(m_charCase, c);
}
void TLxCustomComboBox::SetBorderStyle(TBorderStyle style)
{
    SetAndRecreate(m_borderStyle, style);
}
void TLxCustomComboBox::SetNoIntegralHeight(bool on)
{
    SetAndRecreate(m_noIntegralHeight, on);
}

void TLxCustomComboBox::SetEnableResizing(bool on)
{
    // Passed on before the window is rebuilt. CreateWnd passes the stored value again when it
    // attaches the new list.
    m_listScrollBar->SetAddSizeGrid(on);
    SetAndRecreate(m_enableResizing, on);
}

void TLxCustomComboBox::SetReadOnly(bool on)
{
    m_readOnly = on;
    // The edit accepts this change while it is alive, so no rebuild is needed. With no edit the
    // field alone is set, and CreateWnd applies it later.
    if (m_editHandle) SendMessageW(m_editHandle, EM_SETREADONLY, on, 0);
}

int TLxCustomComboBox::GetItemHeight()
{
    // Owner-drawn styles use the height set on the control, and so does a combo without a window.
    // For the others the system is asked for the height it uses.
    if (Style() == csOwnerDrawFixed || Style() == csOwnerDrawVariable || !HandleAllocated()) return ItemHeight();
    return static_cast<int>(SendMessageW(Handle(), CB_GETITEMHEIGHT, 0, 0));
}

bool TLxCustomComboBox::HasFocus()
{
    HWND focus = GetFocus();
    // The null test matters: with no focus window in this thread, a null edit or list handle would
    // otherwise compare equal and report the focus.
    return focus &&
           (focus == (HandleAllocated() ? Handle() : nullptr) || focus == m_editHandle || focus == m_listHandle);
}

RECT TLxCustomComboBox::ButtonRect()
{
    // Worked out from system metrics, not asked of the combo. A client of 100 by 21 with a scroll
    // bar width of 17 and an edge of 2 gives left 81, top 2, right 98, bottom 19.
    const RECT client = ClientRect();
    const int width = GetSystemMetrics(SM_CXHSCROLL), edge = GetSystemMetrics(SM_CXEDGE);
    return RECT{client.right - width - edge, client.top + edge, client.right - edge, client.bottom - edge};
}

void TLxCustomComboBox::CreateParams(TCreateParams& params)
{
    TCustomComboBox::CreateParams(params);
    // Indexed by m_charCase, so the order here has to match the order of the enumeration.
    static const DWORD cases[] = {0, CBS_UPPERCASE, CBS_LOWERCASE};
    params.Style |= cases[m_charCase];
    if (m_noIntegralHeight) params.Style |= CBS_NOINTEGRALHEIGHT;
    // A list that can be resized may end at any height, and CBS_DISABLENOSCROLL keeps its scroll
    // bar visible, though disabled, when all items fit.
    if (m_enableResizing) params.Style |= CBS_NOINTEGRALHEIGHT | CBS_DISABLENOSCROLL;
    params.WindowClass.style |= CS_PARENTDC;
    // Kept for CreateWnd, which puts the text into the new window.
    m_creationText = params.Caption;
}

void TLxCustomComboBox::CreateWnd()
{
    TCustomComboBox::CreateWnd();
    HWND wnd = Handle();
    COMBOBOXINFO info;
    SendMessageW(wnd, CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
    m_listHandle = info.hwndList;
    if (m_listHandle) {
        m_listScrollBar->AttachWindow(m_listHandle, true);
        m_listScrollBar->SetAddSizeGrid(m_enableResizing);
    }
    // List styles have no separate edit; the test against wnd also keeps the combo's own procedure
    // from being replaced as if it were the edit's.
    if (!ListStyle() && info.hwndItem && info.hwndItem != wnd) {
        m_editHandle = info.hwndItem;
        // Wraps the member function as a plain window procedure bound to this object. The edit's
        // former procedure is kept, because EditWndProc forwards to it.
        m_editProc = MakeObjectInstance([this](TMessage& m) { EditWndProc(m); });
        m_defEditProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_editHandle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editProc)));
        SendMessageW(m_editHandle, EM_SETREADONLY, m_readOnly, 0);
    }
    // The system combo box takes no text at creation: a new window (after a
    // style change, say) shows the text the old one had.
    if (!ListStyle() && !m_creationText.empty()) SetText(m_creationText);
}

void TLxCustomComboBox::DestroyWnd()
{
    // The inherited call destroys the windows first. The edit still receives messages through the
    // replaced procedure while it goes, so ReleaseEdit must follow.
    TCustomComboBox::DestroyWnd();
    ReleaseEdit();
    m_listHandle = nullptr;
}

void TLxCustomComboBox::ReleaseEdit()
{
    // The null handles left behind tell SetReadOnly, EditSelection and HasFocus that there is no
    // edit.
    if (m_editProc) FreeObjectInstance(m_editProc);
    m_editProc = nullptr;
    m_defEditProc = nullptr;
    m_editHandle = nullptr;
}

// The edit part's messages: the form learns that the combo has the focus,
// typed keys go through the combo's key events and type-ahead first (a
// handled key goes no further), the rest to the edit.
void TLxCustomComboBox::EditWndProc(TMessage& m)
{
    // Copied to locals because an event handler may rebuild the window during this message, and
    // ReleaseEdit would then clear the members before the forwarding call.
    const WNDPROC previous = m_defEditProc;
    HWND edit = m_editHandle;
    try {
        switch (m.Msg) {
        case WM_SETFOCUS:
            if (TCustomForm* form = GetParentForm(this)) form->SetFocusedControl(this);
            break;
        case WM_KEYDOWN:
        case WM_SYSKEYDOWN: {
            WORD key = static_cast<WORD>(m.WParam);
            // Enter and Escape skip the key-down handling and go on to the edit.
            if (key != VK_RETURN && key != VK_ESCAPE && KeyDown(key, KeyDataToShiftState(m.LParam))) return;
            // KeyDown takes the key by reference and may have replaced it, so the edit gets the
            // value it left. The key-up and character cases do the same.
            m.WParam = key;
            break;
        }
        case WM_KEYUP:
        case WM_SYSKEYUP: {
            WORD key = static_cast<WORD>(m.WParam);
            if (KeyUp(key, KeyDataToShiftState(m.LParam))) return;
            m.WParam = key;
            break;
        }
        case WM_CHAR: {
            WCHAR key = static_cast<WCHAR>(m.WParam);
            if (KeyPress(key)) return;
            m.WParam = key;
            break;
        }
        default: break;
        }
        m.Result = CallWindowProcW(previous, edit, m.Msg, m.WParam, m.LParam);
        if (m.Msg == WM_LBUTTONDBLCLK) DblClick();
    } catch (...) {
        // An exception must not travel out through the system's message dispatch, so it is
        // reported here.
        Application()->HandleException(this);
    }
}

void TLxCustomComboBox::AdjustDropDown()
{
    // At least one row, at most DropDownCount. With a DropDownCount of 8, 3 items give 3 rows and
    // an empty list gives 1.
    const int count = std::max(1, std::min(Items()->Count(), DropDownCount()));
    // While this is set, WndProc hands WM_SIZE to the default handler, so the temporary height
    // does not reach the class library's own size handling. It is cleared on the exception path
    // too.
    m_droppingDown = true;
    try {
        // The system takes the size of the open list from the combo's window height. With 3 rows
        // of 16 and a closed height of 24 this asks for 3 * 16 + 24 + 2 = 74.
        SetWindowPos(Handle(), nullptr, 0, 0, Width(), count * GetItemHeight() + Height() + 2,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
    } catch (...) {
        m_droppingDown = false;
        throw;
    }
    m_droppingDown = false;
}

void TLxCustomComboBox::CloseUp()
{
    if (OnCloseUp) OnCloseUp(this);
    Invalidate();
}

void TLxCustomComboBox::CNCommand(TMessage& m)
{
    switch (HIWORD(m.WParam)) {
    case CBN_SELCHANGE:
        // The system sends this notification before the edit shows the new item, so the text is
        // set first for the handlers run by Click and Select.
        if (ItemIndex() >= 0) SetText(Items()->Get(ItemIndex()));
        Click();
        Select();
        break;
    case CBN_DBLCLK: DblClick(); break;
    case CBN_SETFOCUS:
    case CBN_KILLFOCUS:
        // The painting code reads m_isFocused, while m_focusChanged serves the drop-down case
        // below.
        m_isFocused = HIWORD(m.WParam) == CBN_SETFOCUS;
        m_focusChanged = true;
        Invalidate();
        break;
    case CBN_EDITCHANGE: Change(); break;
    case CBN_DROPDOWN:
        // Cleared first, so a set flag afterwards means that the focus moved during the handler or
        // the resizing.
        m_focusChanged = false;
        if (OnDropDown) OnDropDown(this);
        AdjustDropDown();
        // The handler moved the focus away: the list must not open.
        if (m_focusChanged) {
            // Posted, not sent, so that these take effect after the current notification has
            // returned to the combo box.
            PostMessageW(Handle(), WM_CANCELMODE, 0, 0);
            if (!m_isFocused) PostMessageW(Handle(), CB_SHOWDROPDOWN, FALSE, 0);
        }
        break;
    case CBN_CLOSEUP: CloseUp(); break;
    default: break;
    }
}

// ---- type-ahead ----

std::pair<int, int> TLxCustomComboBox::EditSelection()
{
    // Without an edit part the result is an empty selection at 0.
    DWORD start = 0, end = 0;
    if (m_editHandle)
        SendMessageW(m_editHandle, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {static_cast<int>(start), static_cast<int>(end)};
}

bool TLxCustomComboBox::KeyPress(WCHAR& key)
{
    // The inherited handling comes first, and a key it takes never reaches the type-ahead.
    if (TCustomComboBox::KeyPress(key)) return true;
    if (!m_autoComplete || !HandleAllocated()) return false;
    return TypeAhead(key);
}

// Edits the text itself and returns true, so the edit does not handle the key a second time. A
// list-style combo just shortens the search text.
bool TLxCustomComboBox::TypeBackspace()
{
    if (ListStyle()) {
        if (!m_filter.empty()) m_filter.pop_back();
    } else {
        auto [start, end] = EditSelection();
        String text = Text();
        // A selection is removed whole: \"Blue\" with \"ue\" selected (2 to 4) becomes \"Bl\" with
        // the caret at 2. With the caret at 4 and no selection, the result is \"Blu\" with the
        // caret at 3.
        if (start < end) {
            text.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
        } else if (!text.empty() && start > 0) {
            --start;
            text.erase(static_cast<size_t>(start), 1);
        }
        SetText(text);
        SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(start, start));
    }
    Change();
    return true;
}

bool TLxCustomComboBox::TypeAhead(WCHAR key)
{
    const DWORD now = GetTickCount();
    // An editable combo searches from its current text. A list-style one has no text to type into,
    // so it collects keys in m_filter and starts afresh after a pause longer than the delay.
    if (!ListStyle())
        m_filter = Text();
    else if (now - m_lastKeyTime > m_autoCompleteDelay)
        m_filter.clear();
    m_lastKeyTime = now;
    switch (key) {
    case VK_BACK: return TypeBackspace();
    case VK_TAB:
        // Tab closes an open list, but false is returned so that the key still does its usual
        // work.
        if (m_autoDropDown && DroppedDown()) SetDroppedDown(false);
        return false;
    case VK_ESCAPE:
    case VK_RETURN: return false;
    default: break;
    }
    // Other control characters, such as those from Ctrl with a letter, are not text to search for.
    if (key < u' ') return false;
    if (m_autoDropDown && !DroppedDown()) SetDroppedDown(true);
    String search = m_filter;
    if (!ListStyle()) {
        auto [start, end] = EditSelection();
        // The selected tail is usually an earlier completion, which the new key replaces. With
        // \"Blue\" shown, \"ue\" selected and an \"a\" typed, the search is for \"Bla\".
        if (start < end) search = m_filter.substr(0, static_cast<size_t>(start));
    }
    search += key;
    const LPARAM text = reinterpret_cast<LPARAM>(search.c_str());
    // Starting at -1 searches the list from the top for an item that begins with the text,
    // ignoring case.
    const int found = static_cast<int>(SendMessageW(Handle(), CB_FINDSTRING, static_cast<WPARAM>(-1), text));
    // With no match the key is left to the default handling, and a list-style combo keeps its
    // search text without this key.
    if (found < 0) return false;
    if (m_autoCloseUp && SendMessageW(Handle(), CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), text) >= 0)
        SetDroppedDown(false);
    // Compared before the index moves, since afterwards the two would agree and the events below
    // would never run.
    const bool changed = ItemIndex() != found;
    SetItemIndex(found);
    if (ListStyle()) {
        m_filter = search;
    } else {
        // Keeps the letters as typed and takes the rest from the item. A search for \"bl\" that
        // finds \"Blue\" shows \"blue\" with \"ue\" selected, ready to be overwritten by the next
        // key.
        SetText(search + Items()->Get(found).substr(search.size()));
        SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(search.size(), -1));
    }
    // Typing further into the item already chosen raises no new selection events.
    if (changed) {
        Click();
        Select();
    }
    return true;
}

// ---- painting ----

void TLxCustomComboBox::PaintSkinned(TMessage& m)
{
    PAINTSTRUCT ps;
    // A context in WParam belongs to the sender, who wants the control drawn there. In that case
    // neither BeginPaint nor EndPaint may be called.
    HDC dc = m.WParam ? reinterpret_cast<HDC>(m.WParam) : BeginPaint(Handle(), &ps);
    TCanvas* canvas = Canvas();
    canvas->SetHandle(dc);
    canvas->SetFont(Font());
    try {
        Paint();
    } catch (...) {
        // The canvas is detached before EndPaint gives the context back, on this path as on the
        // normal one.
        canvas->SetHandle(nullptr);
        if (!m.WParam) EndPaint(Handle(), &ps);
        throw;
    }
    canvas->SetHandle(nullptr);
    if (!m.WParam) EndPaint(Handle(), &ps);
}

// Cross-fades between the normal and the hot look as the pointer comes and goes.
void TLxCustomComboBox::Paint()
{
    // The fade animator compares the states from call to call and decides through BeginPaint
    // whether the look has to be drawn; EndPaint follows in either case.
    if (!m_fade) m_fade = std::make_unique<TControlSkinFadeAnimator>(this, true);
    m_fade->UpdateStates(Enabled(), m_buttonHot, DroppedDown(), m_isFocused);
    TCanvas* canvas = Canvas();
    const RECT client = ClientRect();
    if (m_fade->BeginPaint(canvas, RECT{0, 0, Width(), Height()})) {
        PaintFrame(canvas, client);
        // The simple style shows its list permanently and has no button.
        if (Style() != csSimple) PaintButton(canvas);
        PaintText(canvas, client);
    }
    m_fade->EndPaint(true);
}

// The frame takes the focused look while the combo has the focus, as the edits do.
void TLxCustomComboBox::PaintFrame(TCanvas* canvas, const RECT& client)
{
    TSkinItem* item = SkinItem();
    // The part number depends on the layout found by UpdateSkin. A missing item, part or state
    // ends in the plain rectangle below.
    TSkinItemPart* frame = item ? item->FindPart(m_frameIsPart2 ? 2 : 0) : nullptr;
    const bool down = DroppedDown() || m_isFocused;
    if (TSkinItemState* state = frame ? frame->SelectState(Enabled(), m_buttonHot, down) : nullptr) {
        state->Draw(canvas, client);
        return;
    }
    // Without a border the outline is drawn in the fill colour and so disappears into it.
    canvas->Pen()->SetColor(m_borderStyle == bsSingle ? m_frameColor : Color());
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(Color());
    canvas->Rectangle(client);
}

void TLxCustomComboBox::PaintButton(TCanvas* canvas)
{
    TSkinItem* item = SkinItem();
    if (!item) return;
    const int buttonId = m_frameIsPart2 ? 0 : 1;
    TSkinItemPart* face = item->FindPart(buttonId);
    TSkinItemPart* glyph = item->FindPart(buttonId + 1);
    const RECT button = ButtonRect();
    // The button looks pressed just while the list is open; unlike the frame, it takes no notice
    // of the focus.
    const bool down = DroppedDown();
    if (TSkinItemState* state = face ? face->SelectState(Enabled(), m_buttonHot, down) : nullptr)
        state->Draw(canvas, button);
    if (TSkinItemState* state = glyph ? glyph->SelectState(Enabled(), m_buttonHot, down) : nullptr)
        DrawStateCentred(canvas, state, button);
}

void TLxCustomComboBox::PaintText(TCanvas* canvas, const RECT& client)
{
    RECT r = client;
    InflateRect(&r, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
    // Leaves out the width of the button at the right, so the text does not run under it.
    r.right -= GetSystemMetrics(SM_CXHSCROLL);
    // While the list is open, the closed field drops its focus marking.
    const bool focused = m_isFocused && !DroppedDown();
    switch (Style()) {
    case csDropDown:
    case csSimple: return; // the edit part shows the text
    case csDropDownList: {
        RECT text = r;
        // One pixel further in than the focus rectangle, which is drawn at r.
        InflateRect(&text, -1, -1);
        canvas->Font()->Assign(Font());
        if (!Enabled()) canvas->Font()->SetColor(clGrayText);
        CanvasDrawText(canvas, Text(), text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
        if (!m_hideFocus && focused) {
            // clNone is a marker and no real colour, so the window colour stands in for it.
            canvas->Brush()->SetColor(Color() == clNone ? clWindow : Color());
            DrawFocusRectOnCanvas(canvas, r);
        }
        return;
    }
    default: {
        // The owner-drawn styles draw the chosen item in the closed field with the same DrawItem
        // that serves the list; odComboBoxEdit tells a handler which of the two it is.
        RECT item{r.left + 1, r.top + 1, r.right, r.bottom};
        TOwnerDrawState state = odComboBoxEdit | (Enabled() ? 0 : odDisabled);
        if (focused) state |= odSelected | odFocused;
        canvas->Brush()->SetStyle(bsClear);
        SetBkMode(canvas->Handle(), TRANSPARENT);
        // The clip keeps an item's drawing off the frame and the button. Restoring the saved
        // context removes it again.
        const int saved = SaveDC(canvas->Handle());
        IntersectClipRect(canvas->Handle(), item.left, item.top, item.right, item.bottom);
        DrawItem(ItemIndex(), item, state);
        RestoreDC(canvas->Handle(), saved);
        return;
    }
    }
}

void TLxCustomComboBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    // A handler replaces the default drawing entirely, including the background.
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    TCanvas* canvas = Canvas();
    canvas->FillRect(rect);
    // With nothing selected the index is -1, and the field stays at its filled background.
    if (index < 0 || index >= Items()->Count()) return;
    RECT text{rect.left + 2, rect.top, rect.right, rect.bottom};
    CanvasDrawText(canvas, Items()->Get(index), text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

// A combo without a colour of its own (clNone) shows the skin's frame behind
// the edit's text.
void TLxCustomComboBox::CtlColorEdit(TMessage& m)
{
    if (Color() != clNone || !SkinItem()) {
        TCustomComboBox::WndProc(m);
        return;
    }
    auto dc = reinterpret_cast<HDC>(m.WParam);
    // The context belongs to the edit, so the shifted origin and the clip set for the frame are
    // undone on both paths.
    const int saved = SaveDC(dc);
    try {
        RECT text = ClientRect();
        InflateRect(&text, -GetSystemMetrics(SM_CXEDGE), -GetSystemMetrics(SM_CYEDGE));
        text.right -= GetSystemMetrics(SM_CXHSCROLL);
        // The edit part sits 3 pixels into the field.
        OffsetWindowOrgEx(dc, 3, 3, nullptr);
        IntersectClipRect(dc, text.left, text.top, text.right, text.bottom);
        Canvas()->SetHandle(dc);
        PaintFrame(Canvas(), ClientRect());
        Canvas()->SetHandle(nullptr);
    } catch (...) {
        Canvas()->SetHandle(nullptr);
        RestoreDC(dc, saved);
        throw;
    }
    RestoreDC(dc, saved);
    // Set after RestoreDC, which would otherwise discard them before the edit draws its text.
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    SetBkMode(dc, TRANSPARENT);
    // A null brush keeps the edit from filling over the frame just drawn. Stock objects need no
    // deletion.
    m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
}

void TLxCustomComboBox::SetButtonHot(bool on)
{
    if (m_buttonHot == on) return;
    m_buttonHot = on;
    if (!HandleAllocated()) return;
    // With an editable field, redrawing the button is enough. The other styles redraw the whole
    // control together with its frame.
    if (Style() == csDropDown) {
        const RECT button = ButtonRect();
        InvalidateRect(Handle(), &button, TRUE);
    } else {
        RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE);
    }
}

void TLxCustomComboBox::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case CN_COMMAND: CNCommand(m); return;
    case WM_PAINT:
        // Without a skin item the painting is left to the class library and the system.
        if (SkinItem()) {
            PaintSkinned(m);
            return;
        }
        break;
    case WM_ERASEBKGND:
        if (SkinItem()) {
            // With double buffering the parent's background is drawn only for the call in which
            // both parameters carry the same value.
            if (Transparent() && (!DoubleBuffered() || static_cast<LPARAM>(m.WParam) == m.LParam))
                DrawParentBackground(this, reinterpret_cast<HDC>(m.WParam));
            m.Result = 1;
            return;
        }
        break;
    case CN_CTLCOLOREDIT: CtlColorEdit(m); return;
    case CN_CTLCOLORLISTBOX:
        // The list gets the system window colours when the combo has no colour of its own. The
        // system owns this brush, so nobody deletes it.
        if (Color() == clNone) {
            auto dc = reinterpret_cast<HDC>(m.WParam);
            SetTextColor(dc, ColorToRGB(Font()->Color()));
            SetBkColor(dc, GetSysColor(COLOR_WINDOW));
            m.Result = reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
            return;
        }
        break;
    case WM_MOUSEMOVE: {
        const RECT button = ButtonRect();
        const POINT p{GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)};
        // Tracked on each mouse move; leaving the control clears it through CM_MOUSELEAVE.
        SetButtonHot(Style() != csSimple && PtInRect(&button, p));
        break;
    }
    case CM_MOUSELEAVE: SetButtonHot(false); break;
    case WM_SIZE:
        // This size comes from AdjustDropDown and is no real change of the control's bounds.
        if (m_droppingDown) {
            DefaultHandler(m);
            return;
        }
        break;
    case CB_SETCURSEL:
        TCustomComboBox::WndProc(m);
        // Repaints at once, so the newly chosen item appears in the skinned look without waiting
        // for the next paint message.
        if (SkinItem() && ListStyle())
            RedrawWindow(Handle(), nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
        return;
    case CM_ENABLEDCHANGED:
    case CM_COLORCHANGED:
        TCustomComboBox::WndProc(m);
        Invalidate();
        return;
    case CM_SKINCHANGED:
        TCustomComboBox::WndProc(m);
        UpdateSkin();
        return;
    default: break;
    }
    TCustomComboBox::WndProc(m);
}

TClass& TLxComboBox::Class()
{
    // Style, Items and Text are published at this level and not in the base, because the colour
    // combo shares that base and fills its own list.
    static TClass cls = [] {
        TClass c(u"TLxComboBox", &TLxCustomComboBox::Class(), [](TComponent* o) { return new TLxComboBox(o); });
        using T = TLxComboBox;
        Publisher<T>(c)
            .Enum(u"Style", ComboBoxStyleInfo, &T::Style, &T::SetStyle)
            .Integer(u"MaxLength", &T::MaxLength, &T::SetMaxLength)
            .Enum(u"CharCase", CharCaseInfo, &T::CharCase, &T::SetCharCase)
            .Enum(u"BorderStyle", BorderStyleInfo, &T::BorderStyle, &T::SetBorderStyle)
            .Boolean(u"EnableResizing", &T::EnableResizing, &T::SetEnableResizing)
            .Boolean(u"NoIntegralHeight", &T::NoIntegralHeight, &T::SetNoIntegralHeight)
            .Boolean(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly)
            .Object(u"Items", &T::Items)
            .Str(u"Text", &T::Text, &T::SetText);
        return c;
    }();
    return cls;
}

// ---------------------------------------------------------------- TLxCustomColorCombBox

const EnumInfo ColorBoxStyleInfo{u"TColorBoxStyles",
                                 {u"cbStandardColors", u"cbExtendedColors", u"cbSystemColors", u"cbIncludeNone",
                                  u"cbIncludeDefault", u"cbCustomColor", u"cbPrettyNames", u"cbCustomColors"}};

namespace {

// One row of the colour table. The list shows either the identifier or the pretty name, depending
// on cbPrettyNames.
struct ColorEntry {
    TColor colour;
    const char16_t* identifier;
    const char16_t* prettyName;
};

// The colours of the class library in list order: 16 standard colours
// (positions 0-15), 4 extended ones (16-19), then the system colours.
constexpr int kExtendedStart = 16, kSystemStart = 20;
// The bytes run blue, green, red from the high end: 0xF0CAA6 is red A6, green CA, blue F0.
constexpr TColor clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6, clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
constexpr TColor clGradientActiveCaption = SysColor(27), clGradientInactiveCaption = SysColor(28);
const ColorEntry kColors[] = {
    {clBlack, u"clBlack", u"Black"},
    {clMaroon, u"clMaroon", u"Maroon"},
    {clGreen, u"clGreen", u"Green"},
    {clOlive, u"clOlive", u"Olive"},
    {clNavy, u"clNavy", u"Navy"},
    {clPurple, u"clPurple", u"Purple"},
    {clTeal, u"clTeal", u"Teal"},
    {clGray, u"clGray", u"Gray"},
    {clSilver, u"clSilver", u"Silver"},
    {clRed, u"clRed", u"Red"},
    {clLime, u"clLime", u"Lime"},
    {clYellow, u"clYellow", u"Yellow"},
    {clBlue, u"clBlue", u"Blue"},
    {clFuchsia, u"clFuchsia", u"Fuchsia"},
    {clAqua, u"clAqua", u"Aqua"},
    {clWhite, u"clWhite", u"White"},
    {clMoneyGreen, u"clMoneyGreen", u"Money Green"},
    {clSkyBlue, u"clSkyBlue", u"Sky Blue"},
    {clCream, u"clCream", u"Cream"},
    {clMedGray, u"clMedGray", u"Medium Gray"},
    {clActiveBorder, u"clActiveBorder", u"Active Border"},
    {clActiveCaption, u"clActiveCaption", u"Active Caption"},
    {clAppWorkSpace, u"clAppWorkSpace", u"Application Workspace"},
    {clBackground, u"clBackground", u"Background"},
    {clBtnFace, u"clBtnFace", u"Button Face"},
    {clBtnHighlight, u"clBtnHighlight", u"Button Highlight"},
    {clBtnShadow, u"clBtnShadow", u"Button Shadow"},
    {clBtnText, u"clBtnText", u"Button Text"},
    {clCaptionText, u"clCaptionText", u"Caption Text"},
    {clDefault, u"clDefault", u"Default"},
    {clGradientActiveCaption, u"clGradientActiveCaption", u"Gradient Active Caption"},
    {clGradientInactiveCaption, u"clGradientInactiveCaption", u"Gradient Inactive Caption"},
    {clGrayText, u"clGrayText", u"Gray Text"},
    {clHighlight, u"clHighlight", u"Highlight Background"},
    {clHighlightText, u"clHighlightText", u"Highlight Text"},
    {clHotLight, u"clHotLight", u"Hot Light"},
    {clInactiveBorder, u"clInactiveBorder", u"Inactive Border"},
    {clInactiveCaption, u"clInactiveCaption", u"Inactive Caption"},
    {clInactiveCaptionText, u"clInactiveCaptionText", u"Inactive Caption Text"},
    {clInfoBk, u"clInfoBk", u"Info Background"},
    {clInfoText, u"clInfoText", u"Info Text"},
    {clMenu, u"clMenu", u"Menu Background"},
    {clMenuBar, u"clMenuBar", u"Menu Bar"},
    {clMenuHighlight, u"clMenuHighlight", u"Menu Highlight"},
    {clMenuText, u"clMenuText", u"Menu Text"},
    {clNone, u"clNone", u"None"},
    {clScrollBar, u"clScrollBar", u"Scroll Bar"},
    {cl3DDkShadow, u"cl3DDkShadow", u"3D Dark Shadow"},
    {cl3DLight, u"cl3DLight", u"3D Light"},
    {clWindow, u"clWindow", u"Window Background"},
    {clWindowFrame, u"clWindowFrame", u"Window Frame"},
    {clWindowText, u"clWindowText", u"Window Text"},
};
// 16 standard, 4 extended and 32 system colours. Listed tells the groups apart by position, so a
// new entry must go into its own group and the start constants must follow.
static_assert(std::size(kColors) == 52);

// The elements are bit numbers, not masks, hence the shift.
bool Has(TColorBoxStyle style, TColorBoxStyles element)
{
    return (style & (1u << element)) != 0;
}

// Whether the entry at position of the colour table belongs in a list of this style.
bool Listed(TColorBoxStyle style, int position)
{
    const TColor colour = kColors[position].colour;
    // These two lie among the system colours, at positions 45 and 29, so they need their own flag
    // here and cbSystemColors in the next test as well.
    if ((colour == clNone && !Has(style, cbIncludeNone)) || (colour == clDefault && !Has(style, cbIncludeDefault)))
        return false;
    if (position >= kSystemStart) return Has(style, cbSystemColors);
    return Has(style, position >= kExtendedStart ? cbExtendedColors : cbStandardColors);
}

// Packs the colour value into the object slot of a list item. The result points to nothing and
// must never be dereferenced or freed; Colors turns it back.
TObject* ColorObject(TColor colour)
{
    return reinterpret_cast<TObject*>(static_cast<intptr_t>(colour));
}

} // namespace

TClass& TLxCustomColorCombBox::Class()
{
    static TClass cls(u"TLxCustomColorCombBox", &TLxCustomComboBox::Class());
    return cls;
}

TLxCustomColorCombBox::TLxCustomColorCombBox(TComponent* owner) : TLxCustomComboBox(owner)
{
    // Qualified because this class has a SetStyle of its own, which takes the set of colour
    // sources and not the combo style.
    TCustomComboBox::SetStyle(csOwnerDrawFixed);
    PopulateList();
}

TColor TLxCustomColorCombBox::Colors(int index) const
{
    return static_cast<TColor>(reinterpret_cast<intptr_t>(Items()->GetObject(index)));
}

void TLxCustomColorCombBox::SetItemColor(int index, TColor colour)
{
    Items()->PutObject(index, ColorObject(colour));
}

void TLxCustomColorCombBox::AddColor(TColor colour, const String& identifier, const String& prettyName)
{
    // The name is fixed when the item is added, so a change of cbPrettyNames shows after the list
    // is filled anew.
    Items()->AddObject(Has(m_style, cbPrettyNames) ? prettyName : identifier, ColorObject(colour));
}

void TLxCustomColorCombBox::PopulateList()
{
    // The items live in the system's list, so filling waits for a window and for the end of
    // loading. CreateWnd and Loaded come back here while the flag is set.
    if (!HandleAllocated() || (ComponentState() & csLoading)) {
        m_needToPopulate = true;
        return;
    }
    TStrings* items = Items();
    items->BeginUpdate();
    try {
        // Read before Clear wipes it, so the user's custom colour survives a rebuild of the list.
        const TColor custom = Has(m_style, cbCustomColor) && items->Count() > 0 ? Colors(0) : clBlack;
        const TColor selected = m_selectedColor;
        items->Clear();
        // If cbCustomColors is the sole element, the list consists of what the handler adds.
        if (m_style != ColorBoxStyle({cbCustomColors})) {
            for (int i = 0; i < static_cast<int>(std::size(kColors)); ++i)
                if (Listed(m_style, i)) AddColor(kColors[i].colour, kColors[i].identifier, kColors[i].prettyName);
            if (Has(m_style, cbCustomColor)) {
                // The custom item has to stand at index 0: SetSelected, Select, KeyPress and
                // PickCustomColor all find it by that position.
                items->Insert(0, u"Custom...");
                SetItemColor(0, custom);
            }
        }
        if (Has(m_style, cbCustomColors) && OnGetColors) OnGetColors(this, items);
        // The list was cleared, so the colour is looked up again; its index may have changed.
        SetSelected(selected);
    } catch (...) {
        items->EndUpdate();
        throw;
    }
    items->EndUpdate();
    // Reached on success only. After an exception the flag keeps the value it had.
    m_needToPopulate = false;
}

void TLxCustomColorCombBox::SetStyle(TColorBoxStyle style)
{
    if (style == m_style) return;
    m_style = style;
    // Needs at least one source that can supply entries. The flags for None, Default and pretty
    // names add nothing by themselves, so a style of just those disables the control.
    SetEnabled(Has(style, cbStandardColors) || Has(style, cbExtendedColors) || Has(style, cbSystemColors) ||
               Has(style, cbCustomColor) || Has(style, cbCustomColors));
    PopulateList();
    // If the former colour is not in the new list, the first item is chosen in its place.
    if (HandleAllocated() && Items()->Count() > 0 && ItemIndex() < 0) SetItemIndex(0);
}

TColor TLxCustomColorCombBox::Selected()
{
    // Before there is a window the stored value answers. Afterwards the list decides, and no
    // selection gives kNoColorSelected.
    if (!HandleAllocated()) return m_selectedColor;
    const int index = ItemIndex();
    return index >= 0 ? Colors(index) : kNoColorSelected;
}

void TLxCustomColorCombBox::SetSelected(TColor colour)
{
    // Stored even without a window, so that PopulateList can select it once the list exists.
    m_selectedColor = colour;
    if (!HandleAllocated()) return;
    const int count = Items()->Count();
    auto find = [&](int from) {
        for (int i = from; i < count; ++i)
            if (Colors(i) == colour) return i;
        return -1;
    };
    int index = find(0);
    const bool customItem = Has(m_style, cbCustomColor) && count > 0;
    // A colour missing from the list becomes the custom colour. Without a custom item the index
    // stays at -1 and the selection is cleared.
    if (index < 0 && customItem && colour != kNoColorSelected) {
        SetItemColor(0, colour);
        index = 0;
    } else if (index == 0 && customItem) {
        // A colour of the list is chosen from the list, not from the custom item.
        if (const int later = find(1); later > 0) index = later;
    }
    // The index does not change, but the colour held by item 0 may have, so a repaint is asked
    // for.
    if (index == 0 && ItemIndex() == 0)
        Invalidate();
    else
        SetItemIndex(index);
}

void TLxCustomColorCombBox::SetDefaultColorColor(TColor colour)
{
    if (colour == m_defaultColorColor) return;
    m_defaultColorColor = colour;
    Invalidate();
}

void TLxCustomColorCombBox::SetNoneColorColor(TColor colour)
{
    if (colour == m_noneColorColor) return;
    m_noneColorColor = colour;
    Invalidate();
}

void TLxCustomColorCombBox::Loaded()
{
    TLxCustomComboBox::Loaded();
    SetSelected(m_selectedColor);
    // PopulateList declines to fill while loading, so a list marked then is filled here, after the
    // inherited Loaded.
    if (m_needToPopulate) PopulateList();
}

void TLxCustomColorCombBox::CreateWnd()
{
    TLxCustomComboBox::CreateWnd();
    // If the form is still loading, this just leaves the mark set for Loaded.
    if (m_needToPopulate) PopulateList();
}

// Every item but the first is a colour bar; the first (the custom colour, or
// whatever leads the list) is a square swatch with its text.
void TLxCustomColorCombBox::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    TCanvas* canvas = Canvas();
    canvas->FillRect(rect);
    // Put back at the end, since the text of the first item is drawn after the brush has been used
    // for the swatch and its frame.
    const TColor background = canvas->Brush()->Color();
    RECT swatch = rect;
    // As wide as the row is high: a row of 16 gives 16 by 16, and 14 by 14 after the inset.
    if (index == 0) swatch.right = swatch.left + (rect.bottom - rect.top);
    InflateRect(&swatch, -1, -1);
    TColor colour = index < 0 ? m_selectedColor : Colors(index);
    // These two are markers without a colour of their own, so the colours chosen in the properties
    // are shown for them.
    if (colour == clDefault)
        colour = m_defaultColorColor;
    else if (colour == clNone)
        colour = m_noneColorColor;
    const COLORREF rgb = ColorToRGB(colour);
    // One bright channel is enough: pure blue counts as light. Silver, with 192 in each channel,
    // just does not.
    const bool light = GetRValue(rgb) > 192 || GetGValue(rgb) > 192 || GetBValue(rgb) > 192;
    canvas->Brush()->SetStyle(bsSolid);
    canvas->Brush()->SetColor(colour);
    canvas->FillRect(swatch);
    // Light swatches get a black outline, dark ones a white outline when selected; otherwise the
    // frame has the swatch's own colour and cannot be seen.
    canvas->Brush()->SetColor(light ? clBlack : (state & odSelected) ? clWhite : static_cast<TColor>(rgb));
    canvas->FrameRect(swatch);
    canvas->Brush()->SetColor(background);
    if (index != 0) return;
    RECT text{swatch.right + 5, rect.top, rect.right, rect.bottom};
    CanvasDrawText(canvas, Items()->Get(0), text, DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
}

bool TLxCustomColorCombBox::PickCustomColor()
{
    TColorDialog dialog(nullptr);
    // The item may hold a system colour, which is turned into its actual RGB value for the dialog.
    const COLORREF rgb = ColorToRGB(Colors(0));
    dialog.Color = static_cast<TColor>(rgb);
    // Offers the present colour in the dialog's first custom slot as eight hex digits; navy
    // becomes \"ColorA=00800000\".
    dialog.CustomColors()->Add(base::WFormat(u"ColorA=%.8x", static_cast<unsigned>(rgb)));
    // Cancelling leaves the custom item as it was, and the callers learn of it through false.
    if (!dialog.Execute()) return false;
    SetItemColor(0, dialog.Color);
    Invalidate();
    return true;
}

void TLxCustomColorCombBox::CloseUp()
{
    // Tells Select that the choice comes from the list. KeyDown takes the mark back, so moving
    // onto the custom item with the arrow keys opens no dialog.
    m_listSelected = true;
    TLxCustomComboBox::CloseUp();
}

bool TLxCustomColorCombBox::KeyDown(WORD& key, TShiftState shift)
{
    m_listSelected = false;
    // The Enter that closes the open list chooses from it; its character asks nothing more.
    m_returnClosesList = key == VK_RETURN && DroppedDown();
    return TLxCustomComboBox::KeyDown(key, shift);
}

// Choosing "Custom..." from the open list asks for the colour; cancelling
// the dialog is no selection.
void TLxCustomColorCombBox::Select()
{
    if (m_listSelected) {
        // Cleared before the dialog opens, so one closing of the list asks once at most.
        m_listSelected = false;
        if (Has(m_style, cbCustomColor) && ItemIndex() == 0 && !PickCustomColor()) return;
    }
    TLxCustomComboBox::Select();
}

bool TLxCustomColorCombBox::KeyPress(WCHAR& key)
{
    // Enter on the custom item is the special case; other keys, items and styles go on to the
    // type-ahead.
    if (key != VK_RETURN || ItemIndex() != 0 || !Has(m_style, cbCustomColor)) return TLxCustomComboBox::KeyPress(key);
    const bool closedList = m_returnClosesList;
    // The mark is good for one character, so the next Enter on the closed combo does ask for a
    // colour.
    m_returnClosesList = false;
    if (!closedList && PickCustomColor() && OnSelect) OnSelect(this);
    // The key is used up here whether or not a colour was picked.
    key = 0;
    return true;
}

TClass& TLxColorCombox::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxColorCombox", &TLxCustomColorCombBox::Class(),
                 [](TComponent* o) { return new TLxColorCombox(o); });
        using T = TLxColorCombox;
        // The setters run while a form is being loaded. PopulateList then just marks the list, so
        // the order in which these are read does not cause repeated filling.
        Publisher<T>(c)
            .Set(u"Style", ColorBoxStyleInfo, &T::Style, &T::SetStyle)
            .Color(u"Selected", &T::Selected, &T::SetSelected)
            .Color(u"DefaultColorColor", &T::DefaultColorColor, &T::SetDefaultColorColor)
            .Color(u"NoneColorColor", &T::NoneColorColor, &T::SetNoneColorColor)
            .Method(u"OnGetColors", &T::OnGetColors);
        return c;
    }();
    return cls;
}

} // namespace lx
