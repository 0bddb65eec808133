// The common controls of the class library on the standard-controls engines.
#include "vcl/ComCtrls.h"

#include <algorithm>

#include "base/Format.h"
#include "comctl/CommCtrl.h"
#include "vcl/Forms.h"
#include "vcl/TypInfo.h"

namespace vcl {

// ---- Tab control and page control ----
//
// The tab control keeps its tabs (TTabStrings) and its settings itself and
// hands them to its window whenever one is made; the window reports the
// user's choices back as reflected notifications (CN_NOTIFY) and asks for
// owner-drawn tabs with CN_DRAWITEM. A page control keeps one tab per page
// whose tab is visible, in page order, with the page as the tab's object.

const EnumInfo TabPositionInfo{u"TTabPosition", {u"tpTop", u"tpBottom", u"tpLeft", u"tpRight"}};

TTabStrings::TTabStrings(TCustomTabControl* control) : m_control(control) {}

// The list changes first because ShowTab reads the text back from it; false makes it update the
// existing tab instead of adding one.
void TTabStrings::Put(int index, const String& s)
{
    m_list.Put(index, s);
    m_control->ShowTab(index, false);
}

// The string goes into the list before the window hears of it, so that ShowTab finds the text at
// this index and a count that already includes the new tab.
void TTabStrings::Insert(int index, const String& s)
{
    m_list.Insert(index, s);
    m_control->ShowTab(index, true);
}

// The list shrinks first, then the window. TabDeleted realigns, and by then the list and the
// window agree on the number of tabs.
void TTabStrings::Delete(int index)
{
    m_list.Delete(index);
    m_control->TabDeleted(index);
}

void TTabStrings::Clear()
{
    m_list.Clear();
    m_control->TabsCleared();
}

// Built once, on the first call, and kept for the life of the program. The class gets no creator
// function here, unlike TTabControl, so it serves as a base for the classes that have one.
TClass& TCustomTabControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TCustomTabControl", &TWinControl::Class());
        Publisher<TCustomTabControl>(c)
            .Boolean(u"HotTrack", &TCustomTabControl::HotTrack, &TCustomTabControl::SetHotTrack)
            .Object(u"Images", &TCustomTabControl::Images, &TCustomTabControl::SetImages)
            .Boolean(u"MultiLine", &TCustomTabControl::MultiLine, &TCustomTabControl::SetMultiLine)
            .Boolean(u"OwnerDraw", &TCustomTabControl::OwnerDraw, &TCustomTabControl::SetOwnerDraw)
            .Boolean(u"RaggedRight", &TCustomTabControl::RaggedRight, &TCustomTabControl::SetRaggedRight)
            .Enum(u"TabPosition", TabPositionInfo, &TCustomTabControl::TabPosition, &TCustomTabControl::SetTabPosition)
            .Integer(u"TabHeight", &TCustomTabControl::TabHeight, &TCustomTabControl::SetTabHeight)
            .Integer(u"TabWidth", &TCustomTabControl::TabWidth, &TCustomTabControl::SetTabWidth)
            .Integer(u"TabIndex", &TCustomTabControl::TabIndex, &TCustomTabControl::SetTabIndex)
            .Method(u"OnChange", &TCustomTabControl::OnChange)
            .Method(u"OnChanging", &TCustomTabControl::OnChanging)
            .Method(u"OnDrawTab", &TCustomTabControl::OnDrawTab)
            .Method(u"OnGetImageIndex", &TCustomTabControl::OnGetImageIndex);
        // The window sends its notifications to its parent, which reflects them; these entries
        // bring them back to the control that owns the tabs.
        OnMessage(c, CN_NOTIFY, &TCustomTabControl::CNNotify);
        OnMessage(c, CN_DRAWITEM, &TCustomTabControl::CNDrawItem);
        OnMessage(c, WM_PAINT, &TCustomTabControl::WMPaint);
        OnMessage(c, CM_FONTCHANGED, &TCustomTabControl::CMFontChanged);
        return c;
    }();
    return cls;
}

TClass& TTabControl::Class()
{
    static TClass cls = [] {
        TClass c(u"TTabControl", &TCustomTabControl::Class(), [](TComponent* owner) { return new TTabControl(owner); });
        Publisher<TTabControl>(c).Object(u"Tabs", &TTabControl::Tabs, &TTabControl::SetTabs);
        return c;
    }();
    return cls;
}

TCustomTabControl::TCustomTabControl(TComponent* owner)
    : TWinControl(owner), m_tabs(std::make_unique<TTabStrings>(this)), m_canvas(std::make_unique<TCanvas>())
{
    InitCommonControls();
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetColor(clBtnFace);
    ControlStyle |= csAcceptsControls | csDoubleClicks;
}

// The handle is destroyed before the image list is let go, so ImagesChanged has no window left to
// update. SetImages(nullptr) must still run: the image list may outlive the control, and its
// OnChange holds a pointer to this.
TCustomTabControl::~TCustomTabControl()
{
    DestroyHandle();
    SetImages(nullptr);
}

void TCustomTabControl::CreateParams(TCreateParams& p)
{
    TWinControl::CreateParams(p);
    CreateSubClass(p, WC_TABCONTROLW);
    p.Style |= WS_CLIPCHILDREN;
    // Indexed by TTabPosition in the order top, bottom, left, right; a new position needs an entry
    // here. For example, tpRight, the fourth, gives TCS_VERTICAL | TCS_RIGHT.
    static constexpr DWORD kPosition[] = {0, TCS_BOTTOM, TCS_VERTICAL, TCS_VERTICAL | TCS_RIGHT};
    p.Style |= kPosition[m_tabPosition];
    if (m_multiLine) p.Style |= TCS_MULTILINE;
    if (m_hotTrack) p.Style |= TCS_HOTTRACK;
    if (m_ownerDraw) p.Style |= TCS_OWNERDRAWFIXED;
    if (m_raggedRight) p.Style |= TCS_RAGGEDRIGHT;
    // A width of 0 leaves the tabs as wide as their text; a positive width is applied by
    // CreateWnd, and this style makes all tabs keep to it.
    if (m_tabWidth > 0) p.Style |= TCS_FIXEDWIDTH;
}

// The window is given the font, the images, the tab size and every tab.
void TCustomTabControl::CreateWnd()
{
    TWinControl::CreateWnd();
    HWND wnd = Handle();
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), FALSE);
    SendMessageW(wnd, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images ? m_images->Handle() : nullptr));
    // A size is sent when at least one of the two is set. With width 0 and height 30 the message
    // carries 0 and 30, and the fixed-width style stays off.
    if (m_tabWidth > 0 || m_tabHeight > 0) SendMessageW(wnd, TCM_SETITEMSIZE, 0, MAKELPARAM(m_tabWidth, m_tabHeight));
    for (int i = 0; i < m_tabs->Count(); ++i) ShowTab(i, true);
    // The list may have become shorter while there was no window, so the saved index is held to
    // the last tab: a saved 4 with three tabs selects 2. With no tabs, or with -1 saved, the
    // result is -1 and no tab is selected.
    int index = std::min(m_savedIndex, m_tabs->Count() - 1);
    // The saved index counts while there is no window; from here on TabIndex asks the window.
    // DestroyWnd fills it again.
    m_savedIndex = -1;
    SendMessageW(wnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Realign();
}

// The selection lives in the window, so it is read before the window goes. This is how it survives
// RecreateWnd after a style change.
void TCustomTabControl::DestroyWnd()
{
    if (HandleAllocated()) m_savedIndex = TabIndex();
    TWinControl::DestroyWnd();
}

// Sends one tab's text and image to the window, as a new item or as a change to an existing one.
// Without a window nothing is sent, because CreateWnd later inserts the tabs from the list.
void TCustomTabControl::ShowTab(int index, bool inserted)
{
    if (!HandleAllocated()) {
        // As the window does: the first tab is selected.
        if (inserted && m_tabs->Count() == 1 && m_savedIndex < 0) m_savedIndex = 0;
        return;
    }
    String text = m_tabs->Get(index);
    TCITEMW item;
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    // The item points into the local string, which must live until SendMessageW returns.
    item.pszText = text.data();
    item.iImage = GetImageIndex(index);
    SendMessageW(Handle(), inserted ? TCM_INSERTITEMW : TCM_SETITEMW, static_cast<WPARAM>(index),
                 reinterpret_cast<LPARAM>(&item));
    TabsChanged();
}

void TCustomTabControl::TabDeleted(int index)
{
    if (HandleAllocated()) SendMessageW(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    TabsChanged();
}

void TCustomTabControl::TabsCleared()
{
    if (HandleAllocated()) SendMessageW(Handle(), TCM_DELETEALLITEMS, 0, 0);
    TabsChanged();
}

// New rows of tabs move the page area.
void TCustomTabControl::TabsChanged()
{
    if (HandleAllocated()) Realign();
}

// Sends the images alone and leaves the texts as they are. All tabs are asked again because
// inserting or moving one tab shifts the index that GetImageIndex is called with for the others.
void TCustomTabControl::UpdateTabImages()
{
    if (!HandleAllocated()) return;
    for (int i = 0; i < m_tabs->Count(); ++i) {
        TCITEMW item;
        item.mask = TCIF_IMAGE;
        item.iImage = GetImageIndex(i);
        SendMessageW(Handle(), TCM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

// A tab shows the image of its own index unless OnGetImageIndex changes it; the handler gets the
// default in image and may leave it.
int TCustomTabControl::GetImageIndex(int tabIndex)
{
    int image = tabIndex;
    if (OnGetImageIndex) OnGetImageIndex(this, tabIndex, image);
    return image;
}

// The old list is unhooked completely before the new one is hooked up. Null is accepted and takes
// the images off the window.
void TCustomTabControl::SetImages(TImageList* images)
{
    if (images == m_images) return;
    if (m_images) {
        m_images->OnChange = nullptr;
        m_images->RemoveFreeNotification(this);
    }
    m_images = images;
    if (m_images) {
        m_images->OnChange = [this](TObject* sender) { ImagesChanged(sender); };
        // Asks to be told when the image list is destroyed; Notification then drops the pointer
        // before it can dangle.
        m_images->FreeNotification(this);
    }
    ImagesChanged(m_images);
}

void TCustomTabControl::ImagesChanged(TObject*)
{
    if (!HandleAllocated()) return;
    SendMessageW(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images ? m_images->Handle() : nullptr));
    UpdateTabImages();
    Realign();
}

// An image list that is being destroyed is given up through SetImages, which also clears the
// handle held by the window.
void TCustomTabControl::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == m_images) SetImages(nullptr);
}

// The flags become window styles in CreateParams, so a change needs a new window. Setting the same
// value again keeps the window and avoids the flicker and the loss of its state.
void TCustomTabControl::SetStyleFlag(bool& flag, bool on)
{
    if (flag != on) {
        flag = on;
        RecreateWnd();
    }
}

void TCustomTabControl::SetHotTrack(bool on)
{
    SetStyleFlag(m_hotTrack, on);
}

void TCustomTabControl::SetMultiLine(bool on)
{
    SetStyleFlag(m_multiLine, on);
}

void TCustomTabControl::SetOwnerDraw(bool on)
{
    SetStyleFlag(m_ownerDraw, on);
}

void TCustomTabControl::SetRaggedRight(bool on)
{
    SetStyleFlag(m_raggedRight, on);
}

void TCustomTabControl::SetTabPosition(TTabPosition position)
{
    if (position != m_tabPosition) {
        m_tabPosition = position;
        RecreateWnd();
    }
}

// Negative heights are ignored. Zero means no height of its own: CreateWnd then sends no size
// unless a width is set.
void TCustomTabControl::SetTabHeight(int height)
{
    if (height >= 0 && height != m_tabHeight) {
        m_tabHeight = height;
        RecreateWnd();
    }
}

// Besides the size, the width decides in CreateParams whether the tabs have a fixed width, so the
// window is made anew rather than just told the new size.
void TCustomTabControl::SetTabWidth(int width)
{
    if (width >= 0 && width != m_tabWidth) {
        m_tabWidth = width;
        RecreateWnd();
    }
}

// Without a window this is the index waiting for CreateWnd; with one, the window's own selection,
// or -1 when no tab is selected.
int TCustomTabControl::TabIndex()
{
    if (!HandleAllocated()) return m_savedIndex;
    return static_cast<int>(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0));
}

// TCM_SETCURSEL sends no TCN_SELCHANGING or TCN_SELCHANGE, so a selection made by the program
// calls neither OnChanging nor OnChange. Before there is a window the index is stored unchecked
// and limited in CreateWnd.
void TCustomTabControl::SetTabIndex(int index)
{
    if (!HandleAllocated()) {
        m_savedIndex = index;
        return;
    }
    SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

RECT TCustomTabControl::DisplayRect()
{
    RECT r;
    GetClientRect(Handle(), &r);
    // FALSE asks for the way from the window's rectangle to the page area: the client rectangle
    // goes in, and what the tabs and borders leave comes out.
    SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

// The children are laid out in the page area instead of the whole client area. That is why changes
// to tabs, fonts and images call Realign: they can move this rectangle.
void TCustomTabControl::AdjustClientRect(RECT& rect)
{
    rect = DisplayRect();
}

// The point is in client coordinates. The result is -1 when no tab lies there, which PageForTab
// turns into no page.
int TCustomTabControl::IndexOfTabAt(int x, int y)
{
    TCHITTESTINFO info;
    info.pt = POINT{x, y};
    return static_cast<int>(SendMessageW(Handle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
}

RECT TCustomTabControl::TabRect(int index)
{
    // Zeroed first, so an index without a tab gives an empty rectangle instead of random values.
    RECT r{};
    SendMessageW(Handle(), TCM_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    return r;
}

int TCustomTabControl::RowCount()
{
    return static_cast<int>(SendMessageW(Handle(), TCM_GETROWCOUNT, 0, 0));
}

// Scrolled the way the arrows scroll: a scroll message to the window.
void TCustomTabControl::ScrollTabs(int delta)
{
    // One message is one step, so a delta of -3 sends SB_LINEUP three times and 0 sends nothing.
    // Tabs on the left or right scroll vertically, the others horizontally.
    for (int i = 0; i < std::abs(delta); ++i)
        SendMessageW(Handle(), m_tabPosition >= tpLeft ? WM_VSCROLL : WM_HSCROLL, delta > 0 ? SB_LINEDOWN : SB_LINEUP,
                     0);
}

// The change is allowed when there is no handler or when the handler leaves allow as it is.
bool TCustomTabControl::CanChange()
{
    bool allow = true;
    if (OnChanging) OnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change()
{
    if (OnChange) OnChange(this);
}

void TCustomTabControl::CNNotify(TMessage& m)
{
    const auto* header = reinterpret_cast<const NMHDR*>(m.LParam);
    // The answer is inverted: TRUE tells the window to keep its present tab. TCN_SELCHANGE comes
    // after the selection has moved, so Change already reads the new index.
    if (header->code == TCN_SELCHANGING)
        m.Result = CanChange() ? FALSE : TRUE;
    else if (header->code == TCN_SELCHANGE)
        Change();
}

void TCustomTabControl::CNDrawItem(TMessage& m)
{
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    m_canvas->Lock();
    // The canvas borrows the device context of the message for this one tab. It is taken off again
    // below, since the context belongs to the window and is not valid after the message.
    m_canvas->SetHandle(dis->hDC);
    m_canvas->SetFont(Font());
    m_canvas->Brush()->SetColor(Color());
    DrawTab(static_cast<int>(dis->itemID), dis->rcItem, (dis->itemState & ODS_SELECTED) != 0);
    m_canvas->SetHandle(nullptr);
    m_canvas->Unlock();
    m.Result = TRUE;
}

// Without a handler the tab is just filled with the control's colour, which CNDrawItem has put in
// the brush; no text is drawn.
void TCustomTabControl::DrawTab(int tabIndex, const RECT& rect, bool active)
{
    if (OnDrawTab)
        OnDrawTab(this, tabIndex, rect, active);
    else
        m_canvas->FillRect(rect);
}

// The window paints itself unless a subclass paints on the canvas
// (csCustomPaint), which goes through PaintWindow as for any control.
void TCustomTabControl::WMPaint(TMessage& m)
{
    if (ControlState & csCustomPaint)
        DispatchInherited(Class(), m);
    else
        DefaultHandler(m);
}

// The window measures its tabs with the font, so it gets the font first, and the page area is laid
// out anew at the end.
void TCustomTabControl::CMFontChanged(TMessage& m)
{
    if (HandleAllocated()) SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
    DispatchInherited(Class(), m);
    TabsChanged();
}

// ---- TTabSheet ----

TClass& TTabSheet::Class()
{
    static TClass cls = [] {
        TClass c(u"TTabSheet", &TWinControl::Class(), [](TComponent* owner) { return new TTabSheet(owner); });
        Publisher<TTabSheet>(c)
            .Boolean(u"TabVisible", &TTabSheet::TabVisible, &TTabSheet::SetTabVisible)
            .Integer(u"ImageIndex", &TTabSheet::ImageIndex, &TTabSheet::SetImageIndex)
            .Boolean(u"Highlighted", &TTabSheet::Highlighted, &TTabSheet::SetHighlighted)
            .Integer(u"PageIndex", &TTabSheet::PageIndex, &TTabSheet::SetPageIndex)
            .Method(u"OnShow", &TTabSheet::OnShow)
            .Method(u"OnHide", &TTabSheet::OnHide);
        OnMessage(c, CM_TEXTCHANGED, &TTabSheet::CMTextChanged);
        return c;
    }();
    return cls;
}

TTabSheet::TTabSheet(TComponent* owner) : TWinControl(owner)
{
    ControlStyle |= csAcceptsControls;
    SetColor(clBtnFace);
    SetAlign(alClient);
    // A page starts hidden and is shown by ChangeActivePage. Otherwise each page added would lie
    // visible over the active one.
    InitVisible(false);
}

// The page leaves its control while it is still a whole TTabSheet, so that its tab and its place
// in the page list do not outlive it.
TTabSheet::~TTabSheet()
{
    if (m_pageControl) m_pageControl->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* control)
{
    SetParent(control);
}

// Joining a page control by parent (as form files do) makes the page one of its pages.
void TTabSheet::SetParent(TWinControl* parent)
{
    auto* control = dynamic_cast<TPageControl*>(parent);
    // Moving from one page control to another runs in three steps: the old control drops the tab
    // and the page, the parent changes, and the new control adds the page. RemovePage clears
    // m_pageControl, so the test at the end sees a new control. Setting the same parent again does
    // neither.
    if (control != m_pageControl && m_pageControl) m_pageControl->RemovePage(this);
    TWinControl::SetParent(parent);
    // Inserted after the parent is set, because InsertPage may make this the active page at once,
    // and BringToFront does nothing without a parent.
    if (control && control != m_pageControl) control->InsertPage(this);
}

// The place among all pages, with or without a tab, or -1 for a page outside a page control.
// TabIndex counts differently.
int TTabSheet::PageIndex() const
{
    if (!m_pageControl) return -1;
    const auto& pages = m_pageControl->m_pages;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index)
{
    if (!m_pageControl) return;
    int last = m_pageControl->PageCount() - 1;
    if (index < 0 || index > last)
        throw EListError(
            base::WFormat(u"%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", index, last));
    m_pageControl->MovePage(this, index);
}

// Counts just the pages before this one whose tabs are showing. With pages A, B and C and the tab
// of B hidden, C has PageIndex 2 but TabIndex 1. A page without a tab gives -1.
int TTabSheet::TabIndex() const
{
    if (!m_tabShowing || !m_pageControl) return -1;
    int index = 0;
    for (TTabSheet* page : m_pageControl->m_pages) {
        if (page == this) return index;
        if (page->m_tabShowing) ++index;
    }
    return -1;
}

// m_tabVisible is what is wanted, m_tabShowing what the tab list holds now; UpdateTab brings the
// second in line with the first. Without a page control the wish is kept until InsertPage.
void TTabSheet::SetTabVisible(bool on)
{
    if (on == m_tabVisible) return;
    m_tabVisible = on;
    if (m_pageControl) m_pageControl->UpdateTab(this);
}

void TTabSheet::SetImageIndex(int index)
{
    if (index == m_imageIndex) return;
    m_imageIndex = index;
    if (m_pageControl && m_tabShowing) m_pageControl->UpdateTabImages();
}

// Kept while a form file is read, applied by the page control's Loaded.
void TTabSheet::SetHighlighted(bool on)
{
    // Form files may set the property before the page has its page control, so a missing one is an
    // error just outside reading.
    bool reading = ComponentState() & (csReading | csLoading);
    if (!m_pageControl && !reading) throw EInvalidOperation(u"PageControl must first be assigned");
    m_highlighted = on;
    if (m_pageControl && !reading) m_pageControl->ApplyHighlight(this);
}

void TTabSheet::CMTextChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    // A page without a tab needs nothing here: UpdateTab takes the caption when it inserts the
    // tab.
    if (m_pageControl && m_tabShowing) m_pageControl->Tabs()->Put(TabIndex(), Caption());
}

// ---- TPageControl ----

TClass& TPageControl::Class()
{
    static TClass cls = [] {
        // Form files name pages by class.
        (void)TTabSheet::Class();
        TClass c(u"TPageControl", &TCustomTabControl::Class(),
                 [](TComponent* owner) { return new TPageControl(owner); });
        Publisher<TPageControl>(c).Object(u"ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
        OnMessage(c, CM_DIALOGKEY, &TPageControl::CMDialogKey);
        OnMessage(c, CM_DOCKNOTIFICATION, &TPageControl::CMDockNotification);
        OnMessage(c, WM_LBUTTONDBLCLK, &TPageControl::WMLButtonDblClk);
        return c;
    }();
    return cls;
}

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl()
{
    // The pages are cut loose first, so that a page destroyed or moved later does not call
    // RemovePage on a control that is gone.
    for (TTabSheet* page : m_pages) page->m_pageControl = nullptr;
    m_pages.clear();
    m_activePage = nullptr;
}

namespace {

// A page shows the first line of a docked control's caption.
String FirstLine(const String& caption)
{
    return caption.substr(0, caption.find_first_of(u"\r\n"));
}

} // namespace

// Finds the page that holds a docked control, or null. Three things must hold: the parent is a
// page, the page belongs to this control, and the control is docked here. A control merely placed
// on a page does not count.
TTabSheet* TPageControl::DockPage(TControl* client) const
{
    auto* page = dynamic_cast<TTabSheet*>(client ? client->Parent() : nullptr);
    return page && page->m_pageControl == this && client->HostDockSite() == this ? page : nullptr;
}

// A control already docked here keeps its page, which moves to the end. Otherwise a new page is
// made for it, titled by its caption and filled by it.
void TPageControl::DoAddDockClient(TControl* client)
{
    TTabSheet* page = DockPage(client);
    if (page) {
        MovePage(page, PageCount() - 1);
        return;
    }
    page = CreateDockPage();
    page->SetCaption(FirstLine(client->Caption()));
    // Set before the page joins, so that InsertPage adds the tab once, or not at all for a hidden
    // control, instead of showing and then removing it.
    page->SetTabVisible(client->Visible());
    page->SetPageControl(this);
    client->SetParent(page);
    client->SetAlign(alClient);
    if (client->Visible()) SetActivePage(page);
}

// The control leaves its page before the page goes, so that the page does
// not take it along.
void TPageControl::DoRemoveDockClient(TControl* client)
{
    auto* page = dynamic_cast<TTabSheet*>(client->Parent());
    if (!page || page->m_pageControl != this) return;
    client->SetAlign(alNone);
    client->SetParent(nullptr);
    // The destructor of the page calls RemovePage, which takes away the tab and activates a
    // neighbour.
    delete page;
}

// NotifyHostDockSite sends the docked control in WParam and the kind of change in LParam. Controls
// without a page of their own here are ignored.
void TPageControl::CMDockNotification(TMessage& m)
{
    auto* client = reinterpret_cast<TControl*>(m.WParam);
    TTabSheet* page = DockPage(client);
    if (!page) return;
    if (m.LParam == CM_TEXTCHANGED) page->SetCaption(FirstLine(client->Caption()));
    if (m.LParam == CM_VISIBLECHANGED) page->SetTabVisible(client->Visible());
}

// A double click on the tab of a docked form undocks it: it stands alone again.
void TPageControl::WMLButtonDblClk(TMessage& m)
{
    DispatchInherited(Class(), m);
    TTabSheet* page = PageForTab(IndexOfTabAt(GET_X_LPARAM(m.LParam), GET_Y_LPARAM(m.LParam)));
    for (int i = 0; page && i < DockClientCount(); ++i)
        if (DockClients(i)->Parent() == page && dynamic_cast<TCustomForm*>(DockClients(i))) {
            DockClients(i)->ManualDock(nullptr);
            // Undocking has changed the list of docked controls and may have deleted the page, so
            // neither may be used for another round.
            return;
        }
}

// A new window knows the tabs but not their highlighting, so that is sent again once the tabs
// exist.
void TPageControl::CreateWnd()
{
    TCustomTabControl::CreateWnd();
    for (TTabSheet* page : m_pages) ApplyHighlight(page);
}

void TPageControl::Loaded()
{
    TCustomTabControl::Loaded();
    for (TTabSheet* page : m_pages) ApplyHighlight(page);
}

// Does nothing without a window or a tab. The flag stays on the page, and CreateWnd or UpdateTab
// calls again when there is something to highlight.
void TPageControl::ApplyHighlight(TTabSheet* page)
{
    if (HandleAllocated() && page->m_tabShowing)
        SendMessageW(Handle(), TCM_HIGHLIGHTITEM, static_cast<WPARAM>(page->TabIndex()),
                     MAKELONG(page->m_highlighted, 0));
}

void TPageControl::InsertPage(TTabSheet* page)
{
    m_pages.push_back(page);
    // The page must know its control before UpdateTab, which asks it for a TabIndex; without a
    // control that would be -1.
    page->m_pageControl = this;
    UpdateTab(page);
}

// The next page becomes active (none when the page was the only one).
void TPageControl::RemovePage(TTabSheet* page)
{
    // Looked up while the page is still in the list, since its place decides which page is next.
    // Outside the designer, pages with hidden tabs are passed over. The search can come round to
    // the page itself, which then counts as none.
    TTabSheet* next = FindNextPage(page, true, !(ComponentState() & csDesigning));
    if (next == page) next = nullptr;
    bool wasActive = page == m_activePage;
    if (page->m_tabShowing) {
        // The index is taken before the flag is cleared, as a page without a tab has none. The
        // flag goes before Delete, so that tab lookups made on the way no longer count this page.
        int index = page->TabIndex();
        page->m_tabShowing = false;
        Tabs()->Delete(index);
    }
    m_pages.erase(std::find(m_pages.begin(), m_pages.end(), page));
    page->m_pageControl = nullptr;
    // Cleared so that ChangeActivePage does not hide the departing page or call its OnHide.
    if (wasActive) m_activePage = nullptr;
    SetActivePage(next);
}

// Moves the page in the list and its tab with it. Index is a page index; the tab's target is
// worked out after the move. With A, B hidden and C, moving C to 0 moves its tab from 1 to 0.
void TPageControl::MovePage(TTabSheet* page, int index)
{
    int from = page->PageIndex();
    if (from == index) return;
    int oldTab = page->TabIndex();
    m_pages.erase(m_pages.begin() + from);
    m_pages.insert(m_pages.begin() + index, page);
    if (oldTab >= 0) {
        Tabs()->Move(oldTab, page->TabIndex());
        UpdateTabImages();
        for (TTabSheet* p : m_pages) ApplyHighlight(p);
    }
    if (m_activePage) {
        // The active page stays the same but its tab may have a new index. The flag keeps the
        // selection from being taken as a change of page.
        m_inSetActivePage = true;
        TCustomTabControl::SetTabIndex(m_activePage->TabIndex());
        m_inSetActivePage = false;
    }
}

// Shows or hides the page's tab as its TabVisible says.
void TPageControl::UpdateTab(TTabSheet* page)
{
    if (page->m_tabVisible == page->m_tabShowing) return;
    if (page->m_tabVisible) {
        // Set before TabIndex is asked, or the answer would be -1. Insert also relies on it: the
        // image of the new tab is found through PageForTab, which passes over pages that are not
        // showing.
        page->m_tabShowing = true;
        int index = page->TabIndex();
        Tabs()->Insert(index, page->Caption());
        Tabs()->PutObject(index, page);
        UpdateTabImages();
        ApplyHighlight(page);
        // The first tab a control gets is selected; its page shows.
        if (!m_activePage && TabIndex() >= 0) ChangeActivePage(PageForTab(TabIndex()));
        return;
    }
    // Hiding goes the other way round: the index first, then the flag.
    int index = page->TabIndex();
    page->m_tabShowing = false;
    Tabs()->Delete(index);
    UpdateTabImages();
    if (page == m_activePage) {
        int count = Tabs()->Count();
        // The tab that moved into the gap is selected, or the last one if there is none. Hiding
        // tab 2 of 0 to 2 gives min(2, 1) = 1. m_inSetActivePage is off here, so SetTabIndex also
        // changes the page; with no tabs left the active page is cleared below.
        SetTabIndex(count ? std::min(index, count - 1) : -1);
        if (!count) ChangeActivePage(nullptr);
    }
}

TTabSheet* TPageControl::PageForTab(int tabIndex) const
{
    if (tabIndex < 0) return nullptr;
    // Counts down over the pages with tabs. For tab 1 with B hidden among A, B and C, A lowers the
    // count to 0, B is skipped before the decrement, and C matches.
    for (TTabSheet* page : m_pages)
        if (page->m_tabShowing && tabIndex-- == 0) return page;
    return nullptr;
}

// Pages of another control are ignored; null leaves no page active. The page changes first and the
// tab follows, with the flag set so that SetTabIndex does not change the page a second time. A
// page with a hidden tab can be active too, and then no tab is selected.
void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->m_pageControl != this) return;
    ChangeActivePage(page);
    m_inSetActivePage = true;
    SetTabIndex(page ? page->TabIndex() : -1);
    m_inSetActivePage = false;
}

int TPageControl::ActivePageIndex() const
{
    return m_activePage ? m_activePage->PageIndex() : -1;
}

// An index out of range is no error: it leaves no page active.
void TPageControl::SetActivePageIndex(int index)
{
    SetActivePage(index >= 0 && index < PageCount() ? m_pages[static_cast<size_t>(index)] : nullptr);
}

// The new page comes to the front and shows, the old one hides; the focus
// that was on the old page moves to the new one.
void TPageControl::ChangeActivePage(TTabSheet* page)
{
    if (page == m_activePage) return;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    // Worked out before anything is shown or hidden, because hiding the old page would take the
    // focus away with it.
    bool hadFocus = m_activePage && focused && (focused == m_activePage || m_activePage->ContainsControl(focused));
    if (hadFocus) {
        // The focus is parked on the page control, so that the focused control can finish its exit
        // handling before its page goes. If the form's active control is then another one, the
        // change is given up and the old tab is selected again.
        form->SetFocusedControl(this);
        if (form->ActiveControl() != this) {
            m_inSetActivePage = true;
            SetTabIndex(m_activePage->TabIndex());
            m_inSetActivePage = false;
            return;
        }
    }
    TTabSheet* old = m_activePage;
    m_activePage = page;
    if (page) {
        // The new page is shown before the old one is hidden, so the bare control does not flash
        // between them.
        page->BringToFront();
        page->SetVisible(true);
        if (page->OnShow) page->OnShow(page);
        if (hadFocus) {
            // The first control on the page that can take the focus gets it, otherwise the page
            // control itself.
            if (TWinControl* first = page->FindNextControl(nullptr, true, true, false))
                first->SetFocus();
            else if (CanFocus())
                SetFocus();
        }
    }
    if (old) {
        old->SetVisible(false);
        if (old->OnHide) old->OnHide(old);
    }
}

// Unlike in the base class, selecting a tab from the program also turns the page, since no
// notification will come to do it. While SetActivePage and the others set the flag, just the tab
// is moved.
void TPageControl::SetTabIndex(int index)
{
    TCustomTabControl::SetTabIndex(index);
    if (!m_inSetActivePage && index >= 0 && index < PageCount())
        if (TTabSheet* page = PageForTab(index)) ChangeActivePage(page);
}

// The user has already chosen the tab when this runs. The page turns before OnChange, so the
// handler sees the new ActivePage.
void TPageControl::Change()
{
    if (TabIndex() >= 0) ChangeActivePage(PageForTab(TabIndex()));
    TCustomTabControl::Change();
}

// The handler decides if there is one. Otherwise each tab takes the ImageIndex of its page, found
// by tab index because hidden tabs make the two kinds of index differ.
int TPageControl::GetImageIndex(int tabIndex)
{
    if (OnGetImageIndex) return TCustomTabControl::GetImageIndex(tabIndex);
    TTabSheet* page = PageForTab(tabIndex);
    return page ? page->ImageIndex() : -1;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    int count = PageCount();
    if (count == 0) return nullptr;
    auto it = std::find(m_pages.begin(), m_pages.end(), current);
    // An unknown or null current page starts the search one step outside: forward from the last
    // page, so that the first step lands on 0, and backward from 0, so that it lands on the last.
    int start = it != m_pages.end() ? static_cast<int>(it - m_pages.begin()) : (goForward ? count - 1 : 0);
    int i = start;
    do {
        // Adding count before subtracting keeps the value from going negative: with three pages,
        // back from 0 is (0 + 3 - 1) % 3 = 2. The loop tests the start page last, so the current
        // page can be the answer.
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TTabSheet* page = m_pages[static_cast<size_t>(i)];
        if (!checkTabVisible || page->TabVisible()) return page;
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TTabSheet* page = FindNextPage(m_activePage, goForward, checkTabVisible);
    // Setting the selection sends no notifications, so the question to OnChanging and the call of
    // OnChange are made here, as if the user had clicked the tab.
    if (page && page != m_activePage && CanChange()) {
        SetActivePage(page);
        Change();
    }
}

// Ctrl+Tab and Ctrl+Shift+Tab turn the pages while the focus is on the control or a page.
void TPageControl::CMDialogKey(TMessage& m)
{
    HWND focus = GetFocus();
    bool inside = HandleAllocated() && focus && (focus == Handle() || IsChild(Handle(), focus));
    if (m.WParam == VK_TAB && GetKeyState(VK_CONTROL) < 0 && inside) {
        // GetKeyState is negative while a key is held, so without Shift the pages turn forward.
        // The result 1 marks the key as handled.
        SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
        m.Result = 1;
        return;
    }
    DispatchInherited(Class(), m);
}

} // namespace vcl
