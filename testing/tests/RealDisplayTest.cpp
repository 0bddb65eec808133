// The scripted user on a real X display: its input goes through the server,
// and its two checks (a repaint changes nothing, texts fit) find what they
// are for on windows made to show each fault.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <memory>
#include <string>

#include "RealDisplay.h"
#include "SampleForms.h"
#include "ScriptedUser.h"
#include "base/WString.h"
#include "comctl/CommCtrl.h"
#include "vcl/StdCtrls.h"
#include "win32/Surface.h"

using namespace vcl;
using testsupport::RealDisplay;
using testsupport::ScriptedUser;

namespace {

using namespace std::chrono_literals;

struct FormDeleter {
    void operator()(TCustomForm* f) const { delete f; }
};
using FormPtr = std::unique_ptr<TCustomForm, FormDeleter>;

// Paints a number that goes up with every paint: what a repaint shows is
// never what the screen showed before.
class TRestlessPanel : public TCustomControl {
public:
    using TCustomControl::TCustomControl;

protected:
    void Paint() override
    {
        Canvas()->Brush()->SetColor(clWhite);
        Canvas()->FillRect(ClientRect());
        Canvas()->TextOut(4, 4, base::Utf8ToUtf16(std::to_string(++m_paints)));
    }

private:
    int m_paints = 0;
};

template <typename T>
T* Put(TCustomForm& form, const String& name, const String& caption, RECT bounds)
{
    auto* c = new T(&form);
    c->SetName(name);
    c->SetCaption(caption);
    c->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    c->SetParent(&form);
    return c;
}

FormPtr EmptyForm(const String& name, RECT bounds)
{
    FormPtr form(new TForm(Application(), 0));
    form->SetName(name);
    form->SetCaption(name);
    form->SetBounds(bounds.left, bounds.top, bounds.right, bounds.bottom);
    form->SetColor(clBtnFace);
    return form;
}

class RealDisplayTest : public ::testing::Test {
protected:
    ScriptedUser m_user{10s};
};

TEST_F(RealDisplayTest, TheTestsRunOnAnXDisplayOfTheirOwn)
{
    ASSERT_TRUE(RealDisplay::Current());
    EXPECT_EQ(QGuiApplication::platformName(), "xcb");
    EXPECT_EQ(qgetenv("DISPLAY").toStdString(), RealDisplay::Current()->Name());
}

TEST_F(RealDisplayTest, ClicksAndKeysGoThroughTheServer)
{
    FormPtr form(testsupport::MakeSampleForm("controls"));
    form->Show();
    m_user.WaitIdle();
    auto& check = m_user.ControlAs<testsupport::TSampleCheck>(*form, u"AgreeCheck");
    m_user.Click(check);
    EXPECT_TRUE(check.Checked());
    TControl& edit = m_user.Control(*form, u"NameEdit");
    m_user.Click(edit);
    m_user.Type(u"Dv: 4!");
    EXPECT_EQ(edit.Text(), u"Dv: 4!");
    m_user.Key(Qt::Key_Backspace);
    EXPECT_EQ(edit.Text(), u"Dv: 4");
    // What the screen shows is what the window holds.
    const QRect placed = win32::WindowWidget(form->Handle())->geometry();
    const QImage screen = RealDisplay::Current()->Grab(
        RECT{placed.left(), placed.top(), placed.left() + placed.width(), placed.top() + placed.height()});
    const QImage* surface = win32::WindowSurface(form->Handle());
    ASSERT_TRUE(surface);
    ASSERT_EQ(screen.size(), surface->size());
    EXPECT_EQ(screen.convertToFormat(QImage::Format_RGB32), surface->convertToFormat(QImage::Format_RGB32));
}

class SampleFormTest : public RealDisplayTest, public ::testing::WithParamInterface<std::string> {};

// Every sample form passes both checks as it opens and as its controls are clicked.
TEST_P(SampleFormTest, ShowsWhatItHoldsWithRoomForItsTexts)
{
    FormPtr form(testsupport::MakeSampleForm(GetParam()));
    form->Show();
    m_user.CheckWindows();
    for (int i = 0; i < form->ControlCount(); ++i)
        if (form->Controls(i)->Showing() && form->Controls(i)->Enabled()) m_user.MoveTo(*form->Controls(i));
}

INSTANTIATE_TEST_SUITE_P(RealDisplay, SampleFormTest, ::testing::Values("controls", "listview", "tabs", "treeview"));

TEST_F(RealDisplayTest, TheRepaintCheckFindsAWindowThatShowsSomethingElseOnEveryPaint)
{
    FormPtr form = EmptyForm(u"Restless", RECT{40, 40, 200, 120});
    Put<TRestlessPanel>(*form, u"Counter", u"", RECT{10, 10, 100, 40});
    form->Show();
    EXPECT_NONFATAL_FAILURE(m_user.CheckWindows(), "a repaint of Restless changed what it shows");
}

TEST_F(RealDisplayTest, TheRepaintCheckLeavesAnimationsTheTestNamed)
{
    FormPtr form = EmptyForm(u"Animated", RECT{40, 40, 200, 120});
    auto* counter = Put<TRestlessPanel>(*form, u"Counter", u"", RECT{10, 10, 100, 40});
    m_user.AllowAnimation(*counter);
    form->Show();
    m_user.CheckWindows();
}

TEST_F(RealDisplayTest, TheTextCheckFindsACaptionWithoutRoom)
{
    FormPtr form = EmptyForm(u"Cramped", RECT{40, 40, 300, 140});
    Put<testsupport::TSamplePanel>(*form, u"Roomy", u"Fits", RECT{10, 10, 120, 30});
    Put<testsupport::TSamplePanel>(*form, u"Squeezed", u"Drop the videos here", RECT{10, 50, 200, 6});
    Put<testsupport::TSamplePanel>(*form, u"Narrow", u"Drop the videos here", RECT{10, 70, 30, 24});
    form->Show();
    m_user.WaitIdle();
    ::testing::TestPartResultArray failures;
    {
        ::testing::ScopedFakeTestPartResultReporter reporter(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
        m_user.CheckWindows();
    }
    std::string all;
    for (int i = 0; i < failures.size(); ++i) all += std::string(failures.GetTestPartResult(i).message()) + "\n";
    EXPECT_EQ(failures.size(), 2) << all;
    EXPECT_NE(all.find("Squeezed"), std::string::npos) << all;
    EXPECT_NE(all.find("Narrow"), std::string::npos) << all;
}

// A short hint shows in a window as wide as its words, not a third of the screen.
TEST_F(RealDisplayTest, AHintWindowIsSizedToItsText)
{
    FormPtr form = EmptyForm(u"Hinted", RECT{40, 40, 300, 140});
    auto* panel = Put<testsupport::TSampleCheck>(*form, u"Play", u"Play", RECT{10, 10, 120, 20});
    panel->SetHint(u"Plays the disc");
    panel->SetShowHint(true);
    // The hint must still be up when the checks read the screen, however
    // loaded the machine; the pause is put back when the test ends.
    struct HidePause {
        int saved = Application()->HintHidePause;
        ~HidePause() { Application()->HintHidePause = saved; }
    } pause;
    Application()->HintHidePause = 600000;
    form->Show();
    m_user.MoveTo(*panel);
    m_user.WaitUntil(
        [] {
            THintWindow* hint = Application()->HintWindow();
            return hint && hint->HandleAllocated() && IsWindowVisible(hint->Handle());
        },
        "the hint to show");
    THintWindow& hint = *Application()->HintWindow();
    EXPECT_LT(hint.Width(), 150);
    m_user.CheckWindows();
}

// An owned window names its owner to the window manager and stays above it,
// even when a person clicks the owner.
TEST_F(RealDisplayTest, AnOwnedWindowStaysAboveItsOwner)
{
    FormPtr owner = EmptyForm(u"Owner", RECT{40, 40, 400, 300});
    auto* target = Put<testsupport::TSamplePanel>(*owner, u"Target", u"Click", RECT{250, 200, 100, 60});
    owner->Show();
    m_user.WaitIdle();
    FormPtr question = EmptyForm(u"Question", RECT{100, 100, 200, 120});
    HWND owned = question->Handle();
    SetWindowLongPtrW(owned, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner->Handle()));
    question->Show();
    m_user.Click(*target);
    QWindow* ownedWindow = win32::WindowWidget(owned)->windowHandle();
    QWindow* ownerWindow = win32::WindowWidget(owner->Handle())->windowHandle();
    EXPECT_EQ(RealDisplay::Current()->TransientFor(ownedWindow->winId()), ownerWindow->winId());
    EXPECT_TRUE(RealDisplay::Current()->IsAbove(ownedWindow->winId(), ownerWindow->winId()));
}

// A question asked from a dialog shows above that dialog, not merely above
// the main window, and a click on the dialog leaves it there.
TEST_F(RealDisplayTest, AModalFormStaysAboveTheDialogItWasOpenedOver)
{
    FormPtr main = EmptyForm(u"Main", RECT{20, 20, 600, 500});
    Application()->SetMainForm(main.get());
    struct MainBack {
        ~MainBack() { Application()->SetMainForm(nullptr); }
    } mainBack;
    main->Show();
    FormPtr dialog = EmptyForm(u"Chapters", RECT{60, 60, 400, 300});
    auto* inDialog = Put<testsupport::TSamplePanel>(*dialog, u"Seek", u"Seek", RECT{10, 200, 200, 60});
    dialog->Show();
    // A person working in the dialog when the question comes.
    m_user.Click(*inDialog);
    ASSERT_EQ(GetActiveWindow(), dialog->Handle());
    FormPtr question = EmptyForm(u"Question", RECT{150, 120, 240, 120});
    bool asked = false;
    m_user.AnswerModal(u"Question", [&](TCustomForm& box) {
        asked = true;
        EXPECT_EQ(GetWindow(box.Handle(), GW_OWNER), dialog->Handle());
        m_user.Click(*inDialog);
        QWindow* boxWindow = win32::WindowWidget(box.Handle())->windowHandle();
        QWindow* dialogWindow = win32::WindowWidget(dialog->Handle())->windowHandle();
        EXPECT_EQ(RealDisplay::Current()->TransientFor(boxWindow->winId()), dialogWindow->winId());
        EXPECT_TRUE(RealDisplay::Current()->IsAbove(boxWindow->winId(), dialogWindow->winId()));
        EXPECT_EQ(GetActiveWindow(), box.Handle());
        box.SetModalResult(mrCancel);
    });
    question->ShowModal();
    EXPECT_TRUE(asked);
}

// A click opens a combo box's list and a click on an item picks it; the
// wheel over the open list scrolls it.
TEST_F(RealDisplayTest, AComboBoxListOpensOnAClickAndScrollsWithTheWheel)
{
    FormPtr form = EmptyForm(u"Sizes", RECT{40, 40, 300, 300});
    auto* combo = Put<TComboBox>(*form, u"SizeCombo", u"", RECT{10, 10, 120, 24});
    combo->SetStyle(csDropDownList);
    combo->SetDropDownCount(5);
    for (int size = 8; size <= 40; size += 2) combo->Items()->Add(base::Utf8ToUtf16(std::to_string(size)));
    combo->SetItemIndex(0);
    form->Show();
    m_user.Click(*combo);
    ASSERT_TRUE(combo->DroppedDown()) << "the click did not open the list";
    COMBOBOXINFO info;
    SendMessageW(combo->Handle(), CB_GETCOMBOBOXINFO, 0, reinterpret_cast<LPARAM>(&info));
    ASSERT_TRUE(info.hwndList && IsWindowVisible(info.hwndList));
    const LRESULT top = SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0);
    RECT listRect;
    GetWindowRect(info.hwndList, &listRect);
    RealDisplay& display = *RealDisplay::Current();
    display.MovePointer(POINT{(listRect.left + listRect.right) / 2, (listRect.top + listRect.bottom) / 2});
    for (int i = 0; i < 3; ++i) {
        display.Button(5, true);
        display.Button(5, false);
    }
    display.SyncInput();
    m_user.WaitIdle();
    EXPECT_GT(SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0), top) << "the wheel did not scroll the open list";
    ASSERT_TRUE(combo->DroppedDown());
    // A click on the third row shown picks it.
    const LRESULT shownTop = SendMessageW(info.hwndList, LB_GETTOPINDEX, 0, 0);
    RECT item;
    SendMessageW(info.hwndList, LB_GETITEMRECT, static_cast<WPARAM>(shownTop + 2), reinterpret_cast<LPARAM>(&item));
    POINT at{(item.left + item.right) / 2, (item.top + item.bottom) / 2};
    ClientToScreen(info.hwndList, &at);
    display.MovePointer(at);
    display.Button(1, true);
    display.Button(1, false);
    display.SyncInput();
    m_user.WaitIdle();
    EXPECT_FALSE(combo->DroppedDown());
    EXPECT_EQ(combo->ItemIndex(), shownTop + 2);
}

} // namespace
