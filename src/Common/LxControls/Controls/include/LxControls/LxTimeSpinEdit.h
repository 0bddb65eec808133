// The time spin edit: a masked edit ("!00:00:00;1;0") for a duration or
// position as hh:mm:ss, with a value in whole seconds (TotalSec) kept between
// MinSec and MaxSec, two skinned spin buttons that step the hour, minute or
// second field under the caret, and OnTimeChanged with the old and new time.
#pragma once

#include "LxControls/LxEdits.h"
#include "LxControls/LxMaskEdit.h"

namespace lx {

extern const vcl::EnumInfo SelSectionInfo;
using TOnTimeChanged = std::function<void(vcl::TObject* sender, int oldTime, int newTime)>;

// hh x 3600 + mm x 60 + ss of "hh:mm:ss" (a field that is no number counts 0).
int TextSeconds(const String& text);
// "%.2u:%.2u:%.2u" of the hours, minutes and seconds.
String TimeText(int seconds);

class TLxCustomTimeSpinEdit : public TLxCustomMaskEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomTimeSpinEdit(vcl::TComponent* owner);

    // The field a step changes (ssNone: none).
    enum TSelSection { ssHour, ssMin, ssSec, ssNone };
    static constexpr int kMaxSecLimit = 359999; // 99:59:59
    // What a new control starts with; a form file stores MaxSec and MinSec
    // whenever they differ from these (not from the declared defaults 18000
    // and 1), so that a form that sets the declared default reloads with it.
    static constexpr int kInitialMaxSec = kMaxSecLimit, kInitialMinSec = 0;

    int TotalSec() { return TextSeconds(EditText()); }
    void SetTotalSec(int seconds);
    int MaxSec() const { return m_maxSec; }
    void SetMaxSec(int seconds);
    int MinSec() const { return m_minSec; }
    void SetMinSec(int seconds);
    bool MaxSecStored() const { return m_maxSec != kInitialMaxSec; }
    bool MinSecStored() const { return m_minSec != kInitialMinSec; }
    int Increment() const { return m_increment; }
    void SetIncrement(int value) { m_increment = value; }
    int SpinButtonWidth() const { return m_spinButtonWidth; }
    void SetSpinButtonWidth(int width);
    String UpButtonSkin() const { return m_upButtonSkin; }
    void SetUpButtonSkin(const String& name);
    String DownButtonSkin() const { return m_downButtonSkin; }
    void SetDownButtonSkin(const String& name);
    TSelSection DefIncSection() const { return m_defIncSection; }
    void SetDefIncSection(TSelSection section) { m_defIncSection = section; }
    bool SelectDefaultPending() const { return m_selectDefaultPending; }
    int LastSec() const { return m_lastSec; }
    const TSpinButtons& Buttons() const { return m_spin; }
    RECT SpinRect() { return TSpinButtons::Area(WindowBox(), BorderX(), BorderY(), m_spinButtonWidth); }
    // The field under the caret.
    TSelSection SectionAtCaret();

    // The edit text, three two-digit fields with their colons.
    String GetText() const override { return EditText(); }
    void SetText(const String& text) override;
    // Enter and leaving never report invalid input.
    void ValidateEdit() override {}

    TOnTimeChanged OnTimeChanged;

protected:
    void WndProc(vcl::TMessage& message) override;
    void PaintButtons(HDC dc, const RECT& window) override;
    void AdjustClientArea(RECT& client) override { client.right -= m_spinButtonWidth; }
    bool KeyPress(WCHAR& key) override;
    void Change() override;
    virtual void SelectSectionAtCaret();
    virtual void ApplyTypedTime();

private:
    void LookUpParts();
    void Report(int oldTime, int newTime);
    // Sets the edit text and keeps the selection.
    void ShowTime(int seconds);
    void SelectDefaultSection();
    void Press(bool up, bool on);
    void Step(TSelSection section, bool up);

    TSpinButtons m_spin;
    int m_spinButtonWidth = 19;
    String m_upButtonSkin = u"TimeSpinEditUp";
    String m_downButtonSkin = u"TimeSpinEditDown";
    TSkinItemPart* m_upPart = nullptr;
    TSkinItemPart* m_downPart = nullptr;
    unsigned m_partsGeneration = 0;
    int m_maxSec = kInitialMaxSec;
    int m_minSec = kInitialMinSec;
    int m_increment = 1;
    int m_lastSec = 0;
    bool m_selectDefaultPending = true;
    TSelSection m_defIncSection = ssSec;
};

class TLxTimeSpinEdit : public TLxCustomTimeSpinEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxTimeSpinEdit(vcl::TComponent* owner) : TLxCustomTimeSpinEdit(owner) {}
};

} // namespace lx
