/*
 * Drives ScriptedUser against sample forms and checks that its clicks, keys, drags, drops, prompt
 * answers and menu walks have the effect a person's would, and that its errors say exactly what
 * went wrong. Most tests share a fixture that shows the "controls" form; they hang handlers on its
 * controls, let the user act, then compare what the handlers recorded. Whatever blocks in a loop
 * of its own, such as a modal form, a message box or a prompt, must have its answer registered
 * before the click that opens it. Failures inside such a loop cannot reach the test directly, so
 * they surface as a ScriptError at the user's next step or as a test failure when the user is
 * destroyed.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include <memory>
#include <string>
#include <vector>

#include "SampleForms.h"
#include "ScriptedUser.h"
#include "vcl/Dialogs.h"
#include "vcl/ExtCtrls.h"
#include "vcl/Menus.h"
#include "testing/MenuKeys.h"
#include "win32/Surface.h"

using namespace vcl;
using testsupport::ScriptedUser;
using testsupport::ScriptError;

namespace {

using namespace std::chrono_literals;

// Frees a form when its FormPtr leaves scope, so a form created with Application() as owner still
// goes at the end of its test.
struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};
using FormPtr = std::unique_ptr<TCustomForm, FormDeleter>;

// Runs `body` and gives the message of the ScriptError it must throw.
template <typename Body>
std::string ErrorOf(Body body)
{
    // Only a ScriptError is turned into text; an exception of another type passes through and
    // fails the test by itself.
    try {
        body();
    } catch (const ScriptError& e) {
        return e.what();
    }
    // A body that does not throw gives this text, so the caller's EXPECT_EQ fails with a readable
    // difference instead of passing on an empty message.
    return "(no error)";
}

class ScriptedUserTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_form.reset(testsupport::MakeSampleForm("controls"));
        m_form->Show();
        // Work left over from showing the form is run first, so that a test starts on a settled
        // window and records only what its own steps cause.
        m_user.WaitIdle();
    }
    template <typename T = TControl>
    T& Get(const String& name)
    {
        // ControlAs throws a ScriptError when the control has another class than T, so a wrong
        // type stops the test at the lookup.
        return m_user.ControlAs<T>(*m_form, name);
    }

    // Two seconds bound each wait of this user. Members are destroyed in reverse order, so the
    // form goes first and the user, whose destructor reports unused answers, goes last.
    ScriptedUser m_user{2s};
    FormPtr m_form;
};

TEST_F(ScriptedUserTest, FindsFormsAndControlsByNameAndSaysWhatIsMissing)
{
    // Names are matched without regard to case: "samplecontrols" finds the form named
    // SampleControls, and "stray" below finds Stray.
    EXPECT_EQ(&m_user.Form(u"samplecontrols"), m_form.get());
    EXPECT_EQ(&m_user.Control(u"SampleControls", u"OkButton"), m_form->FindComponent(u"OkButton"));
    EXPECT_EQ(ErrorOf([&] { m_user.Form(u"NoSuchForm"); }), "no showing form is named NoSuchForm");
    EXPECT_EQ(ErrorOf([&] { m_user.Control(*m_form, u"Missing"); }),
              "form SampleControls has no control named Missing");
    EXPECT_EQ(ErrorOf([&] { m_user.ControlAs<testsupport::TSampleEdit>(*m_form, u"OkButton"); }),
              "control OkButton is not of the class asked for");

    // A control placed on the form but owned elsewhere is found through the placement.
    TComponent other(nullptr);
    // The panel belongs to `other`, which ends with the test body and frees it there, before the
    // fixture lets go of the form it is placed on.
    auto* stray = new testsupport::TSamplePanel(&other);
    stray->SetName(u"Stray");
    stray->SetBounds(0, 160, 20, 20);
    stray->SetParent(m_form.get());
    EXPECT_EQ(&m_user.Control(*m_form, u"stray"), stray);

    // The form object still exists after this; only showing forms are found by name.
    m_form->Hide();
    EXPECT_EQ(ErrorOf([&] { m_user.Form(u"SampleControls"); }), "no showing form is named SampleControls");
}

TEST_F(ScriptedUserTest, ClicksChangeStateAndReachClickAndDoubleClickEvents)
{
    auto& check = Get<testsupport::TSampleCheck>(u"AgreeCheck");
    auto& button = Get(u"OkButton");
    int clicks = 0, doubles = 0;
    std::string events;
    button.OnClick = [&](TObject*) {
        ++clicks;
        events += "click ";
    };
    button.OnDblClick = [&](TObject*) {
        ++doubles;
        events += "double ";
    };

    // The colour at this point is taken before the first click, so that the second click can be
    // shown to bring back exactly the same look.
    QRgb unchecked = m_user.Pixel(check, 7, 10);
    m_user.Click(check);
    EXPECT_TRUE(check.Checked());
    // A COLORREF keeps red in its lowest byte while a QRgb keeps it above green and blue, so the
    // colour is taken apart and built again. The mask drops the alpha byte, which Pixel leaves out
    // of its result.
    EXPECT_EQ(
        m_user.Pixel(check, 7, 10),
        QColor(GetRValue(check.kCheckedColor), GetGValue(check.kCheckedColor), GetBValue(check.kCheckedColor)).rgb() &
            0xFFFFFF);
    m_user.Click(check);
    EXPECT_FALSE(check.Checked());
    EXPECT_EQ(m_user.Pixel(check, 7, 10), unchecked);

    m_user.Click(button);
    m_user.Click(button);
    EXPECT_EQ(clicks, 2); // two clicks in a row are not taken for a double click
    EXPECT_EQ(doubles, 0);
    // Clears the two single clicks from the record, so the string compared below holds the double
    // click's events alone.
    events.clear();
    m_user.DoubleClick(button);
    EXPECT_EQ(doubles, 1);
    // Two single clicks plus the first press of the double click make three; the second press
    // raises only OnDblClick.
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(events, "click double "); // the first press clicks, the second one double-clicks

    // A right click is a click of another button: no OnClick.
    int before = clicks;
    m_user.Click(button, std::nullopt, Qt::RightButton);
    EXPECT_EQ(clicks, before);
    EXPECT_EQ(doubles, 1);

    // A hidden control is refused with an error; the click does not land on whatever lies at that
    // place.
    button.SetVisible(false);
    EXPECT_EQ(ErrorOf([&] { m_user.Click(button); }), "control OkButton is not showing");
}

TEST_F(ScriptedUserTest, TypingAndKeysReachTheFocusedControl)
{
    auto& edit = Get<TWinControl>(u"NameEdit");
    std::vector<WORD> downs;
    std::vector<TShiftState> shifts;
    // Records each key together with the modifiers held at that moment; the two vectors stay in
    // step, so the same index speaks of the same press.
    edit.OnKeyDown = [&](TObject*, WORD& key, TShiftState shift) {
        downs.push_back(key);
        shifts.push_back(shift);
    };
    // Type and Key name no control: they go to whatever has the focus, so the field is clicked
    // first.
    m_user.Click(edit);
    EXPECT_TRUE(m_user.StateOf(edit).focused);
    m_user.Type(u"Disc 7");
    EXPECT_EQ(m_user.Text(edit), u"Disc 7");
    m_user.Key(Qt::Key_Backspace);
    EXPECT_EQ(m_user.Text(edit), u"Disc ");
    m_user.Key(Qt::Key_F5, Qt::ControlModifier);

    // Stops the test here if too few keys arrived, since the lines below index into the vectors.
    ASSERT_GE(downs.size(), 3u);
    EXPECT_EQ(downs[0], VK_SHIFT); // a capital is typed with Shift held
    EXPECT_EQ(downs[1], 'D');
    // A TShiftState is a set of bits, one for each modifier, so a modifier is tested by shifting 1
    // by its number.
    EXPECT_TRUE(shifts[1] & (1u << ssShift));
    // F1 to F12 have consecutive codes, so VK_F1 + 4 is F5. It is the last key down because
    // Control is pressed before it.
    EXPECT_EQ(downs.back(), VK_F1 + 4);
    EXPECT_TRUE(shifts.back() & (1u << ssCtrl));
    EXPECT_NE(std::find(downs.begin(), downs.end(), VK_BACK), downs.end());
}

TEST_F(ScriptedUserTest, DragPressesOnTheSourceMovesWithTheButtonHeldAndReleasesOverTheTarget)
{
    auto& tile = Get(u"DragTile");
    auto& drop = Get(u"DropBox");
    std::vector<std::string> events;
    POINT released{};
    tile.OnMouseDown = [&](TObject*, TMouseButton b, TShiftState, int, int) {
        events.push_back(b == mbLeft ? "down" : "?");
    };
    tile.OnMouseMove = [&](TObject*, TShiftState s, int, int) {
        // Moves without the left button are left out, so the pointer's way to the tile before the
        // press does not count as dragging.
        if (s & (1u << ssLeft)) events.push_back("drag");
    };
    tile.OnMouseUp = [&](TObject*, TMouseButton, TShiftState, int x, int y) {
        events.push_back("up");
        // The tile gets the release even though the pointer is over the drop box, with x and y
        // counted from the tile's own corner. Screen coordinates make the point comparable with
        // one given relative to the drop box.
        released = tile.ClientToScreen(POINT{x, y});
    };
    // Grabs the tile at 10,10 and lets go at 20,30 inside the drop box. The 3 is the number of
    // moves between, which gives the three "drag" entries expected below.
    m_user.Drag(tile, drop, POINT{10, 10}, POINT{20, 30}, 3);
    EXPECT_EQ(events, (std::vector<std::string>{"down", "drag", "drag", "drag", "up"}));
    POINT target = drop.ClientToScreen(POINT{20, 30});
    EXPECT_EQ(released.x, target.x);
    EXPECT_EQ(released.y, target.y);
}

TEST_F(ScriptedUserTest, FilesDroppedFromOutsideArriveAsWmDropFiles)
{
    auto& drop = Get<TWinControl>(u"DropBox");
    std::vector<std::u16string> files;
    // The control's own procedure is kept, because the replacement handles WM_DROPFILES alone and
    // must pass every other message on for the control to keep working.
    TWndMethod previous = drop.WindowProc;
    drop.WindowProc = [&](TMessage& m) {
        if (m.Msg != WM_DROPFILES) return previous(m);
        auto handle = reinterpret_cast<HDROP>(m.WParam);
        // With the index 0xFFFFFFFF, DragQueryFileW returns the number of files instead of a name;
        // the loop then asks for each by its index.
        for (UINT i = 0, n = DragQueryFileW(handle, 0xFFFFFFFF, nullptr, 0); i < n; ++i) {
            WCHAR name[MAX_PATH];
            DragQueryFileW(handle, i, name, MAX_PATH);
            files.emplace_back(name);
        }
        // Releases the memory behind the handle, so it must come after the last name has been
        // read.
        DragFinish(handle);
    };
    // The control has not called DragAcceptFiles yet, so the drop is refused, as it would be for a
    // person, and no message is sent.
    EXPECT_EQ(ErrorOf([&] { m_user.DropFiles(drop, {"/tmp/a.mpg"}); }), "control DropBox takes no dropped files");
    DragAcceptFiles(drop.Handle(), TRUE);
    m_user.DropFiles(drop, {"/tmp/a.mpg", "/tmp/b c.vob"});
    EXPECT_EQ(files, (std::vector<std::u16string>{u"/tmp/a.mpg", u"/tmp/b c.vob"}));
    // The replacement refers to `files` and `previous`, which end with this test, while the form
    // lives on until the fixture is destroyed and may still get messages.
    drop.WindowProc = previous;
}

TEST_F(ScriptedUserTest, WaitsAreBoundedAndSayWhatTheyWaitedFor)
{
    TTimer timer(nullptr);
    timer.SetInterval(30);
    bool fired = false;
    timer.SetOnTimer([&](TObject*) { fired = true; });
    // The timer can fire only while messages are handled, so this also shows that WaitUntil keeps
    // the event loop running between its looks at the condition.
    m_user.WaitUntil([&] { return fired; }, "the timer");
    EXPECT_TRUE(fired);

    // A second user with its own short patience keeps the failing wait brief; the 50 ms and the
    // description given to WaitUntil both appear in the message.
    ScriptedUser impatient(50ms);
    EXPECT_EQ(ErrorOf([&] { impatient.WaitUntil([] { return false; }, "a miracle"); }),
              "gave up after 50 ms waiting for a miracle");
}

TEST_F(ScriptedUserTest, PixelsAreWhatTheControlShows)
{
    auto& drop = Get(u"DropBox");
    QImage image = m_user.Pixels(drop);
    EXPECT_EQ(image.size(), QSize(drop.Width(), drop.Height()));
    // A point near the right edge of the box, where its plain background shows; the alpha byte is
    // masked off on both sides.
    EXPECT_EQ(image.pixel(drop.Width() - 10, 8) & 0xFFFFFF, qRgb(255, 250, 220) & 0xFFFFFF);
    // The box is 184 pixels wide, so its columns run from 0 to 183 and x = 184 is the first one
    // outside.
    EXPECT_EQ(ErrorOf([&] { m_user.Pixel(drop, drop.Width(), 0); }), "point 184,0 is outside control DropBox");
}

// What a message box or common dialog does before it shows: asks the prompt hook.
win32::PromptAnswer Ask(const std::u16string& kind, const std::u16string& text)
{
    win32::PromptAnswer answer;
    // AnswerPrompt returns false when nobody answers. The -1 then tells that case apart from the
    // button numbers the tests expect, such as 6 or 2.
    if (!win32::AnswerPrompt(win32::Prompt{kind, u"Discwright", text, {{u"Buttons", u"YesNo"}}}, answer))
        answer.result = -1; // would have shown itself
    return answer;
}

TEST_F(ScriptedUserTest, PromptsAreAnsweredInTurnAndAnUnexpectedOneFailsTheNextStep)
{
    auto& button = Get(u"OkButton");
    std::vector<win32::PromptAnswer> answers;
    // Stands for program code that asks two questions in one click; both answers must be waiting
    // before the click, as the handler runs to its end within it.
    button.OnClick = [&](TObject*) {
        answers.push_back(Ask(u"MessageBox", u"Burn now?"));
        answers.push_back(Ask(u"OpenFile", u""));
    };
    // Answers are used in the order they were given, and each names the kind of prompt it is meant
    // for.
    m_user.AnswerNextPrompt(u"MessageBox", win32::PromptAnswer{6, {}});
    m_user.AnswerNextPrompt(u"OpenFile", win32::PromptAnswer{1, {{u"FileName", u"/tmp/a.mpg"}}});
    m_user.Click(button);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].result, 6);
    EXPECT_EQ(answers[1].fields[u"FileName"], u"/tmp/a.mpg");
    ASSERT_EQ(m_user.PromptsSeen().size(), 2u);
    EXPECT_EQ(m_user.PromptsSeen()[0].text, u"Burn now?");

    m_user.Click(button); // nobody expects these: answered Cancel, reported at the next step
    // The first click filled answers[0] and answers[1], so answers[2] is the first prompt of the
    // second click; 2 is IDCANCEL.
    EXPECT_EQ(answers[2].result, 2);
    // Both unexpected prompts are reported in one error, joined by a semicolon, by the first step
    // after the click that caused them.
    EXPECT_EQ(ErrorOf([&] { m_user.WaitIdle(); }),
              "a prompt nobody expected (MessageBox \"Discwright\": Burn now?) was answered Cancel; "
              "a prompt nobody expected (OpenFile \"Discwright\": ) was answered Cancel");

    // Without a scripted user the hook answers nothing: the prompt shows itself.
    {
        // SetPromptAnswerer hands back the answerer it replaces. Passing nullptr takes the
        // scripted user's out, and the last line of this block puts it back.
        win32::PromptAnswerer mine = win32::SetPromptAnswerer(nullptr);
        EXPECT_EQ(Ask(u"MessageBox", u"x").result, -1);
        win32::SetPromptAnswerer(std::move(mine));
    }
}

TEST_F(ScriptedUserTest, AMessageBoxIsAnsweredWithWhatItShowed)
{
    auto& button = Get(u"OkButton");
    int result = 0;
    button.OnClick = [&](TObject*) {
        result = Application()->MessageBox(u"Burn the disc now?", u"Discwright", MB_YESNO | MB_ICONQUESTION);
    };
    m_user.AnswerNextPrompt(u"MessageBox", win32::PromptAnswer{IDNO, {}});
    m_user.Click(button);
    EXPECT_EQ(result, IDNO);
    ASSERT_EQ(m_user.PromptsSeen().size(), 1u);
    const win32::Prompt& shown = m_user.PromptsSeen()[0];
    EXPECT_EQ(shown.title, u"Discwright");
    EXPECT_EQ(shown.text, u"Burn the disc now?");
    // The prompt carries the MB_ flags as words: MB_YESNO arrives as "YesNo" and MB_ICONQUESTION
    // as "Question".
    EXPECT_EQ(shown.fields.at(u"Buttons"), u"YesNo");
    EXPECT_EQ(shown.fields.at(u"Icon"), u"Question");
}

// A prompt that shows itself is answered inside its box's loop, with the keys
// a person presses there once it has the keyboard.
TEST_F(ScriptedUserTest, AShownBoxIsAnsweredInsideItsLoop)
{
    auto& button = Get(u"OkButton");
    int result = 0;
    button.OnClick = [&](TObject*) {
        // MB_DEFBUTTON2 makes the second of Yes, No and Cancel the default, so the Return key
        // pressed below must give IDNO. With the first button as default a wrong answer could not
        // be told from a plain Yes.
        result = MessageBoxW(m_form->Handle(), u"Burn the disc now?", u"Discwright", MB_YESNOCANCEL | MB_DEFBUTTON2);
    };
    HWND shown = nullptr;
    m_user.AnswerNextBox([&](HWND box) {
        shown = box;
        m_user.Key(Qt::Key_Return);
    });
    m_user.Click(button);
    // The result stays 0 until MessageBoxW returns, and every button has a number above 0, so a
    // non-zero value means the box has closed.
    m_user.WaitUntil([&] { return result != 0; }, "the box to close");
    EXPECT_EQ(result, IDNO);
    EXPECT_NE(shown, nullptr);
    EXPECT_FALSE(IsWindow(shown));
    // The box was answered with keys and not through the prompt hook's answer, yet it is recorded
    // among the prompts seen.
    ASSERT_EQ(m_user.PromptsSeen().size(), 1u);
    EXPECT_EQ(m_user.PromptsSeen()[0].text, u"Burn the disc now?");
}

// A box its action leaves open is closed once the patience has run out (its
// Cancel, as its close box gives) and reported: the test gets back.
TEST(ScriptedUserBox, ABoxLeftOpenIsClosedAndReported)
{
    ScriptedUser user{300ms};
    // The action does nothing, so no button is pressed and only the 300 ms limit can end the call
    // below.
    user.AnswerNextBox([](HWND) {});
    EXPECT_EQ(MessageBoxW(nullptr, u"Burn the disc now?", u"Discwright", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(ErrorOf([&] { user.WaitIdle(); }), "the dialog box was still open 300 ms after it was answered; closed");
}

TEST_F(ScriptedUserTest, AModalFormIsAnsweredInsideItsLoop)
{
    FormPtr question(new TForm(Application(), 0));
    question->SetName(u"Question");
    question->SetBounds(100, 100, 200, 100);
    auto* yes = new testsupport::TSampleButton(question.get());
    yes->SetName(u"YesButton");
    yes->SetBounds(10, 10, 80, 26);
    yes->SetParent(question.get());
    // Setting a modal result other than mrNone is what ends the form's ShowModal loop and becomes
    // its return value.
    yes->OnClick = [&](TObject*) { question->SetModalResult(mrYes); };

    TModalResult result = mrNone;
    Get(u"OkButton").OnClick = [&](TObject*) { result = question->ShowModal(); };
    // The action is stored now and run once the form is up; the click on OkButton enters
    // ShowModal, so registering it afterwards would be too late.
    m_user.AnswerNextModal([&](TCustomForm& f) { m_user.Click(m_user.Control(f, u"YesButton")); });
    m_user.Click(Get(u"OkButton"));
    m_user.WaitUntil([&] { return result != mrNone; }, "the question to close");
    EXPECT_EQ(result, mrYes);

    // An action that fails inside the loop ends the loop with Cancel and reports why.
    result = mrNone;
    // The lookup throws because the form has no NoButton. The error is held back while the loop is
    // ended, then thrown by the next step with "a form shown modally: " in front.
    m_user.AnswerNextModal([&](TCustomForm& f) { m_user.Control(f, u"NoButton"); });
    m_user.Click(Get(u"OkButton"));
    EXPECT_EQ(result, mrCancel);
    EXPECT_EQ(ErrorOf([&] { m_user.WaitIdle(); }), "a form shown modally: form Question has no control named NoButton");
}

// A form whose button opens a second modal form: the action on the first
// clicks that button and so runs inside the second form's loop, where the
// step that answers the second one must still come.
TEST_F(ScriptedUserTest, AFormOpenedInsideAModalActionIsAnsweredToo)
{
    auto makeForm = [](const String& name, int left) {
        FormPtr form(new TForm(Application(), 0));
        form->SetName(name);
        form->SetBounds(left, 100, 200, 100);
        auto* button = new testsupport::TSampleButton(form.get());
        button->SetName(u"Button");
        button->SetBounds(10, 10, 80, 26);
        button->SetParent(form.get());
        return form;
    };
    FormPtr outer = makeForm(u"Outer", 100);
    FormPtr question = makeForm(u"Question", 320);
    TModalResult inner = mrNone;
    m_user.Control(*question, u"Button").OnClick = [&](TObject*) { question->SetModalResult(mrYes); };
    // The outer form's result depends on the inner one: mrYes from the question gives mrOk here,
    // and anything else gives mrCancel. Checking both results shows that each loop ended through
    // its own button.
    m_user.Control(*outer, u"Button").OnClick = [&](TObject*) {
        inner = question->ShowModal();
        outer->SetModalResult(inner == mrYes ? mrOk : mrCancel);
    };

    TModalResult result = mrNone;
    Get(u"OkButton").OnClick = [&](TObject*) { result = outer->ShowModal(); };
    m_user.AnswerModal(u"Outer", [&](TCustomForm& f) {
        // The answer for Question is registered before the click on the next line, since that
        // click does not return until the second form has closed.
        m_user.AnswerModal(u"Question", [&](TCustomForm& q) { m_user.Click(m_user.Control(q, u"Button")); });
        m_user.Click(m_user.Control(f, u"Button"));
    });
    m_user.Click(Get(u"OkButton"));
    m_user.WaitUntil([&] { return result != mrNone; }, "both forms to close");
    EXPECT_EQ(inner, mrYes);
    EXPECT_EQ(result, mrOk);
}

TEST(ScriptedUserEnd, AnswersNobodyAskedForFailTheTest)
{
    // The inner braces end the user's life inside the macro, so the failure its destructor raises
    // is caught there. The macro passes only if there is exactly one failure and it contains the
    // given text.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUser user;
            user.AnswerNextPrompt(u"Color", win32::PromptAnswer{});
        },
        "an answer for a prompt of kind \"Color\" was never asked for");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUser user;
            user.AnswerNextModal([](TCustomForm&) {});
        },
        "still waiting for a form shown modally at the end");
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedUser user;
            user.AnswerNextBox([](HWND) {});
        },
        "still waiting for a dialog box to take the activation and the keyboard at the end");
}

// A menu the way the program's menus work: a QMenu run in its own loop, with a submenu.
struct TestMenu {
    QMenu menu;
    // `recent` is built from `menu`, so it must stay declared after it. Its entry is added before
    // the constructor body runs and is therefore the first action of the menu.
    QMenu* recent = menu.addMenu(QStringLiteral("&Recent"));
    std::vector<std::string> chosen;
    TestMenu()
    {
        for (const char* name : {"&Open...\tCtrl+O", "Save"}) {
            QAction* a = menu.addAction(QString::fromUtf8(name));
            // Stores the raw text, with its ampersand and the part after the tab, so the tests
            // compare against "&Open...\tCtrl+O" although they choose by the caption a person
            // reads.
            QObject::connect(a, &QAction::triggered, [this, name] { chosen.push_back(name); });
        }
        // The actions are Recent, Open and Save at 0, 1 and 2; adding an entry ahead of Save would
        // disable the wrong one.
        menu.actions()[2]->setEnabled(false); // Save
        QAction* b = recent->addAction(QStringLiteral("b.dvd"));
        QObject::connect(b, &QAction::triggered, [this] { chosen.push_back("b.dvd"); });
    }
};

TEST_F(ScriptedUserTest, MenusOpenByCaptionPathThroughThePopupAndTheMenuBarLocator)
{
    TestMenu menu;
    auto& tile = Get(u"DragTile");
    tile.OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight)
            menu.menu.exec(QPoint(tile.ClientToScreen(POINT{x, y}).x, tile.ClientToScreen(POINT{x, y}).y));
    };
    // The handler sits in exec until the menu closes, so the rest of the path has to be walked
    // while that nested loop runs.
    m_user.ChoosePopup(tile, {u"Recent", u"b.dvd"});
    EXPECT_EQ(menu.chosen, (std::vector<std::string>{"b.dvd"}));

    // A menu bar drawn by the window layer tells where its items are; here
    // the top of the drop box stands for a bar with one item, "File".
    auto& drop = Get(u"DropBox");
    // Returning false means the bar has no such item, which becomes the "no menu bar item" error
    // below. On success `at` must hold the screen point to press.
    win32::MenuBarLocator previous = win32::SetMenuBarLocator([&](HWND top, const std::u16string& caption, POINT& at) {
        if (top != m_form->Handle() || caption != u"File") return false;
        at = drop.ClientToScreen(POINT{20, 5});
        return true;
    });
    drop.OnMouseDown = [&](TObject*, TMouseButton, TShiftState, int, int) {
        menu.menu.exec(QPoint(drop.ClientToScreen(POINT{0, 20}).x, drop.ClientToScreen(POINT{0, 20}).y));
    };
    m_user.ChooseMenu(*m_form, {u"File", u"Open..."});
    EXPECT_EQ(menu.chosen, (std::vector<std::string>{"b.dvd", "&Open...\tCtrl+O"}));

    EXPECT_EQ(ErrorOf([&] { m_user.ChooseMenu(*m_form, {u"Edit"}); }),
              "form SampleControls has no menu bar item \"Edit\"");
    // A disabled or missing item ends the walk and closes the menu, so the test goes on.
    EXPECT_EQ(ErrorOf([&] {
                  m_user.ChooseMenu(*m_form, {u"File", u"Save"});
              }),
              "menu item \"Save\" in an open menu: it is disabled");
    // A missing item is waited for, since it might still appear, unlike a disabled one that is
    // refused by name. The short patience keeps that wait to 100 ms.
    ScriptedUser impatient(100ms);
    EXPECT_EQ(ErrorOf([&] {
                  impatient.ChooseMenu(*m_form, {u"File", u"Print"});
              }),
              "gave up after 100 ms waiting for menu item \"Print\" in an open menu");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    // The locator refers to locals of this test, so the previous one goes back before they end.
    win32::SetMenuBarLocator(std::move(previous));
}

TEST_F(ScriptedUserTest, AQMenuBarOnTheFormIsFoundWithoutALocator)
{
    TestMenu menu;
    menu.menu.setTitle(QStringLiteral("&File"));
    // The bar is a child of the form's widget but lives on the stack. It is destroyed at the end
    // of the test, ahead of the form, so the parent never tries to delete it.
    QMenuBar bar(win32::WindowWidget(m_form->Handle()));
    bar.addMenu(&menu.menu);
    bar.setGeometry(0, 0, 200, 24);
    bar.show();
    m_user.ChooseMenu(*m_form, {u"File", u"Recent", u"b.dvd"});
    EXPECT_EQ(menu.chosen, (std::vector<std::string>{"b.dvd"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// Items of the class library's menus that note their caption when clicked.
TMenuItem* MenuItem(TComponent* owner, const String& caption, std::vector<String>* clicks = nullptr,
                    std::initializer_list<TMenuItem*> children = {})
{
    // The item belongs to `owner`, which frees it. Children are added in the order given, and
    // without a `clicks` list the item gets no handler.
    auto* item = new TMenuItem(owner);
    item->SetCaption(caption);
    if (clicks)
        item->OnClick = [clicks](TObject* sender) { clicks->push_back(static_cast<TMenuItem*>(sender)->Caption()); };
    for (TMenuItem* child : children) item->Add(child);
    return item;
}

// The form's own menu bar, drawn by the window layer: a person opens "File",
// picks "Open..." and answers the open dialog that item shows.
TEST_F(ScriptedUserTest, TheClassLibrarysMainMenuIsChosenByCaptions)
{
    std::vector<String> clicks;
    String opened;
    auto* menu = new TMainMenu(m_form.get());
    auto* open = MenuItem(m_form.get(), u"&Open...");
    open->SetShortCut(ShortCut('O', 1u << ssCtrl));
    open->OnClick = [&](TObject*) {
        TOpenDialog dialog(nullptr);
        dialog.Filter = u"Projects|*.dwp";
        // Execute asks the prompt hook, so the queued OpenFile answer supplies the file name and
        // no dialog appears.
        if (dialog.Execute()) opened = dialog.FileName;
    };
    auto* save = MenuItem(m_form.get(), u"&Save", &clicks);
    save->SetEnabled(false);
    menu->Items()->Add(MenuItem(
        m_form.get(), u"&File", nullptr,
        {open, save, MenuItem(m_form.get(), u"&Recent", nullptr, {MenuItem(m_form.get(), u"b.dvd", &clicks)})}));
    menu->Items()->Add(MenuItem(m_form.get(), u"Help && &About", &clicks));
    m_form->SetMenu(menu);
    m_user.WaitIdle();

    m_user.AnswerNextPrompt(u"OpenFile", win32::PromptAnswer{IDOK, {{u"FileName", u"/discs/wedding.dwp"}}});
    m_user.ChooseMenu(*m_form, {u"File", u"Open..."});
    EXPECT_EQ(opened, u"/discs/wedding.dwp");
    ASSERT_EQ(m_user.PromptsSeen().size(), 1u);
    // The filter "Projects|*.dwp" reaches the prompt in the form a person reads, with the pattern
    // in brackets after the name.
    EXPECT_EQ(m_user.PromptsSeen()[0].fields.at(u"Filter"), u"Projects (*.dwp)");

    m_user.ChooseMenu(*m_form, {u"File", u"Recent", u"b.dvd"});
    // In a caption "&&" stands for one ampersand and a single "&" marks the mnemonic, so "Help &&
    // &About" is chosen as "Help & About". The recorded caption keeps the raw form.
    m_user.ChooseMenu(*m_form, {u"Help & About"}); // an item of the bar itself
    EXPECT_EQ(clicks, (std::vector<String>{u"b.dvd", u"Help && &About"}));
    EXPECT_EQ(ErrorOf([&] {
                  m_user.ChooseMenu(*m_form, {u"File", u"Save"});
              }),
              "menu item \"Save\" in an open menu: it is disabled");
    EXPECT_EQ(ErrorOf([&] { m_user.ChooseMenu(*m_form, {u"Edit"}); }),
              "form SampleControls has no menu bar item \"Edit\"");
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

// An owner-drawn popup menu: what it paints is its own, what a person reads
// is still the caption.
// The same menu bar from the keyboard: shortcuts of its items, F10 and the
// arrows, Alt with a mnemonic, Esc back out.
TEST_F(ScriptedUserTest, TheMainMenuWorksFromTheKeyboard)
{
    std::vector<String> clicks;
    auto* menu = new TMainMenu(m_form.get());
    auto* open = MenuItem(m_form.get(), u"&Open...", &clicks);
    open->SetShortCut(ShortCut('O', 1u << ssCtrl));
    auto* save = MenuItem(m_form.get(), u"&Save", &clicks);
    save->SetShortCut(ShortCut(VK_F1 + 1, 0)); // F2
    save->SetEnabled(false);
    auto* copy = MenuItem(m_form.get(), u"&Copy", &clicks);
    menu->Items()->Add(MenuItem(m_form.get(), u"&File", nullptr, {open, save}));
    menu->Items()->Add(MenuItem(m_form.get(), u"&Edit", nullptr, {copy}));
    m_form->SetMenu(menu);
    // The field has the focus, so the shortcuts below must be caught by the form's menu before the
    // field can take them as text.
    m_user.Click(Get(u"NameEdit"));

    m_user.Key(Qt::Key_O, Qt::ControlModifier);
    m_user.Key(Qt::Key_F2); // the item is disabled: nothing
    EXPECT_EQ(clicks, std::vector<String>{u"&Open..."});
    EXPECT_EQ(m_user.Text(Get(u"NameEdit")), u""); // the shortcut did not reach the field

    // Registered before the keys because an open menu runs its own loop. F10 goes to File, Right
    // to Edit, Down opens that menu, and Return then picks Copy, its only item.
    testsupport::WhenNextMenuShows([](QWidget* popup) { testsupport::Press(popup, Qt::Key_Return); });
    m_user.Key(Qt::Key_F10);
    m_user.Key(Qt::Key_Right);
    m_user.Key(Qt::Key_Down);
    EXPECT_EQ(clicks, (std::vector<String>{u"&Open...", u"&Copy"}));

    // This Escape closes only the File menu that Alt+F opened; the bar still has the keyboard
    // until the second Escape below.
    testsupport::WhenNextMenuShows([](QWidget* popup) { testsupport::Press(popup, Qt::Key_Escape); });
    m_user.Key(Qt::Key_F, Qt::AltModifier);
    m_user.Key(Qt::Key_Escape); // from the bar back to the form
    m_user.Type(u"ok");
    // The typed text lands in the field only if leaving the bar gave the focus back to it.
    EXPECT_EQ(m_user.Text(Get(u"NameEdit")), u"ok");
    EXPECT_EQ(clicks.size(), 2u);
}

TEST_F(ScriptedUserTest, TheClassLibrarysOwnerDrawnPopupMenuIsChosenByCaptions)
{
    std::vector<String> clicks;
    // The popup has no owner and ends with the test; the items name it as their owner, so they go
    // with it.
    TPopupMenu popup(nullptr);
    popup.SetOwnerDraw(true);
    popup.Items()->Add(MenuItem(&popup, u"&Preview", &clicks));
    // A caption of a single dash makes a separator line, which the walk by captions has to step
    // past to reach Burn.
    popup.Items()->Add(MenuItem(&popup, u"-"));
    popup.Items()->Add(MenuItem(&popup, u"&Burn", nullptr,
                                {MenuItem(&popup, u"&Now", &clicks), MenuItem(&popup, u"&Later", &clicks)}));
    auto& tile = Get(u"DragTile");
    tile.OnMouseUp = [&](TObject*, TMouseButton b, TShiftState, int x, int y) {
        if (b == mbRight) {
            POINT at = tile.ClientToScreen(POINT{x, y});
            popup.Popup(at.x, at.y);
        }
    };
    m_user.ChoosePopup(tile, {u"Burn", u"Now"});
    m_user.ChoosePopup(tile, {u"Preview"});
    // The record shows the order of choosing, not the order in the menu: Now from the submenu
    // first, then Preview.
    EXPECT_EQ(clicks, (std::vector<String>{u"&Now", u"&Preview"}));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
