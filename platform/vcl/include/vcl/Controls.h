// Controls: TControl (position, visibility, text, colour, font, mouse) drawn by
// its parent, TWinControl with a window of its own (creation parameters,
// window procedure chain, focus, keyboard, alignment, painting), and the
// custom, graphic and scrolling bases the program's controls derive from.
#pragma once

#include <vector>

#include "vcl/Graphics.h"

namespace vcl {

// Messages of the class library (CM_ for components, CN_ for notifications reflected to controls).
inline constexpr UINT CM_BASE = 0xB000;
inline constexpr UINT CM_ACTIVATE = CM_BASE + 0, CM_DEACTIVATE = CM_BASE + 1, CM_GOTFOCUS = CM_BASE + 2,
    CM_LOSTFOCUS = CM_BASE + 3, CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5, CM_DIALOGCHAR = CM_BASE + 6,
    CM_FOCUSCHANGED = CM_BASE + 7, CM_PARENTFONTCHANGED = CM_BASE + 8, CM_PARENTCOLORCHANGED = CM_BASE + 9,
    CM_HITTEST = CM_BASE + 10, CM_VISIBLECHANGED = CM_BASE + 11, CM_ENABLEDCHANGED = CM_BASE + 12,
    CM_COLORCHANGED = CM_BASE + 13, CM_FONTCHANGED = CM_BASE + 14, CM_CURSORCHANGED = CM_BASE + 15,
    CM_CTL3DCHANGED = CM_BASE + 16, CM_TEXTCHANGED = CM_BASE + 18, CM_MOUSEENTER = CM_BASE + 19,
    CM_MOUSELEAVE = CM_BASE + 20, CM_BUTTONPRESSED = CM_BASE + 24, CM_SHOWINGCHANGED = CM_BASE + 25,
    CM_ENTER = CM_BASE + 26, CM_EXIT = CM_BASE + 27, CM_DESIGNHITTEST = CM_BASE + 28, CM_WANTSPECIALKEY = CM_BASE + 30,
    CM_RELEASE = CM_BASE + 33, CM_SHOWHINTCHANGED = CM_BASE + 34, CM_PARENTSHOWHINTCHANGED = CM_BASE + 35,
    CM_SYSCOLORCHANGE = CM_BASE + 36, CM_TABSTOPCHANGED = CM_BASE + 40, CM_CONTROLLISTCHANGE = CM_BASE + 44,
    CM_CHILDKEY = CM_BASE + 46, CM_DRAG = CM_BASE + 47, CM_HINTSHOW = CM_BASE + 48, CM_RECREATEWND = CM_BASE + 51,
    CM_INVALIDATE = CM_BASE + 52, CM_CONTROLCHANGE = CM_BASE + 54, CM_BORDERCHANGED = CM_BASE + 59,
    CM_PARENTBIDIMODECHANGED = CM_BASE + 61, CM_MOUSEWHEEL = CM_BASE + 67;
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND, CN_NOTIFY = CN_BASE + WM_NOTIFY,
    CN_KEYDOWN = CN_BASE + WM_KEYDOWN, CN_KEYUP = CN_BASE + WM_KEYUP, CN_CHAR = CN_BASE + WM_CHAR,
    CN_DRAWITEM = CN_BASE + WM_DRAWITEM, CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM,
    CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT, CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC,
    CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = unsigned;   // bits (1 << TAnchorKind)
inline constexpr TAnchors AnchorsDefault = (1u << akLeft) | (1u << akTop);
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = unsigned;   // bits (1 << TShiftFlag)
using TCursor = int;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
    crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11, crDrag = -12, crNoDrop = -13,
    crHSplit = -14, crVSplit = -15, crNo = -18, crAppStart = -19, crHelp = -20, crHandPoint = -21, crSizeAll = -22;

extern const EnumInfo AlignInfo;
extern const EnumInfo AnchorInfo;

// Control style bits.
inline constexpr unsigned csAcceptsControls = 1, csCaptureMouse = 2, csDesignInteractive = 4, csClickEvents = 8,
    csFramed = 0x10, csSetCaption = 0x20, csOpaque = 0x40, csDoubleClicks = 0x80, csFixedWidth = 0x100,
    csFixedHeight = 0x200, csNoDesignVisible = 0x400, csReplicatable = 0x800, csNoStdEvents = 0x1000,
    csDisplayDragImage = 0x2000, csReflector = 0x4000, csActionClient = 0x8000, csMenuEvents = 0x10000,
    csParentBackground = 0x20000;
// Control state bits.
inline constexpr unsigned csLButtonDown = 1, csClicked = 2, csPalette = 4, csReadingState = 8, csAlignmentNeeded = 0x10,
    csFocusing = 0x20, csCreating = 0x40, csPaintCopy = 0x80, csCustomPaint = 0x100, csDestroyingHandle = 0x200,
    csDocking = 0x400;

using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TKeyEvent = std::function<void(TObject* sender, WORD& key, TShiftState shift)>;
using TKeyPressEvent = std::function<void(TObject* sender, WCHAR& key)>;
using TWndMethod = std::function<void(TMessage&)>;

// Dragging controls (vcl/DragDrop.h has the drag objects and the manager).
class TDragObject;
class TDragImageList;
enum TDragMode { dmManual, dmAutomatic };
enum TDragState { dsDragEnter, dsDragLeave, dsDragMove };
extern const EnumInfo DragModeInfo;
// `source` is the dragged control, or the drag object OnStartDrag made.
using TStartDragEvent = std::function<void(TObject* sender, TDragObject*& dragObject)>;
using TDragOverEvent = std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
// `target` is the control that took the drop, null when nothing did.
using TEndDragEvent = std::function<void(TObject* sender, TObject* target, int x, int y)>;

TShiftState KeysToShiftState(WPARAM keys);
TShiftState KeyDataToShiftState(LPARAM keyData);

class TWinControl;

class TControl : public TComponent {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TControl(TComponent* owner);
    ~TControl() override;

    // The window procedure chain: WindowProc is WndProc unless a hook replaced it.
    TWndMethod WindowProc;
    virtual void WndProc(TMessage& message);
    LRESULT Perform(UINT msg, WPARAM wParam, LPARAM lParam);

    TWinControl* Parent() const { return parent_; }
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;
    int Left() const { return left_; }
    int Top() const { return top_; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    void SetLeft(int v) { SetBounds(v, top_, width_, height_); }
    void SetTop(int v) { SetBounds(left_, v, width_, height_); }
    void SetWidth(int v) { SetBounds(left_, top_, v, height_); }
    void SetHeight(int v) { SetBounds(left_, top_, width_, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return RECT{left_, top_, left_ + width_, top_ + height_}; }
    virtual RECT ClientRect();
    int ClientWidth() { return ClientRect().right; }
    int ClientHeight() { return ClientRect().bottom; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    virtual POINT ClientOrigin();   // screen position of the client area
    POINT ClientToScreen(POINT p);
    POINT ScreenToClient(POINT p);

    TAlign Align() const { return align_; }
    void SetAlign(TAlign align);
    TAnchors Anchors() const { return anchors_; }
    void SetAnchors(TAnchors anchors);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    virtual bool Showing() const;   // visible with every parent
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    String Caption() const { return GetText(); }
    void SetCaption(const String& s) { SetText(s); }
    String Text() const { return GetText(); }
    virtual String GetText() const { return text_; }
    virtual void SetText(const String& text);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    bool ParentColor() const { return parentColor_; }
    void SetParentColor(bool on);
    TFont* Font() const { return font_.get(); }
    void SetFont(TFont* font) { font_->Assign(font); }
    bool ParentFont() const { return parentFont_; }
    void SetParentFont(bool on);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);
    String Hint() const { return hint_; }
    void SetHint(const String& hint) { hint_ = hint; }
    bool ShowHint() const { return showHint_; }
    void SetShowHint(bool on);
    bool ParentShowHint() const { return parentShowHint_; }
    void SetParentShowHint(bool on);
    bool MouseCapture() const;
    void SetMouseCapture(bool on);
    unsigned ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
    unsigned ControlState = 0;

    virtual void Invalidate();
    virtual void Update();
    virtual void Repaint();
    void Refresh() { Repaint(); }
    void BringToFront();
    void SendToBack();

    TNotifyEvent OnClick;
    TNotifyEvent OnDblClick;
    TMouseEvent OnMouseDown;
    TMouseEvent OnMouseUp;
    TMouseMoveEvent OnMouseMove;
    TNotifyEvent OnMouseEnter;
    TNotifyEvent OnMouseLeave;
    TNotifyEvent OnResize;

    virtual void Click();
    virtual void DblClick();
    void Loaded() override;

    // ---- Dragging ----
    // dmAutomatic starts a drag (past the drag threshold) from a left press.
    TDragMode DragMode() const { return dragMode_; }
    void SetDragMode(TDragMode mode) { dragMode_ = mode; }
    // Shown while the pointer is over a target that accepts; crNoDrop elsewhere.
    TCursor DragCursor() const { return dragCursor_; }
    void SetDragCursor(TCursor cursor) { dragCursor_ = cursor; }
    // Starts dragging this control: at once, or once the pointer has moved
    // more than `threshold` pixels (below 0: the system's drag threshold)
    // with the button held. Until then press and release stay a click.
    void BeginDrag(bool immediate, int threshold = -1);
    // Ends this control's drag: dropped where the pointer is, or cancelled.
    void EndDrag(bool drop);
    bool Dragging() const;
    // The images shown under the pointer while this control is dragged.
    virtual TDragImageList* GetDragImages() { return nullptr; }
    // A drop on this control: OnDragDrop.
    virtual void DragDrop(TObject* source, int x, int y);
    TStartDragEvent OnStartDrag;
    TDragOverEvent OnDragOver;
    TDragDropEvent OnDragDrop;
    TEndDragEvent OnEndDrag;

protected:
    void DefaultHandler(TMessage& message) override;
    virtual void MouseDown(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseUp(TMouseButton button, TShiftState shift, int x, int y);
    virtual void MouseMove(TShiftState shift, int x, int y);
    virtual void Resize();
    virtual void VisibleChanging() {}
    void RequestAlign();
    // Bounds as alignment and the window system set them (the anchor origin stays).
    void UpdateBoundsRect(const RECT& r);
    void SendCancelMode();
    virtual void FontChanged();
    // Dragging: OnStartDrag; something dragged over this control (accept
    // starts true only with an OnDragOver, which decides); the drag ended.
    virtual void DoStartDrag(TDragObject*& dragObject);
    virtual void DragOver(TObject* source, int x, int y, TDragState state, bool& accept);
    virtual void DoEndDrag(TObject* target, int x, int y);
    // Initial state of classes that start hidden (forms), without notifications.
    void InitVisible(bool visible) { visible_ = visible; }
    // The text kept while there is no window to hold it.
    void KeepText(const String& text) { text_ = text; }

private:
    friend class TWinControl;
    void WMMouseButton(TMessage& m);
    void WMMouseMove(TMessage& m);
    void CMParentColorChanged(TMessage& m);
    void CMParentFontChanged(TMessage& m);
    void CMParentShowHintChanged(TMessage& m);
    void CMMouseEnter(TMessage& m);
    void CMMouseLeave(TMessage& m);
    void MouseCrossed(const TNotifyEvent& event, UINT msg, const TMessage& m);
    void SetParentFlag(bool& flag, bool on, UINT changed);
    void WMCancelMode(TMessage& m);
    void CMDrag(TMessage& m);
    void CaptureAnchors();
    friend struct DragRun;
    friend class TDragControlObject;

    TWinControl* parent_ = nullptr;
    int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
    TAlign align_ = alNone;
    TAnchors anchors_ = AnchorsDefault;
    struct {
        int left = 0, top = 0, width = 0, height = 0, parentWidth = 0, parentHeight = 0;
        bool valid = false;
    } anchorOrigin_;
    bool visible_ = true;
    bool enabled_ = true;
    String text_;
    TColor color_ = clWindow;
    bool parentColor_ = false;
    std::unique_ptr<TFont> font_;
    bool parentFont_ = true;
    TCursor cursor_ = crDefault;
    String hint_;
    bool showHint_ = false;
    bool parentShowHint_ = true;
    TDragMode dragMode_ = dmManual;
    TCursor dragCursor_ = crDrag;
};

// Window creation parameters, filled by CreateParams.
struct TCreateParams {
    String Caption;
    DWORD Style = 0;
    DWORD ExStyle = 0;
    int X = 0, Y = 0, Width = 0, Height = 0;
    HWND WndParent = nullptr;
    void* Param = nullptr;
    WNDCLASSW WindowClass;
    String WinClassName;
};

class TWinControl : public TControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TWinControl(TComponent* owner);
    ~TWinControl() override;

    HWND Handle();   // created on demand
    bool HandleAllocated() const { return handle_ != nullptr; }
    void HandleNeeded();
    void RecreateWnd();
    void DestroyHandle();
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND wnd);
    static TWinControl* FindControl(HWND wnd);

    int ControlCount() const { return static_cast<int>(controls_.size()); }
    TControl* Controls(int index) const { return controls_.at(static_cast<size_t>(index)); }
    // Stored children: the controls it holds that root owns.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(TControl* control) const;
    TControl* ControlAtPos(POINT clientPoint, bool allowDisabled, bool allowWinControls = false);

    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return tabStop_; }
    void SetTabStop(bool on);
    virtual bool CanFocus();
    virtual void SetFocus();
    bool Focused() const;
    // The tab-order list of the windowed controls below this one (depth first).
    void GetTabOrderList(std::vector<TWinControl*>& list);
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent);
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

    bool DoubleBuffered() const { return doubleBuffered_; }
    void SetDoubleBuffered(bool on);
    void DisableAlign() { ++alignDisabled_; }
    void EnableAlign();
    void Realign();
    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    void SetBounds(int left, int top, int width, int height) override;
    RECT ClientRect() override;
    POINT ClientOrigin() override;
    bool Showing() const override;
    String GetText() const override;   // the window's text while it has one
    void PaintTo(HDC dc, int x, int y);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    void WndProc(TMessage& message) override;
    virtual void DoEnter();
    virtual void DoExit();

protected:
    virtual void CreateParams(TCreateParams& params);
    // Makes the window of a system class (its procedure becomes DefWndProc).
    void CreateSubClass(TCreateParams& params, LPCWSTR className);
    virtual void CreateWnd();
    virtual void CreateWindowHandle(const TCreateParams& params);
    virtual void DestroyWnd();
    virtual void CreateHandle();
    void DefaultHandler(TMessage& message) override;
    WNDPROC DefWndProc = DefWindowProcW;
    virtual void AlignControls(TControl* control, RECT& rect);
    virtual void AdjustClientRect(RECT& rect) {}
    virtual void PaintWindow(HDC dc) {}
    void PaintControls(HDC dc, TControl* first);
    void PaintHandler(TMessage& m);
    virtual bool KeyDown(WORD& key, TShiftState shift);
    virtual bool KeyPress(WCHAR& key);
    virtual bool KeyUp(WORD& key, TShiftState shift);
    // The control's own key events, without a form's preview.
    bool FireKeyDown(WORD& key, TShiftState shift);
    bool FireKeyPress(WCHAR& key);
    bool FireKeyUp(WORD& key, TShiftState shift);
    void UpdateShowing();
    void FontChanged() override;

private:
    friend class TControl;
    friend LRESULT VclWndProc(HWND, UINT, WPARAM, LPARAM);
    bool IsControlMouseMsg(TMessage& m);
    void UpdateMouseControl(TControl* over);
    void LeaveFocusAndTabOrder();
    void WMPaint(TMessage& m);
    void WMEraseBkgnd(TMessage& m);
    void WMSize(TMessage& m);
    void WMMove(TMessage& m);
    void WMWindowPosChanged(TMessage& m);
    void WMSetFocus(TMessage& m);
    void WMKillFocus(TMessage& m);
    void WMKeyDown(TMessage& m);
    void WMKeyUp(TMessage& m);
    void WMChar(TMessage& m);
    void WMSetCursor(TMessage& m);
    void WMMouseLeave(TMessage& m);
    void ReflectToChild(HWND child, TMessage& m);
    void WMCommand(TMessage& m);
    void WMNotify(TMessage& m);
    void WMDrawItem(TMessage& m);
    void WMMeasureItem(TMessage& m);
    void WMCtlColor(TMessage& m);
    void CMDialogKey(TMessage& m);
    void CMVisibleChanged(TMessage& m);
    void CMEnabledChanged(TMessage& m);
    void CMTextChanged(TMessage& m);
    void CMColorChanged(TMessage& m);
    void CMFontChanged(TMessage& m);
    void CMShowingChanged(TMessage& m);
    void CMRecreateWnd(TMessage& m);
    void UpdateBoundsFromWindow();

    HWND handle_ = nullptr;
    HWND parentWindow_ = nullptr;
    std::vector<TControl*> controls_;     // children, z-order bottom first
    std::vector<TWinControl*> tabList_;
    bool tabStop_ = false;
    bool doubleBuffered_ = false;
    int alignDisabled_ = 0;
    bool aligning_ = false;
    bool showing_ = false;
};

// A windowed control that paints itself on its Canvas in Paint.
class TCustomControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return canvas_.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc) override;

private:
    std::unique_ptr<TCanvas> canvas_;
};

// A control without a window, painted by its parent on the parent's DC.
class TGraphicControl : public TControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return canvas_.get(); }

protected:
    virtual void Paint() {}

private:
    void WMPaint(TMessage& m);
    std::unique_ptr<TCanvas> canvas_;
};

// One scroll bar of a scrolling control: the scrolled extent and position.
class TControlScrollBar : public TPersistent {
public:
    TControlScrollBar(TWinControl* control, int bar) : control_(control), bar_(bar) {}
    int Range() const { return range_; }
    void SetRange(int range);
    int Position() const { return position_; }
    void SetPosition(int position);
    int Increment = 8;
    bool Visible = true;
    void Update();
    void ScrollMessage(TMessage& m);

private:
    TWinControl* control_;
    int bar_;
    int range_ = 0;
    int position_ = 0;
};

class TScrollingWinControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TScrollingWinControl(TComponent* owner);
    TControlScrollBar* HorzScrollBar() const { return horz_.get(); }
    TControlScrollBar* VertScrollBar() const { return vert_.get(); }
    void ScrollBy(int dx, int dy);

protected:
    void CreateWnd() override;

private:
    void WMHScroll(TMessage& m);
    void WMVScroll(TMessage& m);
    std::unique_ptr<TControlScrollBar> horz_;
    std::unique_ptr<TControlScrollBar> vert_;
};

// Window procedures bound to objects, for subclassing raw windows: each call
// gives a distinct procedure that calls `method`; free it when done.
WNDPROC MakeObjectInstance(TWndMethod method);
void FreeObjectInstance(WNDPROC proc);
// A hidden window whose messages go to `method` (timers, posted notifications).
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

} // namespace vcl
