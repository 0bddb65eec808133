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

    int CaptionHeight() const { return m_captionHeight; }
    int Top() const { return m_top; }
    int Left() const { return m_left; }
    int Right() const { return m_right; }
    int Bottom() const { return m_bottom; }
    void SetCaptionHeight(int value) { Set(m_captionHeight, value); }
    void SetTop(int value) { Set(m_top, value); }
    void SetLeft(int value) { Set(m_left, value); }
    void SetRight(int value) { Set(m_right, value); }
    void SetBottom(int value) { Set(m_bottom, value); }
    // All five at once, between one before/after pair.
    void SetAll(int captionHeight, int top, int left, int right, int bottom);
    // The defaults again, between one before/after pair.
    void Reset();
    void Assign(vcl::TPersistent* source) override;

    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate() { --m_updateCount; }

    std::function<void(TNCMetrics*)> OnBeforeChange;
    std::function<void(TNCMetrics*)> OnChange;

private:
    void Set(int& field, int value);
    void Before();
    void After();

    int m_captionHeight = kDefaultCaptionHeight;
    int m_top = kDefaultBorder, m_left = kDefaultBorder, m_right = kDefaultBorder, m_bottom = kDefaultBorder;
    int m_updateCount = 0;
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

    TBaseForm* Form() const { return m_form; }
    const RECT& BoundsRect() const { return m_bounds; }
    // A right edge left of the left edge is a width, a bottom above the top a height.
    void SetBounds(const RECT& rect);
    bool Hot() const { return m_hot; }
    void SetHot(bool value) { Set(m_hot, value); }
    bool Down() const { return m_down; }
    void SetDown(bool value) { Set(m_down, value); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value) { Set(m_enabled, value); }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { Set(m_visible, value); }
    // A fade between its looks runs, or the look it ended at is still to be painted.
    bool Fading() const;
    UINT SysCommand() const { return m_sysCommand; }
    LRESULT HitCode() const { return m_hitCode; }
    const String& Hint() const { return m_hint; }
    void SetHint(const String& value) { m_hint = value; }
    // The button's own part reference ("Item(id)"); empty: the form's part.
    String SkinName() const;
    void SetSkinName(const String& value);
    bool HasOwnSkin() const { return !m_ownSkin.SkinName.empty(); }
    void Assign(vcl::TPersistent* source) override;

    // The form's item's part of this id, unless the button has its own.
    void SetPart(TSkinItem* item, int partId);
    TSkinItemPart* Part();
    // The part's visibility and availability; neither without a part.
    void UpdateFromPart();
    // Whether the skin shows the button at all (BorderIcons decide the rest).
    bool SkinVisible() { return m_skinVisible; }

    void Click();
    // The hit code at the window point; false when the button is not there.
    bool HitTest(POINT windowPoint, LRESULT& hit);
    bool MouseDown(POINT windowPoint, vcl::TShiftState shift);
    bool MouseUp(POINT windowPoint, LPARAM screenPoint);
    bool MouseMove(POINT windowPoint);
    // For a hint of the form at the cursor: with a Hint and the cursor on the
    // visible button, the hint becomes the button's, for as long as the
    // cursor stays on it.
    bool HintShow(vcl::THintInfo& info);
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

    TBaseForm* m_form;
    RECT m_bounds{0, 0, 20, 20};
    bool m_hot = false, m_down = false, m_enabled = true, m_visible = true, m_skinVisible = false;
    UINT m_sysCommand;
    LRESULT m_hitCode;
    String m_hint;
    TSkinItemPart* m_part = nullptr;
    TControlSkinPart m_ownSkin;
    std::unique_ptr<TSkinFadeAnimator> m_fade;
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

    TNCMetrics* NCMetrics() const { return m_ncMetrics.get(); }
    // The frame the window layer would give the current border style.
    TNCMetrics* SystemMetrics() const { return m_systemMetrics.get(); }

    bool SkinEnabled() const { return m_skinEnabled; }
    void SetSkinEnabled(bool value);
    bool SkinActive() const { return m_skinActive; }
    bool NCActive() const { return m_ncActive; }
    bool ShowCaptionText() const { return m_showCaptionText; }
    void SetShowCaptionText(bool value) { m_showCaptionText = value; }
    bool CaptionDragMove() const { return m_captionDragMove; }
    void SetCaptionDragMove(bool value) { m_captionDragMove = value; }
    TKeepingSizeType KeepingSize() const { return m_keepingSize; }
    void SetKeepingSize(TKeepingSizeType value) { m_keepingSize = value; }

    TCaptionButton* SysMenuIcon() const { return m_sysMenuIcon.get(); }
    TCaptionButton* MinButton() const { return m_minButton.get(); }
    TCaptionButton* MaxButton() const { return m_maxButton.get(); }
    TCaptionButton* RestoreButton() const { return m_restoreButton.get(); }
    TCaptionButton* CloseButton() const { return m_closeButton.get(); }
    TCaptionButton* CustomButton() const { return m_customButton.get(); }
    // The form's system menu at a screen point, owned by owner; the choice
    // comes back as WM_SYSCOMMAND.
    void ShowSystemMenu(HWND owner, int x, int y);
    void RestoreWindow();

    // ---- Window behaviours ----
    // The form has a taskbar entry of its own (WS_EX_APPWINDOW).
    bool TaskIcon() const { return m_taskIcon; }
    void SetTaskIcon(bool value);
    // A borderless form fades in when shown and out when hidden, over
    // AnimateTime ms, where the window system can fade windows (else it just
    // shows and hides).
    bool ShowAnimate() const { return m_showAnimate; }
    void SetShowAnimate(bool value) { m_showAnimate = value; }
    int AnimateTime() const { return m_animateTime; }
    void SetAnimateTime(int value) { m_animateTime = value; }
    // Docking: a form moved near a screen edge docks there; with the mouse
    // away it slides out to a 2-pixel strip and back in when touched.
    bool AutoDock() const { return m_autoDock; }
    void SetAutoDock(bool value);
    TAutoDockPos DockPos() const { return m_dockPos; }
    void SetDockPos(TAutoDockPos value) { m_dockPos = value; }
    bool DockHidden() const { return m_dockHidden; }
    // How long a slide out or in takes (ms).
    int DockAnimateTime() const { return m_dockAnimateTime; }
    void SetDockAnimateTime(int value) { m_dockAnimateTime = value; }
    // A slide out or in is under way.
    bool Docking() const { return m_docking; }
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

public:
    POINT ClientToWindow(POINT client);

private:
    bool HitTestCaptionButtons(POINT windowPoint, LRESULT& hit);
    bool CaptionButtonsMouseDown(vcl::TMessage& message);
    bool CaptionButtonsMouseUp(vcl::TMessage& message);
    void UpdateButtonsForWindowState();
    void SystemMenuClicked();
    void WMNCMouseMove(vcl::TMessage& m);
    void WMNCMouseLeave(vcl::TMessage& m);
    void CMHintShow(vcl::TMessage& m);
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

    std::unique_ptr<TNCMetrics> m_ncMetrics;
    std::unique_ptr<TNCMetrics> m_systemMetrics;
    SIZE m_keptClient{};
    bool m_clientKeptFromHandle = false;
    SIZE m_keptWindow{};
    bool m_skinEnabled = true;
    bool m_skinActive = false;
    bool m_ncActive = false;
    bool m_showCaptionText = true;
    bool m_captionDragMove = true;
    bool m_redrawLocked = false;
    TKeepingSizeType m_keepingSize = kstUndefine;
    std::unique_ptr<TCaptionButton> m_sysMenuIcon, m_minButton, m_maxButton, m_restoreButton, m_closeButton,
        m_customButton;
    HMENU m_trackedMenu = nullptr;
    bool m_taskIcon = false;
    bool m_showAnimate = true;
    int m_animateTime = 200;
    bool m_autoDock = false;
    TAutoDockPos m_dockPos = dpNone;
    bool m_dockHidden = false;
    bool m_docking = false;
    int m_dockAnimateTime = 250;
    bool m_mouseInside = false;
    bool m_userMoving = false;
    bool m_dockTimer = false;
    bool m_wasActive = false;
    HWND m_centredDialog = nullptr;
    std::vector<HWND> m_keepEnabled;
    bool m_sysMenuClickPending = false;
    DWORD m_sysMenuClickTick = 0;
};

} // namespace lx
