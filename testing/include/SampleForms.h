// Small forms made of sample controls, each known by name: the scripted
// user's tests drive them, and scripts/screenshot shows them to a person.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "vcl/Forms.h"

namespace testsupport {

// A push button: raised, drawn sunken while the left button holds it.
class TSampleButton : public vcl::TCustomControl {
public:
    explicit TSampleButton(vcl::TComponent* owner);

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;

private:
    bool m_pressed = false;
};

// A check box that a click turns on and off; its box is filled when checked.
class TSampleCheck : public vcl::TGraphicControl {
public:
    explicit TSampleCheck(vcl::TComponent* owner);
    bool Checked() const { return m_checked; }
    void SetChecked(bool on);
    void Click() override;
    static constexpr vcl::TColor kCheckedColor = 0x00AA5500; // BGR: a deep blue
    static constexpr int kBox = 14;

protected:
    void Paint() override;

private:
    bool m_checked = false;
};

// A one-line text field: takes the focus when clicked, appends what is typed,
// Backspace takes the last character away.
class TSampleEdit : public vcl::TCustomControl {
public:
    explicit TSampleEdit(vcl::TComponent* owner);

protected:
    void Paint() override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    bool KeyPress(WCHAR& key) override;
    // The bar it draws where the next letter goes comes and goes with the focus.
    void DoEnter() override;
    void DoExit() override;
};

// A plain framed area with a caption (a drop target, a drawing area).
class TSamplePanel : public vcl::TCustomControl {
public:
    explicit TSamplePanel(vcl::TComponent* owner);

protected:
    void Paint() override;
};

// Makes the sample form of this name, owned by the application and not yet
// shown; throws for an unknown name.
vcl::TCustomForm* MakeSampleForm(const std::string& name);
std::vector<std::string> SampleFormNames();

// Adds a sample form of a module above this layer (the skinned controls, for
// example), made by `make`; the module's own source registers it when the
// sample form tool links it. Answers true so that it can run at start-up.
bool RegisterSampleForm(const std::string& name, vcl::TCustomForm* (*make)());

// The language the program's sample forms speak: the id in DW_LANGUAGE
// ("DEU"; scripts/screenshot --language sets it), else "ENU".
std::u16string SampleLanguage();

} // namespace testsupport
