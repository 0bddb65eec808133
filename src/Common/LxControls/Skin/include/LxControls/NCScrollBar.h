// Skinned standard scroll bars: the bars a window has through WS_HSCROLL and
// WS_VSCROLL, and the size box between them, drawn from the skin while the
// window keeps its real scroll information. The bar subclasses the window
// (through a control's WindowProc or a raw window's procedure), paints the
// non-client bands itself and runs the arrows, the page areas, the thumb and
// the sizing grip with the mouse.
//
// The window property HookPropertyName() of a served window points to the
// bar's hook record; scroll-function redirections read it to find the bar.
//
// GUI thread only.
#pragma once

#include <functional>
#include <memory>

#include "LxControls/SkinEngine.h"
#include "vcl/Controls.h"

namespace lx {

// A small base that subclasses one window and offers hooks before and after
// each of its messages. The window procedure hook of an attached control,
// or the procedure of a raw window, is restored on destruction: an attached
// control must outlive its skin control (controls own theirs).
class TSkinControl {
public:
    TSkinControl(vcl::TControl* control, TLxSkinEngine* engine);
    virtual ~TSkinControl();
    TSkinControl(const TSkinControl&) = delete;
    TSkinControl& operator=(const TSkinControl&) = delete;

    TLxSkinEngine* Engine() const { return engine_; }
    vcl::TControl* Control() const { return control_; }
    vcl::TWinControl* AttachedControl() const { return attachedControl_; }
    HWND Handle() const { return handle_; }
    bool Redraw() const { return redraw_; }
    bool Subclassed() const { return subclassed_; }

    // Paints the non-client part on dc, or on a window DC limited to region
    // (null or 1: the whole window) when dc is null. Faults are swallowed.
    void PaintNonClient(HDC dc, HRGN region);

protected:
    // True: the message goes on to the window's own handling, then AfterMessage.
    virtual bool BeforeMessage(vcl::TMessage& message) = 0;
    virtual void AfterMessage(vcl::TMessage& message);
    virtual void WindowDestroyed();
    virtual void FillBackground(HDC dc, const RECT& rect);
    virtual void Paint(HDC dc, const RECT& windowRect) = 0;

    // Hooks the control's window procedure (once) and serves its window.
    void HookControl(vcl::TWinControl* control);
    // Gives a raw window the bar's procedure (undoing a previous one first).
    void HookWindow(HWND wnd);
    // The window's own handling of message, by whichever hook is in place.
    void CallPrevious(vcl::TMessage& message);
    void SetHandle(HWND wnd) { handle_ = wnd; }
    const RECT& LastWindowRect() const { return windowRect_; }

private:
    void WindowProc(vcl::TMessage& message);
    void Unhook();

    TLxSkinEngine* engine_;
    vcl::TControl* control_;
    vcl::TWinControl* attachedControl_ = nullptr;
    vcl::TWndMethod previousHook_;
    HWND rawWindow_ = nullptr;
    WNDPROC instance_ = nullptr;
    WNDPROC previousProc_ = nullptr;
    HWND handle_ = nullptr;
    RECT windowRect_{};
    bool redraw_ = true;
    bool subclassed_ = false;
};

class TNCScrollBar;

// What scroll-function redirections read from a served window's property.
struct TScrollHookRecord {
    TNCScrollBar* Bar = nullptr;
    void (*Repaint)(void* data) = nullptr;
    void* RepaintData = nullptr;
    bool Active = false;
    bool SuppressSystemRedraw = true;
    bool HandleTimers = true;
    bool TimerClipping = true;
    bool UseTrackPos = false;
    bool DeleteAllInProgress = false;
    int TrackPos = 0;
};

// The name of the window property that points to a TScrollHookRecord.
LPCWSTR HookPropertyName();

// The rectangles of wnd's standard bars and size box in window coordinates
// (empty for a bar the window lacks); false when wnd has no rectangle.
bool GetScrollBarRects(HWND wnd, RECT& horz, RECT& vert, RECT& sizeBox);

class TNCScrollBar : public TSkinControl {
public:
    // Elements of a bar, for HotElement and PressedElement.
    enum TElement : int {
        seNone = 0, seLeftArrow = 1, seRightArrow = 2, seUpArrow = 3, seDownArrow = 4, seHorzThumb = 5, seVertThumb = 6
    };
    // Areas along a bar, as GetBarElement answers them.
    enum TBarArea : int {
        baFirstArrow = 0, baSecondArrow = 1, baPageBefore = 2, baPageAfter = 3, baThumb = 5, baBeyond = -1, baNone = -2
    };
    static constexpr UINT_PTR RepeatTimerId = 0xFFFF;
    static constexpr UINT RepeatInterval = 50;

    TNCScrollBar(vcl::TControl* control, TLxSkinEngine* engine);
    ~TNCScrollBar() override;

    void AttachControl(vcl::TWinControl* control, bool thumbTracking);
    void AttachWindow(HWND wnd, bool thumbTracking);
    void LoadSkinItems();
    void Assign(const TNCScrollBar& source);

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool AddSizeGrid() const { return addSizeGrid_; }
    void SetAddSizeGrid(bool on) { addSizeGrid_ = on; }
    const String& SkinName() const { return skinName_; }
    void SetSkinName(const String& name);
    const String& SizeGridSkinName() const { return sizeGridSkinName_; }
    void SetSizeGridSkinName(const String& name);
    void SetTimerClipping(bool on) { hook_.TimerClipping = on; }
    int HorzScrollUnit() const { return horzScrollUnit_; }
    void SetHorzScrollUnit(int n) { horzScrollUnit_ = n; }
    int VertScrollUnit() const { return vertScrollUnit_; }
    void SetVertScrollUnit(int n) { vertScrollUnit_ = n; }

    bool Active() const { return hook_.Active; }
    bool Tracking() const { return tracking_; }
    int HotElement() const { return hotElement_; }
    int PressedElement() const { return pressedElement_; }
    TScrollHookRecord& HookRecord() { return hook_; }

    // Bar geometry after the last update: window coordinates.
    const RECT& HorzRect() const { return horzRect_; }
    const RECT& VertRect() const { return vertRect_; }
    const RECT& SizeBoxRect() const { return sizeBoxRect_; }
    bool SizeBoxShown() const { return sizeBoxShown_; }
    int ThumbPos(int bar) const { return bars_[bar].ThumbPos; }
    int ThumbSize(int bar) const { return bars_[bar].ThumbSize; }
    int ArrowLength(int bar) const { return bars_[bar].ArrowLength; }
    int TrackLength(int bar) const { return bars_[bar].TrackLength; }
    bool Scrollable(int bar) const { return bars_[bar].Scrollable; }

    // Recomputes the rectangles and both bars' thumbs from the window.
    void UpdateGeometry();
    void UpdateBarInfo(int bar);
    // The area at offset along bar (client coordinates of the bar's direction).
    int GetBarElement(int offset, int bar) const;

protected:
    bool BeforeMessage(vcl::TMessage& message) override;
    void AfterMessage(vcl::TMessage& message) override;
    void WindowDestroyed() override;
    void Paint(HDC dc, const RECT& windowRect) override;

private:
    struct TBarState {
        SCROLLINFO Info{};
        int ArrowLength = 0;
        int TrackLength = 0;
        int ArrowMetric = 0;
        int ThumbSize = 0;
        int ThumbPos = 0;
        bool Scrollable = false;
    };

    void AttachCommon(HWND wnd, bool thumbTracking);
    void RemoveHookProperty();
    void Repaint();
    static void RepaintThunk(void* data);
    bool HandleNCPaint(vcl::TMessage& message);
    void HandlePrint(vcl::TMessage& message);
    bool HandleMouseMove(vcl::TMessage& message);
    bool HandleMouseDown(vcl::TMessage& message);
    bool HandleMouseLeave(vcl::TMessage& message);
    void HandleScroll(vcl::TMessage& message);
    void SetHotElement(int element);
    void SetPressedElement(int element);
    void SetGripHot(bool hot);
    void StartRepeat(UINT scrollMessage, WORD code);
    void StopRepeat();
    void SendScroll(UINT scrollMessage, WORD code, int position = 0);
    void ThumbTrackingLoop(int bar, UINT scrollMessage);
    // start: the press, in screen coordinates.
    void SizeTrackingLoop(POINT start);
    bool OverBars(POINT windowPoint) const;
    void PaintBar(HDC dc, int bar, const RECT& rect);
    void PaintSizeBox(HDC dc);
    bool SizeBoxHasGrip() const;
    RECT ArrowRect(int bar, const RECT& barRect, bool second) const;

    String skinName_ = u"ScrollBar";
    String sizeGridSkinName_ = u"SizeGrid";
    // Looks the items up again when the engine reloaded since (a reload frees them).
    void RefreshItems();

    TSkinItem* skinItem_ = nullptr;
    TSkinItem* sizeGridItem_ = nullptr;
    unsigned itemsGeneration_ = 0;
    bool enabled_ = true;
    bool addSizeGrid_ = false;
    TBarState bars_[2];
    RECT horzRect_{}, vertRect_{}, sizeBoxRect_{};
    bool sizeBoxShown_ = false;
    bool gripHot_ = false;
    HCURSOR gripSavedCursor_ = nullptr;
    int hotElement_ = seNone;
    int pressedElement_ = seNone;
    bool tracking_ = false;
    POINT dragStart_{};
    int dragStartThumbPos_ = 0;
    UINT repeatMessage_ = 0;
    WORD repeatCode_ = 0;
    bool repeating_ = false;
    bool thumbTracking_ = false;
    int horzScrollUnit_ = 1;
    int vertScrollUnit_ = 1;
    TScrollHookRecord hook_;
    // Shared with the tracking loops, which outlive neither the bar nor its
    // window: a message they dispatch may destroy either.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace lx
