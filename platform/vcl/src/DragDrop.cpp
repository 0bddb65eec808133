// The drag manager. While a drag is pending or running, a hidden window holds
// the mouse capture, so every move and the release come here whatever lies
// under the pointer. Until the pointer passes the threshold the press stays
// the control's own (its release still clicks); past it the control's drag
// object is made, each move asks the control under the pointer through
// CM_DRAG, and the release drops on the last one that accepted.
#include "vcl/DragDrop.h"

#include "ControlsInternal.h"
#include "vcl/Forms.h"
#include "win32/Surface.h"

namespace vcl {

const EnumInfo DragModeInfo{u"TDragMode", {u"dmManual", u"dmAutomatic"}};

namespace {

// Begin moves None to Pending, Start moves Pending to Dragging, and Done passes through Ending
// back to None. A drag that ends while Pending skips Ending. Ending guards against re-entry: a
// nested Done returns at once, and Forget then only clears pointers.
enum class Phase { None, Pending, Dragging, Ending };

// The single drag of the program. Handlers called during a drag may end it and reset this state,
// so code that calls one has to check `phase` again before going on.
struct DragState {
    Phase phase = Phase::None;
    TControl* control = nullptr;
    TDragObject* object = nullptr;
    bool ownObject = false; // made here: the control stands for it, and it is freed here
    // In screen coordinates, as are the points passed between the manager's steps.
    POINT start;
    int threshold = 0;
    // The control that last got dmDragEnter, not owned; Forget clears it when that control goes.
    TControl* target = nullptr;
    bool accepted = false;
    // Borrowed from the drag object, and set only once its BeginDrag has succeeded.
    TDragImageList* images = nullptr;
};

DragState g_drag;

// The pointer of a mouse message to the capture window, on the screen.
POINT ScreenPoint(HWND wnd, LPARAM lParam)
{
    POINT p = MAKEPOINT(lParam);
    ClientToScreen(wnd, &p);
    return p;
}

} // namespace

// The manager's steps; a friend of TControl for its protected drag hooks.
struct DragRun {
    static HWND Capture()
    {
        // Made once and kept, like the other utility windows.
        static HWND wnd = AllocateHWnd([](TMessage& m) { Message(m); });
        return wnd;
    }

    static void Begin(TControl* control, bool immediate, int threshold)
    {
        // One drag at a time: a second request is ignored while one is pending, running or ending.
        if (g_drag.phase != Phase::None || !control) return;
        g_drag = DragState{};
        g_drag.phase = Phase::Pending;
        g_drag.control = control;
        // A negative threshold asks for the system's distance; zero is kept and starts the drag on
        // the first real movement.
        g_drag.threshold = threshold < 0 ? DragThreshold() : threshold;
        GetCursorPos(&g_drag.start);
        // The state is filled in first, because taking the capture can run code in the window that
        // loses it.
        SetCapture(Capture());
        if (immediate) Start(g_drag.start);
    }

    static void Start(POINT screen)
    {
        TControl* c = g_drag.control;
        g_drag.phase = Phase::Dragging;
        // The press no longer ends in a click, and the capture is the drag's.
        c->ControlState &= ~csClicked;
        if (g_captureControl == c) g_captureControl = nullptr;
        TDragObject* object = nullptr;
        c->DoStartDrag(object);
        if (g_drag.phase != Phase::Dragging || g_drag.control != c) return; // OnStartDrag ended it
        // When the handler supplies no object, a TDragControlObject is made and later freed here.
        // An object from the handler is not deleted by the manager.
        g_drag.ownObject = object == nullptr;
        g_drag.object = object ? object : new TDragControlObject(c);
        g_drag.object->DragPos = screen;
        TDragImageList* images = g_drag.object->GetDragImages();
        if (images && images->Count() > 0 && images->BeginDrag(screen.x, screen.y)) g_drag.images = images;
        // The control already under the pointer is asked at once, without waiting for the next
        // mouse move.
        MoveTo(screen);
    }

    // What drag handlers get as their source: the dragged control itself for the default object,
    // otherwise the handler's own drag object.
    static TObject* Source() { return g_drag.ownObject ? static_cast<TObject*>(g_drag.control) : g_drag.object; }

    static LRESULT Send(TControl* target, TDragMessage message, POINT screen)
    {
        // The record lives on the stack, so it is valid only until Perform returns; a receiver
        // must not keep its address.
        TDragRec rec{screen, g_drag.object, target};
        return target->Perform(CM_DRAG, message, reinterpret_cast<LPARAM>(&rec));
    }

    static void MoveTo(POINT screen)
    {
        TDragObject* object = g_drag.object;
        object->DragPos = screen;
        // The picture follows at once; the target's answer then sets the cursor.
        if (g_drag.images) g_drag.images->DragMove(screen.x, screen.y);
        TControl* under = FindDragTarget(screen, false);
        // The control found may name another one to stand in for it; a zero answer keeps the
        // control found.
        if (under)
            if (auto* redirected = reinterpret_cast<TControl*>(Send(under, dmFindTarget, screen))) under = redirected;
        if (under != g_drag.target) {
            if (TControl* old = g_drag.target) {
                // Cleared before the message goes out, so if the leave handler ends the drag, Done
                // does not send this control a second dmDragLeave.
                g_drag.target = nullptr;
                Send(old, dmDragLeave, screen);
            }
            if (g_drag.phase != Phase::Dragging) return;
            // Set before the enter message, so that Forget can clear it if the control goes while
            // handling the message.
            g_drag.target = under;
            g_drag.accepted = under && Send(under, dmDragEnter, screen);
        } else if (under) {
            g_drag.accepted = Send(under, dmDragMove, screen);
        }
        // Leaving here also matters because Done may have deleted `object`.
        if (g_drag.phase != Phase::Dragging) return; // a handler ended the drag
        object->DragTarget = g_drag.target;
        object->DragTargetPos = g_drag.target ? g_drag.target->ScreenToClient(screen) : POINT{};
        // The cursor is asked for in the target's client coordinates, or in screen coordinates
        // when there is no target.
        POINT at = g_drag.target ? object->DragTargetPos : screen;
        ::SetCursor(Screen()->Cursors(object->GetDragCursor(g_drag.accepted, at.x, at.y)));
    }

    static void ReleaseOurCapture()
    {
        // Releasing sends WM_CAPTURECHANGED straight back to Message, which calls Done(false).
        // Callers therefore set the phase to None or Ending first; otherwise that nested call
        // would end the drag a second time.
        if (GetCapture() == Capture()) ReleaseCapture();
    }

    static void Done(bool drop)
    {
        // Nothing has been made or announced yet, so a pending press ends without any drag events.
        if (g_drag.phase == Phase::Pending) {
            g_drag = DragState{};
            ReleaseOurCapture();
            return;
        }
        if (g_drag.phase != Phase::Dragging) return;
        g_drag.phase = Phase::Ending;
        if (g_drag.images) g_drag.images->EndDrag();
        ReleaseOurCapture();
        TDragObject* object = g_drag.object;
        TControl* target = g_drag.target;
        // A drop needs the request, a target and that target's last answer to be yes. If one is
        // missing the target gets dmDragLeave, so Escape over a willing target does not drop.
        bool accepted = drop && target && g_drag.accepted;
        POINT screen = object->DragPos;
        if (target) {
            object->Dropped = accepted;
            Send(target, accepted ? dmDragDrop : dmDragLeave, screen);
        }
        // The target may have gone while it handled the drop.
        target = g_drag.target;
        POINT at = target ? target->ScreenToClient(screen) : screen;
        // Skipped once the dragged control has gone, since the default object's Finished calls
        // into that control. A refused or cancelled drag reports a null target.
        if (g_drag.control) object->Finished(accepted ? target : nullptr, at.x, at.y, accepted);
        // Only after Finished, which still uses the object.
        if (g_drag.ownObject) delete object;
        g_drag = DragState{};
        ::SetCursor(Screen()->Cursors(crArrow));
    }

    // Before the drag starts the control keeps its press: moves and the
    // release reach it as if nothing had happened.
    static void Forward(TControl* c, const TMessage& m)
    {
        POINT p = c->ScreenToClient(ScreenPoint(Capture(), m.LParam));
        LPARAM at = MAKELPARAM(p.x, p.y);
        // A control with a window gets the message through its window procedure, as real mouse
        // input would; others get it directly through Perform. The point is in the control's
        // client coordinates either way.
        if (auto* w = dynamic_cast<TWinControl*>(c); w && w->HandleAllocated())
            SendMessageW(w->Handle(), m.Msg, m.WParam, at);
        else
            c->Perform(m.Msg, m.WParam, at);
    }

    static void Message(TMessage& m)
    {
        switch (m.Msg) {
        case WM_MOUSEMOVE:
            if (g_drag.phase == Phase::Pending) {
                POINT p = ScreenPoint(Capture(), m.LParam);
                // Either axis is enough, and the distance must be exceeded: with a threshold of 4,
                // a press at x = 100 is still pending at 104 and starts dragging at 105.
                if (std::abs(p.x - g_drag.start.x) > g_drag.threshold ||
                    std::abs(p.y - g_drag.start.y) > g_drag.threshold)
                    Start(p);
                else
                    Forward(g_drag.control, m);
            } else if (g_drag.phase == Phase::Dragging) {
                MoveTo(ScreenPoint(Capture(), m.LParam));
            }
            return;
        case WM_LBUTTONUP:
            if (g_drag.phase == Phase::Pending) {
                // Kept in a local because Done resets g_drag. Done runs first so that the release
                // reaches the control with the capture given up and no drag pending, leaving its
                // click handler free to begin a new drag.
                TControl* c = g_drag.control;
                Done(false);
                Forward(c, m);
            } else if (g_drag.phase == Phase::Dragging) {
                // Only the position is updated; the drop goes to the target and answer of the last
                // move, without asking again.
                g_drag.object->DragPos = ScreenPoint(Capture(), m.LParam);
                Done(true);
            }
            return;
        // The right button cancels, whether the drag is pending or running.
        case WM_RBUTTONDOWN: Done(false); return;
        case WM_CAPTURECHANGED:
            // Someone else took the mouse: the drag cannot go on.
            if (reinterpret_cast<HWND>(m.LParam) != Capture()) Done(false);
            return;
        default: m.Result = DefWindowProcW(Capture(), m.Msg, m.WParam, m.LParam);
        }
    }

    static void Forget(TControl* control)
    {
        if (g_drag.phase == Phase::None) return;
        // Tested before the dragged control, because one control can be both source and target.
        if (g_drag.target == control) g_drag.target = nullptr;
        if (g_drag.control != control) return;
        if (g_drag.phase == Phase::Ending) {
            g_drag.control = nullptr; // Done, under way, finishes without it
            return;
        }
        // The dragged control is going: the drag ends without its events.
        if (g_drag.images) g_drag.images->EndDrag();
        if (g_drag.ownObject) delete g_drag.object;
        // Reset before the capture is released, so the WM_CAPTURECHANGED that follows finds no
        // drag to end.
        g_drag = DragState{};
        ReleaseOurCapture();
    }
};

void ForgetDragControl(TControl* control)
{
    DragRun::Forget(control);
}

bool CancelDragByKey()
{
    // A drag already ending counts as none, so the key is reported as unused.
    if (g_drag.phase != Phase::Pending && g_drag.phase != Phase::Dragging) return false;
    DragRun::Done(false);
    return true;
}

TDragObject* DragObject()
{
    // Null while the press is only pending and while the drop is being finished.
    return g_drag.phase == Phase::Dragging ? g_drag.object : nullptr;
}

int DragThreshold()
{
    // One distance serves both axes, so the larger is taken: 4 across and 6 down give 6.
    return std::max(GetSystemMetrics(SM_CXDRAG), GetSystemMetrics(SM_CYDRAG));
}

TControl* FindDragTarget(POINT screen, bool allowDisabled)
{
    TWinControl* w = nullptr;
    // Climbs from the window under the point to the nearest one that belongs to a control, so a
    // foreign child window counts as part of its parent control.
    for (HWND wnd = WindowFromPoint(screen); wnd && !w; wnd = GetParent(wnd)) w = TWinControl::FindControl(wnd);
    if (!w) return nullptr;
    TControl* found = w;
    if (TControl* child = w->ControlAtPos(w->ScreenToClient(screen), allowDisabled)) found = child;
    // A disabled result gives null; the search does not fall back to an enabled parent.
    return allowDisabled || found->Enabled() ? found : nullptr;
}

// ---- TControl ----
void TControl::BeginDrag(bool immediate, int threshold)
{
    DragRun::Begin(this, immediate, threshold);
}

void TControl::EndDrag(bool drop)
{
    // Calls on a control that is not the one being dragged do nothing.
    if (g_drag.control == this) DragRun::Done(drop);
}

bool TControl::Dragging() const
{
    return g_drag.control == this && g_drag.phase == Phase::Dragging;
}

void TControl::DoStartDrag(TDragObject*& dragObject)
{
    if (OnStartDrag) OnStartDrag(this, dragObject);
}

void TControl::DragOver(TObject* source, int x, int y, TDragState state, bool& accept)
{
    // With a handler the answer starts as yes, so the handler only has to refuse; without one the
    // control never accepts.
    accept = static_cast<bool>(OnDragOver);
    if (OnDragOver) OnDragOver(this, source, x, y, state, accept);
}

void TControl::DragDrop(TObject* source, int x, int y)
{
    if (OnDragDrop) OnDragDrop(this, source, x, y);
}

void TControl::DoEndDrag(TObject* target, int x, int y)
{
    if (OnEndDrag) OnEndDrag(this, target, x, y);
}

void TControl::CMDrag(TMessage& m)
{
    auto* rec = reinterpret_cast<TDragRec*>(m.LParam);
    if (!rec) return;
    POINT p = ScreenToClient(rec->Pos);
    switch (m.WParam) {
    case dmDragEnter:
    case dmDragLeave:
    case dmDragMove: {
        TDragState state = m.WParam == dmDragEnter ? dsDragEnter : m.WParam == dmDragLeave ? dsDragLeave : dsDragMove;
        bool accept = false;
        DragOver(DragRun::Source(), p.x, p.y, state, accept);
        // MoveTo reads this result as the target's acceptance; for dmDragLeave it is ignored.
        m.Result = accept;
        break;
    }
    case dmDragDrop: DragDrop(DragRun::Source(), p.x, p.y); break;
    // By default a control is its own target.
    case dmFindTarget: m.Result = reinterpret_cast<LRESULT>(this); break;
    default: break;
    }
}

// ---- Drag objects ----
TCursor TDragObject::GetDragCursor(bool accepted, int, int)
{
    return accepted ? crDrag : crNoDrop;
}

void TDragObject::HideDragImage()
{
    if (TDragImageList* images = GetDragImages()) images->HideDragImage();
}

void TDragObject::ShowDragImage()
{
    if (TDragImageList* images = GetDragImages()) images->ShowDragImage();
}

TCursor TDragControlObject::GetDragCursor(bool accepted, int, int)
{
    return accepted ? Control->DragCursor() : crNoDrop;
}

void TDragControlObject::Finished(TObject* target, int x, int y, bool)
{
    Control->DoEndDrag(target, x, y);
}

// ---- TDragImageList ----
TClass& TDragImageList::Class()
{
    static TClass cls(u"TDragImageList", &TImageList::Class(),
                      [](TComponent* owner) { return new TDragImageList(owner); });
    return cls;
}

TDragImageList::TDragImageList(TComponent* owner) : TImageList(owner) {}

TDragImageList::~TDragImageList()
{
    EndDrag();
}

bool TDragImageList::SetDragImage(int index, int hotX, int hotY)
{
    // A bad index leaves the earlier image and hot spot in place.
    if (index < 0 || index >= Count()) return false;
    m_index = index;
    m_hot = POINT{hotX, hotY};
    return true;
}

bool TDragImageList::BeginDrag(int x, int y)
{
    EndDrag();
    // Checked again because the list may have shrunk since SetDragImage.
    if (m_index < 0 || m_index >= Count()) return false;
    // The class is registered once per process and the result is kept, so a failure makes later
    // calls return false too.
    static bool registered = [] {
        WNDCLASSW wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"TDragImage";
        return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return false;
    // Layered and click-through: the pointer's target is what lies under the image.
    m_window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_TOPMOST | WS_EX_NOACTIVATE,
                               u"TDragImage", u"", WS_POPUP, 0, 0, Width(), Height(), nullptr, nullptr, nullptr,
                               nullptr);
    if (!m_window) return false;
    TBitmap bitmap;
    GetBitmap(m_index, &bitmap);
    // AC_SRC_ALPHA needs colours already multiplied by their alpha, hence the premultiplied
    // format.
    HBITMAP image = win32::BitmapFromImage(bitmap.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, image);
    m_pos = POINT{x, y};
    // The hot spot stays under the pointer: pointer (200, 150) with hot spot (8, 8) puts the
    // window at (192, 142).
    POINT topLeft{x - m_hot.x, y - m_hot.y}, origin{0, 0};
    SIZE size{Width(), Height()};
    BLENDFUNCTION blend;
    blend.AlphaFormat = AC_SRC_ALPHA;
    UpdateLayeredWindow(m_window, nullptr, &topLeft, &size, dc, &origin, 0, &blend, ULW_ALPHA);
    // The bitmap must be out of the DC before it can be deleted. The layered window keeps its own
    // copy of the picture, so both can go now.
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(image);
    m_hidden = 0;
    ShowWindow(m_window, SW_SHOWNOACTIVATE);
    return true;
}

bool TDragImageList::DragMove(int x, int y)
{
    if (!m_window) return false;
    m_pos = POINT{x, y};
    return SetWindowPos(m_window, nullptr, x - m_hot.x, y - m_hot.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TDragImageList::EndDrag()
{
    // May be called with no drag running: BeginDrag and the destructor both rely on that.
    if (m_window) DestroyWindow(m_window);
    m_window = nullptr;
    m_hidden = 0;
}

void TDragImageList::HideDragImage()
{
    // Hides are counted and only the first acts on the window; after two hides the image returns
    // on the second show.
    if (m_window && m_hidden++ == 0) ShowWindow(m_window, SW_HIDE);
}

void TDragImageList::ShowDragImage()
{
    // A show without a matching hide is ignored, so the count never drops below zero.
    if (m_window && m_hidden > 0 && --m_hidden == 0) ShowWindow(m_window, SW_SHOWNOACTIVATE);
}

} // namespace vcl
