// The scripted user. Steps that must happen while a menu or a modal form runs
// its own loop (which does not return until the step is done) are polled from
// a Qt timer, since Qt timers fire in every loop, nested or not.
#include "ScriptedUser.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>

#include "RealDisplay.h"
#include "base/WString.h"
#include "vcl/StdCtrls.h"
#include "win32/Surface.h"

using namespace vcl;

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// A caption as a person reads it: no '&' markers, no shortcut text after a tab.
std::u16string PlainCaption(const std::u16string& caption)
{
    std::u16string out;
    for (size_t i = 0; i < caption.size() && caption[i] != u'\t'; ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size()) ++i;
        out += caption[i];
    }
    return out;
}

QAction* FindAction(const QList<QAction*>& actions, const std::u16string& caption)
{
    for (QAction* a : actions)
        if (!a->isSeparator() && a->isVisible() &&
            base::WEqualsNoCase(PlainCaption(a->text().toStdU16String()), caption))
            return a;
    return nullptr;
}

TControl* FindOwned(const TComponent& owner, const String& name)
{
    for (int i = 0; i < owner.ComponentCount(); ++i) {
        TComponent* c = owner.Components(i);
        auto* control = dynamic_cast<TControl*>(c);
        if (control && base::WEqualsNoCase(c->Name(), name)) return control;
    }
    for (int i = 0; i < owner.ComponentCount(); ++i)
        if (TControl* found = FindOwned(*owner.Components(i), name)) return found;
    return nullptr;
}

TControl* FindPlaced(const TWinControl& parent, const String& name)
{
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* c = parent.Controls(i);
        if (base::WEqualsNoCase(c->Name(), name)) return c;
        if (auto* w = dynamic_cast<TWinControl*>(c))
            if (TControl* found = FindPlaced(*w, name)) return found;
    }
    return nullptr;
}

std::string Millis(std::chrono::milliseconds ms)
{
    return std::to_string(ms.count()) + " ms";
}

// A dialog box of the window layer: a standard dialog's top-level window.
bool IsDialogBox(HWND wnd)
{
    WCHAR name[8]{};
    return wnd && IsWindow(wnd) && GetClassNameW(wnd, name, 8) && std::u16string_view(name) == u"#32770";
}

// Shown, active and with a control of it holding the keyboard: what a person
// sees before answering it.
bool BoxIsReady(HWND box)
{
    QWidget* widget = IsDialogBox(box) && IsWindowVisible(box) ? win32::WindowWidget(box) : nullptr;
    QWidget* focus = widget ? widget->focusWidget() : nullptr;
    return focus && focus != widget && focus->isVisible();
}

// Ends every dialog box as its close box would (its Cancel).
void CloseDialogBoxes()
{
    std::vector<HWND> boxes;
    EnumWindows(
        [](HWND wnd, LPARAM list) {
            if (IsDialogBox(wnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&boxes));
    for (HWND box : boxes)
        if (IsWindow(box)) SendMessageW(box, WM_CLOSE, 0, 0);
}

} // namespace

// Sequences of steps polled from a timer; each step is polled until it says
// it is done, and a step that is not done within the patience ends its
// sequence with an error.
class ScriptedUser::Steps : public QObject {
public:
    struct Step {
        std::string what;
        std::function<bool()> poll;
    };

    Steps(std::chrono::milliseconds patience, std::vector<std::string>& errors) : m_patience(patience), m_errors(errors)
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { Tick(); });
    }

    // Returns an id for Running().
    int Add(std::deque<Step> steps)
    {
        m_sequences.push_back(Sequence{++m_lastId, std::move(steps), Clock::now()});
        m_timer.start();
        return m_lastId;
    }

    bool Running(int id) const
    {
        for (const Sequence& s : m_sequences)
            if (s.id == id) return true;
        return false;
    }

    // What the sequences still wait for.
    std::vector<std::string> Waiting() const
    {
        std::vector<std::string> what;
        for (const Sequence& s : m_sequences) what.push_back(s.steps.front().what);
        return what;
    }

private:
    struct Sequence {
        int id;
        std::deque<Step> steps;
        Clock::time_point since; // when the front step began
        bool busy = false;       // its step runs (perhaps inside a modal loop it opened)
    };

    // A step may open a modal loop of its own (a click that shows a message
    // box) in which this timer fires again: the other sequences go on there,
    // so that the step that waits for that box can answer it, while the busy
    // one is left alone. A list, since nested ticks add and remove sequences
    // around the one that is busy.
    void Tick()
    {
        for (auto it = m_sequences.begin(); it != m_sequences.end();) {
            if (it->busy)
                ++it;
            else if (Advance(*it))
                ++it;
            else
                it = m_sequences.erase(it);
        }
        if (m_sequences.empty()) m_timer.stop();
    }

    // False when the sequence is over.
    bool Advance(Sequence& s)
    {
        Step step = s.steps.front();
        bool done = false;
        s.busy = true;
        try {
            done = step.poll();
        } catch (const std::exception& e) {
            s.busy = false;
            return Fail(step.what + ": " + e.what());
        }
        s.busy = false;
        if (done) {
            s.steps.pop_front();
            s.since = Clock::now();
            return !s.steps.empty();
        }
        if (Clock::now() - s.since > m_patience)
            return Fail("gave up after " + Millis(m_patience) + " waiting for " + step.what);
        return true;
    }

    // Closes open menus and dialog boxes so that the loops that show them
    // return to the test.
    bool Fail(std::string error)
    {
        m_errors.push_back(std::move(error));
        while (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        CloseDialogBoxes();
        return false;
    }

    std::chrono::milliseconds m_patience;
    std::vector<std::string>& m_errors;
    QTimer m_timer;
    std::list<Sequence> m_sequences;
    int m_lastId = 0;
};

ScriptedUser::ScriptedUser(std::chrono::milliseconds patience)
    : m_patience(patience), m_steps(std::make_unique<Steps>(patience, m_errors))
{
    win32::EnsureApplication();
    if (RealDisplay::Current()) {
        // A caret that blinks would make two readings of the screen differ.
        SetCaretBlinkTime(INFINITE);
        QApplication::setCursorFlashTime(0);
    }
    m_previousAnswerer = win32::SetPromptAnswerer(
        [this](const win32::Prompt& prompt, win32::PromptAnswer& answer) { return TakePrompt(prompt, answer); });
}

ScriptedUser::~ScriptedUser()
{
    win32::SetPromptAnswerer(std::move(m_previousAnswerer));
    for (const auto& [kind, answer] : m_answers)
        ADD_FAILURE() << "an answer for a prompt of kind \"" << Narrow(kind) << "\" was never asked for";
    for (const std::string& what : m_steps->Waiting()) ADD_FAILURE() << "still waiting for " << what << " at the end";
    for (const std::string& e : m_errors) ADD_FAILURE() << e;
}

std::string ScriptedUser::Narrow(const std::u16string& s)
{
    return base::Utf16ToUtf8(s);
}

// ---- Finding ----

TCustomForm& ScriptedUser::Form(const String& name) const
{
    for (int i = 0; i < Screen()->FormCount(); ++i) {
        TCustomForm* f = Screen()->Forms(i);
        if (f->Showing() && (base::WEqualsNoCase(f->Name(), name) || base::WEqualsNoCase(f->ClassName(), name)))
            return *f;
    }
    throw ScriptError("no showing form is named " + Narrow(name));
}

TControl& ScriptedUser::Control(TCustomForm& form, const String& name) const
{
    if (TControl* c = FindOwned(form, name)) return *c;
    if (TControl* c = FindPlaced(form, name)) return *c;
    throw ScriptError("form " + Narrow(form.Name()) + " has no control named " + Narrow(name));
}

TControl& ScriptedUser::Control(const String& form, const String& name) const
{
    return Control(Form(form), name);
}

// ---- Mouse ----

POINT ScriptedUser::ScreenPoint(TControl& control, std::optional<POINT> at)
{
    if (!control.Showing()) throw ScriptError("control " + Narrow(control.Name()) + " is not showing");
    RECT client = control.ClientRect();
    POINT p = at.value_or(POINT{client.right / 2, client.bottom / 2});
    return control.ClientToScreen(p);
}

QWindow& ScriptedUser::WindowOf(TControl& control, POINT screen, QPoint& local)
{
    TCustomForm* form = GetParentForm(&control);
    QWidget* widget = form && form->HandleAllocated() ? win32::WindowWidget(form->Handle()) : nullptr;
    QWindow* window = widget ? widget->windowHandle() : nullptr;
    if (!window) throw ScriptError("control " + Narrow(control.Name()) + " is not on a shown form");
    local = window->mapFromGlobal(QPoint(screen.x, screen.y));
    return *window;
}

void ScriptedUser::Mouse(int action, TControl& control, std::optional<POINT> at, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers)
{
    ThrowPending();
    QPoint local;
    const POINT screen = ScreenPoint(control, at);
    QWindow& window = WindowOf(control, screen, local);
    if (RealDisplay::Current()) {
        // A window shown a moment ago may not be on the screen yet: the
        // pointer would land on what is under it.
        WaitExposed(window, Narrow(control.Name()) + "'s window");
        RealMouse(action, screen, button, modifiers);
    } else
        QTest::mouseEvent(static_cast<QTest::MouseAction>(action), &window, button, modifiers, local);
    Settle();
}

namespace {

// The keysyms of the modifier keys a step holds down.
std::vector<unsigned long> ModifierKeys(Qt::KeyboardModifiers modifiers)
{
    std::vector<unsigned long> keys;
    for (auto [flag, key] : {std::pair{Qt::ShiftModifier, Qt::Key_Shift},
                             {Qt::ControlModifier, Qt::Key_Control},
                             {Qt::AltModifier, Qt::Key_Alt}})
        if (modifiers & flag) keys.push_back(RealDisplay::KeysymOf(key));
    return keys;
}

// Modifier keys held down on the real display for the length of a mouse step.
class HeldModifiers {
public:
    HeldModifiers(RealDisplay& display, Qt::KeyboardModifiers modifiers)
        : m_display(display), m_keys(ModifierKeys(modifiers))
    {
        for (unsigned long key : m_keys) m_display.Key(key, true);
    }
    ~HeldModifiers()
    {
        for (auto it = m_keys.rbegin(); it != m_keys.rend(); ++it) m_display.Key(*it, false);
    }
    HeldModifiers(const HeldModifiers&) = delete;
    HeldModifiers& operator=(const HeldModifiers&) = delete;

private:
    RealDisplay& m_display;
    std::vector<unsigned long> m_keys;
};

unsigned XButton(Qt::MouseButton button)
{
    return button == Qt::RightButton ? 3 : button == Qt::MiddleButton ? 2 : 1;
}

} // namespace

void ScriptedUser::RealMouse(int action, POINT screen, Qt::MouseButton button, Qt::KeyboardModifiers modifiers)
{
    RealDisplay& display = *RealDisplay::Current();
    {
        HeldModifiers held(display, modifiers);
        display.MovePointer(screen);
        const unsigned b = XButton(button);
        const int clicks = action == QTest::MouseClick ? 1 : action == QTest::MouseDClick ? 2 : 0;
        for (int i = 0; i < clicks; ++i) {
            i == 0 ? display.PressApart(b) : display.Button(b, true);
            display.Button(b, false);
        }
        if (action == QTest::MousePress) display.PressApart(b);
        if (action == QTest::MouseRelease) display.Button(b, false);
    }
    display.SyncInput();
}

void ScriptedUser::Wheel(TControl& control, int notches, std::optional<POINT> at)
{
    MoveTo(control, at);
    if (RealDisplay* display = RealDisplay::Current()) {
        for (int i = 0; i < std::abs(notches); ++i) {
            display->Button(notches > 0 ? 4 : 5, true);
            display->Button(notches > 0 ? 4 : 5, false);
        }
        display->SyncInput();
    } else {
        QPoint local;
        QWindow& window = WindowOf(control, ScreenPoint(control, at), local);
        QWheelEvent wheel(local, window.mapToGlobal(local), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&window, &wheel);
    }
    Settle();
    AfterStep();
}

void ScriptedUser::Click(TControl& control, std::optional<POINT> at, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers)
{
    // A person's click begins where the pointer already is: over the control.
    Mouse(QTest::MouseMove, control, at, Qt::NoButton, {});
    Mouse(QTest::MouseClick, control, at, button, modifiers);
    AfterStep();
}

void ScriptedUser::DoubleClick(TControl& control, std::optional<POINT> at)
{
    Mouse(QTest::MouseMove, control, at, Qt::NoButton, {});
    Mouse(QTest::MouseDClick, control, at, Qt::LeftButton, {});
    AfterStep();
}

void ScriptedUser::MoveTo(TControl& control, std::optional<POINT> at)
{
    Mouse(QTest::MouseMove, control, at, Qt::NoButton, {});
    AfterStep();
}

void ScriptedUser::Drag(TControl& from, TControl& to, std::optional<POINT> fromAt, std::optional<POINT> toAt, int steps)
{
    Mouse(QTest::MouseMove, from, fromAt, Qt::NoButton, {});
    Mouse(QTest::MousePress, from, fromAt, Qt::LeftButton, {});
    POINT start = ScreenPoint(from, fromAt);
    POINT end = ScreenPoint(to, toAt);
    steps = std::max(steps, 1);
    for (int i = 1; i <= steps; ++i) {
        // Moves are given in the source's coordinates: the press made it the
        // mouse grabber, whatever lies under the pointer.
        POINT p{start.x + (end.x - start.x) * i / steps, start.y + (end.y - start.y) * i / steps};
        Mouse(QTest::MouseMove, from, from.ScreenToClient(p), Qt::NoButton, {});
    }
    Mouse(QTest::MouseRelease, from, from.ScreenToClient(end), Qt::LeftButton, {});
    AfterStep();
}

void ScriptedUser::DropFiles(TControl& onto, const std::vector<std::string>& paths, std::optional<POINT> at)
{
    ThrowPending();
    QPoint local;
    WindowOf(onto, ScreenPoint(onto, at), local);
    QWidget* top = win32::WindowWidget(GetParentForm(&onto)->Handle());
    // As Qt routes a drag: to the widget under the pointer, or the nearest
    // parent of it that takes drops.
    QWidget* target = top->childAt(local) ? top->childAt(local) : top;
    while (target && !target->acceptDrops()) target = target == top ? nullptr : target->parentWidget();
    if (!target) throw ScriptError("control " + Narrow(onto.Name()) + " takes no dropped files");
    QMimeData mime;
    QList<QUrl> urls;
    for (const std::string& p : paths) urls.push_back(QUrl::fromLocalFile(QString::fromStdString(p)));
    mime.setUrls(urls);
    QPointF pos = target->mapFrom(top, local);
    // Straight to the widget: Qt routes drop events only while a drag of its own runs.
    QDragEnterEvent enter(pos.toPoint(), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    static_cast<QObject*>(target)->event(&enter);
    if (!enter.isAccepted()) throw ScriptError("control " + Narrow(onto.Name()) + " refused the dropped files");
    QDropEvent drop(pos, Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    static_cast<QObject*>(target)->event(&drop);
    Settle();
}

// ---- Keyboard ----

namespace {

QWindow& ActiveWindow()
{
    HWND active = GetActiveWindow();
    QWidget* widget = active ? win32::WindowWidget(active) : nullptr;
    if (!widget || !widget->windowHandle()) throw ScriptError("no window is active to take keys");
    return *widget->windowHandle();
}

} // namespace

void ScriptedUser::EnsureKeyboardWindow()
{
    // The server gives keys to the window that has its focus; the window
    // layer's active window is where a person has put it.
    if (QApplication::activePopupWidget()) return;
    QWindow* window = &ActiveWindow();
    if (QGuiApplication::focusWindow() == window) return;
    window->requestActivate();
    WaitUntil([window] { return QGuiApplication::focusWindow() == window; }, "the active window to take the keys");
}

void ScriptedUser::RealKey(unsigned long keysym, Qt::KeyboardModifiers modifiers)
{
    RealDisplay& display = *RealDisplay::Current();
    EnsureKeyboardWindow();
    std::vector<unsigned long> keys = ModifierKeys(modifiers);
    keys.push_back(keysym);
    // One key at a time, each handled before the next, as a person's keys
    // come: the window layer reads the state of the keys as they arrive.
    for (unsigned long key : keys) {
        display.Key(key, true);
        display.SyncInput();
    }
    for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        display.Key(*it, false);
        display.SyncInput();
    }
}

void ScriptedUser::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ThrowPending();
    if (RealDisplay::Current()) {
        const unsigned long keysym = RealDisplay::KeysymOf(key);
        if (!keysym) throw ScriptError("no key on the keyboard is Qt key " + std::to_string(key));
        RealKey(keysym, key == Qt::Key_Backtab ? modifiers | Qt::ShiftModifier : modifiers);
    } else {
        QTest::keyClick(&ActiveWindow(), key, modifiers);
    }
    Settle();
    AfterStep();
}

void ScriptedUser::Type(const std::u16string& text)
{
    ThrowPending();
    if (RealDisplay* display = RealDisplay::Current()) {
        for (char16_t ch : text) {
            bool shift = false;
            const unsigned long keysym = display->KeysymOfChar(ch, shift);
            RealKey(keysym, shift ? Qt::ShiftModifier : Qt::NoModifier);
            Settle();
        }
        AfterStep();
        return;
    }
    for (char16_t ch : text) {
        QChar c(ch);
        // The key a person presses for the character: Qt names keys of Latin-1 by their upper case.
        auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        if (ch == u'\n') key = Qt::Key_Return;
        Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, &ActiveWindow(), key, QString(c), mods);
        Settle();
    }
    AfterStep();
}

// ---- Menus ----

void ScriptedUser::WalkMenus(const std::vector<std::u16string>& path, size_t first, const std::function<void()>& open)
{
    // The drop-down a submenu item opened; the next item is looked for in it.
    auto expected = std::make_shared<QPointer<QMenu>>();
    std::deque<Steps::Step> steps;
    for (size_t i = first; i < path.size(); ++i) {
        std::u16string caption = path[i];
        steps.push_back(Steps::Step{"menu item \"" + Narrow(caption) + "\" in an open menu", [caption, expected] {
                                        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                                        if (!menu || (*expected && menu != *expected) || !menu->windowHandle())
                                            return false;
                                        QAction* action = FindAction(menu->actions(), caption);
                                        if (!action) return false;
                                        if (!action->isEnabled()) throw ScriptError("it is disabled");
                                        *expected = action->menu();
                                        const QPoint at = menu->actionGeometry(action).center();
                                        if (RealDisplay* display = RealDisplay::Current()) {
                                            // Polled inside the menu's own loop: the loop takes the
                                            // input as it comes, no waiting for it here.
                                            const QPoint global = menu->mapToGlobal(at);
                                            display->MovePointer(POINT{global.x(), global.y()});
                                            display->PressApart(1);
                                            display->Button(1, false);
                                        } else {
                                            // A person clicks an item of a menu drawn on the screen.
                                            menu->repaint();
                                            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, at);
                                        }
                                        return true;
                                    }});
    }
    int walk = steps.empty() ? 0 : m_steps->Add(std::move(steps));
    // Opening may not return until the menu closes: the walk runs inside.
    open();
    if (walk) WaitUntil([&] { return !m_steps->Running(walk); }, "the menu walk to end");
    Settle();
    AfterStep();
}

void ScriptedUser::ChooseMenu(TCustomForm& form, const std::vector<std::u16string>& path)
{
    if (path.empty()) throw ScriptError("an empty menu path");
    ThrowPending();
    POINT screen{};
    bool found = form.HandleAllocated() && win32::LocateMenuBarItem(form.Handle(), path[0], screen);
    if (!found && form.HandleAllocated()) {
        if (auto* bar = win32::WindowWidget(form.Handle())->findChild<QMenuBar*>()) {
            if (QAction* a = FindAction(bar->actions(), path[0])) {
                QPoint p = bar->mapToGlobal(bar->actionGeometry(a).center());
                screen = POINT{p.x(), p.y()};
                found = true;
            }
        }
    }
    if (!found) throw ScriptError("form " + Narrow(form.Name()) + " has no menu bar item \"" + Narrow(path[0]) + "\"");
    WalkMenus(path, 1, [&] {
        Mouse(QTest::MouseMove, form, form.ScreenToClient(screen), Qt::NoButton, {});
        Mouse(QTest::MouseClick, form, form.ScreenToClient(screen), Qt::LeftButton, {});
    });
}

void ScriptedUser::ChoosePopup(TControl& control, const std::vector<std::u16string>& path, std::optional<POINT> at)
{
    if (path.empty()) throw ScriptError("an empty menu path");
    WalkMenus(path, 0, [&] { Click(control, at, Qt::RightButton); });
}

void ScriptedUser::ChooseInMenuOpenedBy(const std::function<void()>& open, const std::vector<std::u16string>& path)
{
    if (path.empty()) throw ScriptError("an empty menu path");
    WalkMenus(path, 0, open);
}

// ---- Prompts and modal forms ----

void ScriptedUser::AnswerNextPrompt(const std::u16string& kind, win32::PromptAnswer answer)
{
    m_answers.emplace_back(kind, std::move(answer));
}

bool ScriptedUser::TakePrompt(const win32::Prompt& prompt, win32::PromptAnswer& answer)
{
    m_promptsSeen.push_back(prompt);
    // A box's step that gave up meanwhile no longer waits for it.
    while (!m_boxSteps.empty() && !m_steps->Running(m_boxSteps.front())) m_boxSteps.pop_front();
    if (!m_boxSteps.empty()) {
        m_boxSteps.pop_front();
        return false;
    }
    for (auto it = m_answers.begin(); it != m_answers.end(); ++it) {
        if (it->first.empty() || it->first == prompt.kind) {
            answer = std::move(it->second);
            m_answers.erase(it);
            return true;
        }
    }
    m_errors.push_back("a prompt nobody expected (" + Narrow(prompt.kind) + " \"" + Narrow(prompt.title) +
                       "\": " + Narrow(prompt.text) + ") was answered Cancel");
    answer = win32::PromptAnswer{};
    answer.result = IDCANCEL;
    return true;
}

void ScriptedUser::AnswerNextBox(std::function<void(HWND box)> action)
{
    auto answer = [this, action = std::move(action)] {
        HWND box = GetActiveWindow();
        if (!BoxIsReady(box)) return false;
        // Should the action not end the box, the test still gets back.
        QTimer::singleShot(m_patience, m_steps.get(), [this, box] { CloseBoxLeftOpen(box); });
        action(box);
        return true;
    };
    m_boxSteps.push_back(m_steps->Add({Steps::Step{"a dialog box to take the activation and the keyboard", answer}}));
}

void ScriptedUser::CloseBoxLeftOpen(HWND box)
{
    if (!IsDialogBox(box)) return;
    m_errors.push_back("the dialog box was still open " + Millis(m_patience) + " after it was answered; closed");
    SendMessageW(box, WM_CLOSE, 0, 0);
}

void ScriptedUser::AnswerNextModal(std::function<void(TCustomForm&)> action)
{
    AnswerModal(u"", std::move(action));
}

void ScriptedUser::AnswerModal(const String& formName, std::function<void(TCustomForm&)> action)
{
    const std::string what = formName.empty() ? "a form shown modally" : "the modal form " + Narrow(formName);
    m_steps->Add({Steps::Step{what, [this, formName, action = std::move(action)] {
                                  for (int i = 0; i < Screen()->FormCount(); ++i) {
                                      TCustomForm* f = Screen()->Forms(i);
                                      // A form whose own action runs is still modal and showing while
                                      // the box that action opened waits for this step.
                                      if (f->Modal() && f->Showing() &&
                                          (formName.empty() || base::WEqualsNoCase(f->Name(), formName)) &&
                                          std::find(m_actingOn.begin(), m_actingOn.end(), f) == m_actingOn.end()) {
                                          m_actingOn.push_back(f);
                                          struct Done {
                                              std::vector<TCustomForm*>& forms;
                                              ~Done() { forms.pop_back(); }
                                          } done{m_actingOn};
                                          // The modal loop looks at the form's result only after a
                                          // message: the action's own ones may all be handled before
                                          // the loop goes to wait for more.
                                          struct Wake {
                                              HWND wnd;
                                              ~Wake() { PostMessageW(wnd, WM_NULL, 0, 0); }
                                          } wake{f->Handle()};
                                          try {
                                              action(*f);
                                          } catch (...) {
                                              // Ends the modal loop, or the test would never get back.
                                              f->SetModalResult(mrCancel);
                                              throw;
                                          }
                                          return true;
                                      }
                                  }
                                  return false;
                              }}});
}

// ---- Waiting ----

void ScriptedUser::Settle()
{
    Application()->ProcessMessages();
}

void ScriptedUser::ThrowPending()
{
    if (m_errors.empty()) return;
    std::string all;
    for (const std::string& e : m_errors) all += (all.empty() ? "" : "; ") + e;
    m_errors.clear();
    throw ScriptError(all);
}

void ScriptedUser::WaitUntil(const std::function<bool()>& condition, const std::string& what)
{
    auto deadline = Clock::now() + m_patience;
    for (;;) {
        Settle();
        ThrowPending();
        if (condition()) return;
        if (Clock::now() > deadline) throw ScriptError("gave up after " + Millis(m_patience) + " waiting for " + what);
        QThread::msleep(1);
    }
}

void ScriptedUser::WaitIdle()
{
    WaitUntil(
        [this] {
            MSG msg;
            return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE) &&
                   std::all_of(m_animationsOver.begin(), m_animationsOver.end(),
                               [](const auto& over) { return over(); });
        },
        "the program to be idle");
}

// ---- Checks on a real display ----

namespace {

// A window's surface reaches the screen in an update Qt has posted: what
// changed is on the screen once those are through.
void FlushPaints()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
}

std::vector<HWND> ShownTopWindows()
{
    std::vector<HWND> tops;
    EnumWindows(
        [](HWND wnd, LPARAM list) {
            QWidget* widget = IsWindowVisible(wnd) ? win32::WindowWidget(wnd) : nullptr;
            if (widget && widget->isVisible()) reinterpret_cast<std::vector<HWND>*>(list)->push_back(wnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&tops));
    return tops;
}

std::string NameOf(HWND wnd)
{
    if (TWinControl* control = TWinControl::FindControl(wnd))
        return ScriptedUser::Narrow(control->Name().empty() ? control->ClassName() : control->Name());
    WCHAR name[64]{};
    GetClassNameW(wnd, name, 64);
    return "window of class " + ScriptedUser::Narrow(name);
}

// Where the window is on the screen: as the server placed it.
RECT ScreenRectOf(QWidget& widget)
{
    const QRect g = widget.geometry();
    return RECT{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()};
}

void ForEachShowingControl(TWinControl& parent, const std::function<void(TControl&)>& visit)
{
    for (int i = 0; i < parent.ControlCount(); ++i) {
        TControl* c = parent.Controls(i);
        if (!c->Showing()) continue;
        visit(*c);
        if (auto* w = dynamic_cast<TWinControl*>(c)) ForEachShowingControl(*w, visit);
    }
}

// The control's rectangle in screen coordinates.
RECT ScreenRectOf(TControl& control)
{
    const POINT origin = control.Parent() ? control.Parent()->ClientToScreen(POINT{control.Left(), control.Top()})
                                          : POINT{};
    return RECT{origin.x, origin.y, origin.x + control.Width(), origin.y + control.Height()};
}

// The text as drawn: '&' markers shown as the underline of the next letter.
QString ShownText(const std::u16string& text)
{
    std::u16string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) ++i;
        out += text[i];
    }
    return QString::fromStdU16String(out);
}

QFontMetrics MetricsOf(TControl& control)
{
    return QFontMetrics(win32::FontOf(control.Font()->Handle()));
}

} // namespace

// Pictures of failed repaint checks, numbered through the test program.
namespace {
int g_pictures = 0;
} // namespace

void ScriptedUser::AllowAnimation(TControl& control)
{
    m_animated.push_back(&control);
}

void ScriptedUser::WaitOutAnimation(std::function<bool()> over)
{
    m_animationsOver.push_back(std::move(over));
}

void ScriptedUser::WaitExposed(QWindow& window, const std::string& what)
{
    RealDisplay& display = *RealDisplay::Current();
    try {
        // Each round waits for the window manager and for Qt to take what
        // the server sent: a map it had not done yet is done then.
        WaitUntil(
            [&] {
                if (window.isExposed()) return true;
                display.SyncInput();
                return window.isExposed();
            },
            what + " on the screen");
    } catch (const ScriptError& e) {
        throw ScriptError(e.what() + (" (" + display.Describe(window.winId()) + ")"));
    }
}

void ScriptedUser::AfterStep()
{
    if (RealDisplay::Current() && !m_checking) CheckWindows();
}

void ScriptedUser::CheckWindows()
{
    if (!RealDisplay::Current()) return;
    m_checking = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{m_checking};
    WaitIdle();
    // The window manager maps a window shown a moment ago in its own time:
    // the screen is read once every shown window is on it and Qt has seen
    // all the server told it so far.
    const std::vector<HWND> tops = ShownTopWindows();
    for (HWND top : tops) {
        QWidget* widget = IsWindow(top) ? win32::WindowWidget(top) : nullptr;
        if (widget && widget->isVisible() && widget->windowHandle()) WaitExposed(*widget->windowHandle(), NameOf(top));
    }
    RealDisplay::Current()->SyncInput();
    WaitIdle();
    FlushPaints();
    for (HWND top : tops) {
        if (!IsWindow(top)) continue;
        CheckOwner(top);
        CheckRepaint(top);
        CheckTexts(top);
    }
}

void ScriptedUser::Report(const std::string& key, const std::string& message)
{
    if (std::find(m_reported.begin(), m_reported.end(), key) != m_reported.end()) return;
    m_reported.push_back(key);
    ADD_FAILURE() << message;
}

void ScriptedUser::CheckRepaint(HWND top)
{
    RealDisplay& display = *RealDisplay::Current();
    QWidget* widget = win32::WindowWidget(top);
    const RECT where = ScreenRectOf(*widget);
    QImage before, after;
    // The window manager moves the activation in its own time: a reading
    // that an activation change fell between says nothing, and is taken again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const HWND active = GetActiveWindow();
        before = display.Grab(where);
        RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
        WaitIdle();
        if (!IsWindow(top)) return;
        FlushPaints();
        after = display.Grab(where);
        if (GetActiveWindow() == active) break;
    }
    if (before.size() != after.size() || before.isNull()) return;
    // What the test named as animating may differ.
    QImage mask(before.size(), QImage::Format_Mono);
    mask.fill(0);
    if (auto* window = TWinControl::FindControl(top)) {
        ForEachShowingControl(*window, [&](TControl& c) {
            if (std::find(m_animated.begin(), m_animated.end(), &c) == m_animated.end()) return;
            const RECT r = ScreenRectOf(c);
            for (int y = std::max<int>(r.top - where.top, 0); y < std::min<int>(r.bottom - where.top, mask.height());
                 ++y)
                for (int x = std::max<int>(r.left - where.left, 0);
                     x < std::min<int>(r.right - where.left, mask.width()); ++x)
                    mask.setPixel(x, y, 1);
        });
    }
    QRect changed;
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (before.pixel(x, y) != after.pixel(x, y) && !mask.pixelIndex(x, y)) changed |= QRect(x, y, 1, 1);
    if (changed.isEmpty()) return;
    // The innermost control under the middle of the change names it.
    std::string culprit = NameOf(top);
    if (auto* window = TWinControl::FindControl(top)) {
        const POINT centre{where.left + changed.center().x(), where.top + changed.center().y()};
        ForEachShowingControl(*window, [&](TControl& c) {
            const RECT r = ScreenRectOf(c);
            if (PtInRect(&r, centre)) culprit = Narrow(c.Name().empty() ? c.ClassName() : c.Name());
        });
    }
    // The two readings beside the test program, for a person to look at.
    const QString stem =
        QDir(QStringLiteral(DW_TEST_FOLDER))
            .filePath(QStringLiteral("repaint-%1-%2").arg(QCoreApplication::applicationPid()).arg(++g_pictures));
    before.save(stem + "-before.png");
    after.save(stem + "-after.png");
    Report("repaint " + NameOf(top) + " " + culprit,
           "a repaint of " + NameOf(top) + " changed what it shows in " + culprit + ": " +
               std::to_string(changed.width()) + "x" + std::to_string(changed.height()) + " at " +
               std::to_string(changed.x()) + "," + std::to_string(changed.y()) + " (" + stem.toStdString() +
               "-before/after.png)");
}

void ScriptedUser::CheckTexts(HWND top)
{
    TWinControl* window = TWinControl::FindControl(top);
    if (!window) return;
    auto cut = [&](TControl& c, const std::string& what) {
        Report("text " + Narrow(c.Name()) + " " + what,
               "the text of " + Narrow(c.Name().empty() ? c.ClassName() : c.Name()) + " (" + Narrow(c.ClassName()) +
                   ", \"" + Narrow(c.Text()) + "\") is cut: " + what);
    };
    // A hint window is as wide as its text, with a small margin.
    if (auto* hint = dynamic_cast<THintWindow*>(window)) {
        const QFontMetrics fm = MetricsOf(*hint);
        const QRect text = fm.boundingRect(QRect(0, 0, Screen()->Width() / 3, 10000), Qt::TextWordWrap,
                                           QString::fromStdU16String(hint->Caption()));
        if (hint->ClientWidth() > text.width() + 24)
            Report("hint width", "the hint window is " + std::to_string(hint->ClientWidth()) +
                                     " px wide for a text of " + std::to_string(text.width()) + " px (\"" +
                                     Narrow(hint->Caption()) + "\")");
        if (hint->ClientHeight() < text.height()) cut(*hint, "taller than its hint window");
        return;
    }
    ForEachShowingControl(*window, [&](TControl& c) {
        const QFontMetrics fm = MetricsOf(c);
        const RECT client = c.ClientRect();
        const int width = client.right - client.left, height = client.bottom - client.top;
        if (auto* list = dynamic_cast<TCustomListControl*>(&c)) {
            if (list->Items()->Count() > 0 && dynamic_cast<TCustomListBox*>(&c) && list->ItemHeight() < fm.height())
                cut(c, "rows of " + std::to_string(list->ItemHeight()) + " px for a font of " +
                           std::to_string(fm.height()) + " px");
            if (dynamic_cast<TCustomComboBox*>(&c) && height < fm.height())
                cut(c, std::to_string(height) + " px high for a font of " + std::to_string(fm.height()) + " px");
            return;
        }
        if (dynamic_cast<TCustomEdit*>(&c)) {
            if (height < fm.height())
                cut(c, std::to_string(height) + " px high for a font of " + std::to_string(fm.height()) + " px");
            return;
        }
        // Controls that hold others show their children, not their text.
        if (auto* w = dynamic_cast<TWinControl*>(&c); w && w->ControlCount() > 0) return;
        const QString text = ShownText(c.Caption());
        if (text.trimmed().isEmpty() || width <= 0 || height <= 0) return;
        const int oneLine = fm.horizontalAdvance(text);
        const int wrapped = fm.boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
        if (height < fm.height())
            cut(c, std::to_string(height) + " px high for a font of " + std::to_string(fm.height()) + " px");
        else if (oneLine > width && wrapped > height)
            cut(c, std::to_string(oneLine) + " px of text in " + std::to_string(width) + "x" + std::to_string(height));
    });
}

void ScriptedUser::CheckOwner(HWND top)
{
    HWND owner = GetWindow(top, GW_OWNER);
    QWidget* widget = win32::WindowWidget(top);
    QWidget* ownerWidget = owner ? win32::WindowWidget(owner) : nullptr;
    if (!ownerWidget || !ownerWidget->isVisible() || !widget->windowHandle() || !ownerWidget->windowHandle()) return;
    RealDisplay& display = *RealDisplay::Current();
    const unsigned long xOwner = ownerWidget->windowHandle()->winId();
    if (display.TransientFor(widget->windowHandle()->winId()) != xOwner)
        Report("owner " + NameOf(top), NameOf(top) + " does not name its owner " + NameOf(owner) +
                                           " as its transient parent (WM_TRANSIENT_FOR)");
    else if (!display.IsAbove(widget->windowHandle()->winId(), xOwner))
        Report("above " + NameOf(top), NameOf(top) + " is shown below its owner " + NameOf(owner));
}

// ---- Reading ----

ScriptedUser::State ScriptedUser::StateOf(TControl& control) const
{
    State s;
    s.visible = control.Visible();
    s.showing = control.Showing();
    s.enabled = control.Enabled();
    if (auto* w = dynamic_cast<TWinControl*>(&control)) s.focused = w->Focused();
    return s;
}

QImage ScriptedUser::Pixels(TControl& control)
{
    WaitIdle();
    TCustomForm* form = GetParentForm(&control);
    const QImage* surface = form && form->HandleAllocated() ? win32::WindowSurface(form->Handle()) : nullptr;
    if (!surface || !control.Showing())
        throw ScriptError("control " + Narrow(control.Name()) + " is not showing on a form");
    RECT frame;
    GetWindowRect(form->Handle(), &frame);
    POINT origin = control.Parent() ? control.Parent()->ClientToScreen(POINT{control.Left(), control.Top()})
                                    : POINT{frame.left, frame.top};
    return surface->copy(origin.x - frame.left, origin.y - frame.top, control.Width(), control.Height());
}

QRgb ScriptedUser::Pixel(TControl& control, int x, int y)
{
    QImage image = Pixels(control);
    if (!image.valid(x, y))
        throw ScriptError("point " + std::to_string(x) + "," + std::to_string(y) + " is outside control " +
                          Narrow(control.Name()));
    return image.pixel(x, y) & 0x00FFFFFF;
}

} // namespace testsupport
