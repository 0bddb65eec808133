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

TTabStrings::TTabStrings(TCustomTabControl* control) : control_(control) {}

void TTabStrings::Put(int index, const String& s)
{
    list_.Put(index, s);
    control_->ShowTab(index, false);
}

void TTabStrings::Insert(int index, const String& s)
{
    list_.Insert(index, s);
    control_->ShowTab(index, true);
}

void TTabStrings::Delete(int index)
{
    list_.Delete(index);
    control_->TabDeleted(index);
}

void TTabStrings::Clear()
{
    list_.Clear();
    control_->TabsCleared();
}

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
    : TWinControl(owner), tabs_(std::make_unique<TTabStrings>(this)), canvas_(std::make_unique<TCanvas>())
{
    InitCommonControls();
    SetBounds(0, 0, 289, 193);
    SetTabStop(true);
    SetColor(clBtnFace);
    ControlStyle |= csAcceptsControls | csDoubleClicks;
}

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
    static constexpr DWORD kPosition[] = {0, TCS_BOTTOM, TCS_VERTICAL, TCS_VERTICAL | TCS_RIGHT};
    p.Style |= kPosition[tabPosition_];
    if (multiLine_)
        p.Style |= TCS_MULTILINE;
    if (hotTrack_)
        p.Style |= TCS_HOTTRACK;
    if (ownerDraw_)
        p.Style |= TCS_OWNERDRAWFIXED;
    if (raggedRight_)
        p.Style |= TCS_RAGGEDRIGHT;
    if (tabWidth_ > 0)
        p.Style |= TCS_FIXEDWIDTH;
}

// The window is given the font, the images, the tab size and every tab.
void TCustomTabControl::CreateWnd()
{
    TWinControl::CreateWnd();
    HWND wnd = Handle();
    SendMessageW(wnd, WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), FALSE);
    SendMessageW(wnd, TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_ ? images_->Handle() : nullptr));
    if (tabWidth_ > 0 || tabHeight_ > 0)
        SendMessageW(wnd, TCM_SETITEMSIZE, 0, MAKELPARAM(tabWidth_, tabHeight_));
    for (int i = 0; i < tabs_->Count(); ++i)
        ShowTab(i, true);
    int index = std::min(savedIndex_, tabs_->Count() - 1);
    savedIndex_ = -1;
    SendMessageW(wnd, TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
    Realign();
}

void TCustomTabControl::DestroyWnd()
{
    if (HandleAllocated())
        savedIndex_ = TabIndex();
    TWinControl::DestroyWnd();
}

void TCustomTabControl::ShowTab(int index, bool inserted)
{
    if (!HandleAllocated()) {
        // As the window does: the first tab is selected.
        if (inserted && tabs_->Count() == 1 && savedIndex_ < 0)
            savedIndex_ = 0;
        return;
    }
    String text = tabs_->Get(index);
    TCITEMW item;
    item.mask = TCIF_TEXT | TCIF_IMAGE;
    item.pszText = text.data();
    item.iImage = GetImageIndex(index);
    SendMessageW(Handle(), inserted ? TCM_INSERTITEMW : TCM_SETITEMW, static_cast<WPARAM>(index),
        reinterpret_cast<LPARAM>(&item));
    TabsChanged();
}

void TCustomTabControl::TabDeleted(int index)
{
    if (HandleAllocated())
        SendMessageW(Handle(), TCM_DELETEITEM, static_cast<WPARAM>(index), 0);
    TabsChanged();
}

void TCustomTabControl::TabsCleared()
{
    if (HandleAllocated())
        SendMessageW(Handle(), TCM_DELETEALLITEMS, 0, 0);
    TabsChanged();
}

// New rows of tabs move the page area.
void TCustomTabControl::TabsChanged()
{
    if (HandleAllocated())
        Realign();
}

void TCustomTabControl::UpdateTabImages()
{
    if (!HandleAllocated())
        return;
    for (int i = 0; i < tabs_->Count(); ++i) {
        TCITEMW item;
        item.mask = TCIF_IMAGE;
        item.iImage = GetImageIndex(i);
        SendMessageW(Handle(), TCM_SETITEMW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
    }
}

int TCustomTabControl::GetImageIndex(int tabIndex)
{
    int image = tabIndex;
    if (OnGetImageIndex)
        OnGetImageIndex(this, tabIndex, image);
    return image;
}

void TCustomTabControl::SetImages(TImageList* images)
{
    if (images == images_)
        return;
    if (images_) {
        images_->OnChange = nullptr;
        images_->RemoveFreeNotification(this);
    }
    images_ = images;
    if (images_) {
        images_->OnChange = [this](TObject* sender) { ImagesChanged(sender); };
        images_->FreeNotification(this);
    }
    ImagesChanged(images_);
}

void TCustomTabControl::ImagesChanged(TObject*)
{
    if (!HandleAllocated())
        return;
    SendMessageW(Handle(), TCM_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(images_ ? images_->Handle() : nullptr));
    UpdateTabImages();
    Realign();
}

void TCustomTabControl::Notification(TComponent* component, TOperation operation)
{
    TWinControl::Notification(component, operation);
    if (operation == opRemove && component == images_)
        SetImages(nullptr);
}

void TCustomTabControl::SetStyleFlag(bool& flag, bool on)
{
    if (flag != on) {
        flag = on;
        RecreateWnd();
    }
}

void TCustomTabControl::SetHotTrack(bool on) { SetStyleFlag(hotTrack_, on); }

void TCustomTabControl::SetMultiLine(bool on) { SetStyleFlag(multiLine_, on); }

void TCustomTabControl::SetOwnerDraw(bool on) { SetStyleFlag(ownerDraw_, on); }

void TCustomTabControl::SetRaggedRight(bool on) { SetStyleFlag(raggedRight_, on); }

void TCustomTabControl::SetTabPosition(TTabPosition position)
{
    if (position != tabPosition_) {
        tabPosition_ = position;
        RecreateWnd();
    }
}

void TCustomTabControl::SetTabHeight(int height)
{
    if (height >= 0 && height != tabHeight_) {
        tabHeight_ = height;
        RecreateWnd();
    }
}

void TCustomTabControl::SetTabWidth(int width)
{
    if (width >= 0 && width != tabWidth_) {
        tabWidth_ = width;
        RecreateWnd();
    }
}

int TCustomTabControl::TabIndex()
{
    if (!HandleAllocated())
        return savedIndex_;
    return static_cast<int>(SendMessageW(Handle(), TCM_GETCURSEL, 0, 0));
}

void TCustomTabControl::SetTabIndex(int index)
{
    if (!HandleAllocated()) {
        savedIndex_ = index;
        return;
    }
    SendMessageW(Handle(), TCM_SETCURSEL, static_cast<WPARAM>(index), 0);
}

RECT TCustomTabControl::DisplayRect()
{
    RECT r;
    GetClientRect(Handle(), &r);
    SendMessageW(Handle(), TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&r));
    return r;
}

void TCustomTabControl::AdjustClientRect(RECT& rect)
{
    rect = DisplayRect();
}

int TCustomTabControl::IndexOfTabAt(int x, int y)
{
    TCHITTESTINFO info;
    info.pt = POINT{x, y};
    return static_cast<int>(SendMessageW(Handle(), TCM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
}

RECT TCustomTabControl::TabRect(int index)
{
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
    for (int i = 0; i < std::abs(delta); ++i)
        SendMessageW(Handle(), tabPosition_ >= tpLeft ? WM_VSCROLL : WM_HSCROLL, delta > 0 ? SB_LINEDOWN : SB_LINEUP, 0);
}

bool TCustomTabControl::CanChange()
{
    bool allow = true;
    if (OnChanging)
        OnChanging(this, allow);
    return allow;
}

void TCustomTabControl::Change()
{
    if (OnChange)
        OnChange(this);
}

void TCustomTabControl::CNNotify(TMessage& m)
{
    const auto* header = reinterpret_cast<const NMHDR*>(m.LParam);
    if (header->code == TCN_SELCHANGING)
        m.Result = CanChange() ? FALSE : TRUE;
    else if (header->code == TCN_SELCHANGE)
        Change();
}

void TCustomTabControl::CNDrawItem(TMessage& m)
{
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(m.LParam);
    canvas_->Lock();
    canvas_->SetHandle(dis->hDC);
    canvas_->SetFont(Font());
    canvas_->Brush()->SetColor(Color());
    DrawTab(static_cast<int>(dis->itemID), dis->rcItem, (dis->itemState & ODS_SELECTED) != 0);
    canvas_->SetHandle(nullptr);
    canvas_->Unlock();
    m.Result = TRUE;
}

void TCustomTabControl::DrawTab(int tabIndex, const RECT& rect, bool active)
{
    if (OnDrawTab)
        OnDrawTab(this, tabIndex, rect, active);
    else
        canvas_->FillRect(rect);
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

void TCustomTabControl::CMFontChanged(TMessage& m)
{
    if (HandleAllocated())
        SendMessageW(Handle(), WM_SETFONT, reinterpret_cast<WPARAM>(Font()->Handle()), TRUE);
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
    InitVisible(false);
}

TTabSheet::~TTabSheet()
{
    if (pageControl_)
        pageControl_->RemovePage(this);
}

void TTabSheet::SetPageControl(TPageControl* control)
{
    SetParent(control);
}

// Joining a page control by parent (as form files do) makes the page one of its pages.
void TTabSheet::SetParent(TWinControl* parent)
{
    auto* control = dynamic_cast<TPageControl*>(parent);
    if (control != pageControl_ && pageControl_)
        pageControl_->RemovePage(this);
    TWinControl::SetParent(parent);
    if (control && control != pageControl_)
        control->InsertPage(this);
}

int TTabSheet::PageIndex() const
{
    if (!pageControl_)
        return -1;
    const auto& pages = pageControl_->pages_;
    return static_cast<int>(std::find(pages.begin(), pages.end(), this) - pages.begin());
}

void TTabSheet::SetPageIndex(int index)
{
    if (!pageControl_)
        return;
    int last = pageControl_->PageCount() - 1;
    if (index < 0 || index > last)
        throw EListError(base::WFormat(u"%d is an invalid PageIndex value.  PageIndex must be between 0 and %d", index, last));
    pageControl_->MovePage(this, index);
}

int TTabSheet::TabIndex() const
{
    if (!tabShowing_ || !pageControl_)
        return -1;
    int index = 0;
    for (TTabSheet* page : pageControl_->pages_) {
        if (page == this)
            return index;
        if (page->tabShowing_)
            ++index;
    }
    return -1;
}

void TTabSheet::SetTabVisible(bool on)
{
    if (on == tabVisible_)
        return;
    tabVisible_ = on;
    if (pageControl_)
        pageControl_->UpdateTab(this);
}

void TTabSheet::SetImageIndex(int index)
{
    if (index == imageIndex_)
        return;
    imageIndex_ = index;
    if (pageControl_ && tabShowing_)
        pageControl_->UpdateTabImages();
}

// Kept while a form file is read, applied by the page control's Loaded.
void TTabSheet::SetHighlighted(bool on)
{
    bool reading = ComponentState() & (csReading | csLoading);
    if (!pageControl_ && !reading)
        throw EInvalidOperation(u"PageControl must first be assigned");
    highlighted_ = on;
    if (pageControl_ && !reading)
        pageControl_->ApplyHighlight(this);
}

void TTabSheet::CMTextChanged(TMessage& m)
{
    DispatchInherited(Class(), m);
    if (pageControl_ && tabShowing_)
        pageControl_->Tabs()->Put(TabIndex(), Caption());
}

// ---- TPageControl ----

TClass& TPageControl::Class()
{
    static TClass cls = [] {
        // Form files name pages by class.
        (void)TTabSheet::Class();
        TClass c(u"TPageControl", &TCustomTabControl::Class(), [](TComponent* owner) { return new TPageControl(owner); });
        Publisher<TPageControl>(c)
            .Object(u"ActivePage", &TPageControl::ActivePage, &TPageControl::SetActivePage);
        OnMessage(c, CM_DIALOGKEY, &TPageControl::CMDialogKey);
        return c;
    }();
    return cls;
}

TPageControl::TPageControl(TComponent* owner) : TCustomTabControl(owner) {}

TPageControl::~TPageControl()
{
    for (TTabSheet* page : pages_)
        page->pageControl_ = nullptr;
    pages_.clear();
    activePage_ = nullptr;
}

void TPageControl::CreateWnd()
{
    TCustomTabControl::CreateWnd();
    for (TTabSheet* page : pages_)
        ApplyHighlight(page);
}

void TPageControl::Loaded()
{
    TCustomTabControl::Loaded();
    for (TTabSheet* page : pages_)
        ApplyHighlight(page);
}

void TPageControl::ApplyHighlight(TTabSheet* page)
{
    if (HandleAllocated() && page->tabShowing_)
        SendMessageW(Handle(), TCM_HIGHLIGHTITEM, static_cast<WPARAM>(page->TabIndex()), MAKELONG(page->highlighted_, 0));
}

void TPageControl::InsertPage(TTabSheet* page)
{
    pages_.push_back(page);
    page->pageControl_ = this;
    UpdateTab(page);
}

// The next page becomes active (none when the page was the only one).
void TPageControl::RemovePage(TTabSheet* page)
{
    TTabSheet* next = FindNextPage(page, true, !(ComponentState() & csDesigning));
    if (next == page)
        next = nullptr;
    bool wasActive = page == activePage_;
    if (page->tabShowing_) {
        int index = page->TabIndex();
        page->tabShowing_ = false;
        Tabs()->Delete(index);
    }
    pages_.erase(std::find(pages_.begin(), pages_.end(), page));
    page->pageControl_ = nullptr;
    if (wasActive)
        activePage_ = nullptr;
    SetActivePage(next);
}

void TPageControl::MovePage(TTabSheet* page, int index)
{
    int from = page->PageIndex();
    if (from == index)
        return;
    int oldTab = page->TabIndex();
    pages_.erase(pages_.begin() + from);
    pages_.insert(pages_.begin() + index, page);
    if (oldTab >= 0) {
        Tabs()->Move(oldTab, page->TabIndex());
        UpdateTabImages();
        for (TTabSheet* p : pages_)
            ApplyHighlight(p);
    }
    if (activePage_) {
        inSetActivePage_ = true;
        TCustomTabControl::SetTabIndex(activePage_->TabIndex());
        inSetActivePage_ = false;
    }
}

// Shows or hides the page's tab as its TabVisible says.
void TPageControl::UpdateTab(TTabSheet* page)
{
    if (page->tabVisible_ == page->tabShowing_)
        return;
    if (page->tabVisible_) {
        page->tabShowing_ = true;
        int index = page->TabIndex();
        Tabs()->Insert(index, page->Caption());
        Tabs()->PutObject(index, page);
        UpdateTabImages();
        ApplyHighlight(page);
        // The first tab a control gets is selected; its page shows.
        if (!activePage_ && TabIndex() >= 0)
            ChangeActivePage(PageForTab(TabIndex()));
        return;
    }
    int index = page->TabIndex();
    page->tabShowing_ = false;
    Tabs()->Delete(index);
    UpdateTabImages();
    if (page == activePage_) {
        int count = Tabs()->Count();
        SetTabIndex(count ? std::min(index, count - 1) : -1);
        if (!count)
            ChangeActivePage(nullptr);
    }
}

TTabSheet* TPageControl::PageForTab(int tabIndex) const
{
    if (tabIndex < 0)
        return nullptr;
    for (TTabSheet* page : pages_)
        if (page->tabShowing_ && tabIndex-- == 0)
            return page;
    return nullptr;
}

void TPageControl::SetActivePage(TTabSheet* page)
{
    if (page && page->pageControl_ != this)
        return;
    ChangeActivePage(page);
    inSetActivePage_ = true;
    SetTabIndex(page ? page->TabIndex() : -1);
    inSetActivePage_ = false;
}

int TPageControl::ActivePageIndex() const
{
    return activePage_ ? activePage_->PageIndex() : -1;
}

void TPageControl::SetActivePageIndex(int index)
{
    SetActivePage(index >= 0 && index < PageCount() ? pages_[static_cast<size_t>(index)] : nullptr);
}

// The new page comes to the front and shows, the old one hides; the focus
// that was on the old page moves to the new one.
void TPageControl::ChangeActivePage(TTabSheet* page)
{
    if (page == activePage_)
        return;
    TCustomForm* form = GetParentForm(this);
    TWinControl* focused = form ? form->ActiveControl() : nullptr;
    bool hadFocus = activePage_ && focused && (focused == activePage_ || activePage_->ContainsControl(focused));
    if (hadFocus) {
        form->SetFocusedControl(this);
        if (form->ActiveControl() != this) {
            inSetActivePage_ = true;
            SetTabIndex(activePage_->TabIndex());
            inSetActivePage_ = false;
            return;
        }
    }
    TTabSheet* old = activePage_;
    activePage_ = page;
    if (page) {
        page->BringToFront();
        page->SetVisible(true);
        if (page->OnShow)
            page->OnShow(page);
        if (hadFocus) {
            if (TWinControl* first = page->FindNextControl(nullptr, true, true, false))
                first->SetFocus();
            else if (CanFocus())
                SetFocus();
        }
    }
    if (old) {
        old->SetVisible(false);
        if (old->OnHide)
            old->OnHide(old);
    }
}

void TPageControl::SetTabIndex(int index)
{
    TCustomTabControl::SetTabIndex(index);
    if (!inSetActivePage_ && index >= 0 && index < PageCount())
        if (TTabSheet* page = PageForTab(index))
            ChangeActivePage(page);
}

void TPageControl::Change()
{
    if (TabIndex() >= 0)
        ChangeActivePage(PageForTab(TabIndex()));
    TCustomTabControl::Change();
}

int TPageControl::GetImageIndex(int tabIndex)
{
    if (OnGetImageIndex)
        return TCustomTabControl::GetImageIndex(tabIndex);
    TTabSheet* page = PageForTab(tabIndex);
    return page ? page->ImageIndex() : -1;
}

TTabSheet* TPageControl::FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const
{
    int count = PageCount();
    if (count == 0)
        return nullptr;
    auto it = std::find(pages_.begin(), pages_.end(), current);
    int start = it != pages_.end() ? static_cast<int>(it - pages_.begin()) : (goForward ? count - 1 : 0);
    int i = start;
    do {
        i = goForward ? (i + 1) % count : (i + count - 1) % count;
        TTabSheet* page = pages_[static_cast<size_t>(i)];
        if (!checkTabVisible || page->TabVisible())
            return page;
    } while (i != start);
    return nullptr;
}

void TPageControl::SelectNextPage(bool goForward, bool checkTabVisible)
{
    TTabSheet* page = FindNextPage(activePage_, goForward, checkTabVisible);
    if (page && page != activePage_ && CanChange()) {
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
        SelectNextPage(GetKeyState(VK_SHIFT) >= 0);
        m.Result = 1;
        return;
    }
    DispatchInherited(Class(), m);
}

} // namespace vcl
