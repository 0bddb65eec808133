// Skinned single-line edits on the window layer's system edit: the border,
// background and extra buttons are painted in the edit's non-client area
// from a skin item ("Edit", "ButtonEdit", "SpinEdit"), or as a flat border
// in BorderColor without Ctl3D. TLxButtonEdit adds a button at the right end
// (or turns the whole edit into a button), TLxSpinEdit up and down buttons
// with an integer value between MinValue and MaxValue.
#pragma once

#include <functional>

#include "LxControls/LxCommon.h"
#include "LxControls/SkinEngine.h"
#include "vcl/StdCtrls.h"

namespace lx {

class TLxCustomEdit : public vcl::TCustomEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomEdit(vcl::TComponent* owner);
    ~TLxCustomEdit() override;

    String SkinName() const { return m_skinItemName; }
    void SetSkinName(const String& name);
    vcl::TColor BorderColor() const { return m_borderColor; }
    void SetBorderColor(vcl::TColor colour);
    bool NumberOnly() const { return NumbersOnly(); }
    void SetNumberOnly(bool on) { SetNumbersOnly(on); }
    // A 2-pixel skinned or sunken border; without it a flat 1-pixel one.
    bool Ctl3D() const { return m_ctl3D; }
    void SetCtl3D(bool on);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on) { m_autoSize = on; }

    // The looked-up item; looked up again after a skin reload.
    TSkinItem* SkinItem();
    bool FrameIsPart2() const { return m_frameIsPart2; }
    int BorderX() const { return m_borderX; }
    int BorderY() const { return m_borderY; }
    bool Pressed() const { return m_pressed; }
    bool ButtonLook() const { return m_buttonLook; }

    void Loaded() override;

protected:
    void CreateParams(vcl::TCreateParams& params) override;
    void WndProc(vcl::TMessage& message) override;
    // Buttons in the non-client area, painted on a DC in window coordinates.
    virtual void PaintButtons(HDC dc, const RECT& window) {}
    // Narrows the client rectangle (window coordinates) for the buttons.
    virtual void AdjustClientArea(RECT& client) {}
    void SetSkinItemName(const String& name) { m_skinItemName = name; }
    void SetButtonLook(bool on) { m_buttonLook = on; }
    // Repaints the non-client area at once.
    void RedrawFrame();
    // Recomputes the non-client area (after a button width changed).
    void FrameChanged();
    // The rectangle (0, 0, Width, Height) of the window.
    RECT WindowBox() const { return RECT{0, 0, Width(), Height()}; }
    // The pointer is over the edit.
    bool MouseOver() const { return m_mouseOver; }
    void DrawState(HDC dc, TSkinItemState* state, const RECT& rect, bool centred);
    void SetPressed(bool on);

private:
    void UpdateSkin();
    TSkinItemPart* FramePart();
    void NcCalcSize(vcl::TMessage& m);
    void NcPaint();
    void PaintFrame(HDC dc);
    void CtlColor(vcl::TMessage& m);
    void FillOwnColour(HDC dc);
    void Print(HDC dc);
    String PrintedText();
    void FitHeight();

    TSkinItem* m_skinItem = nullptr;
    unsigned m_skinGeneration = 0;
    String m_skinItemName = u"Edit";
    bool m_frameIsPart2 = false;
    bool m_buttonLook = false;
    bool m_pressed = false;
    bool m_ctl3D = true;
    bool m_autoSize = true;
    bool m_mouseOver = false;
    vcl::TColor m_borderColor = vcl::clWindowFrame;
    int m_borderX = 0, m_borderY = 0;
    // The password characters last printed, one per character of the text.
    String m_maskText;
};

class TLxEdit : public TLxCustomEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxEdit(vcl::TComponent* owner) : TLxCustomEdit(owner) {}
};

class TLxCustomButtonEdit : public TLxCustomEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomButtonEdit(vcl::TComponent* owner);

    int ButtonWidth() const { return m_buttonWidth; }
    void SetButtonWidth(int width);
    // The whole edit is one button: no caret, a click anywhere clicks it.
    bool ButtonMode() const { return m_buttonMode; }
    void SetButtonMode(bool on);
    String ButtonCaption() const { return m_buttonCaption; }
    void SetButtonCaption(const String& caption);
    bool ButtonHot() const { return m_buttonHot; }
    bool ButtonPressed() const { return m_buttonPressed; }
    // The button in window coordinates.
    RECT ButtonRect();

    vcl::TNotifyEvent OnButtonClick;
    vcl::TMouseEvent OnButtonMouseDown;
    vcl::TMouseEvent OnButtonMouseUp;

protected:
    void WndProc(vcl::TMessage& message) override;
    void PaintButtons(HDC dc, const RECT& window) override;
    void AdjustClientArea(RECT& client) override { client.right -= m_buttonWidth; }
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;

private:
    void SetButtonHot(bool on);
    void SetButtonPressed(bool on);
    void ButtonDown();
    void ButtonUp();
    bool OverButton(POINT screen);

    bool m_buttonHot = false;
    bool m_buttonPressed = false;
    int m_buttonWidth = 20;
    bool m_buttonMode = false;
    String m_buttonCaption;
};

class TLxButtonEdit : public TLxCustomButtonEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxButtonEdit(vcl::TComponent* owner) : TLxCustomButtonEdit(owner) {}
};

// The up-down control's events: which button, where a change goes.
enum TUDBtnType { btNext, btPrev };
enum TUpDownDirection { updNone, updUp, updDown };
using TUDClickEvent = std::function<void(vcl::TObject* sender, TUDBtnType button)>;
using TUDChangingEvent = std::function<void(vcl::TObject* sender, bool& allowChange)>;
using TUDChangingEventEx =
    std::function<void(vcl::TObject* sender, bool& allowChange, int newValue, TUpDownDirection direction)>;

// The spin buttons' hot and pressed flags and their auto-repeat timer, shared
// by the spin edit and the time spin edit.
struct TSpinButtons {
    bool UpHot = false, DownHot = false, UpPressed = false, DownPressed = false;
    // The rectangle of both buttons in window coordinates, and its halves.
    static RECT Area(const RECT& window, int borderX, int borderY, int width);
    static RECT Up(const RECT& area);
    static RECT Down(const RECT& area);
    // The pointer over the buttons of `area` (window coordinates): hit test,
    // hot tracking (redraw after a change), presses with the mouse captured
    // (press(up, on) for the hot button, then for both on release). True when
    // the message needs nothing more.
    bool Mouse(vcl::TWinControl& edit, vcl::TMessage& m, const RECT& area, const std::function<void()>& redraw,
               const std::function<void(bool up, bool on)>& press);
};

// The delay before a held spin button repeats: the caret blink time.
UINT SpinRepeatDelay();

class TLxCustomSpinEdit : public TLxCustomEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxCustomSpinEdit(vcl::TComponent* owner);

    // The text as a number between MinValue and MaxValue (MaxValue 0: no upper limit when set).
    int Value();
    void SetValue(int value);
    int MinValue() const { return m_minValue; }
    void SetMinValue(int value);
    int MaxValue() const { return m_maxValue; }
    void SetMaxValue(int value);
    int Increment() const { return m_increment; }
    void SetIncrement(int value) { m_increment = value; }
    int SpinWidth() const { return m_spinWidth; }
    const TSpinButtons& Buttons() const { return m_spin; }
    RECT SpinRect() { return TSpinButtons::Area(WindowBox(), BorderX(), BorderY(), m_spinWidth); }

    TUDClickEvent OnUpDownClick; // published as OnClick
    TUDChangingEvent OnChanging;
    TUDChangingEventEx OnChangingEx;

protected:
    void WndProc(vcl::TMessage& message) override;
    void PaintButtons(HDC dc, const RECT& window) override;
    void AdjustClientArea(RECT& client) override { client.right -= m_spinWidth; }
    bool KeyDown(WORD& key, vcl::TShiftState shift) override;
    bool KeyUp(WORD& key, vcl::TShiftState shift) override;
    bool KeyPress(WCHAR& key) override;

private:
    int TextValue();
    bool ChangeAllowed(int newValue, int delta);
    void Press(bool up, bool on);
    void Step(bool up);
    void SetHot(bool up, bool down);

    TSpinButtons m_spin;
    int m_spinWidth = 19;
    int m_minValue = 0;
    int m_increment = 1;
    int m_maxValue = 100;
    bool m_keyRepeat = false;
};

class TLxSpinEdit : public TLxCustomSpinEdit {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxSpinEdit(vcl::TComponent* owner) : TLxCustomSpinEdit(owner) {}
};

} // namespace lx
