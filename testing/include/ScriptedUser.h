// A scripted user for GUI tests: finds forms and controls by component name
// and works them the way a person does. Mouse and keys go in as Qt window
// system input (QTest on the top-level QWindow), so they take the same path
// as a person's input: Qt's routing, popups and grabs, then the window
// layer's border. In a test program on a real X display (RealDisplay.h) the
// input goes through the X server instead, and after every step every shown
// window is checked as a person would see it: a repaint changes nothing on
// the screen, and every text has room in its own font. What cannot be done (no such control, a wait that runs
// out, a prompt nobody expected) throws ScriptError with a plain message.
#pragma once

#include <QImage>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "vcl/Forms.h"
#include "win32/Automation.h"

class QWindow;

namespace testsupport {

class ScriptError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ScriptedUser {
public:
    // `patience` bounds every wait, and every step that waits for a menu or a modal form.
    explicit ScriptedUser(std::chrono::milliseconds patience = std::chrono::seconds(5));
    ~ScriptedUser();
    ScriptedUser(const ScriptedUser&) = delete;
    ScriptedUser& operator=(const ScriptedUser&) = delete;

    // ---- Finding ----
    // A showing form by component name or class name (case-insensitive).
    vcl::TCustomForm& Form(const vcl::String& name) const;
    // A control of the form by component name: among the components the form
    // owns (and theirs), then among the controls placed on it.
    vcl::TControl& Control(vcl::TCustomForm& form, const vcl::String& name) const;
    vcl::TControl& Control(const vcl::String& form, const vcl::String& name) const;
    template <typename T>
    T& ControlAs(vcl::TCustomForm& form, const vcl::String& name) const
    {
        if (auto* c = dynamic_cast<T*>(&Control(form, name))) return *c;
        throw ScriptError("control " + Narrow(name) + " is not of the class asked for");
    }

    // ---- Mouse: `at` is in the control's client coordinates (its centre when left out) ----
    void Click(vcl::TControl& control, std::optional<POINT> at = {}, Qt::MouseButton button = Qt::LeftButton,
               Qt::KeyboardModifiers modifiers = {});
    void DoubleClick(vcl::TControl& control, std::optional<POINT> at = {});
    void MoveTo(vcl::TControl& control, std::optional<POINT> at = {});
    // Presses on `from`, moves over `to` in steps, releases there.
    void Drag(vcl::TControl& from, vcl::TControl& to, std::optional<POINT> fromAt = {}, std::optional<POINT> toAt = {},
              int steps = 4);

    // Files dragged in from another program and dropped on the control.
    void DropFiles(vcl::TControl& onto, const std::vector<std::string>& paths, std::optional<POINT> at = {});

    // The mouse wheel over the control: `notches` away from the user (up) when positive.
    void Wheel(vcl::TControl& control, int notches, std::optional<POINT> at = {});

    // ---- Keyboard: to the active form's focused control ----
    void Type(const std::u16string& text);
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {});

    // ---- Menus: captions without '&' markers or shortcut text ----
    // Clicks the first caption on the form's menu bar, then each following
    // one in the drop-down menus that open.
    void ChooseMenu(vcl::TCustomForm& form, const std::vector<std::u16string>& path);
    // Right-clicks the control, then picks the path in the popup menu that opens.
    void ChoosePopup(vcl::TControl& control, const std::vector<std::u16string>& path, std::optional<POINT> at = {});
    // Runs `open` (a click or key that opens a menu, perhaps not returning
    // until it closes), then picks the path in the menu that opens.
    void ChooseInMenuOpenedBy(const std::function<void()>& open, const std::vector<std::u16string>& path);

    // ---- Prompts (message boxes, common dialogs) and modal forms ----
    // The next prompt of this kind ("" for any) gets this answer. A prompt
    // that comes with no answer waiting is answered IDCANCEL and reported.
    void AnswerNextPrompt(const std::u16string& kind, win32::PromptAnswer answer);
    // What the prompts answered or shown so far showed, in order.
    const std::vector<win32::Prompt>& PromptsSeen() const { return m_promptsSeen; }
    // The next prompt shows itself as a person sees it: in a dialog box (a
    // window of class "#32770") that runs its own loop. `action` runs inside
    // that loop once the box has the activation and the keyboard (press its
    // keys there). A box that does not come within the patience, or is still
    // open the patience after the action, is closed (its Cancel) and reported.
    void AnswerNextBox(std::function<void(HWND box)> action);
    // The next form shown modally runs `action` inside its modal loop (click
    // its buttons there); the action may use this user.
    void AnswerNextModal(std::function<void(vcl::TCustomForm&)> action);
    // The same for the next modal form of that component name (case-insensitive),
    // when several come one after the other and only this one needs an action.
    void AnswerModal(const vcl::String& formName, std::function<void(vcl::TCustomForm&)> action);

    // ---- Waiting ----
    // Until no message, paint or Qt event is pending.
    void WaitIdle();
    void WaitUntil(const std::function<bool()>& condition, const std::string& what);

    // ---- Reading ----
    struct State {
        bool visible = false;
        bool showing = false;
        bool enabled = false;
        bool focused = false;
    };
    State StateOf(vcl::TControl& control) const;
    vcl::String Text(vcl::TControl& control) const { return control.Text(); }
    // What the control shows (its bounds), read from the window's surface once idle.
    QImage Pixels(vcl::TControl& control);
    QRgb Pixel(vcl::TControl& control, int x, int y);

    // ---- Checks on a real display (none offscreen) ----
    // A control that animates: its pixels may change between the repaint
    // check's two readings.
    void AllowAnimation(vcl::TControl& control);
    // An animation drawn outside any control (a form's frame): the program
    // counts as idle, for the checks and WaitIdle, only once `over` holds.
    void WaitOutAnimation(std::function<bool()> over);
    // Runs both checks on every shown window now (the steps above do after
    // themselves); failures are reported once per window and kind.
    void CheckWindows();

    static std::string Narrow(const std::u16string& s);

private:
    void AfterStep();
    void WaitExposed(QWindow& window, const std::string& what);
    void CheckRepaint(HWND top);
    void CheckTexts(HWND top);
    void CheckOwner(HWND top);
    void Report(const std::string& key, const std::string& message);
    void RealMouse(int action, POINT screen, Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void RealKey(unsigned long keysym, Qt::KeyboardModifiers modifiers);
    void EnsureKeyboardWindow();
    class Steps;
    QWindow& WindowOf(vcl::TControl& control, POINT screen, QPoint& local);
    POINT ScreenPoint(vcl::TControl& control, std::optional<POINT> at);
    void Mouse(int action, vcl::TControl& control, std::optional<POINT> at, Qt::MouseButton button,
               Qt::KeyboardModifiers modifiers);
    void WalkMenus(const std::vector<std::u16string>& path, size_t first, const std::function<void()>& open);
    bool TakePrompt(const win32::Prompt& prompt, win32::PromptAnswer& answer);
    void CloseBoxLeftOpen(HWND box);
    void Settle();
    void ThrowPending();

    std::chrono::milliseconds m_patience;
    std::unique_ptr<Steps> m_steps;
    std::vector<std::pair<std::u16string, win32::PromptAnswer>> m_answers;
    std::vector<win32::Prompt> m_promptsSeen;
    // The steps of AnswerNextBox that wait for their box, first first: while
    // one waits, the next prompt shows itself.
    std::deque<int> m_boxSteps;
    std::vector<std::string> m_errors;
    win32::PromptAnswerer m_previousAnswerer;
    // The modal forms whose AnswerNextModal action runs, innermost last.
    std::vector<vcl::TCustomForm*> m_actingOn;
    std::vector<vcl::TControl*> m_animated;
    std::vector<std::function<bool()>> m_animationsOver;
    std::vector<std::string> m_reported;
    bool m_checking = false;
};

} // namespace testsupport
