// TEdit and TMemo: subclasses of the system edit window. Their properties
// become edit styles and EM_ messages; EN_CHANGE, reflected from the parent
// as CN_COMMAND, becomes OnChange; the colours come from CN_CTLCOLOREDIT.
#include "vcl/StdCtrls.h"

#include "vcl/TypInfo.h"

namespace vcl {

const EnumInfo CharCaseInfo{u"TEditCharCase", {u"ecNormal", u"ecUpperCase", u"ecLowerCase"}};
const EnumInfo AlignmentInfo{u"TAlignment", {u"taLeftJustify", u"taRightJustify", u"taCenter"}};
const EnumInfo BorderStyleInfo{u"TBorderStyle", {u"bsNone", u"bsSingle"}};
const EnumInfo ScrollStyleInfo{u"TScrollStyle", {u"ssNone", u"ssHorizontal", u"ssVertical", u"ssBoth"}};

namespace {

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

TCustomEdit::TCustomEdit(TComponent* owner) : TWinControl(owner), brush_(std::make_unique<TBrush>())
{
    SetBounds(0, 0, 121, 21);
    SetTabStop(true);
    ControlStyle = csClickEvents | csSetCaption | csDoubleClicks;
}

DWORD TCustomEdit::EditStyle() const
{
    DWORD style = ES_AUTOHSCROLL;
    if (passwordChar_)
        style |= ES_PASSWORD;
    return style;
}

void TCustomEdit::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    CreateSubClass(p, u"EDIT");
    static const DWORD alignments[] = {ES_LEFT, ES_RIGHT, ES_CENTER};
    static const DWORD cases[] = {0, ES_UPPERCASE, ES_LOWERCASE};
    p.Style |= EditStyle() | alignments[alignment_] | cases[charCase_];
    if (readOnly_)
        p.Style |= ES_READONLY;
    if (numbersOnly_)
        p.Style |= ES_NUMBER;
    if (!hideSelection_)
        p.Style |= ES_NOHIDESEL;
    if (borderStyle_ == bsSingle)
        p.ExStyle |= WS_EX_CLIENTEDGE;
}

void TCustomEdit::CreateWnd()
{
    TWinControl::CreateWnd();
    HWND wnd = Handle();
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), 0);
    SendMessageW(wnd, EM_SETLIMITTEXT, static_cast<WPARAM>(maxLength_), 0);
    if (passwordChar_)
        SendMessageW(wnd, EM_SETPASSWORDCHAR, passwordChar_, 0);
    SendMessageW(wnd, EM_SETMODIFY, modified_, 0);
}

LRESULT TCustomEdit::SendIfHandle(UINT msg, WPARAM wParam, LPARAM lParam)
{
    return HandleAllocated() ? SendMessageW(Handle(), msg, wParam, lParam) : 0;
}

void TCustomEdit::SetMaxLength(int length)
{
    maxLength_ = length;
    SendIfHandle(EM_SETLIMITTEXT, static_cast<WPARAM>(length), 0);
}

void TCustomEdit::SetPasswordChar(WCHAR c)
{
    if (c == passwordChar_)
        return;
    passwordChar_ = c;
    SendIfHandle(EM_SETPASSWORDCHAR, c, 0);
    Invalidate();
}

void TCustomEdit::SetReadOnly(bool on)
{
    readOnly_ = on;
    SendIfHandle(EM_SETREADONLY, on, 0);
}

// Style changes the edit takes only when its window is made.
template <class V>
static void SetAndRecreate(TCustomEdit* edit, V& field, V value)
{
    if (field == value)
        return;
    field = value;
    if (edit->HandleAllocated())
        edit->RecreateWnd();
}

void TCustomEdit::SetCharCase(TEditCharCase c) { SetAndRecreate(this, charCase_, c); }

void TCustomEdit::SetAlignment(TAlignment a) { SetAndRecreate(this, alignment_, a); }
void TCustomEdit::SetNumbersOnly(bool on) { SetAndRecreate(this, numbersOnly_, on); }
void TCustomEdit::SetBorderStyle(TBorderStyle style) { SetAndRecreate(this, borderStyle_, style); }
void TCustomEdit::SetHideSelection(bool on) { SetAndRecreate(this, hideSelection_, on); }

void TCustomEdit::SetTransparent(bool on)
{
    transparent_ = on;
    Invalidate();
}

bool TCustomEdit::Modified() { return HandleAllocated() ? SendIfHandle(EM_GETMODIFY, 0, 0) != 0 : modified_; }

void TCustomEdit::SetModified(bool on)
{
    modified_ = on;
    SendIfHandle(EM_SETMODIFY, on, 0);
}

std::pair<DWORD, DWORD> TCustomEdit::Selection()
{
    DWORD start = 0, end = 0;
    SendMessageW(Handle(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    return {start, end};
}

int TCustomEdit::SelStart() { return static_cast<int>(Selection().first); }
int TCustomEdit::SelLength()
{
    auto [start, end] = Selection();
    return static_cast<int>(end - start);
}

void TCustomEdit::SetSelStart(int start) { SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start); }
void TCustomEdit::SetSelLength(int length)
{
    int start = SelStart();
    SendMessageW(Handle(), EM_SETSEL, static_cast<WPARAM>(start), start + length);
}

String TCustomEdit::SelText()
{
    auto [start, end] = Selection();
    return Text().substr(start, end - start);
}

void TCustomEdit::SetSelText(const String& text)
{
    SendMessageW(Handle(), EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TCustomEdit::SelectAll() { SendMessageW(Handle(), EM_SETSEL, 0, -1); }
void TCustomEdit::ClearSelection() { SendMessageW(Handle(), WM_CLEAR, 0, 0); }
void TCustomEdit::CopyToClipboard() { SendMessageW(Handle(), WM_COPY, 0, 0); }
void TCustomEdit::CutToClipboard() { SendMessageW(Handle(), WM_CUT, 0, 0); }
void TCustomEdit::PasteFromClipboard() { SendMessageW(Handle(), WM_PASTE, 0, 0); }
void TCustomEdit::Undo() { SendMessageW(Handle(), WM_UNDO, 0, 0); }
bool TCustomEdit::CanUndo() { return SendIfHandle(EM_CANUNDO, 0, 0) != 0; }
void TCustomEdit::ClearUndo() { SendIfHandle(EM_EMPTYUNDOBUFFER, 0, 0); }
void TCustomEdit::Clear() { SetText(String()); }

void TCustomEdit::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomEdit::DoEnter()
{
    if (autoSelect_ && HandleAllocated() && !(GetKeyState(VK_LBUTTON) < 0))
        SelectAll();
    TWinControl::DoEnter();
}

void TCustomEdit::CNCommand(TMessage& m)
{
    if (HIWORD(m.WParam) == EN_CHANGE && !(ControlState & csCreating))
        Change();
}

void TCustomEdit::CNCtlColor(TMessage& m)
{
    auto dc = reinterpret_cast<HDC>(m.WParam);
    SetTextColor(dc, ColorToRGB(Font()->Color()));
    if (transparent_) {
        SetBkMode(dc, TRANSPARENT);
        m.Result = reinterpret_cast<LRESULT>(GetStockObject(NULL_BRUSH));
        return;
    }
    SetBkColor(dc, ColorToRGB(Color()));
    brush_->SetColor(Color());
    m.Result = reinterpret_cast<LRESULT>(brush_->Handle());
}

// The edit window paints its text and its background (the colour answered to
// CN_CTLCOLOREDIT, or nothing for a transparent edit) itself.
void TCustomEdit::WMPaint(TMessage& m) { DefaultHandler(m); }

// The keys the edit window asks for (WM_GETDLGCODE) are not dialog keys.
void TCustomEdit::CMWantSpecialKey(TMessage& m)
{
    LRESULT code = SendIfHandle(WM_GETDLGCODE, 0, 0);
    switch (m.WParam) {
    case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: case VK_PRIOR: case VK_NEXT:
        m.Result = (code & (DLGC_WANTARROWS | DLGC_WANTALLKEYS)) != 0;
        break;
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
    explicit TMemoStrings(TCustomMemo* memo) : memo_(memo) {}
    int Count() const override { return static_cast<int>(Lines().size()); }
    String Get(int index) const override
    {
        auto lines = Lines();
        if (index < 0 || index >= static_cast<int>(lines.size()))
            throw EListError(u"List index out of bounds");
        return lines[static_cast<size_t>(index)];
    }
    void Put(int index, const String& s) override { Change(index, 1, {s}); }
    void Insert(int index, const String& s) override { Change(index, 0, {s}); }
    void Delete(int index) override { Change(index, 1, {}); }
    void Clear() override { memo_->SetText(String()); }

private:
    std::vector<String> Lines() const
    {
        std::vector<String> lines;
        String text = memo_->Text();
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find_first_of(u"\r\n", start);
            if (end == std::u16string::npos)
                end = text.size();
            lines.emplace_back(text.substr(start, end - start));
            start = end;
            if (start < text.size() && text[start] == u'\r')
                ++start;
            if (start < text.size() && text[start] == u'\n')
                ++start;
        }
        return lines;
    }
    void Change(int index, int remove, const std::vector<String>& insert)
    {
        auto lines = Lines();
        if (index < 0 || index + remove > static_cast<int>(lines.size()))
            throw EListError(u"List index out of bounds");
        lines.erase(lines.begin() + index, lines.begin() + index + remove);
        lines.insert(lines.begin() + index, insert.begin(), insert.end());
        String text;
        for (size_t i = 0; i < lines.size(); ++i)
            text += (i ? u"\r\n" : u"") + lines[i];
        memo_->SetText(text);
    }

    TCustomMemo* memo_;
};

} // namespace

TClass& TCustomMemo::Class()
{
    static TClass cls(u"TCustomMemo", &TCustomEdit::Class());
    return cls;
}

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), lines_(std::make_unique<TMemoStrings>(this))
{
    SetBounds(0, 0, 185, 89);
}

TCustomMemo::~TCustomMemo() = default;

DWORD TCustomMemo::EditStyle() const
{
    DWORD style = ES_MULTILINE | ES_AUTOVSCROLL;
    if (!wordWrap_ || scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
        style |= ES_AUTOHSCROLL;
    if (scrollBars_ == ssVertical || scrollBars_ == ssBoth)
        style |= WS_VSCROLL;
    if (scrollBars_ == ssHorizontal || scrollBars_ == ssBoth)
        style |= WS_HSCROLL;
    if (wantReturns_)
        style |= ES_WANTRETURN;
    return style;
}

void TCustomMemo::SetScrollBars(TScrollStyle style)
{
    if (scrollBars_ == style)
        return;
    scrollBars_ = style;
    if (HandleAllocated())
        RecreateWnd();
}

void TCustomMemo::SetWordWrap(bool on)
{
    if (wordWrap_ == on)
        return;
    wordWrap_ = on;
    if (HandleAllocated())
        RecreateWnd();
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
        m.Result &= ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
        if (wantTabs_)
            m.Result |= DLGC_WANTTAB;
        if (wantReturns_)
            m.Result |= DLGC_WANTALLKEYS;
        return;
    }
    if (m.Msg == WM_CHAR && ((m.WParam == VK_RETURN && !wantReturns_) || (m.WParam == VK_TAB && !wantTabs_)))
        return;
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

} // namespace vcl
