/*
 * Edits a time as hh:mm:ss text and steps its hours, minutes or seconds with two spin buttons.
 * Mouse messages pass through m_spin to Press, which starts a repeat timer and calls Step; typed
 * keys go through ApplyTypedTime. Those paths and SetTotalSec end in ShowTime, which writes the
 * text, followed by Report, which raises OnTimeChanged. ShowTime must store m_lastSec before it
 * changes the text, or Change would report the same step a second time.
 */
#include "LxControls/LxTimeSpinEdit.h"

#include "base/Format.h"
#include "vcl/TypInfo.h"

using namespace vcl;

namespace lx {

const EnumInfo SelSectionInfo{u"TSelSection", {u"ssHour", u"ssMin", u"ssSec", u"ssNone"}};

namespace {

// Reads two digits at the offset. Text that is too short or has a non-digit there counts as 0 for
// the whole field, so a half-typed "3_" is 0, not 3.
int Field(const String& text, size_t at)
{
    if (text.size() < at + 2) return 0;
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        if (text[i] < u'0' || text[i] > u'9') return 0;
        v = v * 10 + (text[i] - u'0');
    }
    return v;
}

} // namespace

// Offsets 0, 3 and 6 step over the separators without checking them. Fields are not limited to 59:
// "00:75:00" gives 4500, which TimeText writes as "01:15:00".
int TextSeconds(const String& text)
{
    return Field(text, 0) * 3600 + Field(text, 3) * 60 + Field(text, 6);
}

// 3725 gives h = 1, m = 125 / 60 = 2 and 5 seconds left, so "01:02:05". The argument must not be
// negative, as the cast would make it a huge unsigned number.
String TimeText(int seconds)
{
    const unsigned s = static_cast<unsigned>(seconds);
    const unsigned h = s / 3600, m = (s - 3600 * h) / 60;
    return base::WFormat(u"%.2u:%.2u:%.2u", h, m, s - 3600 * h - 60 * m);
}

TClass& TLxCustomTimeSpinEdit::Class()
{
    static TClass cls(u"TLxCustomTimeSpinEdit", &TLxCustomMaskEdit::Class());
    return cls;
}

TLxCustomTimeSpinEdit::TLxCustomTimeSpinEdit(TComponent* owner) : TLxCustomMaskEdit(owner)
{
    // With the mouse captured, the button release arrives even outside the control, so a held spin
    // button is let go.
    ControlStyle |= csCaptureMouse;
    SetAutoSize(false);
    SetBounds(Left(), Top(), 75, 21);
    SetEditMask(u"!00:00:00;1;0");
    SetEditText(u"00:00:00");
    LookUpParts();
}

void TLxCustomTimeSpinEdit::LookUpParts()
{
    m_upPart = SkinEngine()->GetItemPart(m_upButtonSkin, 0);
    m_downPart = SkinEngine()->GetItemPart(m_downButtonSkin, 0);
    // Kept beside the cached parts so that PaintButtons can tell when they belong to an earlier
    // skin load.
    m_partsGeneration = SkinEngine()->Generation();
}

void TLxCustomTimeSpinEdit::SetUpButtonSkin(const String& name)
{
    if (name == m_upButtonSkin) return;
    m_upButtonSkin = name;
    LookUpParts();
    RedrawFrame();
}

void TLxCustomTimeSpinEdit::SetDownButtonSkin(const String& name)
{
    if (name == m_downButtonSkin) return;
    m_downButtonSkin = name;
    LookUpParts();
    RedrawFrame();
}

void TLxCustomTimeSpinEdit::SetSpinButtonWidth(int width)
{
    m_spinButtonWidth = width;
    FrameChanged();
}

void TLxCustomTimeSpinEdit::Report(int oldTime, int newTime)
{
    // Stored before the event, so a handler that changes the time again works from the current
    // value.
    m_lastSec = newTime;
    if (OnTimeChanged) OnTimeChanged(this, oldTime, newTime);
}

void TLxCustomTimeSpinEdit::ShowTime(int seconds)
{
    // The new time is the last one reported before the window tells of the change.
    m_lastSec = seconds;
    if (!HandleAllocated()) {
        SetEditText(TimeText(seconds));
        return;
    }
    // Writing the text can move the selection. It is restored because SectionAtCaret reads it to
    // choose what the next repeat steps.
    auto [start, end] = GetSel();
    SetEditText(TimeText(seconds));
    SetSel(start, end);
}

void TLxCustomTimeSpinEdit::SetText(const String& text)
{
    if (!HandleAllocated()) {
        SetEditText(text);
        return;
    }
    auto [start, end] = GetSel();
    SetEditText(text);
    SetSel(start, end);
}

// Negative values are ignored; others are held to the limits. With limits 60 and 3600, 5000
// becomes 3600 and 30 becomes 60. Setting the current time again still raises the event.
void TLxCustomTimeSpinEdit::SetTotalSec(int seconds)
{
    if (seconds < 0) return;
    seconds = std::max(std::min(seconds, m_maxSec), m_minSec);
    const int old = TotalSec();
    ShowTime(seconds);
    Report(old, seconds);
}

// Neither limit setter touches the time on display; the limits take effect when the time is next
// set, stepped or typed.
void TLxCustomTimeSpinEdit::SetMaxSec(int seconds)
{
    if (seconds >= 0) m_maxSec = std::min(seconds, kMaxSecLimit);
}

void TLxCustomTimeSpinEdit::SetMinSec(int seconds)
{
    // A minimum at or above MaxSec becomes one less: with MaxSec 3600, setting 4000 stores 3599.
    if (seconds >= 0) m_minSec = seconds >= m_maxSec ? m_maxSec - 1 : seconds;
}

TLxCustomTimeSpinEdit::TSelSection TLxCustomTimeSpinEdit::SectionAtCaret()
{
    const int at = HandleAllocated() ? GetSel().first : 0;
    // Positions 2 and 5 are the separators and 8 is the end of the text; there the answer is
    // ssNone, and Step does nothing.
    return at <= 1 ? ssHour : at == 3 || at == 4 ? ssMin : at == 6 || at == 7 ? ssSec : ssNone;
}

void TLxCustomTimeSpinEdit::SelectDefaultSection()
{
    const int from = m_defIncSection == ssHour ? 0 : m_defIncSection == ssMin ? 3 : 6;
    SetSel(from, from + 2);
    m_selectDefaultPending = false;
}

void TLxCustomTimeSpinEdit::SelectSectionAtCaret()
{
    m_selectDefaultPending = false;
    auto [start, end] = GetSel();
    // When the selection is just a separator, the section before it is chosen: a start of 2
    // selects 0..2, and 5 selects 3..5.
    if (EditText().substr(static_cast<size_t>(start), static_cast<size_t>(end - start)) == u":") {
        SetSel(start - 2, start);
        return;
    }
    if (start <= 1)
        SetSel(0, 2);
    else if (start <= 4)
        SetSel(3, 5);
    else if (start <= 8)
        SetSel(6, 8);
}

// Steps that would leave MinSec..MaxSec do nothing.
void TLxCustomTimeSpinEdit::Step(TSelSection section, bool up)
{
    // Indexed by TSelSection, so the order must follow the enum.
    static const int unit[] = {3600, 60, 1, 0};
    const int old = TotalSec();
    // Computed in long long so that a large increment cannot overflow before the range check.
    // Steps carry between sections: one second up from 00:00:59 is 60, shown as 00:01:00.
    const long long pending = old + (up ? 1LL : -1LL) * m_increment * unit[section];
    if (section == ssNone || pending < m_minSec || pending > m_maxSec) return;
    ShowTime(static_cast<int>(pending));
    Report(old, static_cast<int>(pending));
}

void TLxCustomTimeSpinEdit::Press(bool up, bool on)
{
    if (CanFocus() && !Focused()) SetFocus();
    // Must come before Step, which acts on the selected section. After the control has been left,
    // the first press therefore steps the default section.
    if (m_selectDefaultPending) SelectDefaultSection();
    bool& pressed = up ? m_spin.UpPressed : m_spin.DownPressed;
    // Repeated calls with the same state stop here, so one press makes one immediate step and does
    // not restart the timer.
    if (pressed == on) return;
    pressed = on;
    if (on) {
        SetTimer(Handle(), 1, SpinRepeatDelay(), nullptr);
        Step(SectionAtCaret(), up);
    } else if (!m_spin.UpPressed && !m_spin.DownPressed) {
        KillTimer(Handle(), 1);
    }
    RedrawFrame();
}

bool TLxCustomTimeSpinEdit::KeyPress(WCHAR& key)
{
    // Ctrl+A and Ctrl+C reach the edit as they do any other; a separator
    // typed where the time has one steps over it.
    const bool reaches = (key >= u'0' && key <= u'9') || key == u'.' || key == u':' || key == VK_BACK || key == 1 ||
                         key == 3;
    if (!reaches) {
        key = 0;
        return true;
    }
    const bool handled = TLxCustomMaskEdit::KeyPress(key);
    // The limits are applied after each accepted key, not when the edit is left.
    ApplyTypedTime();
    return handled;
}

// The event's old time is the typed one: with MaxSec 3600, typing 01:23:20 shows 01:00:00 and
// reports 5000 to 3600.
void TLxCustomTimeSpinEdit::ApplyTypedTime()
{
    const int typed = TotalSec();
    const int shown = std::max(std::min(typed, m_maxSec), m_minSec);
    ShowTime(shown);
    Report(typed, shown);
}

void TLxCustomTimeSpinEdit::Change()
{
    TLxCustomMaskEdit::Change();
    // Catches text changes made outside ShowTime, such as through SetText.
    if (m_lastSec != TotalSec()) Report(m_lastSec, TotalSec());
}

void TLxCustomTimeSpinEdit::WndProc(TMessage& m)
{
    // Dropped, so clipboard text does not get past the key filter in KeyPress.
    if (m.Msg == WM_PASTE) return;
    if (m.Msg == WM_LBUTTONUP) {
        TLxCustomMaskEdit::WndProc(m);
        // Both buttons are released wherever the mouse went up, which also stops the timer. The
        // section is selected last, from the caret the base handler left.
        Press(true, false);
        Press(false, false);
        SelectSectionAtCaret();
        return;
    }
    if (m_spin.Mouse(
            *this, m, SpinRect(), [this] { RedrawFrame(); }, [this](bool up, bool on) { Press(up, on); }))
        return;
    switch (m.Msg) {
    case WM_TIMER:
        if (m.WParam != 1) break;
        // Setting the same timer id replaces the longer first delay with a repeat every 100 ms.
        SetTimer(Handle(), 1, 100, nullptr);
        if (m_spin.UpPressed || m_spin.DownPressed) Step(SectionAtCaret(), m_spin.UpPressed);
        return;
    case CM_EXIT:
        TLxCustomMaskEdit::WndProc(m);
        m_selectDefaultPending = true;
        return;
    case CM_SKINCHANGED: LookUpParts(); break;
    default: break;
    }
    TLxCustomMaskEdit::WndProc(m);
}

// The pressed look, else the hot one, else the normal one, in its own size
// centred in its half and one pixel higher; no themed stand-in.
void TLxCustomTimeSpinEdit::PaintButtons(HDC dc, const RECT&)
{
    // The skin may have been reloaded since the lookup, so the parts are fetched again before use.
    if (m_partsGeneration != SkinEngine()->Generation()) LookUpParts();
    const RECT area = SpinRect();
    const struct {
        TSkinItemPart* part;
        RECT rect;
        bool hot, pressed;
    } buttons[] = {
        {m_upPart, TSpinButtons::Up(area), m_spin.UpHot, m_spin.UpPressed},
        {m_downPart, TSpinButtons::Down(area), m_spin.DownHot, m_spin.DownPressed},
    };
    for (const auto& b : buttons) {
        TSkinItemState* state = b.part ? b.part->GetState(b.pressed ? 2 : b.hot ? 1 : 0) : nullptr;
        RECT r = b.rect;
        OffsetRect(&r, 0, -1);
        DrawState(dc, state, r, true);
    }
}

TClass& TLxTimeSpinEdit::Class()
{
    static TClass cls = [] {
        TClass c(u"TLxTimeSpinEdit", &TLxCustomTimeSpinEdit::Class(),
                 [](TComponent* o) { return new TLxTimeSpinEdit(o); });
        using T = TLxTimeSpinEdit;
        // Properties are published here rather than in the custom base, which leaves other
        // descendants free to choose their own.
        Publisher<T>(c)
            .Integer(u"Increment", &T::Increment, &T::SetIncrement)
            .Integer(u"MaxSec", &T::MaxSec, &T::SetMaxSec)
            .Integer(u"MinSec", &T::MinSec, &T::SetMinSec)
            .Integer(u"TotalSec", &T::TotalSec, &T::SetTotalSec)
            .Integer(u"SpinButtonWidth", &T::SpinButtonWidth, &T::SetSpinButtonWidth)
            .Str(u"UpButtonSkin", &T::UpButtonSkin, &T::SetUpButtonSkin)
            .Str(u"DownButtonSkin", &T::DownButtonSkin, &T::SetDownButtonSkin)
            .Enum(u"DefIncSection", SelSectionInfo, &T::DefIncSection, &T::SetDefIncSection)
            .Color(u"BorderColor", &T::BorderColor, &T::SetBorderColor)
            .Str(u"SkinName", &T::SkinName, &T::SetSkinName)
            .Boolean(u"ReadOnly", &T::ReadOnly, &T::SetReadOnly)
            .Boolean(u"AutoSelect", &T::AutoSelect, &T::SetAutoSelect)
            .Method(u"OnTimeChanged", &T::OnTimeChanged)
            .Method(u"OnChange", &T::OnChange);
        return c;
    }();
    return cls;
}

} // namespace lx
