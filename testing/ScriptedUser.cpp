// The scripted user. Steps that must happen while a menu or a modal form runs
// its own loop (which does not return until the step is done) are polled from
// a Qt timer, since Qt timers fire in every loop, nested or not.
#include "ScriptedUser.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWindow>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <list>

#include "base/WString.h"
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
    QWindow& window = WindowOf(control, ScreenPoint(control, at), local);
    QTest::mouseEvent(static_cast<QTest::MouseAction>(action), &window, button, modifiers, local);
    Settle();
}

void ScriptedUser::Click(TControl& control, std::optional<POINT> at, Qt::MouseButton button,
                         Qt::KeyboardModifiers modifiers)
{
    // A person's click begins where the pointer already is: over the control.
    MoveTo(control, at);
    Mouse(QTest::MouseClick, control, at, button, modifiers);
}

void ScriptedUser::DoubleClick(TControl& control, std::optional<POINT> at)
{
    MoveTo(control, at);
    Mouse(QTest::MouseDClick, control, at, Qt::LeftButton, {});
}

void ScriptedUser::MoveTo(TControl& control, std::optional<POINT> at)
{
    Mouse(QTest::MouseMove, control, at, Qt::NoButton, {});
}

void ScriptedUser::Drag(TControl& from, TControl& to, std::optional<POINT> fromAt, std::optional<POINT> toAt, int steps)
{
    MoveTo(from, fromAt);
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

void ScriptedUser::Key(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    ThrowPending();
    QTest::keyClick(&ActiveWindow(), key, modifiers);
    Settle();
}

void ScriptedUser::Type(const std::u16string& text)
{
    ThrowPending();
    for (char16_t ch : text) {
        QChar c(ch);
        // The key a person presses for the character: Qt names keys of Latin-1 by their upper case.
        auto key = static_cast<Qt::Key>(c.toUpper().unicode());
        if (ch == u'\n') key = Qt::Key_Return;
        Qt::KeyboardModifiers mods = c.isUpper() ? Qt::ShiftModifier : Qt::NoModifier;
        QTest::sendKeyEvent(QTest::Click, &ActiveWindow(), key, QString(c), mods);
        Settle();
    }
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
                                        QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {},
                                                          menu->actionGeometry(action).center());
                                        return true;
                                    }});
    }
    int walk = steps.empty() ? 0 : m_steps->Add(std::move(steps));
    // Opening may not return until the menu closes: the walk runs inside.
    open();
    if (walk) WaitUntil([&] { return !m_steps->Running(walk); }, "the menu walk to end");
    Settle();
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
        [] {
            MSG msg;
            return !PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        },
        "the program to be idle");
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
