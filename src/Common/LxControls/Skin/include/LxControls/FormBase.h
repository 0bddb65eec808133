// The form with a non-client area of its own: the form decides how thick its
// frame and caption are, answers hit tests from those numbers, keeps the
// window layer from drawing its frame and paints the frame through virtual
// operations that a skinned form fills with the look of a skin item. Without
// a skin (SkinActive false or SkinEnabled false) the custom frame is off and
// every non-client message gets the platform form's handling.
//
// The form also owns its caption buttons and answers its own system menu,
// and gives every window of the program its window behaviours: docking to
// screen edges, a taskbar entry of its own, a fade for borderless forms and
// a modal loop that disables only the owner. Where the window system refuses
// one of them (no compositor for fades, a Wayland session for placement),
// the form works without it.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "LxControls/LxCommon.h"
#include "LxControls/SkinEngine.h"
#include "vcl/Forms.h"
#include "win32/Windows.h"

namespace lx {

// Frame thicknesses in pixels. CaptionHeight is the caption band below the
// top border: the client area starts Top + CaptionHeight below the window's
// top edge. The change notifications fire only while no update is open.
class TNCMetrics : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    static constexpr int kDefaultCaptionHeight = 24;
    static constexpr int kDefaultBorder = 4;

    int CaptionHeight() const { return captionHeight_; }
    int Top() const { return top_; }
    int Left() const { return left_; }
    int Right() const { return right_; }
    int Bottom() const { return bottom_; }
    void SetCaptionHeight(int value) { Set(captionHeight_, value); }
    void SetTop(int value) { Set(top_, value); }
    void SetLeft(int value) { Set(left_, value); }
    void SetRight(int value) { Set(right_, value); }
    void SetBottom(int value) { Set(bottom_, value); }
    // All five at once, between one before/after pair.
    void SetAll(int captionHeight, int top, int left, int right, int bottom);
    // The defaults again, between one before/after pair.
    void Reset();
    void Assign(vcl::TPersistent* source) override;

    void BeginUpdate() { ++updateCount_; }
    void EndUpdate() { --updateCount_; }

    std::function<void(TNCMetrics*)> OnBeforeChange;
    std::function<void(TNCMetrics*)> OnChange;

private:
    void Set(int& field, int value);
    void Before();
    void After();

    int captionHeight_ = kDefaultCaptionHeight;
    int top_ = kDefaultBorder, left_ = kDefaultBorder, right_ = kDefaultBorder, bottom_ = kDefaultBorder;
    int updateCount_ = 0;
};

// Where a maximized window with the given system frame goes: the frame lies
// just outside the work area (screen coordinates) on every side.
RECT MaximizedBounds(const RECT& workArea, const TNCMetrics& systemFrame);

class TBaseForm;
class TSkinFadeAnimator;

// The screen edge a form with AutoDock is docked to.
enum TAutoDockPos { dpNone, dpTop, dpLeft, dpRight, dpBottom };
extern const vcl::EnumInfo AutoDockPosInfo;

// Snapping a form of the given size at pos near the edges of its monitor:
// each edge within snapBuffer pixels takes the form (left, top, right,
// bottom; a later one wins) unless a panel holds it (the work area stops
// short of the monitor there). Edges are the monitor's own, so a monitor
// that does not start at the screen's origin is handled too. Answers the
// edge taken last, dpNone for none.
TAutoDockPos SnapToEdges(POINT& pos, SIZE size, const RECT& monitor, const RECT& work, int snapBuffer);
// Where a form docked at dock sits on its monitor: shown along the edge, or
// slid out to a 2-pixel strip. current keeps the coordinate along the edge.
POINT DockedPosition(TAutoDockPos dock, bool hidden, POINT current, SIZE size, const RECT& monitor);

// Where a window of the given size at pos goes to stay inside the work
// area: pulled left (up) when it would reach past the right (bottom) edge,
// then right (down) when it starts before the left (top) edge.
POINT KeepInWorkArea(POINT pos, SIZE size, const RECT& work);

// Where a window of the given size goes to be centred over reference: the
// halves truncated toward zero, then kept inside the work area (a window
// larger than the work area starts at its origin).
POINT CentredOver(const RECT& reference, SIZE size, const RECT& work);
// Moves wnd (without sizing, activating or restacking it) to be centred over
// parent's window or, without a parent, over the monitor of the active form,
// of the main form, or the primary monitor; kept in the work area of the
// monitor it is centred on. Nothing when wnd's rectangle cannot be read.
void CenterWindowOver(HWND parent, HWND wnd);

// The hidden application window gets the tool style instead of the app
// style, so it has no taskbar entry of its own; the program's entry calls it
// before anything else.
void SetAppWindowToolStyle();

// A button of the custom caption (system-menu icon, minimize, maximize,
// restore, close, custom), drawn from a skin part: the part the form assigns
// from its own item, or the part its own SkinName names. BoundsRect is in
// window coordinates. A click travels as WM_SYSCOMMAND SysCommand to the
// form (OnClick when SysCommand is 0); every change of its look repaints
// the frame.
class TCaptionButton : public vcl::TPersistent {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TCaptionButton(TBaseForm* form, LRESULT hitCode, UINT sysCommand);
    ~TCaptionButton() override;

    TBaseForm* Form() const { return form_; }
    const RECT& BoundsRect() const { return bounds_; }
    // A right edge left of the left edge is a width, a bottom above the top a height.
    void SetBounds(const RECT& rect);
    bool Hot() const { return hot_; }
    void SetHot(bool value) { Set(hot_, value); }
    bool Down() const { return down_; }
    void SetDown(bool value) { Set(down_, value); }
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value) { Set(enabled_, value); }
    bool Visible() const { return visible_; }
    void SetVisible(bool value) { Set(visible_, value); }
    UINT SysCommand() const { return sysCommand_; }
    LRESULT HitCode() const { return hitCode_; }
    const String& Hint() const { return hint_; }
    void SetHint(const String& value) { hint_ = value; }
    // The button's own part reference ("Item(id)"); empty: the form's part.
    String SkinName() const;
    void SetSkinName(const String& value);
    bool HasOwnSkin() const { return !ownSkin_.SkinName.empty(); }
    void Assign(vcl::TPersistent* source) override;

    // The form's item's part of this id, unless the button has its own.
    void SetPart(TSkinItem* item, int partId);
    TSkinItemPart* Part();
    // The part's visibility and availability; neither without a part.
    void UpdateFromPart();
    // Whether the skin shows the button at all (BorderIcons decide the rest).
    bool SkinVisible() { return skinVisible_; }

    void Click();
    // The hit code at the window point; false when the button is not there.
    bool HitTest(POINT windowPoint, LRESULT& hit);
    bool MouseDown(POINT windowPoint, vcl::TShiftState shift);
    bool MouseUp(POINT windowPoint, LPARAM screenPoint);
    bool MouseMove(POINT windowPoint);
    void StopFade();

    void Paint(vcl::TCanvas* canvas);
    void DrawState(vcl::TCanvas* canvas, const RECT& rect);

    std::function<void(TBaseForm*)> OnClick;
    std::function<void(TBaseForm*, int button, vcl::TShiftState shift, int x, int y)> OnMouseDown;
    std::function<void(TBaseForm*, int button, vcl::TShiftState shift, int x, int y)> OnMouseUp;

private:
    void Set(bool& field, bool value);
    bool Under(POINT windowPoint) const;
    bool IsSysMenuIcon() const;

    TBaseForm* form_;
    RECT bounds_{0, 0, 20, 20};
    bool hot_ = false, down_ = false, enabled_ = true, visible_ = true, skinVisible_ = false;
    UINT sysCommand_;
    LRESULT hitCode_;
    String hint_;
    TSkinItemPart* part_ = nullptr;
    TControlSkinPart ownSkin_;
    std::unique_ptr<TSkinFadeAnimator> fade_;
};

class TBaseForm : public vcl::TForm {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    TBaseForm(vcl::TComponent* owner, int dummy);
    ~TBaseForm() override;
    void AfterConstruction() override;
    void Loaded() override;
    void SetBounds(int left, int top, int width, int height) override;

    TNCMetrics* NCMetrics() const { return ncMetrics_.get(); }
    // The frame the window layer would give the current border style.
    TNCMetrics* SystemMetrics() const { return systemMetrics_.get(); }

    bool SkinEnabled() const { return skinEnabled_; }
    void SetSkinEnabled(bool value);
    bool SkinActive() const { return skinActive_; }
    bool NCActive() const { return ncActive_; }
    bool ShowCaptionText() const { return showCaptionText_; }
    void SetShowCaptionText(bool value) { showCaptionText_ = value; }
    bool CaptionDragMove() const { return captionDragMove_; }
    void SetCaptionDragMove(bool value) { captionDragMove_ = value; }
    TKeepingSizeType KeepingSize() const { return keepingSize_; }
    void SetKeepingSize(TKeepingSizeType value) { keepingSize_ = value; }

    TCaptionButton* SysMenuIcon() const { return sysMenuIcon_.get(); }
    TCaptionButton* MinButton() const { return minButton_.get(); }
    TCaptionButton* MaxButton() const { return maxButton_.get(); }
    TCaptionButton* RestoreButton() const { return restoreButton_.get(); }
    TCaptionButton* CloseButton() const { return closeButton_.get(); }
    TCaptionButton* CustomButton() const { return customButton_.get(); }
    // The form's system menu at a screen point, owned by owner; the choice
    // comes back as WM_SYSCOMMAND.
    void ShowSystemMenu(HWND owner, int x, int y);
    void RestoreWindow();

    // ---- Window behaviours ----
    // The form has a taskbar entry of its own (WS_EX_APPWINDOW).
    bool TaskIcon() const { return taskIcon_; }
    void SetTaskIcon(bool value);
    // A borderless form fades in when shown and out when hidden, over
    // AnimateTime ms, where the window system can fade windows (else it just
    // shows and hides).
    bool ShowAnimate() const { return showAnimate_; }
    void SetShowAnimate(bool value) { showAnimate_ = value; }
    int AnimateTime() const { return animateTime_; }
    void SetAnimateTime(int value) { animateTime_ = value; }
    // Docking: a form moved near a screen edge docks there; with the mouse
    // away it slides out to a 2-pixel strip and back in when touched.
    bool AutoDock() const { return autoDock_; }
    void SetAutoDock(bool value);
    TAutoDockPos DockPos() const { return dockPos_; }
    void SetDockPos(TAutoDockPos value) { dockPos_ = value; }
    bool DockHidden() const { return dockHidden_; }
    // How long a slide out or in takes (ms).
    int DockAnimateTime() const { return dockAnimateTime_; }
    void SetDockAnimateTime(int value) { dockAnimateTime_ = value; }
    // A slide out or in is under way.
    bool Docking() const { return docking_; }
    // How near an edge (pixels) a moved form snaps to it.
    int SnapBuffer = 10;
    vcl::TNotifyEvent OnBeforeDock;
    vcl::TNotifyEvent OnAfterDock;
    // Snaps a proposed position to the edges of the form's monitor.
    void SnapToScreenEdges(int& x, int& y);
    // Starts a docked form's slide out to its strip (hide) or back in; the
    // form is there, DockHidden follows and OnAfterDock runs when it ends.
    void DockSlide(bool hide);
    // A system dialog box ("#32770") that the form owns is centred over the
    // form when it takes the activation from it, once per box.
    // The modal loop disables only the owner (the active window, else the
    // main form); the program's other windows stay usable.
    vcl::TModalResult ShowModal() override;

    // The custom frame is in force: a window that is not iconic, with skin
    // enabled and active.
    bool IsCustomFrame();
    void FrameChanged(bool recalc);
    void RedrawAll();
    void SaveSize();
    void ReadSystemMetrics();
    // Brings the kept outer or client size back after the frame changed size.
    virtual void RestoreSize(int reason);

protected:
    using TPaintProc = std::function<void()>;

    // Paints into dc over rect (window coordinates): straight on dc, or off
    // screen and copied once; excludeClient leaves the client area alone.
    virtual void PaintNonClient(HDC dc, const RECT& rect, bool excludeClient, bool buffered, const TPaintProc& paint);
    virtual void BeginNonClientPaint(HDC dc, bool excludeClient) {}
    virtual void EndNonClientPaint(HDC dc, bool excludeClient) {}
    // Draws the frame on Canvas(), which draws on the non-client DC meanwhile.
    virtual void PaintFrame() {}

    // Base: the caption buttons follow the border icons, and the custom
    // button looks its own part up again.
    virtual void LoadSkin();
    // A region the frame is clipped to (owned by the caller), or nullptr.
    virtual HRGN CreateWindowRegion() { return nullptr; }
    virtual void UpdateWindowRegion(bool redraw) {}
    virtual void AdjustNCCalcSize(vcl::TMessage& message);

    // Each button at its part's position in the window.
    void LayoutCaptionButtons();
    // Which buttons show, by BorderIcons, BorderStyle and the window state.
    void UpdateCaptionButtons();
    // The buttons in the order the frame paints them.
    void PaintCaptionButtons(vcl::TCanvas* canvas);
    // The non-client scroll bars attach to the window here once it exists.
    virtual void AttachNCScrollBar() {}

    // Set by the skinned form when it has (or loses) a usable skin item;
    // a change rebuilds the frame.
    void SetSkinActive(bool value);
    // The frame metrics changed: the window takes them, keeping the size
    // KeepingSize asks for. Runs no queued messages (a skin reload calls it).
    void RebuildFrame();

    void CreateWnd() override;
    void CreateParams(vcl::TCreateParams& params) override;
    void DestroyWnd() override;

    POINT ScreenToWindow(POINT screen);

private:
    bool HitTestCaptionButtons(POINT windowPoint, LRESULT& hit);
    bool CaptionButtonsMouseDown(vcl::TMessage& message);
    bool CaptionButtonsMouseUp(vcl::TMessage& message);
    void UpdateButtonsForWindowState();
    void SystemMenuClicked();
    void WMNCMouseMove(vcl::TMessage& m);
    void WMNCMouseLeave(vcl::TMessage& m);
    void WMNCLButtonDblClk(vcl::TMessage& m);
    void WMSysCommand(vcl::TMessage& m);
    void WMContextMenu(vcl::TMessage& m);
    void WMTaskbarMenu(vcl::TMessage& m);
    void WMCommand(vcl::TMessage& m);
    void WMInitMenuPopup(vcl::TMessage& m);
    void WMSize(vcl::TMessage& m);
    void WMTimer(vcl::TMessage& m);
    void WMMoving(vcl::TMessage& m);
    void WMExitSizeMove(vcl::TMessage& m);
    void WMWindowPosChanging(vcl::TMessage& m);
    void WMShowWindow(vcl::TMessage& m);
    void WMActivate(vcl::TMessage& m);
    void WMEnable(vcl::TMessage& m);
    void CentreSystemDialog(HWND dialog);
    void DockTimerTick();
    void StartDockTimer(bool on);
    void EndDockSlide(bool hide);
    bool MonitorRects(RECT& monitor, RECT& work);
    HWND FindModalOwner();
    void WMNCCalcSize(vcl::TMessage& m);
    void WMNCHitTest(vcl::TMessage& m);
    void WMSetCursor(vcl::TMessage& m);
    void WMNCLButtonDown(vcl::TMessage& m);
    void WMNCLButtonUp(vcl::TMessage& m);
    void WMEnterSizeMove(vcl::TMessage& m);
    void WMNCPaint(vcl::TMessage& m);
    void WMNCActivate(vcl::TMessage& m);
    void WMSetText(vcl::TMessage& m);
    void WMGetMinMaxInfo(vcl::TMessage& m);
    void WMPrint(vcl::TMessage& m);
    void CMShowingChanged(vcl::TMessage& m);
    void WMPrintClient(vcl::TMessage& m);
    void WMSettingChange(vcl::TMessage& m);
    void WMSizing(vcl::TMessage& m);
    void WMStyleChanging(vcl::TMessage& m);
    void WMStyleChanged(vcl::TMessage& m);

    LRESULT SizingHitTest(POINT p, LRESULT hit);
    void PaintWholeFrame(HRGN updateRegion);
    void LockRedraw(bool lock);
    vcl::TFormBorderStyle EffectiveBorderStyle();

    std::unique_ptr<TNCMetrics> ncMetrics_;
    std::unique_ptr<TNCMetrics> systemMetrics_;
    SIZE keptClient_{};
    bool clientKeptFromHandle_ = false;
    SIZE keptWindow_{};
    bool skinEnabled_ = true;
    bool skinActive_ = false;
    bool ncActive_ = false;
    bool showCaptionText_ = true;
    bool captionDragMove_ = true;
    bool redrawLocked_ = false;
    TKeepingSizeType keepingSize_ = kstUndefine;
    std::unique_ptr<TCaptionButton> sysMenuIcon_, minButton_, maxButton_, restoreButton_, closeButton_, customButton_;
    HMENU trackedMenu_ = nullptr;
    bool taskIcon_ = false;
    bool showAnimate_ = true;
    int animateTime_ = 200;
    bool autoDock_ = false;
    TAutoDockPos dockPos_ = dpNone;
    bool dockHidden_ = false;
    bool docking_ = false;
    int dockAnimateTime_ = 250;
    bool mouseInside_ = false;
    bool userMoving_ = false;
    bool dockTimer_ = false;
    bool wasActive_ = false;
    HWND centredDialog_ = nullptr;
    std::vector<HWND> keepEnabled_;
    bool sysMenuClickPending_ = false;
    DWORD sysMenuClickTick_ = 0;
};

} // namespace lx
