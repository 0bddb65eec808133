// The common controls of the class library, on the standard-controls engines.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

// ---- Tab control and page control ----

enum TTabPosition { tpTop, tpBottom, tpLeft, tpRight };
extern const EnumInfo TabPositionInfo;

class TCustomTabControl;
class TPageControl;

using TTabChangingEvent = std::function<void(TObject* sender, bool& allowChange)>;
using TDrawTabEvent = std::function<void(TCustomTabControl* control, int tabIndex, const RECT& rect, bool active)>;
using TTabGetImageEvent = std::function<void(TObject* sender, int tabIndex, int& imageIndex)>;

// The tabs of a tab control: text and object of each, kept by the control
// and shown by its window (across re-creation of the window).
class TTabStrings : public TStrings {
public:
    explicit TTabStrings(TCustomTabControl* control);
    int Count() const override { return list_.Count(); }
    String Get(int index) const override { return list_.Get(index); }
    void Put(int index, const String& s) override;
    TObject* GetObject(int index) const override { return list_.GetObject(index); }
    void PutObject(int index, TObject* object) override { list_.PutObject(index, object); }
    void Insert(int index, const String& s) override;
    void Delete(int index) override;
    void Clear() override;

private:
    TCustomTabControl* control_;
    TStringList list_;
};

// The tab control (window class "SysTabControl32"): tabs on one side of a
// page area, one row or several, images from an image list, drawn by the
// window or by OnDrawTab.
class TCustomTabControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomTabControl(TComponent* owner);
    ~TCustomTabControl() override;

    TCanvas* Canvas() const { return canvas_.get(); }
    bool HotTrack() const { return hotTrack_; }
    void SetHotTrack(bool on);
    TImageList* Images() const { return images_; }
    void SetImages(TImageList* images);
    bool MultiLine() const { return multiLine_; }
    void SetMultiLine(bool on);
    bool OwnerDraw() const { return ownerDraw_; }
    void SetOwnerDraw(bool on);
    bool RaggedRight() const { return raggedRight_; }
    void SetRaggedRight(bool on);
    TTabPosition TabPosition() const { return tabPosition_; }
    void SetTabPosition(TTabPosition position);
    int TabHeight() const { return tabHeight_; }
    void SetTabHeight(int height);
    int TabWidth() const { return tabWidth_; }
    void SetTabWidth(int width);
    int TabIndex();
    virtual void SetTabIndex(int index);

    // The page area inside the frame, in client coordinates.
    RECT DisplayRect();
    int IndexOfTabAt(int x, int y);
    RECT TabRect(int index);
    int RowCount();
    // Scrolls a single row of tabs by `delta` tabs (negative: back).
    void ScrollTabs(int delta);

    TNotifyEvent OnChange;
    TTabChangingEvent OnChanging;
    TDrawTabEvent OnDrawTab;
    TTabGetImageEvent OnGetImageIndex;

protected:
    TStrings* Tabs() const { return tabs_.get(); }
    void SetTabs(TStrings* tabs) { tabs_->Assign(tabs); }
    virtual bool CanChange();
    virtual void Change();
    virtual void DrawTab(int tabIndex, const RECT& rect, bool active);
    virtual int GetImageIndex(int tabIndex);
    void UpdateTabImages();
    void CreateParams(TCreateParams& params) override;
    void CreateWnd() override;
    void DestroyWnd() override;
    void AdjustClientRect(RECT& rect) override;
    void Notification(TComponent* component, TOperation operation) override;

private:
    friend class TTabStrings;
    void ShowTab(int index, bool inserted);
    void TabDeleted(int index);
    void TabsCleared();
    void TabsChanged();
    void CNNotify(TMessage& m);
    void CNDrawItem(TMessage& m);
    void WMPaint(TMessage& m);
    void CMFontChanged(TMessage& m);
    void ImagesChanged(TObject*);
    void SetStyleFlag(bool& flag, bool on);

    std::unique_ptr<TTabStrings> tabs_;
    std::unique_ptr<TCanvas> canvas_;
    TImageList* images_ = nullptr;
    bool hotTrack_ = false;
    bool multiLine_ = false;
    bool ownerDraw_ = false;
    bool raggedRight_ = false;
    TTabPosition tabPosition_ = tpTop;
    int tabHeight_ = 0;
    int tabWidth_ = 0;
    int savedIndex_ = -1;   // TabIndex while there is no window
};

class TTabControl : public TCustomTabControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    using TCustomTabControl::TCustomTabControl;
    using TCustomTabControl::SetTabs;
    using TCustomTabControl::Tabs;
};

// One page of a page control; its tab shows its caption and image.
class TTabSheet : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TTabSheet(TComponent* owner);
    ~TTabSheet() override;

    TPageControl* PageControl() const { return pageControl_; }
    void SetPageControl(TPageControl* control);
    int PageIndex() const;
    void SetPageIndex(int index);
    // The index of the page's tab, -1 while its tab is not shown.
    int TabIndex() const;
    bool TabVisible() const { return tabVisible_; }
    void SetTabVisible(bool on);
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int index);
    bool Highlighted() const { return highlighted_; }
    void SetHighlighted(bool on);
    void SetParent(TWinControl* parent) override;

    TNotifyEvent OnShow;
    TNotifyEvent OnHide;

private:
    friend class TPageControl;
    void CMTextChanged(TMessage& m);
    TPageControl* pageControl_ = nullptr;
    bool tabVisible_ = true;
    bool tabShowing_ = false;
    int imageIndex_ = 0;
    bool highlighted_ = false;
};

// Pages on a tab control: one page per visible tab, the active one shown.
class TPageControl : public TCustomTabControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TPageControl(TComponent* owner);
    ~TPageControl() override;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    TTabSheet* Pages(int index) const { return pages_.at(static_cast<size_t>(index)); }
    TTabSheet* ActivePage() const { return activePage_; }
    void SetActivePage(TTabSheet* page);
    int ActivePageIndex() const;
    // An index out of range activates no page.
    void SetActivePageIndex(int index);
    void SetTabIndex(int index) override;
    // The next (previous) page after `current` (or from the end), wrapping; null when none.
    TTabSheet* FindNextPage(TTabSheet* current, bool goForward, bool checkTabVisible) const;
    void SelectNextPage(bool goForward, bool checkTabVisible = true);
    void Loaded() override;

protected:
    void Change() override;
    int GetImageIndex(int tabIndex) override;

private:
    friend class TTabSheet;
    void InsertPage(TTabSheet* page);
    void RemovePage(TTabSheet* page);
    void MovePage(TTabSheet* page, int index);
    void UpdateTab(TTabSheet* page);
    void ChangeActivePage(TTabSheet* page);
    void ApplyHighlight(TTabSheet* page);
    void CreateWnd() override;
    TTabSheet* PageForTab(int tabIndex) const;
    void CMDialogKey(TMessage& m);

    std::vector<TTabSheet*> pages_;
    TTabSheet* activePage_ = nullptr;
    bool inSetActivePage_ = false;
};

} // namespace vcl
