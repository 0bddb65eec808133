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

    TLxSkinEngine* Engine() const { return m_engine; }
    vcl::TControl* Control() const { return m_control; }
    vcl::TWinControl* AttachedControl() const { return m_attachedControl; }
    HWND Handle() const { return m_handle; }
    bool Redraw() const { return m_redraw; }
    bool Subclassed() const { return m_subclassed; }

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
    void SetHandle(HWND wnd) { m_handle = wnd; }
    const RECT& LastWindowRect() const { return m_windowRect; }

private:
    void WindowProc(vcl::TMessage& message);
    void Unhook();

    TLxSkinEngine* m_engine;
    vcl::TControl* m_control;
    vcl::TWinControl* m_attachedControl = nullptr;
    vcl::TWndMethod m_previousHook;
    HWND m_rawWindow = nullptr;
    WNDPROC m_instance = nullptr;
    WNDPROC m_previousProc = nullptr;
    HWND m_handle = nullptr;
    RECT m_windowRect{};
    bool m_redraw = true;
    bool m_subclassed = false;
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
        seNone = 0,
        seLeftArrow = 1,
        seRightArrow = 2,
        seUpArrow = 3,
        seDownArrow = 4,
        seHorzThumb = 5,
        seVertThumb = 6
    };
    // Areas along a bar, as GetBarElement answers them.
    enum TBarArea : int {
        baFirstArrow = 0,
        baSecondArrow = 1,
        baPageBefore = 2,
        baPageAfter = 3,
        baThumb = 5,
        baBeyond = -1,
        baNone = -2
    };
    static constexpr UINT_PTR RepeatTimerId = 0xFFFF;
    static constexpr UINT RepeatInterval = 50;

    TNCScrollBar(vcl::TControl* control, TLxSkinEngine* engine);
    ~TNCScrollBar() override;

    void AttachControl(vcl::TWinControl* control, bool thumbTracking);
    void AttachWindow(HWND wnd, bool thumbTracking);
    void LoadSkinItems();
    void Assign(const TNCScrollBar& source);

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    bool AddSizeGrid() const { return m_addSizeGrid; }
    void SetAddSizeGrid(bool on) { m_addSizeGrid = on; }
    const String& SkinName() const { return m_skinName; }
    void SetSkinName(const String& name);
    const String& SizeGridSkinName() const { return m_sizeGridSkinName; }
    void SetSizeGridSkinName(const String& name);
    void SetTimerClipping(bool on) { m_hook.TimerClipping = on; }
    int HorzScrollUnit() const { return m_horzScrollUnit; }
    void SetHorzScrollUnit(int n) { m_horzScrollUnit = n; }
    int VertScrollUnit() const { return m_vertScrollUnit; }
    void SetVertScrollUnit(int n) { m_vertScrollUnit = n; }

    bool Active() const { return m_hook.Active; }
    bool Tracking() const { return m_tracking; }
    int HotElement() const { return m_hotElement; }
    int PressedElement() const { return m_pressedElement; }
    TScrollHookRecord& HookRecord() { return m_hook; }

    // Bar geometry after the last update: window coordinates.
    const RECT& HorzRect() const { return m_horzRect; }
    const RECT& VertRect() const { return m_vertRect; }
    const RECT& SizeBoxRect() const { return m_sizeBoxRect; }
    bool SizeBoxShown() const { return m_sizeBoxShown; }
    int ThumbPos(int bar) const { return m_bars[bar].ThumbPos; }
    int ThumbSize(int bar) const { return m_bars[bar].ThumbSize; }
    int ArrowLength(int bar) const { return m_bars[bar].ArrowLength; }
    int TrackLength(int bar) const { return m_bars[bar].TrackLength; }
    bool Scrollable(int bar) const { return m_bars[bar].Scrollable; }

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

    String m_skinName = u"ScrollBar";
    String m_sizeGridSkinName = u"SizeGrid";
    // Looks the items up again when the engine reloaded since (a reload frees them).
    void RefreshItems();

    TSkinItem* m_skinItem = nullptr;
    TSkinItem* m_sizeGridItem = nullptr;
    unsigned m_itemsGeneration = 0;
    bool m_enabled = true;
    bool m_addSizeGrid = false;
    TBarState m_bars[2];
    RECT m_horzRect{}, m_vertRect{}, m_sizeBoxRect{};
    bool m_sizeBoxShown = false;
    bool m_gripHot = false;
    HCURSOR m_gripSavedCursor = nullptr;
    int m_hotElement = seNone;
    int m_pressedElement = seNone;
    bool m_tracking = false;
    POINT m_dragStart{};
    int m_dragStartThumbPos = 0;
    UINT m_repeatMessage = 0;
    WORD m_repeatCode = 0;
    bool m_repeating = false;
    bool m_thumbTracking = false;
    int m_horzScrollUnit = 1;
    int m_vertScrollUnit = 1;
    TScrollHookRecord m_hook;
    // Shared with the tracking loops, which outlive neither the bar nor its
    // window: a message they dispatch may destroy either.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace lx
