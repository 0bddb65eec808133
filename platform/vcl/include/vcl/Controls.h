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
                      CM_LOSTFOCUS = CM_BASE + 3, CM_CANCELMODE = CM_BASE + 4, CM_DIALOGKEY = CM_BASE + 5,
                      CM_DIALOGCHAR = CM_BASE + 6, CM_FOCUSCHANGED = CM_BASE + 7, CM_PARENTFONTCHANGED = CM_BASE + 8,
                      CM_PARENTCOLORCHANGED = CM_BASE + 9, CM_HITTEST = CM_BASE + 10, CM_VISIBLECHANGED = CM_BASE + 11,
                      CM_ENABLEDCHANGED = CM_BASE + 12, CM_COLORCHANGED = CM_BASE + 13, CM_FONTCHANGED = CM_BASE + 14,
                      CM_CURSORCHANGED = CM_BASE + 15, CM_CTL3DCHANGED = CM_BASE + 16, CM_TEXTCHANGED = CM_BASE + 18,
                      CM_MOUSEENTER = CM_BASE + 19, CM_MOUSELEAVE = CM_BASE + 20, CM_BUTTONPRESSED = CM_BASE + 24,
                      CM_SHOWINGCHANGED = CM_BASE + 25, CM_ENTER = CM_BASE + 26, CM_EXIT = CM_BASE + 27,
                      CM_DESIGNHITTEST = CM_BASE + 28, CM_WANTSPECIALKEY = CM_BASE + 30, CM_RELEASE = CM_BASE + 33,
                      CM_SHOWHINTCHANGED = CM_BASE + 34, CM_PARENTSHOWHINTCHANGED = CM_BASE + 35,
                      CM_SYSCOLORCHANGE = CM_BASE + 36, CM_TABSTOPCHANGED = CM_BASE + 40,
                      CM_CONTROLLISTCHANGE = CM_BASE + 44, CM_CHILDKEY = CM_BASE + 46, CM_DRAG = CM_BASE + 47,
                      CM_HINTSHOW = CM_BASE + 48, CM_RECREATEWND = CM_BASE + 51, CM_INVALIDATE = CM_BASE + 52,
                      CM_CONTROLCHANGE = CM_BASE + 54, CM_BORDERCHANGED = CM_BASE + 59,
                      CM_PARENTBIDIMODECHANGED = CM_BASE + 61, CM_MOUSEWHEEL = CM_BASE + 67,
                      CM_DOCKNOTIFICATION = CM_BASE + 71;
inline constexpr UINT CN_BASE = 0xBC00;
inline constexpr UINT CN_COMMAND = CN_BASE + WM_COMMAND, CN_NOTIFY = CN_BASE + WM_NOTIFY,
                      CN_KEYDOWN = CN_BASE + WM_KEYDOWN, CN_KEYUP = CN_BASE + WM_KEYUP, CN_CHAR = CN_BASE + WM_CHAR,
                      CN_DRAWITEM = CN_BASE + WM_DRAWITEM, CN_MEASUREITEM = CN_BASE + WM_MEASUREITEM,
                      CN_CTLCOLOREDIT = CN_BASE + WM_CTLCOLOREDIT, CN_CTLCOLORSTATIC = CN_BASE + WM_CTLCOLORSTATIC,
                      CN_CTLCOLORLISTBOX = CN_BASE + WM_CTLCOLORLISTBOX;

class TControl;

// What CM_HINTSHOW carries: WParam points to the whole record, LParam to its
// HintStr alone (for handlers that only change the text). A handler that
// answers non-zero cancels the hint. The hint stays while the cursor is in
// CursorRect; both are in the hint control's client coordinates.
struct THintInfo {
    TControl* HintControl = nullptr;
    const TClass* HintWindowClass = nullptr;
    POINT CursorPos{};
    RECT CursorRect{};
    String HintStr;
};

enum TAlign { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind { akLeft, akTop, akRight, akBottom };
using TAnchors = unsigned; // bits (1 << TAnchorKind)
inline constexpr TAnchors AnchorsDefault = (1u << akLeft) | (1u << akTop);
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TShiftFlag { ssShift, ssAlt, ssCtrl, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = unsigned; // bits (1 << TShiftFlag)
using TCursor = int;
inline constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSizeNESW = -6,
                         crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10, crHourGlass = -11,
                         crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15, crNo = -18, crAppStart = -19,
                         crHelp = -20, crHandPoint = -21, crSizeAll = -22;

extern const EnumInfo AlignInfo;
extern const EnumInfo AnchorInfo;

// Control style bits.
inline constexpr unsigned csAcceptsControls = 1, csCaptureMouse = 2, csDesignInteractive = 4, csClickEvents = 8,
                          csFramed = 0x10, csSetCaption = 0x20, csOpaque = 0x40, csDoubleClicks = 0x80,
                          csFixedWidth = 0x100, csFixedHeight = 0x200, csNoDesignVisible = 0x400,
                          csReplicatable = 0x800, csNoStdEvents = 0x1000, csDisplayDragImage = 0x2000,
                          csReflector = 0x4000, csActionClient = 0x8000, csMenuEvents = 0x10000,
                          csParentBackground = 0x20000;
// Control state bits.
inline constexpr unsigned csLButtonDown = 1, csClicked = 2, csPalette = 4, csReadingState = 8, csAlignmentNeeded = 0x10,
                          csFocusing = 0x20, csCreating = 0x40, csPaintCopy = 0x80, csCustomPaint = 0x100,
                          csDestroyingHandle = 0x200, csDocking = 0x400;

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
using TDragOverEvent =
    std::function<void(TObject* sender, TObject* source, int x, int y, TDragState state, bool& accept)>;
using TDragDropEvent = std::function<void(TObject* sender, TObject* source, int x, int y)>;
class TControl;
class TWinControl;
// A control docked into the sender (source: the control).
using TDockDropEvent = std::function<void(TObject* sender, TControl* source)>;
// A docked control is leaving the sender for newTarget (null: it floats); allow may refuse.
using TUnDockEvent = std::function<void(TObject* sender, TControl* client, TWinControl* newTarget, bool& allow)>;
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

    TWinControl* Parent() const { return m_parent; }
    virtual void SetParent(TWinControl* parent);
    void SetParentComponent(TComponent* parent) override;
    int Left() const { return m_left; }
    int Top() const { return m_top; }
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void SetLeft(int v) { SetBounds(v, m_top, m_width, m_height); }
    void SetTop(int v) { SetBounds(m_left, v, m_width, m_height); }
    void SetWidth(int v) { SetBounds(m_left, m_top, v, m_height); }
    void SetHeight(int v) { SetBounds(m_left, m_top, m_width, v); }
    virtual void SetBounds(int left, int top, int width, int height);
    RECT BoundsRect() const { return RECT{m_left, m_top, m_left + m_width, m_top + m_height}; }
    virtual RECT ClientRect();
    int ClientWidth() { return ClientRect().right; }
    int ClientHeight() { return ClientRect().bottom; }
    void SetClientWidth(int v);
    void SetClientHeight(int v);
    virtual POINT ClientOrigin(); // screen position of the client area
    POINT ClientToScreen(POINT p);
    POINT ScreenToClient(POINT p);

    TAlign Align() const { return m_align; }
    void SetAlign(TAlign align);

    // Docking: the dock site this control is docked in, null when it is not.
    TWinControl* HostDockSite() const { return m_hostDockSite; }
    // Docks the control into a dock site, out of the one it was docked in
    // (docking into the same site again docks it anew). Null undocks it: a
    // form stands alone again, any other control is left without a parent.
    // False when the site is not a dock site or the old one refuses.
    bool ManualDock(TWinControl* site);
    TAnchors Anchors() const { return m_anchors; }
    void SetAnchors(TAnchors anchors);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    virtual bool Showing() const; // visible with every parent
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool enabled);
    String Caption() const { return GetText(); }
    void SetCaption(const String& s) { SetText(s); }
    String Text() const { return GetText(); }
    virtual String GetText() const { return m_text; }
    virtual void SetText(const String& text);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool on);
    TFont* Font() const { return m_font.get(); }
    void SetFont(TFont* font) { m_font->Assign(font); }
    bool ParentFont() const { return m_parentFont; }
    void SetParentFont(bool on);
    TCursor Cursor() const { return m_cursor; }
    void SetCursor(TCursor cursor);
    String Hint() const { return m_hint; }
    void SetHint(const String& hint) { m_hint = hint; }
    bool ShowHint() const { return m_showHint; }
    void SetShowHint(bool on);
    bool ParentShowHint() const { return m_parentShowHint; }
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
    TDragMode DragMode() const { return m_dragMode; }
    void SetDragMode(TDragMode mode) { m_dragMode = mode; }
    // Shown while the pointer is over a target that accepts; crNoDrop elsewhere.
    TCursor DragCursor() const { return m_dragCursor; }
    void SetDragCursor(TCursor cursor) { m_dragCursor = cursor; }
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
    void InitVisible(bool visible) { m_visible = visible; }
    // The text kept while there is no window to hold it.
    void KeepText(const String& text) { m_text = text; }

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

    void NotifyHostDockSite(UINT change);
    bool LeaveHostDockSite(TWinControl* newTarget, bool mayRefuse);

    TWinControl* m_parent = nullptr;
    TWinControl* m_hostDockSite = nullptr;
    int m_left = 0, m_top = 0, m_width = 0, m_height = 0;
    TAlign m_align = alNone;
    TAnchors m_anchors = AnchorsDefault;
    struct {
        int left = 0, top = 0, width = 0, height = 0, parentWidth = 0, parentHeight = 0;
        bool valid = false;
    } m_anchorOrigin;
    bool m_visible = true;
    bool m_enabled = true;
    String m_text;
    TColor m_color = clWindow;
    bool m_parentColor = false;
    std::unique_ptr<TFont> m_font;
    bool m_parentFont = true;
    TCursor m_cursor = crDefault;
    String m_hint;
    bool m_showHint = false;
    bool m_parentShowHint = true;
    TDragMode m_dragMode = dmManual;
    TCursor m_dragCursor = crDrag;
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

    HWND Handle(); // created on demand
    bool HandleAllocated() const { return m_handle != nullptr; }
    void HandleNeeded();
    void RecreateWnd();
    void DestroyHandle();
    HWND ParentWindow() const { return m_parentWindow; }
    void SetParentWindow(HWND wnd);
    static TWinControl* FindControl(HWND wnd);

    int ControlCount() const { return static_cast<int>(m_controls.size()); }
    TControl* Controls(int index) const { return m_controls.at(static_cast<size_t>(index)); }
    // Stored children: the controls it holds that root owns.
    void GetChildren(const std::function<void(TComponent*)>& proc, TComponent* root) override;
    void InsertControl(TControl* control);
    void RemoveControl(TControl* control);
    bool ContainsControl(TControl* control) const;
    TControl* ControlAtPos(POINT clientPoint, bool allowDisabled, bool allowWinControls = false);

    int TabOrder() const;
    void SetTabOrder(int order);
    bool TabStop() const { return m_tabStop; }
    void SetTabStop(bool on);
    virtual bool CanFocus();
    virtual void SetFocus();
    bool Focused() const;
    // The tab-order list of the windowed controls below this one (depth first).
    void GetTabOrderList(std::vector<TWinControl*>& list);
    TWinControl* FindNextControl(TWinControl* current, bool forward, bool checkTabStop, bool checkParent);
    void SelectNext(TWinControl* current, bool forward, bool checkTabStop);

    bool DoubleBuffered() const { return m_doubleBuffered; }
    void SetDoubleBuffered(bool on);
    void DisableAlign() { ++m_alignDisabled; }
    void EnableAlign();
    void Realign();
    void Invalidate() override;
    void Update() override;
    void Repaint() override;
    void SetBounds(int left, int top, int width, int height) override;
    RECT ClientRect() override;
    POINT ClientOrigin() override;
    bool Showing() const override;
    String GetText() const override; // the window's text while it has one
    void PaintTo(HDC dc, int x, int y);

    TKeyEvent OnKeyDown;
    TKeyEvent OnKeyUp;
    TKeyPressEvent OnKeyPress;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;

    // Controls may be docked here (ManualDock).
    bool DockSite() const { return m_dockSite; }
    void SetDockSite(bool on) { m_dockSite = on; }
    int DockClientCount() const { return static_cast<int>(m_dockClients.size()); }
    TControl* DockClients(int index) const { return m_dockClients.at(static_cast<size_t>(index)); }
    TDockDropEvent OnDockDrop;
    TUnDockEvent OnUnDock;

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
    // A control docks here: by default it becomes a child where it is.
    virtual void DoAddDockClient(TControl* client);
    // A docked control left (undocked, docked elsewhere or destroyed): nothing by default.
    virtual void DoRemoveDockClient(TControl* client) {}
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
    // The key events of the forms around the control that preview keys, the
    // innermost first (a page placed in a window sees them before the window).
    bool PreviewKeyDown(WORD& key, TShiftState shift);
    bool PreviewKeyPress(WCHAR& key);
    bool PreviewKeyUp(WORD& key, TShiftState shift);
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

    HWND m_handle = nullptr;
    HWND m_parentWindow = nullptr;
    bool m_dockSite = false;
    std::vector<TControl*> m_dockClients;
    std::vector<TControl*> m_controls; // children, z-order bottom first
    std::vector<TWinControl*> m_tabList;
    bool m_tabStop = false;
    bool m_doubleBuffered = false;
    int m_alignDisabled = 0;
    bool m_aligning = false;
    bool m_showing = false;
};

// A windowed control that paints itself on its Canvas in Paint.
class TCustomControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TCustomControl(TComponent* owner);
    ~TCustomControl() override;
    TCanvas* Canvas() const { return m_canvas.get(); }

protected:
    virtual void Paint() {}
    void PaintWindow(HDC dc) override;

private:
    std::unique_ptr<TCanvas> m_canvas;
};

// A control without a window, painted by its parent on the parent's DC.
class TGraphicControl : public TControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TGraphicControl(TComponent* owner);
    ~TGraphicControl() override;
    TCanvas* Canvas() const { return m_canvas.get(); }

protected:
    virtual void Paint() {}

private:
    void WMPaint(TMessage& m);
    std::unique_ptr<TCanvas> m_canvas;
};

// One scroll bar of a scrolling control: the scrolled extent and position.
class TControlScrollBar : public TPersistent {
public:
    TControlScrollBar(TWinControl* control, int bar) : m_control(control), m_bar(bar) {}
    int Range() const { return m_range; }
    void SetRange(int range);
    int Position() const { return m_position; }
    void SetPosition(int position);
    int Increment = 8;
    bool Visible = true;
    void Update();
    void ScrollMessage(TMessage& m);

private:
    TWinControl* m_control;
    int m_bar;
    int m_range = 0;
    int m_position = 0;
};

class TScrollingWinControl : public TWinControl {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TScrollingWinControl(TComponent* owner);
    TControlScrollBar* HorzScrollBar() const { return m_horz.get(); }
    TControlScrollBar* VertScrollBar() const { return m_vert.get(); }
    void ScrollBy(int dx, int dy);

protected:
    void CreateWnd() override;

private:
    void WMHScroll(TMessage& m);
    void WMVScroll(TMessage& m);
    std::unique_ptr<TControlScrollBar> m_horz;
    std::unique_ptr<TControlScrollBar> m_vert;
};

// Window procedures bound to objects, for subclassing raw windows: each call
// gives a distinct procedure that calls `method`; free it when done.
WNDPROC MakeObjectInstance(TWndMethod method);
void FreeObjectInstance(WNDPROC proc);
// A hidden window whose messages go to `method` (timers, posted notifications).
HWND AllocateHWnd(TWndMethod method);
void DeallocateHWnd(HWND wnd);

} // namespace vcl
