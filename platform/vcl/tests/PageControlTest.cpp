// Tab control and page control over the tab control window: pages and their
// tabs, the active page, hidden tabs, page order, highlight, images, keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

#include <string>
#include <vector>

#include "comctl/CommCtrl.h"
#include "vcl/ComCtrls.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

using namespace vcl;

namespace {

// Form with a page control and three pages, shown at once so that the tests can send messages to
// real windows. The members are initialised before the constructor body, form first, because pages
// takes it as owner. The pages belong to the form as well, and deleting it frees them.
struct PageForm {
    PageForm()
    {
        form->SetBounds(50, 50, 400, 300);
        pages->SetParent(form);
        pages->SetBounds(8, 8, 360, 240);
        for (const char16_t* caption : {u"General", u"Video", u"Audio"}) {
            auto* page = new TTabSheet(form);
            page->SetCaption(caption);
            page->SetPageControl(pages);
            // Keeps creation order: sheets[0] is General, sheets[1] Video and sheets[2] Audio,
            // whatever place the pages are later moved to in the control.
            sheets.push_back(page);
        }
        form->Show();
    }
    ~PageForm() { delete form; }
    // Reads the caption from the tab control window, so it shows what the user would see and not
    // merely what the page object stores. The index counts tabs, which differs from the page index
    // as soon as a tab is hidden.
    std::u16string TabText(int index) const
    {
        WCHAR buffer[64] = {};
        TCITEMW item;
        item.mask = TCIF_TEXT;
        item.pszText = buffer;
        item.cchTextMax = 64;
        SendMessageW(pages->Handle(), TCM_GETITEMW, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&item));
        return buffer;
    }
    int TabCount() const { return static_cast<int>(SendMessageW(pages->Handle(), TCM_GETITEMCOUNT, 0, 0)); }
    // The user picks a tab: the window asks and tells the control as it does for a click.
    void Pick(int tab) const
    {
        // The centre of the tab is used so that the click lands well inside it whatever the tab's
        // size.
        RECT r = pages->TabRect(tab);
        POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        SendMessageW(pages->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
        SendMessageW(pages->Handle(), WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    }
    TForm* form = new TForm(Application(), 0);
    TPageControl* pages = new TPageControl(form);
    std::vector<TTabSheet*> sheets;
};

TEST(PageControlTest, PagesGetTabsAndTheFirstPageShows)
{
    PageForm f;
    EXPECT_EQ(f.pages->PageCount(), 3);
    EXPECT_EQ(f.TabCount(), 3);
    EXPECT_EQ(f.TabText(1), u"Video");
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[0]);
    EXPECT_EQ(f.pages->TabIndex(), 0);
    EXPECT_TRUE(f.sheets[0]->Visible());
    EXPECT_FALSE(f.sheets[1]->Visible());
    // A page fills the display area.
    RECT d = f.pages->DisplayRect();
    EXPECT_EQ(f.sheets[0]->BoundsRect().left, d.left);
    EXPECT_EQ(f.sheets[0]->BoundsRect().top, d.top);
    EXPECT_EQ(f.sheets[0]->BoundsRect().right, d.right);
    EXPECT_EQ(f.sheets[0]->BoundsRect().bottom, d.bottom);

    // One log for three handlers, so their relative order can be checked as well as the fact that
    // they ran.
    std::vector<std::u16string> seen;
    f.sheets[2]->OnShow = [&](TObject*) { seen.push_back(u"show Audio"); };
    f.sheets[0]->OnHide = [&](TObject*) { seen.push_back(u"hide General"); };
    f.pages->OnChange = [&](TObject*) { seen.push_back(u"change"); };
    f.Pick(2);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[2]);
    EXPECT_TRUE(f.sheets[2]->Visible());
    EXPECT_FALSE(f.sheets[0]->Visible());
    // The new page is shown before the old one is hidden, and OnChange comes last, when the switch
    // is complete.
    EXPECT_EQ(seen, (std::vector<std::u16string>{u"show Audio", u"hide General", u"change"}));

    // Refusing here must leave both the page and the selected tab where they were, on Audio.
    f.pages->OnChanging = [](TObject*, bool& allow) { allow = false; };
    f.Pick(1);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[2]);
    EXPECT_EQ(f.pages->TabIndex(), 2);

    // By code: an index out of range activates no page.
    f.pages->SetActivePageIndex(1);
    // OnChanging still refuses at this point, yet the page changes: a switch made by code is not
    // subject to that handler.
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[1]);
    EXPECT_EQ(f.pages->TabIndex(), 1);
    f.pages->SetActivePageIndex(5);
    EXPECT_EQ(f.pages->ActivePage(), nullptr);
    EXPECT_EQ(f.pages->ActivePageIndex(), -1);
    EXPECT_EQ(f.pages->TabIndex(), -1);
    EXPECT_FALSE(f.sheets[1]->Visible());
}

TEST(PageControlTest, HiddenTabsCaptionsAndPageOrder)
{
    PageForm f;
    f.pages->SetActivePage(f.sheets[1]);
    // Hiding the active page's tab activates the page of the tab now in its place.
    f.sheets[1]->SetTabVisible(false);
    EXPECT_EQ(f.TabCount(), 2);
    // A hidden tab gives the page the tab index -1. With Video out of the row, Audio's tab moves
    // from 2 to 1.
    EXPECT_EQ(f.sheets[1]->TabIndex(), -1);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[2]);
    EXPECT_EQ(f.pages->TabIndex(), 1);
    f.sheets[1]->SetTabVisible(true);
    // Video gets its old place back because its position among the pages was kept while the tab
    // was hidden. It does not become active again.
    EXPECT_EQ(f.TabText(1), u"Video");
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[2]);
    EXPECT_EQ(f.pages->TabIndex(), 2); // the active tab moved along

    f.sheets[0]->SetCaption(u"Everything");
    EXPECT_EQ(f.TabText(0), u"Everything");

    f.sheets[2]->SetPageIndex(0);
    // The order is now Audio, Everything, Video. Audio was active and stays so, hence the tab
    // index 0 below.
    EXPECT_EQ(f.pages->Pages(0), f.sheets[2]);
    EXPECT_EQ(f.TabText(0), u"Audio");
    EXPECT_EQ(f.pages->TabIndex(), 0);
    // Caught by hand instead of with EXPECT_THROW, since the message is checked too. Three pages
    // allow the indexes 0 to 2, so 3 is the first value refused.
    try {
        f.sheets[0]->SetPageIndex(3);
        ADD_FAILURE() << "no error";
    } catch (const EListError& e) {
        EXPECT_EQ(e.Message(), u"3 is an invalid PageIndex value.  PageIndex must be between 0 and 2");
    }

    // A freed page leaves; the next page becomes active.
    delete f.sheets[2];
    // Audio was active at index 0, so Everything takes over. f.sheets[2] is a dangling pointer
    // from here on and must not be used.
    EXPECT_EQ(f.pages->PageCount(), 2);
    EXPECT_EQ(f.TabCount(), 2);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[0]);
}

TEST(PageControlTest, HighlightImagesAndStylesSurviveANewWindow)
{
    PageForm f;
    // Highlighting is a property of the tab, and a page without a page control has none to set it
    // on.
    TTabSheet loose(nullptr);
    EXPECT_THROW(loose.SetHighlighted(true), EInvalidOperation);

    // Declared after f, so it is destroyed before the form that owns it; the other way round the
    // form would delete an object on the stack.
    TImageList images(f.form);
    images.SetSize(8, 8);
    // 24 / 8 gives three images, which makes 2 the last valid index.
    QImage strip(24, 8, QImage::Format_ARGB32);
    strip.fill(Qt::darkGreen);
    images.AddImage(strip);
    f.pages->SetImages(&images);
    f.sheets[1]->SetImageIndex(2);
    f.sheets[1]->SetHighlighted(true);
    f.pages->SetActivePage(f.sheets[2]);

    // Run once before and once after the window is made again. The handle is fetched on every
    // call, because the one from the first run no longer belongs to the control in the second.
    auto check = [&] {
        HWND wnd = f.pages->Handle();
        EXPECT_EQ(reinterpret_cast<HIMAGELIST>(SendMessageW(wnd, TCM_GETIMAGELIST, 0, 0)), images.Handle());
        TCITEMW item;
        item.mask = TCIF_IMAGE | TCIF_STATE;
        // The state mask selects which state bits the window reports, so dwState can be compared
        // for equality.
        item.dwStateMask = TCIS_HIGHLIGHTED;
        SendMessageW(wnd, TCM_GETITEMW, 1, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(item.iImage, 2);
        EXPECT_EQ(item.dwState, TCIS_HIGHLIGHTED);
        SendMessageW(wnd, TCM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        // No image index was set for page 0, and it reports image 0; only the highlighted page
        // carries the state bit.
        EXPECT_EQ(item.iImage, 0);
        EXPECT_EQ(item.dwState, 0u);
        EXPECT_EQ(f.pages->TabIndex(), 2);
        EXPECT_EQ(f.TabCount(), 3);
    };
    check();
    HWND before = f.pages->Handle();
    f.pages->SetTabPosition(tpLeft);
    // A different handle proves that the window really was made again, without which the second
    // check() would show nothing new.
    EXPECT_NE(f.pages->Handle(), before);
    EXPECT_TRUE(GetWindowLongW(f.pages->Handle(), GWL_STYLE) & TCS_VERTICAL);
    check();
    // The page area is beside the tabs now.
    RECT tab = f.pages->TabRect(0);
    // The active page must start to the right of the tabs, so the display area was worked out anew
    // for the vertical layout.
    EXPECT_GE(f.sheets[2]->BoundsRect().left, tab.right);

    f.pages->SetImages(nullptr);
    EXPECT_EQ(SendMessageW(f.pages->Handle(), TCM_GETIMAGELIST, 0, 0), 0);
}

TEST(PageControlTest, CtrlTabTurnsThePagesWhileTheFocusIsInside)
{
    PageForm f;
    f.pages->SetFocus();
    // Sends the key to the form's widget and not to the page control, so the form has to pass it
    // on to where the focus is. Qt reports Shift+Tab as Key_Backtab, hence the different key code
    // in addition to the modifier.
    auto ctrlTab = [&](bool shift) {
        Qt::KeyboardModifiers mods = Qt::ControlModifier | (shift ? Qt::ShiftModifier : Qt::NoModifier);
        QKeyEvent press(QEvent::KeyPress, shift ? Qt::Key_Backtab : Qt::Key_Tab, mods);
        QKeyEvent release(QEvent::KeyRelease, shift ? Qt::Key_Backtab : Qt::Key_Tab, mods);
        QApplication::sendEvent(win32::WindowWidget(f.form->Handle()), &press);
        QApplication::sendEvent(win32::WindowWidget(f.form->Handle()), &release);
        QApplication::processEvents();
    };
    ctrlTab(false);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[1]);
    // Backwards twice from page 1: first to 0, then round the end to 2.
    ctrlTab(true);
    ctrlTab(true);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[2]); // wraps around
    f.sheets[0]->SetTabVisible(false);
    // Forwards from page 2 the next would be 0, but its tab is hidden, so the turn goes on to 1.
    ctrlTab(false);
    EXPECT_EQ(f.pages->ActivePage(), f.sheets[1]); // pages without a tab are passed over
}

TEST(PageControlTest, TabControlKeepsItsTabsAndDrawsThemOnRequest)
{
    TForm* form = new TForm(Application(), 0);
    form->SetBounds(50, 50, 300, 200);
    auto* tabs = new TTabControl(form);
    tabs->Tabs()->Add(u"One");
    tabs->Tabs()->Add(u"Two");
    // The tabs and the index are set while no window exists, so the control has to hold them
    // itself and hand them over later.
    tabs->SetTabIndex(1);
    EXPECT_FALSE(tabs->HandleAllocated());
    tabs->SetParent(form);
    tabs->SetOwnerDraw(true);
    std::vector<std::pair<int, bool>> drawn;
    // The drawing goes through the control's canvas; the log records which tabs were asked for and
    // which one was called active.
    tabs->OnDrawTab = [&](TCustomTabControl* control, int index, const RECT& r, bool active) {
        EXPECT_EQ(control, tabs);
        control->Canvas()->FillRect(r);
        drawn.emplace_back(index, active);
    };
    form->Show();
    Application()->ProcessMessages();
    UpdateWindow(form->Handle());
    EXPECT_EQ(tabs->TabIndex(), 1);
    // Each tab is drawn exactly once, in index order, so UpdateWindow() must find nothing left to
    // paint after ProcessMessages().
    EXPECT_EQ(drawn, (std::vector<std::pair<int, bool>>{{0, false}, {1, true}}));
    EXPECT_EQ(tabs->IndexOfTabAt(tabs->TabRect(0).left + 3, tabs->TabRect(0).top + 3), 0);
    tabs->Tabs()->Delete(0);
    EXPECT_EQ(SendMessageW(tabs->Handle(), TCM_GETITEMCOUNT, 0, 0), 1);
    // Published for form files.
    SetEnumProp(tabs, u"TabPosition", u"tpBottom");
    // The property is set by its name and the name of the enum value, which goes through type
    // information and not the setter.
    EXPECT_EQ(tabs->TabPosition(), tpBottom);
    delete form;
}

} // namespace

// A control docked into a page control gets a page of its own named by the
// first line of its caption; its caption and visibility follow to the page
// and its tab; undocking (by a double click on the tab of a docked form)
// frees the page; docking again only moves the page to the end.
TEST(PageControlTest, DockedControlsBecomePages)
{
    PageForm f;
    EXPECT_FALSE(f.pages->DockSite());
    // Owned by the form but without a parent: docking is what gives it one.
    auto* panel = new TCustomControl(f.form);
    panel->SetCaption(u"Log");
    EXPECT_FALSE(panel->ManualDock(f.pages)) << "not a dock site yet";
    f.pages->SetDockSite(true);
    std::vector<TControl*> dropped;
    f.pages->OnDockDrop = [&](TObject*, TControl* source) { dropped.push_back(source); };

    ASSERT_TRUE(panel->ManualDock(f.pages));
    EXPECT_EQ(dropped, std::vector<TControl*>{panel});
    EXPECT_EQ(panel->HostDockSite(), f.pages);
    // Three pages of the form's own and one for the panel, which is appended at index 3.
    ASSERT_EQ(f.pages->PageCount(), 4);
    TTabSheet* logPage = f.pages->DockPage(panel);
    ASSERT_TRUE(logPage);
    EXPECT_EQ(logPage, f.pages->Pages(3));
    EXPECT_EQ(f.pages->ActivePage(), logPage) << "a visible control's page shows";
    EXPECT_EQ(panel->Parent(), logPage);
    EXPECT_EQ(panel->Align(), alClient);
    EXPECT_EQ(f.TabText(3), u"Log");

    panel->SetCaption(u"Messages\nand warnings");
    EXPECT_EQ(f.TabText(3), u"Messages");
    panel->Hide();
    // Hiding the docked control takes its tab away, and showing it brings the tab back.
    EXPECT_EQ(f.TabCount(), 3);
    panel->Show();
    EXPECT_EQ(f.TabCount(), 4);

    auto* form = new TForm(f.form, 0);
    form->SetCaption(u"Preview");
    form->Show();
    ASSERT_TRUE(form->ManualDock(f.pages));
    EXPECT_EQ(f.pages->DockClientCount(), 2);
    EXPECT_EQ(f.TabText(4), u"Preview");
    // Before this call Messages is tab 3 and Preview tab 4; afterwards they have changed places,
    // with the number of pages unchanged.
    ASSERT_TRUE(panel->ManualDock(f.pages)); // docked already: its page moves to the end
    EXPECT_EQ(f.pages->PageCount(), 5);
    EXPECT_EQ(f.TabText(4), u"Messages");

    bool allow = false;
    // The handler reads allow by reference, so the same double click can be refused first and
    // accepted later. A null target means the control is not going to another dock site.
    f.pages->OnUnDock = [&](TObject*, TControl*, TWinControl* target, bool& ok) {
        EXPECT_EQ(target, nullptr);
        ok = allow;
    };
    RECT tab = f.pages->TabRect(3);
    // Computed once for both double clicks; the refused one moves nothing, so Preview is still
    // under this point.
    LPARAM at = MAKELPARAM((tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2);
    SendMessageW(f.pages->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    EXPECT_EQ(form->HostDockSite(), f.pages) << "the site refused";
    allow = true;
    SendMessageW(f.pages->Handle(), WM_LBUTTONDBLCLK, MK_LBUTTON, at);
    // Undocking gives the form back its life as a window: no host, no parent, no alignment, and
    // still visible.
    EXPECT_EQ(form->HostDockSite(), nullptr);
    EXPECT_EQ(form->Parent(), nullptr);
    EXPECT_EQ(form->Align(), alNone);
    EXPECT_TRUE(form->Visible());
    EXPECT_EQ(f.pages->PageCount(), 4);
    // With Preview's page gone, Messages moves from tab 4 to tab 3.
    EXPECT_EQ(f.TabText(3), u"Messages");

    allow = false;
    delete panel; // a docked control that goes takes its page along, refused or not
    EXPECT_EQ(f.pages->PageCount(), 3);
    EXPECT_EQ(f.pages->DockClientCount(), 0);
}
