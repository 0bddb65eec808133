/*
 * Runs a small floating font bar that edits the font of one menu label at a time. ShowFontBarAt
 * creates the bar when none exists, places it and attaches a label, whose font is copied into
 * m_font and from there into the controls. A change in a control travels back the same way:
 * ApplyFont gathers the selections into m_font and hands it to the label. theBar holds the current
 * bar, and it is cleared as soon as that bar starts to close, so the next showing builds a fresh
 * one.
 */
#include "MenuDesigner/FontBar.h"

#include <algorithm>
#include <optional>
#include <string>

#include "LxControls/LxButtons.h"
#include "LxControls/LxComboBox.h"
#include "LxControls/LxLanguage.h"
#include "MenuDesigner/DVDMenuPageEx.h"
#include "Shell/CommonFun.h"
#include "base/Time.h"
#include "base/WString.h"
#include "vcl/Forms.h"

using namespace vcl;

namespace menudesign {

namespace {

// Does not own the bar: the Application component does. The destructor, DoClose and CloseFontBar
// reset it, so a non-null value means a bar that has not begun to close.
TfrmFontSet* theBar = nullptr;
// Time of the last accepted showing, empty until there is one. It outlives the bar, so closing the
// bar does not shorten the guard time.
std::optional<DWORD> lastShown;
std::function<DWORD()> barClock;

constexpr int kClientWidth = 226, kClientHeight = 77;
constexpr TColor kBarColor = 15657960;
// Showings closer together than this are one showing.
constexpr DWORD kShowGuard = 1000;

// Ticks in milliseconds, from the injected clock if one is set. GetTickCount wraps to zero after
// about 49.7 days; callers must compare by unsigned subtraction, which stays right across the
// wrap.
DWORD Now()
{
    return barClock ? barClock() : GetTickCount();
}

String SizeText(int size)
{
    return base::Utf8ToUtf16(std::to_string(size));
}

// The form is both owner and parent: as owner it frees the control, so the returned pointer must
// not be deleted.
template <class T>
T* Put(TfrmFontSet* form, const String& name, int left, int top, int width, int height)
{
    auto* control = new T(form);
    control->SetName(name);
    control->SetParent(form);
    control->SetBounds(left, top, width, height);
    return control;
}

// Keeps a window from redrawing while it is moved.
class TRedrawLock {
public:
    explicit TRedrawLock(HWND wnd) { LockWindowUpdate(wnd); }
    ~TRedrawLock() { LockWindowUpdate(nullptr); }
    TRedrawLock(const TRedrawLock&) = delete;
    TRedrawLock& operator=(const TRedrawLock&) = delete;
};

} // namespace

// The 33 sizes in ascending order: 8, 9, 10, then 12 to 20 by 2, 24 to 48 by 4, 54 to 96 by 6 and
// 106 to 196 by 10. The size box is filled in this same order and ApplyFont uses its item index as
// an index here, so the two must stay in step.
const std::vector<int>& FontBarSizes()
{
    static const std::vector<int> sizes = [] {
        std::vector<int> s{8, 9, 10};
        for (int v = 12; v <= 20; v += 2) s.push_back(v);
        for (int v = 24; v <= 48; v += 4) s.push_back(v);
        for (int v = 54; v <= 96; v += 6) s.push_back(v);
        for (int v = 106; v <= 196; v += 10) s.push_back(v);
        return s;
    }();
    return sizes;
}

// Built once, on the first call. The two non-client messages registered here let a bar without a
// border be dragged and closed by its background.
TClass& TfrmFontSet::Class()
{
    static TClass cls = [] {
        TClass c(u"TfrmFontSet", &lx::TSkinForm::Class());
        OnMessage(c, WM_NCHITTEST, &TfrmFontSet::WMNCHitTest);
        OnMessage(c, WM_NCLBUTTONDBLCLK, &TfrmFontSet::WMNCLButtonDblClk);
        return c;
    }();
    return cls;
}

// The order at the end matters: the controls must exist before they are translated and scaled, and
// FitTopRow measures text in their final fonts, so it comes last.
TfrmFontSet::TfrmFontSet(TComponent* owner) : lx::TSkinForm(owner, 0), m_font(std::make_unique<TFont>())
{
    SetName(u"frmFontSet");
    SetBorderStyle(bsNone);
    SetSkinName(u"FontSetPnl");
    SetFullSkin(true);
    SetColor(kBarColor);
    SetClientWidth(kClientWidth);
    SetClientHeight(kClientHeight);
    Font()->SetName(u"Tahoma");
    Font()->SetSize(shell::ScaledFontSize(8));
    SetShowHint(true);
    SetDoubleBuffered(true);
    // The form sees keys before the focused control does, which lets KeyDown catch Escape.
    KeyPreview = true;
    CreateControls();
    lx::TranslateForm(this);
    shell::ScaleControlFonts(this);
    FitTopRow();
}

// Measures on a one-pixel bitmap that borrows the control's font, so nothing is drawn and the
// control's own canvas is not touched.
int TfrmFontSet::TextWidthIn(TControl* control, const String& text)
{
    TBitmap scratch;
    scratch.SetSize(1, 1);
    scratch.Canvas()->Font()->Assign(control->Font());
    return scratch.Canvas()->TextWidth(text);
}

// The name box as wide as the longest family name (up to a limit), the
// colour box as wide as its swatch and its "Custom" entry: the whole name
// and colour show. The bar widens with them and its buttons keep to its right.
void TfrmFontSet::FitTopRow()
{
    // The frame, the padding and the drop-down button of a combo box.
    constexpr int kComboChrome = 30, kGap = 6, kMargin = 8, kLongestName = 140;
    int nameWidth = 0;
    for (int i = 0; i < cbxName->Items()->Count(); ++i)
        nameWidth = std::max(nameWidth, TextWidthIn(cbxName, cbxName->Items()->Get(i)));
    // Never narrower than the box already is. A longest name of 200 pixels is cut to 140 and gives
    // 140 + 30 = 170; an empty list keeps the present width.
    nameWidth = std::max(cbxName->Width(), std::min(nameWidth, kLongestName) + kComboChrome);
    cbxName->SetBounds(kMargin, cbxName->Top(), nameWidth, cbxName->Height());
    cbxSize->SetLeft(cbxName->Left() + cbxName->Width() + kGap);
    const int swatch = ccbColor->Height();
    // The swatch is taken as a square as wide as the box is high. With a height of 22 and a text
    // of 40 pixels this is 22 + 5 + 40 + 30 = 97.
    const int colourWidth = swatch + 5 + TextWidthIn(ccbColor, ccbColor->Items()->Get(0)) + kComboChrome;
    ccbColor->SetBounds(cbxSize->Left() + cbxSize->Width() + kGap, ccbColor->Top(),
                        std::max(ccbColor->Width(), colourWidth), ccbColor->Height());
    // Must precede the two button moves, which count from the new right edge. At a client width of
    // 355 and button widths of 74 and 58, the left edges become 355 - 8 - 74 = 273 and 273 - 6 -
    // 58 = 209.
    SetClientWidth(std::max(kClientWidth, ccbColor->Left() + ccbColor->Width() + kMargin));
    btnApplyAll->SetLeft(ClientWidth() - kMargin - btnApplyAll->Width());
    btnDefault->SetLeft(btnApplyAll->Left() - kGap - btnDefault->Width());
}

// The label must forget the bar, or it would later notify a destroyed object. theBar is compared
// first because a newer bar may already have taken its place while this one waited to be freed.
TfrmFontSet::~TfrmFontSet()
{
    if (m_label) m_label->RemoveFreeNotification(this);
    if (theBar == this) theBar = nullptr;
}

void TfrmFontSet::Notification(TComponent* component, TOperation operation)
{
    lx::TSkinForm::Notification(component, operation);
    // A label that leaves the page takes the bar's hold on it along.
    if (operation == opRemove && component == m_label) m_label = nullptr;
}

void TfrmFontSet::CreateParams(TCreateParams& params)
{
    lx::TSkinForm::CreateParams(params);
    // The bar never takes the activation: the keyboard stays with the page
    // and the label typed into.
    params.ExStyle |= WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE;
}

void TfrmFontSet::CreateControls()
{
    cbxName = Put<lx::TLxComboBox>(this, u"cbxName", 8, 11, 87, 21);
    cbxName->SetStyle(csDropDownList);
    cbxName->SetAutoDropDown(true);
    cbxName->SetTransparent(true);
    cbxName->SetEnableResizing(true);
    TStringList names;
    shell::GetInstalledFontNames(&names);
    names.SetSorted(true);
    cbxName->Items()->Assign(&names);
    cbxName->SetItemIndex(0);

    cbxSize = Put<lx::TLxComboBox>(this, u"cbxSize", 101, 12, 60, 21);
    cbxSize->SetStyle(csDropDownList);
    cbxSize->SetAutoDropDown(true);
    cbxSize->SetTransparent(true);
    for (int size : FontBarSizes()) cbxSize->Items()->Add(SizeText(size));
    cbxSize->SetItemIndex(0);

    ccbColor = Put<lx::TLxColorCombox>(this, u"ccbColor", 165, 11, 53, 22);
    ccbColor->SetStyle(lx::ColorBoxStyle({lx::cbStandardColors, lx::cbExtendedColors, lx::cbSystemColors,
                                          lx::cbIncludeDefault, lx::cbCustomColor, lx::cbCustomColors}));

    // Hooked up after the first items are selected. All three boxes share one handler, since
    // ApplyFont reads every box anyway.
    cbxName->OnChange = cbxSize->OnChange = ccbColor->OnChange = [this](TObject*) { ApplyFont(); };

    // Wider than the classic 52 and 61: the captions are whole in the fonts of this system.
    btnDefault = Put<lx::TLxButton>(this, u"btnDefault", 86, 45, 58, 24);
    btnDefault->SetCaption(lx::TranslateDef(u"FrmFontSet_Default", u"Default"));
    btnDefault->OnClick = [this](TObject*) { RestoreDefault(); };
    btnApplyAll = Put<lx::TLxButton>(this, u"btnApplyAll", 148, 45, 74, 24);
    btnApplyAll->SetCaption(lx::TranslateDef(u"FrmFontSet_ApplyAll", u"Apply to all"));
    btnApplyAll->OnClick = [this](TObject*) { ApplyToAll(); };
    for (auto* button : {btnDefault, btnApplyAll}) {
        // Dark text: the default skin's buttons are light, white text would not read.
        button->SetSkinName(u"Button");
        button->SetDoubleBuffered(true);
        button->SetTransparent(true);
    }

    sbtnBlod = AddStyleButton(u"sbtnBlod", u"BtnFontstyle_Bold", 4);
    sbtnNoBlod = AddStyleButton(u"sbtnNoBlod", u"BtnFontStyle_UnBold", 5);
    sbtnStatic = AddStyleButton(u"sbtnStatic", u"BtnFontStyle_Staic", 32);
    sbtnNoStatic = AddStyleButton(u"sbtnNoStatic", u"BtnFontStyle_UnStaic", 33);
    sbtnUnderline = AddStyleButton(u"sbtnUnderline", u"BtnFontStyle_Underline", 61);
    sbtnNoUnderline = AddStyleButton(u"sbtnNoUnderline", u"BtnFontStyle_UnUnderline", 62);
    sbtnBlod->SetHint(lx::TranslateDef(u"FrmFontSet_Bold", u"Bold"));
    sbtnNoBlod->SetHint(sbtnBlod->Hint());
    sbtnStatic->SetHint(lx::TranslateDef(u"FrmFontSet_Italic", u"Italic"));
    sbtnNoStatic->SetHint(sbtnStatic->Hint());
    sbtnUnderline->SetHint(lx::TranslateDef(u"FrmFontSet_Underline", u"Underline"));
    sbtnNoUnderline->SetHint(sbtnUnderline->Hint());
    // The "on" button shows while the style is set and clicking it clears the style; "off" is the
    // reverse. Both occupy almost the same spot, so just one of a pair may be visible.
    m_styles = {{sbtnBlod, sbtnNoBlod, fsBold},
                {sbtnStatic, sbtnNoStatic, fsItalic},
                {sbtnUnderline, sbtnNoUnderline, fsUnderline}};
    for (const TStylePair& pair : m_styles) pair.on->SetVisible(false);
}

// The click handler captures the button by value, because ToggleStyle finds the style by comparing
// this pointer with the pairs in m_styles.
lx::TLxSkinButton* TfrmFontSet::AddStyleButton(const String& name, const String& skin, int left)
{
    // Icon buttons: the skin's items for them are icon cells, drawn by the skinned icon button.
    auto* button = Put<lx::TLxSkinButton>(this, name, left, 48, 19, 17);
    button->SetSkinName(skin);
    button->SetTransparent(true);
    button->OnClick = [this, button](TObject*) { ToggleStyle(button); };
    return button;
}

// Moves the free notification from the old label to the new one, so that Notification can clear
// m_label when the label dies. With null the bar merely lets go of its label; m_font and the
// controls keep their last state.
void TfrmFontSet::Attach(TDVDMenuLabelEx2* label)
{
    if (m_label && m_label != label) m_label->RemoveFreeNotification(this);
    m_label = label;
    if (m_label) m_label->FreeNotification(this);
    if (!m_label) return;
    m_label->GetSizedFont(m_font.get());
    ShowFont();
}

// Copies m_font into the controls. m_showing keeps change events raised meanwhile from running
// ApplyFont with half the boxes still holding old values. A name or size missing from its list
// gives index -1, so the box shows no selection.
void TfrmFontSet::ShowFont()
{
    m_showing = true;
    cbxName->SetItemIndex(cbxName->Items()->IndexOf(m_font->Name()));
    cbxSize->SetItemIndex(cbxSize->Items()->IndexOf(SizeText(m_font->Size())));
    ccbColor->SetSelected(m_font->Color());
    for (const TStylePair& pair : m_styles) {
        const bool set = (m_font->Style() & (1u << pair.style)) != 0;
        pair.on->SetVisible(set);
        pair.off->SetVisible(!set);
    }
    m_showing = false;
}

// Boxes without a selection leave their part of m_font alone: a label of size 11, which is not in
// the list, keeps 11 when just its colour is changed. Styles are not read here, as ToggleStyle has
// already put them into m_font.
void TfrmFontSet::ApplyFont()
{
    if (m_showing || !m_label) return;
    if (const int name = cbxName->ItemIndex(); name >= 0) m_font->SetName(cbxName->Items()->Strings(name));
    if (const int size = cbxSize->ItemIndex(); size >= 0 && size < static_cast<int>(FontBarSizes().size()))
        m_font->SetSize(FontBarSizes()[size]);
    if (const TColor colour = ccbColor->Selected(); colour != lx::kNoColorSelected) m_font->SetColor(colour);
    m_label->ApplyFont(m_font.get());
    if (auto* page = dynamic_cast<TDVDMenuPageEx*>(m_label->OwnerPage())) page->FinishLabelEdit();
}

void TfrmFontSet::ToggleStyle(lx::TLxSkinButton* clicked)
{
    for (const TStylePair& pair : m_styles) {
        if (clicked != pair.on && clicked != pair.off) continue;
        const TFontStyles bit = 1u << pair.style;
        // The style's enum value serves as a bit number. Clicking "on" masks that bit out and
        // clicking "off" sets it; the other styles keep their bits.
        m_font->SetStyle(clicked == pair.on ? m_font->Style() & ~bit : m_font->Style() | bit);
        (clicked == pair.on ? pair.off : pair.on)->SetVisible(true);
        clicked->SetVisible(false);
    }
    ApplyFont();
}

// The model's font is tried only if the label says its font came from there; the saved font is the
// fallback when that read fails. ShowFont must run before ApplyFont, which would otherwise read
// the old selections back over the default. The explicit ApplyFont is needed because ShowFont
// suppresses change events.
void TfrmFontSet::RestoreDefault()
{
    if (!m_label) return;
    if (!m_label->FontFromModel || !m_label->ReadModelFont(m_font.get())) m_label->ReadSavedFont(m_font.get());
    ShowFont();
    ApplyFont();
}

// Sends m_font as it stands to the label's editor, or just to the label itself when it has no
// editor.
void TfrmFontSet::ApplyToAll()
{
    if (!m_label) return;
    if (m_label->Editor)
        m_label->Editor->ApplyFontToAll(m_font.get());
    else
        m_label->ApplyFont(m_font.get());
}

// Overrides whatever action the base chose, so closing destroys the bar instead of hiding it.
// Destruction comes later than this call, hence theBar is cleared here already.
void TfrmFontSet::DoClose(TCloseAction& action)
{
    lx::TSkinForm::DoClose(action);
    action = caFree;
    if (theBar == this) theBar = nullptr;
}

// Setting the key to zero and returning true consumes Escape, so nothing else acts on it after the
// bar has closed.
bool TfrmFontSet::KeyDown(WORD& key, TShiftState shift)
{
    if (key == VK_ESCAPE) {
        key = 0;
        Close();
        return true;
    }
    return lx::TSkinForm::KeyDown(key, shift);
}

void TfrmFontSet::WMNCHitTest(TMessage& m)
{
    // The icon buttons have no windows of their own: over them the bar is client area.
    POINT p = MAKEPOINT(m.LParam);
    ::ScreenToClient(Handle(), &p);
    // Everything outside a control counts as caption, so Windows drags the bar by its background
    // and reports double clicks there as non-client ones.
    m.Result = ControlAtPos(p, true, true) ? HTCLIENT : HTCAPTION;
}

// Handled without the default processing, which would treat a double click on a caption as a
// request to maximize.
void TfrmFontSet::WMNCLButtonDblClk(TMessage& m)
{
    m.Result = 0;
    Close();
}

// ---------------------------------------------------------------- the one bar

void ShowFontBarAt(int x, int y, TDVDMenuLabelEx2* label)
{
    const DWORD now = Now();
    // The guard holds for any label, so a second label within 1000 ms is ignored as well. A
    // refused call leaves lastShown alone and does not prolong the wait.
    if (!label || (lastShown && now - *lastShown < kShowGuard)) return;
    if (!theBar) theBar = new TfrmFontSet(Application());
    lastShown = now;
    {
        // The inner block ends the lock before Attach and Show, so that their drawing is not held
        // back.
        const TRedrawLock lock(theBar->Handle());
        // Kept on the screen: near its right edge the bar opens to the left of the point.
        const RECT work = Screen()->WorkAreaRect();
        // With a work area ending at 1920 and a bar 300 wide, x = 1800 becomes 1620. The outer max
        // wins if the bar is wider than the work area, keeping its left edge visible. The bar's
        // bottom edge lies on y.
        const int left = std::max<int>(work.left, std::min<int>(x, work.right - theBar->Width()));
        theBar->SetBounds(left, y - theBar->Height(), theBar->Width(), theBar->Height());
    }
    theBar->Attach(label);
    if (!theBar->Showing()) theBar->Show();
}

// Release defers the destruction until pending messages are handled, so this may be called from
// one of the bar's own events. The pointer is cleared first, so a showing in between does not pick
// up the dying bar.
void CloseFontBar()
{
    if (TfrmFontSet* bar = theBar) {
        theBar = nullptr;
        bar->Release();
    }
}

// Null while no bar is open; callers must check.
TfrmFontSet* FrmFontSet()
{
    return theBar;
}

// An empty function brings back GetTickCount. The last showing is forgotten because times from two
// clocks cannot be compared, so the next showing passes the guard.
void SetFontBarClock(std::function<DWORD()> clock)
{
    barClock = std::move(clock);
    lastShown.reset();
}

// Forwards to ShowFontBarAt, so the same guard applies; the point is in screen coordinates and the
// control argument is not used.
void TMenuFontBar::ShowFor(TDVDMenuLabelEx2* label, POINT screen, TWinControl*)
{
    ShowFontBarAt(screen.x, screen.y, label);
}

TMenuFontBar& MenuFontBar()
{
    static TMenuFontBar bar;
    return bar;
}

} // namespace menudesign
