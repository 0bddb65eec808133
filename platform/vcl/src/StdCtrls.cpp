// TEdit and TMemo: subclasses of the system edit window. Their properties
// become edit styles and EM_ messages; EN_CHANGE, reflected from the parent
// as CN_COMMAND, becomes OnChange; the colours come from CN_CTLCOLOREDIT.
// TListBox and TComboBox: thin controls over the list box and combo box
// windows of comctl.
#include "vcl/StdCtrls.h"

#include <algorithm>
#include <atomic>

#include "base/WString.h"

#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

const EnumInfo CharCaseInfo{u"TEditCharCase", {u"ecNormal", u"ecUpperCase", u"ecLowerCase"}};
// The names stand in the order of the alignments table in TCustomEdit::CreateParams, so value 1 is
// right and value 2 is centre in both. Reordering one means reordering the other.
const EnumInfo AlignmentInfo{u"TAlignment", {u"taLeftJustify", u"taRightJustify", u"taCenter"}};
const EnumInfo BorderStyleInfo{u"TBorderStyle", {u"bsNone", u"bsSingle"}};
const EnumInfo ScrollStyleInfo{u"TScrollStyle", {u"ssNone", u"ssHorizontal", u"ssVertical", u"ssBoth"}};
const EnumInfo ListBoxStyleInfo{u"TListBoxStyle", {u"lbStandard", u"lbOwnerDrawFixed", u"lbOwnerDrawVariable"}};
const EnumInfo ComboBoxStyleInfo{
    u"TComboBoxStyle", {u"csDropDown", u"csSimple", u"csDropDownList", u"csOwnerDrawFixed", u"csOwnerDrawVariable"}};

namespace {

// A template, because the member pointers have to be bound to the class being published: TEdit and
// TMemo each call it with their own Publisher and so offer the same edit properties.
template <class T>
void PublishEdit(Publisher<T>&& p)
{
    p.Integer(u"MaxLength", &T::MaxLength, &T::SetMaxLength)
        .Boolean(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly)
        .Enum(u"CharCase", CharCaseInfo, &T::CharCase, &T::SetCharCase)
        .Enum(u"Alignment", AlignmentInfo, &T::Alignment, &T::SetAlignment)
        .Enum(u"BorderStyle", BorderStyleInfo, &T::BorderStyle, &T::SetBorderStyle)
        .Boolean(u"AutoSelect", &T::AutoSelect, &T::SetAutoSelect)
        .Boolean(u"HideSelection", &T::HideSelection, &T::SetHideSelection)
        .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
        .Method(u"OnChange", &T::OnChange);
}

// Filled by position, so each message must stand in the slot that TListMessages gives its purpose.
// The combo box table below keeps the same order, which lets TListControlStrings drive both kinds
// of window with one set of code.
constexpr TListMessages kListBoxMessages{LB_ADDSTRING,   LB_INSERTSTRING,   LB_DELETESTRING, LB_RESETCONTENT,
                                         LB_GETCOUNT,    LB_GETTEXT,        LB_GETTEXTLEN,   LB_GETITEMDATA,
                                         LB_SETITEMDATA, LB_FINDSTRINGEXACT};
constexpr TListMessages kComboBoxMessages{CB_ADDSTRING,   CB_INSERTSTRING,   CB_DELETESTRING, CB_RESETCONTENT,
                                          CB_GETCOUNT,    CB_GETLBTEXT,      CB_GETLBTEXTLEN, CB_GETITEMDATA,
                                          CB_SETITEMDATA, CB_FINDSTRINGEXACT};

// The answer to a reflected WM_CTLCOLOR...: the control's font colour on its
// own colour, painted with brush.
LRESULT AnswerColors(TWinControl& control, HDC dc, TBrush& brush)
{
    SetTextColor(dc, ColorToRGB(control.Font()->Color()));
    SetBkColor(dc, ColorToRGB(control.Color()));
    // The colour is set before the handle is taken, so the handle belongs to a brush of the
    // current colour. The system paints with it after this call has returned, so the brush must
    // outlive the message; callers pass one that the control owns.
    brush.SetColor(control.Color());
    return reinterpret_cast<LRESULT>(brush.Handle());
}

// Owner-draw requests name the control by its identifier, so every list
// control window gets one of its own.
int NextControlId()
{
    // One counter serves list boxes and combo boxes alike and only moves forward, so a recreated
    // window gets a new identifier. The atomic step keeps two threads from drawing the same
    // number.
    static std::atomic<int> next{0x4000};
    return next++;
}

} // namespace

// ---- TCustomEdit ----
TClass& TCustomEdit::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomEdit", &TWinControl::Class());
        OnMessage(c, CN_COMMAND, &TCustomEdit::CNCommand);
        OnMessage(c, CN_CTLCOLOREDIT, &TCustomEdit::CNCtlColor);
        OnMessage(c, CN_CTLCOLORSTATIC, &TCustomEdit::CNCtlColor);
        OnMessage(c, WM_ERASEBKGND, &TCustomEdit::WMPaint);
        OnMessage(c, WM_PAINT, &TCustomEdit::WMPaint);
        OnMessage(c, CM_WANTSPECIALKEY, &TCustomEdit::CMWantSpecialKey);
        return c;
    }();
    return cls;
}

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner), m_brush(std::make_unique<TBrush>())
{
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    ControlStyle = csClickEvents | csSetCaption | csDoubleClicks;
}

// The part of the style that differs between single-line and multi-line edits. CreateParams adds
// the rest, so an override replaces these bits and does not extend them.
DWORD TCustomEdit::EditStyle() const
{
    DWORD style = ES_AUTOHSCROLL;
    if (m_passwordChar) style |= ES_PASSWORD;
    return style;
}

// Turns the stored properties into window styles. The two tables are indexed by the enum values:
// an alignment of 1 picks ES_RIGHT, a case of 2 picks ES_LOWERCASE. Fields read only here take
// effect when the window is next made, which is why their setters recreate it.
void TCustomEdit::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    CreateSubClass(p, u"EDIT");
    static const DWORD alignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
    static const DWORD cases[] = {0, ES_UPPERCASE, ES_LOWERCASE};
    p.Style |= EditStyle() | alignments[m_alignment] | cases[m_charCase];
    if (m_readOnly) p.Style |= ES_READONLY;
    if (m_numbersOnly) p.Style |= ES_NUMBER;
    if (!m_hideSelection) p.Style |= ES_NOHIDESEL;
    if (m_borderStyle == bsSingle) p.ExStyle |= WS_EX_CLIENTEDGE;
}

// A new edit window starts with the system's font and limits, so the state that is not a style is
// sent to it by message each time it is made.
void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    HWND wnd = Handle();
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    // A limit of 0 means the largest the edit window supports, not that nothing may be typed.
    SendMessageW(wnd, EM_SETLIMITTEXT, static_cast<WPARAM>(m_maxLength), 0);
    if (m_passwordChar) SendMessageW(wnd, EM_SETPASSWORDCHAR, m_passwordChar, 0);
    SendMessageW(wnd, EM_SETMODIFY, m_modified, 0);
}

// For settings that are also kept in a field or have a harmless answer of 0 when there is no
// window. Calls that need a real window use Handle() directly.
LRESULT TCustomEdit::SendIfHandle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return HandleAllocated() ? SendMessageW(Handle(), msg, wParam, lParam) : 0;
}

// The limit holds for what the user types or pastes; text already in the window is not shortened.
void TCustomEdit::SetMaxLength(int length)
{
    m_maxLength = length;
    SendIfHandle(EM_SETLIMITTEXT, static_cast<WPARAM>(length), 0);
}

void TCustomEdit::SetPasswordChar(WCHAR c)
{
    if (c == m_passwordChar) return;
    m_passwordChar = c;
    SendIfHandle(EM_SETPASSWORDCHAR, c, 0);
    Invalidate();
}

void TCustomEdit::SetReadOnly(bool on)
{
    m_readOnly = on;
    SendIfHandle(EM_SETREADONLY, on, 0);
}

// Style changes the edit takes only when its window is made.
template <class V>
static void SetAndRecreate(TCustomEdit* edit, V& field, V value)
{
    if (field == value) return;
    field = value;
    if (edit->HandleAllocated()) edit->RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase c)
{
    SetAndRecreate(this, m_charCase, c);
}

void TCustomEdit::SetAlignment(TAlignment a)
{
    SetAndRecreate(this, m_alignment, a);
}
void TCustomEdit::SetNumbersOnly(bool on)
{
    SetAndRecreate(this, m_numbersOnly, on);
}
void TCustomEdit::SetBorderStyle(TBorderStyle style)
{
    SetAndRecreate(this, m_borderStyle, style);
}
void TCustomEdit::SetHideSelection(bool on)
{
    SetAndRecreate(this, m_hideSelection, on);
}

void TCustomEdit::SetTransparent(bool on)
{
    m_transparent = on;
    Invalidate();
}

// Typing sets the flag inside the edit window only, so the window is asked while it exists and the
// field answers otherwise.
bool TCustomEdit::Modified()
{
    return HandleAllocated() ? SendIfHandle(EM_GETMODIFY, 0, 0) != 0 : m_modified;
}

void TCustomEdit::SetModified(bool on)
{
    m_modified = on;
    SendIfHandle(EM_SETMODIFY, on, 0);
}

// Both ends come back through pointers because the packed return value of EM_GETSEL has only 16
// bits for each. Positions count characters from 0, and the end lies just past the last selected
// one.
std::pair<DWORD, DWORD> TCustomEdit::Selection()
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

int TCustomEdit::SelStart()
{
    return static_cast<int>(Selection().first);
}
int TCustomEdit::SelLength()
{
    auto [start, end] = Selection();
    return static_cast<int>(end - start);
}

// Start and end are the same, so this also drops the selection and leaves only a caret.
void TCustomEdit::SetSelStart(int start)
{
    SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start);
}
// Keeps the start and moves the end: with the start at 3, a length of 4 selects from 3 up to 7.
void TCustomEdit::SetSelLength(int length)
{
    int start = SelStart();
    SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + length);
}

// The positions are used as offsets into Text(), so the text must be the window's own, with both
// characters of each line break counted.
String TCustomEdit::SelText()
{
    auto [start, end] = Selection();
    return Text().substr(start, end - start);
}

// With nothing selected the text goes in at the caret. TRUE lets the user undo the replacement.
void TCustomEdit::SetSelText(const String& text)
{
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TCustomEdit::SelectAll()
{
    SendMessageW(Handle(), EM_SETSEL, 0, -1);
}
void TCustomEdit::ClearSelection()
{
    SendMessageW(Handle(), WM_CLEAR, 0, 0);
}
void TCustomEdit::CopyToClipboard()
{
    SendMessageW(Handle(), WM_COPY, 0, 0);
}
void TCustomEdit::CutToClipboard()
{
    SendMessageW(Handle(), WM_CUT, 0, 0);
}
void TCustomEdit::PasteFromClipboard()
{
    SendMessageW(Handle(), WM_PASTE, 0, 0);
}
void TCustomEdit::Undo()
{
    SendMessageW(Handle(), WM_UNDO, 0, 0);
}
bool TCustomEdit::CanUndo()
{
    return SendIfHandle(EM_CANUNDO, 0, 0) != 0;
}
void TCustomEdit::ClearUndo()
{
    SendIfHandle(EM_EMPTYUNDOBUFFER, 0, 0);
}
void TCustomEdit::Clear()
{
    SetText(String());
}

void TCustomEdit::Change()
{
    if (OnChange) OnChange(this);
}

// While the left button is down the focus came from a click, which places the caret itself, so
// selecting everything would get in its way. GetKeyState is negative when the key is held.
void TCustomEdit::DoEnter()
{
    if (m_autoSelect && HandleAllocated() && !(GetKeyState(VK_LBUTTON) < 0)) SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::CNCommand(TMessage& m)
{
    // Text set while the window is being created also raises EN_CHANGE. The csCreating test keeps
    // that from reaching OnChange as if the user had edited.
    if (HIWORD(m.WParam) == EN_CHANGE && !(ControlState & csCreating)) Change();
}

void TCustomEdit::CNCtlColor(TMessage& m)
{
    auto dc = reinterpret_cast<HDC>(m.WParam);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    // A transparent edit leaves the background mode open and answers with the null brush, which
    // paints nothing, so what lies behind stays visible. The font colour still applies, which is
    // why it is set before this branch.
    if (m_transparent) {
        SetBkMode(dc, TRANSPARENT);
        m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return;
    }
    m.Result = AnswerColors(*this, dc, *m_brush);
}

// The edit window paints its text and its background (the colour answered to
// CN_CTLCOLOREDIT, or nothing for a transparent edit) itself.
void TCustomEdit::WMPaint(TMessage& m)
{
    DefaultHandler(m);
}

// The keys the edit window asks for (WM_GETDLGCODE) are not dialog keys.
void TCustomEdit::CMWantSpecialKey(TMessage& m)
{
    // With no window the code is 0, so every key stays a dialog key. A memo changes this answer in
    // its WndProc, and so decides here about Enter and Tab.
    LRESULT code = SendIfHandle(WM_GETDLGCODE, 0, 0);
    switch (m.WParam) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
    case VK_PRIOR:
    case VK_NEXT: m.Result = (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) != 0; break;
    case VK_TAB: m.Result = (code & DLGC_WANTTAB) != 0; break;
    default: m.Result = (code & DLGC_WANTALLKEYS) != 0; break;
    }
}

TClass& TEdit::Class()
{
    static TClass cls = [] {
        TClass c(u"TEdit", &TCustomEdit::Class(), [](TComponent* owner) { return new TEdit(owner); });
        PublishEdit(Publisher<TEdit>(c));
        Publisher<TEdit>(c)
            .Boolean(u"NumbersOnly", &TEdit::NumbersOnly, &TEdit::SetNumbersOnly)
            .Integer(u"PasswordChar", &TEdit::PasswordChar, &TEdit::SetPasswordChar);
        return c;
    }();
    return cls;
}

// ---- TCustomMemo ----
namespace {

// The memo's lines over its text: the window's while it has one, else the
// text the control keeps.
class TMemoStrings final : public TStrings {
public:
    explicit TMemoStrings(TCustomMemo* memo) : m_memo(memo) {}
    // Each call splits the whole text again, and so does Get, so a loop over all lines costs more
    // than linearly. Take a copy for long texts.
    int Count() const override { return static_cast<int>(Lines().size()); }
    String Get(int index) const override
    {
        auto lines = Lines();
        if (index < 0 || index >= static_cast<int>(lines.size())) throw EListError(u"List index out of bounds");
        return lines[static_cast<size_t>(index)];
    }
    // Put, Insert and Delete are all one splice in Change: replace one line by one, none by one,
    // and one by none.
    void Put(int index, const String& s) override { Change(index, 1, {s}); }
    void Insert(int index, const String& s) override { Change(index, 0, {s}); }
    void Delete(int index) override { Change(index, 1, {}); }
    void Clear() override { m_memo->SetText(String()); }

private:
    // Accepts CR LF, a lone CR or a lone LF as one break. For "a", CR LF, CR LF, "b" the first
    // pass takes "a" and moves on to 3, the second finds a break at once and adds an empty line,
    // and the third takes "b". An empty text has no lines, and a break at the very end opens no
    // further one.
    std::vector<String> Lines() const
    {
        std::vector<String> lines;
        String text = m_memo->Text();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(u"\r\n", start);
            if (end == std::u16string::npos) end = text.size();
            lines.emplace_back(text.substr(start, end - start));
            start = end;
            if (start < text.size() && text[start] == u'\r') ++start;
            if (start < text.size() && text[start] == u'\n') ++start;
        }
        return lines;
    }
    void Change(int index, int remove, const std::vector<String>& insert)
    {
        auto lines = Lines();
        // Insert may name the place just past the end, the others may not: with three lines,
        // inserting at 3 checks 3 + 0 and passes, while deleting at 3 checks 3 + 1 and throws.
        if (index < 0 || index + remove > static_cast<int>(lines.size())) throw EListError(u"List index out of bounds");
        lines.erase(lines.begin() + index, lines.begin() + index + remove);
        lines.insert(lines.begin() + index, insert.begin(), insert.end());
        String text;
        // The break goes before each line except the first, so the result has none after the last
        // line. Mixed breaks in the old text all become CR LF, the form the edit window shows as a
        // new line.
        for (size_t i = 0; i < lines.size(); ++i) text += (i ? u"\r\n" : u"") + lines[i];
        m_memo->SetText(text);
    }

    TCustomMemo* m_memo;
};

} // namespace

TClass& TCustomMemo::Class()
{
    static TClass cls(u"TCustomMemo", &TCustomEdit::Class());
    return cls;
}

// The strings only store the pointer here, so handing out this before the memo is fully built does
// no harm.
TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), m_lines(std::make_unique<TMemoStrings>(this))
{
    SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

// Stands in for the single-line style, so a password character adds no ES_PASSWORD to a memo.
DWORD TCustomMemo::EditStyle() const
{
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL;
    // A multi-line edit wraps only if it cannot scroll sideways. A horizontal bar therefore wins
    // over word wrap: with m_wordWrap on and ssBoth, the lines do not wrap.
    if (!m_wordWrap || m_scrollBars == ssHorizontal || m_scrollBars == ssBoth) style |= ES_AUTOHSCROLL;
    if (m_scrollBars == ssVertical || m_scrollBars == ssBoth) style |= WS_VSCROLL;
    if (m_scrollBars == ssHorizontal || m_scrollBars == ssBoth) style |= WS_HSCROLL;
    if (m_wantReturns) style |= ES_WANTRETURN;
    return style;
}

void TCustomMemo::SetScrollBars(TScrollStyle style)
{
    if (m_scrollBars == style) return;
    m_scrollBars = style;
    if (HandleAllocated()) RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool on)
{
    if (m_wordWrap == on) return;
    m_wordWrap = on;
    if (HandleAllocated()) RecreateWnd();
}

POINT TCustomMemo::CaretPos()
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    auto line = static_cast<int>(SendMessageW(Handle(), EM_LINEFROMCHAR, end, 0));
    auto index = static_cast<int>(SendMessageW(Handle(), EM_LINEINDEX, static_cast<WPARAM>(line), 0));
    return POINT{static_cast<LONG>(end) - index, line};
}

// Enter and Tab reach the memo only when it wants them; otherwise they stay
// dialog keys (default button, next control).
void TCustomMemo::WndProc(TMessage& m)
{
    if (m.Msg == WM_GETDLGCODE) {
        TCustomEdit::WndProc(m);
        // The edit window's own wishes for these keys are cleared first and then set from the
        // properties; its other bits, such as the arrows, stay. With m_wantReturns on and
        // m_wantTabs off, CMWantSpecialKey keeps Enter for the memo and leaves Tab to the dialog.
        m.Result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        if (m_wantTabs) m.Result |= DLGC_WANTTAB;
        if (m_wantReturns) m.Result |= DLGC_WANTALLKEYS;
        return;
    }
    // The virtual key codes of Enter and Tab equal the characters they produce, so they can be
    // compared with WM_CHAR. Returning here keeps an unwanted character from being entered or
    // answered with a beep.
    if (m.Msg == WM_CHAR && ((m.WParam == VK_RETURN && !m_wantReturns) || (m.WParam == VK_TAB && !m_wantTabs))) return;
    TCustomEdit::WndProc(m);
}

TClass& TMemo::Class()
{
    static TClass cls = [] {
        TClass c(u"TMemo", &TCustomMemo::Class(), [](TComponent* owner) { return new TMemo(owner); });
        PublishEdit(Publisher<TMemo>(c));
        Publisher<TMemo>(c)
            .Enum(u"ScrollBars", ScrollStyleInfo, &TMemo::ScrollBars, &TMemo::SetScrollBars)
            .Boolean(u"WordWrap", &TMemo::WordWrap, &TMemo::SetWordWrap)
            .Boolean(u"WantReturns", &TMemo::WantReturns, &TMemo::SetWantReturns)
            .Boolean(u"WantTabs", &TMemo::WantTabs, &TMemo::SetWantTabs)
            .Object(u"Lines", &TMemo::Lines, &TMemo::SetLines);
        return c;
    }();
    return cls;
}

// ---- TListControlStrings ----

TListControlStrings::TListControlStrings(TWinControl* owner, const TListMessages& messages)
    : m_owner(owner), m_msg(messages)
{
}

LRESULT TListControlStrings::Send(UINT msg, WPARAM wParam, LPARAM lParam) const
{
    return SendMessageW(m_owner->Handle(), msg, wParam, lParam);
}

int TListControlStrings::Count() const
{
    return Live() ? static_cast<int>(Send(m_msg.count, 0, 0)) : m_kept.Count();
}

String TListControlStrings::Get(int index) const
{
    if (!Live()) return m_kept.Get(index);
    // The window answers an index outside the list with a negative length, which serves as the
    // range check.
    LRESULT n = Send(m_msg.getTextLen, static_cast<WPARAM>(index), 0);
    if (n < 0) throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    // The extra character is room for the terminating null the window writes; the resize below
    // cuts it off again.
    String text(static_cast<size_t>(n) + 1, u'\0');
    n = Send(m_msg.getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(std::max<LRESULT>(0, n)));
    return text;
}

TObject* TListControlStrings::GetObject(int index) const
{
    if (!Live()) return m_kept.GetObject(index);
    LRESULT data = Send(m_msg.getData, static_cast<WPARAM>(index), 0);
    // -1 is the error answer but may also be a stored value, so it counts as an error only when
    // the index is really out of range.
    if (data == -1 && (index < 0 || index >= Count()))
        throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    return reinterpret_cast<TObject*>(data);
}

void TListControlStrings::PutObject(int index, TObject* object)
{
    if (!Live()) {
        m_kept.PutObject(index, object);
        return;
    }
    Send(m_msg.setData, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(object));
}

// The string goes exactly where the index says, even in a sorted list, as the insert message does
// not sort. An index of -1 appends when there is a window.
void TListControlStrings::Insert(int index, const String& s)
{
    if (!Live()) {
        m_kept.Insert(index, s);
        return;
    }
    if (Send(m_msg.insert, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(s.c_str())) < 0)
        throw EOutOfResources(u"Unable to insert a line");
}

int TListControlStrings::Add(const String& s)
{
    if (!Live()) return m_kept.Add(s);
    // In a sorted list the new string may land anywhere, so the returned index is the only sure
    // way to the item, for example to attach an object to it.
    LRESULT index = Send(m_msg.add, 0, reinterpret_cast<LPARAM>(s.c_str()));
    if (index < 0) throw EOutOfResources(u"Unable to insert a line");
    return static_cast<int>(index);
}

void TListControlStrings::Delete(int index)
{
    if (!Live()) {
        m_kept.Delete(index);
        return;
    }
    Send(m_msg.remove, static_cast<WPARAM>(index), 0);
}

void TListControlStrings::Clear()
{
    if (!Live()) {
        m_kept.Clear();
        return;
    }
    Send(m_msg.reset, 0, 0);
}

int TListControlStrings::IndexOf(const String& s) const
{
    if (!Live()) return m_kept.IndexOf(s);
    // Starting at -1 searches the whole list from the top. The window compares whole strings
    // without regard to case.
    LRESULT found = Send(m_msg.findExact, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(s.c_str()));
    return found < 0 ? -1 : static_cast<int>(found);
}

// Turning redraw back on does not repaint what changed in between, so the end of an update
// refreshes the control.
void TListControlStrings::SetUpdateState(bool updating)
{
    if (!Live()) return;
    Send(WM_SETREDRAW, updating ? FALSE : TRUE, 0);
    if (!updating) m_owner->Refresh();
}

// Must run once the window counts as live, so that Add and PutObject reach it and not m_kept,
// which the loop is reading. The object goes to the index Add returns, because a sorted window may
// place the string elsewhere than at i.
void TListControlStrings::WindowCreated()
{
    for (int i = 0; i < m_kept.Count(); ++i) {
        int index = Add(m_kept.Get(i));
        PutObject(index, m_kept.GetObject(i));
    }
    m_kept.Clear();
}

// Must run while the window still exists, since Get and GetObject read from it. Clearing first
// keeps a second round from doubling the items.
void TListControlStrings::WindowDestroying()
{
    m_kept.Clear();
    int n = static_cast<int>(Send(m_msg.count, 0, 0));
    for (int i = 0; i < n; ++i) m_kept.AddObject(Get(i), GetObject(i));
}

// ---- TCustomListControl ----

TClass& TCustomListControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomListControl", &TWinControl::Class());
        Publisher<TCustomListControl>(c)
            .Integer(u"ItemIndex", &TCustomListControl::ItemIndex, &TCustomListControl::SetItemIndex)
            .Integer(u"ItemHeight", &TCustomListControl::ItemHeight, &TCustomListControl::SetItemHeight)
            .Boolean(u"Sorted", &TCustomListControl::Sorted, &TCustomListControl::SetSorted)
            .Method(u"OnDrawItem", &TCustomListControl::OnDrawItem)
            .Method(u"OnMeasureItem", &TCustomListControl::OnMeasureItem);
        OnMessage(c, CN_DRAWITEM, &TCustomListControl::CNDrawItem);
        OnMessage(c, CN_CTLCOLORLISTBOX, &TCustomListControl::CNCtlColor);
        OnMessage(c, CN_CTLCOLOREDIT, &TCustomListControl::CNCtlColor);
        OnMessage(c, CN_MEASUREITEM, &TCustomListControl::CNMeasureItem);
        OnMessage(c, CM_FONTCHANGED, &TCustomListControl::CMFontChanged);
        OnMessage(c, WM_PAINT, &TCustomListControl::WMPaint);
        OnMessage(c, WM_ERASEBKGND, &TCustomListControl::WMPaint);
        return c;
    }();
    return cls;
}

TCustomListControl::TCustomListControl(TComponent* owner, const TListMessages& messages)
    : TWinControl(owner), m_items(std::make_unique<TListControlStrings>(this, messages)),
      m_canvas(std::make_unique<TCanvas>()), m_brush(std::make_unique<TBrush>())
{
    // Brings in comctl before CreateSubClass looks up its window classes.
    InitCommonControls();
    // Clicks come from the selection notifications, not from the mouse.
    ControlStyle &= ~csClickEvents;
    SetTabStop(true);
    SetColor(clWindow);
}

TCustomListControl::~TCustomListControl()
{
    // The window goes while this object still answers its virtual calls; its
    // items and selection need no keeping any more.
    m_destroying = true;
    // DestroyWnd looks at m_destroying, so the flag has to be set before this call.
    DestroyHandle();
}

// Zero, negative and unchanged heights are ignored. A fixed-height list asks for its item height
// only while it is being made, so a new height needs a new window.
void TCustomListControl::SetItemHeight(int height)
{
    if (height > 0 && height != m_itemHeight) {
        m_itemHeight = height;
        RecreateWnd();
    }
}

void TCustomListControl::SetSorted(bool on)
{
    if (on != m_sorted) {
        m_sorted = on;
        // The sort style counts only at creation. The kept strings then go back in through Add, so
        // a window that now sorts puts them in order, while one that no longer does keeps the
        // order they had.
        RecreateWnd();
    }
}

// Takes the system class's window procedure as DefWndProc, so that messages the control does not
// handle get the list's or combo's own behaviour. If the class is not found, the parameters stay
// as they were.
void TCustomListControl::CreateSubClass(TCreateParams& p, LPCWSTR systemClass)
{
    WNDCLASSW wc;
    if (GetClassInfoW(nullptr, systemClass, &wc)) {
        DefWndProc = wc.lpfnWndProc;
        p.WindowClass.style = wc.style;
        p.WindowClass.hCursor = wc.hCursor;
    }
}

// The identifier travels in the menu argument, as usual for child windows. It has to be there from
// the start, because an owner-drawn list may ask for its item height before CreateWindowExW
// returns. WS_VISIBLE is left out, so the window is still hidden while it is filled.
void TCustomListControl::CreateWindowHandle(const TCreateParams& p)
{
    ControlState |= csCreating;
    CreateWindowExW(p.ExStyle, p.WinClassName.c_str(), p.Caption.c_str(), p.Style & ~WS_VISIBLE, p.X, p.Y, p.Width,
                    p.Height, p.WndParent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(NextControlId())), nullptr,
                    this);
    ControlState &= ~csCreating;
}

// The items must be back before the selection, which refers to them by index. A saved index of 5
// with only 3 items left selects item 2, and an empty list gives -1 and selects nothing.
void TCustomListControl::CreateWnd()
{
    TWinControl::CreateWnd();
    SendFont();
    m_items->WindowCreated();
    int index = std::min(m_savedIndex, m_items->Count() - 1);
    m_savedIndex = -1;
    if (index >= 0) SetItemIndex(index);
}

void TCustomListControl::DestroyWnd()
{
    // Selection and items are read before the inherited call destroys the window that holds them.
    // When the control itself is going away this is skipped: the derived part that answers
    // ItemIndex is already gone.
    if (HandleAllocated() && !m_destroying) {
        m_savedIndex = ItemIndex();
        m_items->WindowDestroying();
    }
    TWinControl::DestroyWnd();
}

void TCustomListControl::SendFont()
{
    if (HandleAllocated()) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
}

// The window gets the new font before the inherited handlers run, so they already find it in use.
void TCustomListControl::CMFontChanged(TMessage& m)
{
    SendFont();
    DispatchInherited(Class(), m);
}

// The window draws itself (and asks for owner-drawn items).
void TCustomListControl::WMPaint(TMessage& m)
{
    DefaultHandler(m);
}

// The list (CN_CTLCOLORLISTBOX) and a combo box's field (CN_CTLCOLOREDIT)
// take the control's colours.
void TCustomListControl::CNCtlColor(TMessage& m)
{
    m.Result = AnswerColors(*this, reinterpret_cast<HDC>(m.WParam), *m_brush);
}

void TCustomListControl::CNMeasureItem(TMessage& m)
{
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(m.LParam);
    int height = static_cast<int>(mis->itemHeight);
    // An itemID of -1 means a combo box's field rather than an item. It keeps the height the
    // window suggested, and MeasureItem does not raise the event for it.
    if (static_cast<int>(mis->itemID) >= 0) height = m_itemHeight;
    MeasureItem(static_cast<int>(mis->itemID), height);
    mis->itemHeight = static_cast<UINT>(height);
    m.Result = TRUE;
}

void TCustomListControl::MeasureItem(int index, int& height)
{
    if (OnMeasureItem && index >= 0) OnMeasureItem(this, index, height);
}

// Lends the message's device context to the canvas for one item and takes it back at the end,
// since it is valid only during the message. Font and colours are set afresh for each item, so a
// handler's changes do not carry over to the next.
void TCustomListControl::CNDrawItem(TMessage& m)
{
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    TOwnerDrawState state = LOWORD(dis->itemState);
    m_canvas->SetHandle(dis->hDC);
    m_canvas->SetFont(Font());
    m_canvas->Brush()->SetColor(Color());
    if (state & odSelected) {
        m_canvas->Brush()->SetColor(clHighlight);
        m_canvas->Font()->SetColor(clHighlightText);
    }
    // An itemID of -1 comes from an empty list or a field with no choice; only the background is
    // filled then.
    if (static_cast<int>(dis->itemID) >= 0)
        DrawItem(static_cast<int>(dis->itemID), dis->rcItem, state);
    else
        m_canvas->FillRect(dis->rcItem);
    if (state & odFocused) m_canvas->DrawFocusRect(dis->rcItem);
    m_canvas->SetHandle(nullptr);
    m.Result = TRUE;
}

// A handler replaces the default drawing entirely, background included, but finds font and brush
// already set for the item's state. The focus rectangle is drawn afterwards by CNDrawItem in
// either case.
void TCustomListControl::DrawItem(int index, const RECT& rect, TOwnerDrawState state)
{
    if (OnDrawItem) {
        OnDrawItem(this, index, rect, state);
        return;
    }
    m_canvas->FillRect(rect);
    if (index < Items()->Count()) m_canvas->TextOut(rect.left + 2, rect.top, Items()->Get(index));
}

// ---- TCustomListBox ----

TClass& TCustomListBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomListBox", &TCustomListControl::Class());
        Publisher<TCustomListBox>(c)
            .Enum(u"Style", ListBoxStyleInfo, &TCustomListBox::Style, &TCustomListBox::SetStyle)
            .Boolean(u"MultiSelect", &TCustomListBox::MultiSelect, &TCustomListBox::SetMultiSelect)
            .Boolean(u"ExtendedSelect", &TCustomListBox::ExtendedSelect, &TCustomListBox::SetExtendedSelect);
        OnMessage(c, CN_COMMAND, &TCustomListBox::CNCommand);
        return c;
    }();
    return cls;
}

TClass& TListBox::Class()
{
    static TClass cls(u"TListBox", &TCustomListBox::Class(), [](TComponent* owner) { return new TListBox(owner); });
    return cls;
}

TCustomListBox::TCustomListBox(TComponent* owner) : TCustomListControl(owner, kListBoxMessages)
{
    // Double clicks come from the list's own notification; the mouse message
    // must not fire OnDblClick a second time.
    ControlStyle &= ~csDoubleClicks;
    SetBounds(0, 0, 121, 97);
}

void TCustomListBox::CreateParams(TCreateParams& p)
{
    TCustomListControl::CreateParams(p);
    CreateSubClass(p, WC_LISTBOXW);
    static constexpr DWORD kStyles[] = {0, LBS_OWNERDRAWFIXED, LBS_OWNERDRAWVARIABLE};
    // LBS_HASSTRINGS makes an owner-drawn list keep its strings too; without it
    // TListControlStrings could not read them back. LBS_NOTIFY is needed for the notifications
    // that CNCommand turns into Click and DblClick.
    p.Style |= WS_VSCROLL | LBS_NOTIFY | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | kStyles[m_style];
    if (Sorted()) p.Style |= LBS_SORT;
    // m_extendedSelect matters only together with m_multiSelect, where it picks Shift and Ctrl
    // selection over toggling each item by a click.
    if (m_multiSelect) p.Style |= m_extendedSelect ? LBS_EXTENDEDSEL : LBS_MULTIPLESEL;
    p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomListBox::SetStyle(TListBoxStyle style)
{
    if (style != m_style) {
        m_style = style;
        RecreateWnd();
    }
}

void TCustomListBox::SetMultiSelect(bool on)
{
    if (on != m_multiSelect) {
        m_multiSelect = on;
        RecreateWnd();
    }
}

void TCustomListBox::SetExtendedSelect(bool on)
{
    if (on != m_extendedSelect) {
        m_extendedSelect = on;
        RecreateWnd();
    }
}

// In a multiple-selection list this is the item with the focus, which need not be selected; use
// Selected for that. With no window it is the index CreateWnd will restore.
int TCustomListBox::ItemIndex()
{
    if (!HandleAllocated()) return m_savedIndex;
    return static_cast<int>(SendMessageW(Handle(), m_multiSelect ? LB_GETCARETINDEX : LB_GETCURSEL, 0, 0));
}

void TCustomListBox::SetItemIndex(int index)
{
    if (!HandleAllocated()) {
        m_savedIndex = index;
        return;
    }
    // Moves only the focus and leaves the selected items alone. FALSE makes the list scroll until
    // the whole item can be seen.
    if (m_multiSelect)
        SendMessageW(Handle(), LB_SETCARETINDEX, static_cast<WPARAM>(index), FALSE);
    else
        SendMessageW(Handle(), LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TCustomListBox::Selected(int index)
{
    LRESULT r = SendMessageW(Handle(), LB_GETSEL, static_cast<WPARAM>(index), 0);
    if (r == LB_ERR) throw EListError(u"List index out of bounds (" + base::IntToWStr(index) + u")");
    return r != 0;
}

// With multiple selection an index of -1 switches all items at once. In a single-selection list,
// switching an item off clears the selection only if that item is the current one.
void TCustomListBox::SetSelected(int index, bool on)
{
    if (m_multiSelect)
        SendMessageW(Handle(), LB_SETSEL, on ? TRUE : FALSE, index);
    else if (on)
        SetItemIndex(index);
    else if (ItemIndex() == index)
        SetItemIndex(-1);
}

int TCustomListBox::SelCount()
{
    return m_multiSelect ? static_cast<int>(SendMessageW(Handle(), LB_GETSELCOUNT, 0, 0)) : -1;
}

int TCustomListBox::TopIndex()
{
    return static_cast<int>(SendMessageW(Handle(), LB_GETTOPINDEX, 0, 0));
}

void TCustomListBox::SetTopIndex(int index)
{
    SendMessageW(Handle(), LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
}

// The answer holds the nearest item in its low word and, in its high word, whether the point lies
// outside the client area. Such a point gives -1 if existing is set and the nearest item if not;
// an empty list gives -1 either way.
int TCustomListBox::ItemAtPos(POINT p, bool existing)
{
    LRESULT r = SendMessageW(Handle(), LB_ITEMFROMPOINT, 0, MAKELPARAM(p.x, p.y));
    if (HIWORD(static_cast<DWORD>(r)) && existing) return -1;
    return Items()->Count() ? LOWORD(static_cast<DWORD>(r)) : -1;
}

RECT TCustomListBox::ItemRect(int index)
{
    RECT r;
    SendMessageW(Handle(), LB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

void TCustomListBox::CNCommand(TMessage& m)
{
    switch (HIWORD(m.WParam)) {
    case LBN_SELCHANGE: Click(); break;
    case LBN_DBLCLK: DblClick(); break;
    default: break;
    }
}

// ---- TCustomComboBox ----

TClass& TCustomComboBox::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomComboBox", &TCustomListControl::Class());
        Publisher<TCustomComboBox>(c)
            .Enum(u"Style", ComboBoxStyleInfo, &TCustomComboBox::Style, &TCustomComboBox::SetStyle)
            .Integer(u"DropDownCount", &TCustomComboBox::DropDownCount, &TCustomComboBox::SetDropDownCount)
            .Integer(u"MaxLength", &TCustomComboBox::MaxLength, &TCustomComboBox::SetMaxLength)
            .Method(u"OnChange", &TCustomComboBox::OnChange)
            .Method(u"OnSelect", &TCustomComboBox::OnSelect)
            .Method(u"OnDropDown", &TCustomComboBox::OnDropDown)
            .Method(u"OnCloseUp", &TCustomComboBox::OnCloseUp);
        OnMessage(c, CN_COMMAND, &TCustomComboBox::CNCommand);
        return c;
    }();
    return cls;
}

TClass& TComboBox::Class()
{
    static TClass cls(u"TComboBox", &TCustomComboBox::Class(), [](TComponent* owner) { return new TComboBox(owner); });
    return cls;
}

TCustomComboBox::TCustomComboBox(TComponent* owner) : TCustomListControl(owner, kComboBoxMessages)
{
    SetBounds(0, 0, 145, 25);
}

void TCustomComboBox::CreateParams(TCreateParams& p)
{
    TCustomListControl::CreateParams(p);
    CreateSubClass(p, WC_COMBOBOXW);
    // Indexed by m_style. Both owner-drawn styles build on the drop-down list, so they have no
    // field to type in.
    static constexpr DWORD kStyles[] = {CBS_DROPDOWN, CBS_SIMPLE, CBS_DROPDOWNLIST,
                                        CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED,
                                        CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE};
    p.Style |= WS_VSCROLL | WS_CLIPCHILDREN | CBS_HASSTRINGS | CBS_AUTOHSCROLL | kStyles[m_style];
    if (Sorted()) p.Style |= CBS_SORT;
}

// The limit is no window style, so each new window has to be told again.
void TCustomComboBox::CreateWnd()
{
    TCustomListControl::CreateWnd();
    SendMessageW(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(m_maxLength), 0);
}

void TCustomComboBox::SetStyle(TComboBoxStyle style)
{
    if (style != m_style) {
        m_style = style;
        RecreateWnd();
    }
}

void TCustomComboBox::SetMaxLength(int length)
{
    // Negative lengths become 0, which the combo box takes as its largest limit.
    m_maxLength = std::max(0, length);
    if (HandleAllocated()) SendMessageW(Handle(), CB_LIMITTEXT, static_cast<WPARAM>(m_maxLength), 0);
}

int TCustomComboBox::ItemIndex()
{
    return HandleAllocated() ? static_cast<int>(SendMessageW(Handle(), CB_GETCURSEL, 0, 0)) : m_savedIndex;
}

void TCustomComboBox::SetItemIndex(int index)
{
    if (!HandleAllocated()) {
        m_savedIndex = index;
        return;
    }
    // Choosing an item also rewrites the field's text, so nothing is sent when it is already the
    // current one.
    if (ItemIndex() != index) SendMessageW(Handle(), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

bool TCustomComboBox::DroppedDown()
{
    return HandleAllocated() && SendMessageW(Handle(), CB_GETDROPPEDSTATE, 0, 0);
}

void TCustomComboBox::SetDroppedDown(bool on)
{
    SendMessageW(Handle(), CB_SHOWDROPDOWN, on ? TRUE : FALSE, 0);
    Invalidate();
}

void TCustomComboBox::SelectAll()
{
    // The start is in the low word and the end in the high word; an end of -1 reaches to the end
    // of the text.
    SendMessageW(Handle(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
}

// A combo box's window height includes its dropped list. With 3 items, a limit of 8, items 16 high
// and a control 25 high, the list shows 3 rows and the height is 3 * 16 + 25 + 2 = 75. An empty
// list still gets one row.
void TCustomComboBox::AdjustDropDown()
{
    int count = std::max(1, std::min(Items()->Count(), m_dropDownCount));
    int itemHeight = static_cast<int>(SendMessageW(Handle(), CB_GETITEMHEIGHT, 0, 0));
    SetWindowPos(Handle(), nullptr, 0, 0, Width(), count * itemHeight + Height() + 2,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

void TCustomComboBox::Change()
{
    if (OnChange) OnChange(this);
}

// A pick from the list raises OnChange only if there is no OnSelect handler; typing in the field
// goes to Change directly.
void TCustomComboBox::Select()
{
    if (OnSelect)
        OnSelect(this);
    else
        Change();
}

void TCustomComboBox::CNCommand(TMessage& m)
{
    switch (HIWORD(m.WParam)) {
    case CBN_SELCHANGE:
        // The field does not show the new choice yet when this notification arrives. Setting the
        // text first lets the handlers called below read the picked string from it.
        if (ItemIndex() >= 0) SetText(Items()->Get(ItemIndex()));
        Click();
        Select();
        break;
    case CBN_DBLCLK: DblClick(); break;
    case CBN_EDITCHANGE: Change(); break;
    case CBN_DROPDOWN:
        // The handler runs before the height is worked out, so it can fill the list on demand and
        // the new items are counted.
        if (OnDropDown) OnDropDown(this);
        AdjustDropDown();
        break;
    case CBN_CLOSEUP:
        if (OnCloseUp) OnCloseUp(this);
        break;
    default: break;
    }
}

} // namespace vcl
