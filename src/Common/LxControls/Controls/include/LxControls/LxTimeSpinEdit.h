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
    static constexpr int kMaxSecLimit = 359999;   // 99:59:59
    // What a new control starts with; a form file stores MaxSec and MinSec
    // whenever they differ from these (not from the declared defaults 18000
    // and 1), so that a form that sets the declared default reloads with it.
    static constexpr int kInitialMaxSec = kMaxSecLimit, kInitialMinSec = 0;

    int TotalSec() { return TextSeconds(EditText()); }
    void SetTotalSec(int seconds);
    int MaxSec() const { return maxSec_; }
    void SetMaxSec(int seconds);
    int MinSec() const { return minSec_; }
    void SetMinSec(int seconds);
    bool MaxSecStored() const { return maxSec_ != kInitialMaxSec; }
    bool MinSecStored() const { return minSec_ != kInitialMinSec; }
    int Increment() const { return increment_; }
    void SetIncrement(int value) { increment_ = value; }
    int SpinButtonWidth() const { return spinButtonWidth_; }
    void SetSpinButtonWidth(int width);
    String UpButtonSkin() const { return upButtonSkin_; }
    void SetUpButtonSkin(const String& name);
    String DownButtonSkin() const { return downButtonSkin_; }
    void SetDownButtonSkin(const String& name);
    TSelSection DefIncSection() const { return defIncSection_; }
    void SetDefIncSection(TSelSection section) { defIncSection_ = section; }
    bool SelectDefaultPending() const { return selectDefaultPending_; }
    int LastSec() const { return lastSec_; }
    const TSpinButtons& Buttons() const { return spin_; }
    RECT SpinRect() { return TSpinButtons::Area(WindowBox(), BorderX(), BorderY(), spinButtonWidth_); }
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
    void AdjustClientArea(RECT& client) override { client.right -= spinButtonWidth_; }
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

    TSpinButtons spin_;
    int spinButtonWidth_ = 19;
    String upButtonSkin_ = u"TimeSpinEditUp";
    String downButtonSkin_ = u"TimeSpinEditDown";
    TSkinItemPart* upPart_ = nullptr;
    TSkinItemPart* downPart_ = nullptr;
    unsigned partsGeneration_ = 0;
    int maxSec_ = kInitialMaxSec;
    int minSec_ = kInitialMinSec;
    int increment_ = 1;
    int lastSec_ = 0;
    bool selectDefaultPending_ = true;
    TSelSection defIncSection_ = ssSec;
};

class TLxTimeSpinEdit : public TLxCustomTimeSpinEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxTimeSpinEdit(vcl::TComponent* owner) : TLxCustomTimeSpinEdit(owner) {}
};

} // namespace lx
