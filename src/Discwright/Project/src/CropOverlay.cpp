/*
 * Lays a crop frame of four lines and eight grips over a player view and turns mouse drags into a
 * crop rectangle. The rectangle is kept in video pixels; margins and scales worked out from the
 * view's size convert it to view pixels and back. A grip reports its drag to the croper, which
 * changes the rectangle, moves the lines and grips to match and fires events. During a drag that
 * is OnChanging; OnChange follows at the end if the rectangle differs from the one saved at the
 * start. The setters fire OnChange directly.
 */
#include "Project/CropOverlay.h"

#include <algorithm>
#include <cmath>

#include "vcl/Forms.h"
#include "vcl/Graphics.h"
#include "win32/Windows.h"

namespace project {

namespace {

// Nearest, halves to the even neighbour.
int RoundEven(double value)
{
    // nearbyint follows the current rounding mode, by default to nearest with ties to even: 2.5
    // gives 2 and 3.5 gives 4.
    return static_cast<int>(std::nearbyint(value));
}

constexpr int kGripSize = 8;

// Cursors of the grips, by grip number: corners diagonal, edges straight.
constexpr std::array<int, 8> kGripCursors = {vcl::crSizeNWSE, vcl::crSizeNS,   vcl::crSizeNESW, vcl::crSizeWE,
                                             vcl::crSizeWE,   vcl::crSizeNESW, vcl::crSizeNS,   vcl::crSizeNWSE};

// The overlay's controls belong to the host for the class library (the
// host's client area and the view's coincide), but their windows live in the
// player view's window so that they float over the picture.
void FloatIn(vcl::TWinControl& control, vcl::TWinControl* host, HWND view)
{
    // Hidden first, so that the control does not show up in the host before it has been moved. The
    // class library's parent is set before Handle() is used, and the Windows call then moves only
    // the window.
    control.SetVisible(false);
    control.SetParent(host);
    SetParent(control.Handle(), view);
}

// Overlay controls answer background erasing themselves and never close.
bool OverlayMessage(vcl::TMessage& message)
{
    if (message.Msg == WM_ERASEBKGND) {
        // A result of 1 tells Windows the background is done; Paint fills the whole area anyway,
        // so erasing first would only flicker.
        message.Result = 1;
        return true;
    }
    // Windows uses the low four bits of a system command itself, so they are masked off before
    // comparing. Returning true swallows the message.
    return message.Msg == WM_SYSCOMMAND && (message.WParam & 0xFFF0) == SC_CLOSE;
}

} // namespace

// edge is 0 for left, 1 for top, 2 for right and 3 for bottom, as Layout places them. There is no
// component owner, because the croper holds the lines in unique pointers.
TMPVFrameLine::TMPVFrameLine(vcl::TWinControl* host, TMPVCroper& owner, int edge)
    : vcl::TCustomControl(nullptr), m_owner(owner), m_edge(edge)
{
    ControlStyle &= ~(vcl::csClickEvents | vcl::csDoubleClicks | vcl::csCaptureMouse);
    SetColor(vcl::clWhite);
    FloatIn(*this, host, owner.ViewWindow());
}

void TMPVFrameLine::WndProc(vcl::TMessage& message)
{
    if (OverlayMessage(message)) return;
    vcl::TCustomControl::WndProc(message);
}

void TMPVFrameLine::Paint()
{
    vcl::TCanvas* canvas = Canvas();
    // Black dots over a white ground stay visible on dark and on bright pictures. The dots run
    // along the first row or column only, so a line two pixels thick keeps a plain white one
    // beside them.
    canvas->Brush()->SetColor(vcl::clWhite);
    canvas->FillRect(ClientRect());
    canvas->Pen()->SetColor(vcl::clBlack);
    canvas->Pen()->SetStyle(vcl::psDot);
    canvas->Pen()->SetWidth(1);
    canvas->Pen()->SetMode(vcl::pmCopy);
    canvas->MoveTo(0, 0);
    if (m_edge == 1 || m_edge == 3)
        canvas->LineTo(Width(), 0);
    else
        canvas->LineTo(0, Height());
}

TMPVResizeHandler::TMPVResizeHandler(vcl::TWinControl* host, TMPVCroper& owner, int grip)
    : vcl::TCustomControl(nullptr), m_owner(owner), m_grip(grip)
{
    // Only double clicks are switched off. Mouse capture stays as the base class has it, since a
    // drag soon leaves a grip of 8 pixels.
    ControlStyle &= ~vcl::csDoubleClicks;
    SetColor(vcl::clBlack);
    FloatIn(*this, host, owner.ViewWindow());
}

void TMPVResizeHandler::WndProc(vcl::TMessage& message)
{
    if (OverlayMessage(message)) return;
    switch (message.Msg) {
    case WM_LBUTTONDOWN:
        m_pressed = true;
        // The point is relative to the grip's own window, and it stays the reference for the whole
        // drag.
        m_press = MAKEPOINT(message.LParam);
        m_owner.BeginChange();
        break;
    case WM_MOUSEMOVE:
        // The grip moves with the layout, so each report is the step since
        // the last one.
        if (m_pressed) {
            // With a press at (4, 4), a mouse 10 pixels further right reports (14, 4), a step of
            // 10. The grip then moves by 10 and the mouse is at (4, 4) in it again, so m_press
            // must not be updated here.
            POINT p = MAKEPOINT(message.LParam);
            m_owner.ResizeByGrip(m_grip, p.x - m_press.x, p.y - m_press.y);
        }
        break;
    case WM_LBUTTONUP:
        // A release without a press on this grip ends nothing, so EndChange stays paired with
        // BeginChange.
        if (m_pressed) {
            m_pressed = false;
            m_owner.EndChange();
        }
        break;
    case WM_SETCURSOR:
        // Only for the grip's own client area. Returning here keeps the base class from setting
        // another cursor; the mouse messages above do go on to it.
        if (reinterpret_cast<HWND>(message.WParam) == Handle() && LOWORD(message.LParam) == HTCLIENT) {
            ::SetCursor(vcl::Screen()->Cursors(kGripCursors.at(static_cast<size_t>(m_grip))));
            message.Result = 1;
            return;
        }
        break;
    default: break;
    }
    vcl::TCustomControl::WndProc(message);
}

void TMPVResizeHandler::Paint()
{
    vcl::TCanvas* canvas = Canvas();
    canvas->Pen()->SetColor(vcl::clWhite);
    canvas->Pen()->SetStyle(vcl::psSolid);
    canvas->Brush()->SetColor(vcl::clBlack);
    canvas->Rectangle(ClientRect());
}

// m_view is set in the initialiser list because the lines and grips ask for ViewWindow() while
// they are being made. SetVideoSize comes last, since it lays out all twelve.
TMPVCroper::TMPVCroper(vcl::TWinControl* host, HWND view, int videoWidth, int videoHeight) : m_view(view)
{
    for (int i = 0; i < 4; ++i) m_lines[static_cast<size_t>(i)] = std::make_unique<TMPVFrameLine>(host, *this, i);
    for (int i = 0; i < 8; ++i) m_grips[static_cast<size_t>(i)] = std::make_unique<TMPVResizeHandler>(host, *this, i);
    SetVideoSize(videoWidth, videoHeight);
}

TMPVCroper::~TMPVCroper() = default;

// Finds the bars beside or above the picture and the scales, in video pixels per view pixel. A
// 640x480 video in an 800x450 view is 600 wide, so m_marginX is 100 and both scales are 640 / 600,
// about 1.07. With an empty video or view the scales stay 0, which the layout takes as nothing to
// show.
void TMPVCroper::Measure()
{
    m_marginX = m_marginY = 0;
    m_scaleX = m_scaleY = 0;
    if (m_videoWidth == 0 || m_videoHeight == 0) return;
    RECT client{};
    GetClientRect(m_view, &client);
    const double cw = client.right - client.left;
    const double ch = client.bottom - client.top;
    if (cw <= 0 || ch <= 0) return;
    const double aspect = static_cast<double>(m_videoWidth) / m_videoHeight;
    const double clientAspect = cw / ch;
    if (clientAspect > aspect)
        m_marginX = RoundEven(cw - aspect * ch) / 2;
    else if (clientAspect < aspect)
        m_marginY = RoundEven(ch - cw / aspect) / 2;
    m_scaleX = m_videoWidth / (cw - 2 * m_marginX);
    m_scaleY = m_videoHeight / (ch - 2 * m_marginY);
}

// Negative sizes count as 0. The crop goes back to the whole video and no event is fired. Measure
// comes before Layout, which needs the new scales.
void TMPVCroper::SetVideoSize(int width, int height)
{
    m_videoWidth = std::max(width, 0);
    m_videoHeight = std::max(height, 0);
    Measure();
    m_left = m_top = 0;
    m_width = m_videoWidth;
    m_height = m_videoHeight;
    Layout();
}

int TMPVCroper::MinWidth() const
{
    // The minimum is fixed in view pixels, so that the grips stay usable; in video pixels it grows
    // with the scale and is 0 while nothing is measured.
    return RoundEven(MinViewSize * m_scaleX);
}
int TMPVCroper::MinHeight() const
{
    return RoundEven(MinViewSize * m_scaleY);
}

RECT TMPVCroper::GetCropRect() const
{
    return RECT{m_left, m_top, m_left + m_width, m_top + m_height};
}

// Relative to the picture, without the margins: Layout and HitTest add those. Both edges are
// rounded from their video positions, so an edge that stays put in the video does not shift in the
// view when the opposite one moves.
RECT TMPVCroper::GetViewRect() const
{
    RECT r{};
    if (m_scaleX != 0) {
        r.left = RoundEven(m_left / m_scaleX);
        r.right = RoundEven((m_left + m_width) / m_scaleX);
    }
    if (m_scaleY != 0) {
        r.top = RoundEven(m_top / m_scaleY);
        r.bottom = RoundEven((m_top + m_height) / m_scaleY);
    }
    return r;
}

bool TMPVCroper::HitTest(POINT point) const
{
    RECT r = GetViewRect();
    OffsetRect(&r, m_marginX, m_marginY);
    // The right and bottom edges are outside, as usual for a RECT.
    return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}

void TMPVCroper::Layout()
{
    // Without scales there is no place for the frame, so the controls shrink to nothing.
    if (m_scaleX == 0 || m_scaleY == 0) {
        for (auto& line : m_lines) line->SetBounds(0, 0, 0, 0);
        for (auto& grip : m_grips) grip->SetBounds(0, 0, 0, 0);
        return;
    }
    const RECT v = GetViewRect();
    const int l = v.left + m_marginX, t = v.top + m_marginY, r = v.right + m_marginX, b = v.bottom + m_marginY;
    // The left and top lines are one pixel thick; the right and bottom ones are two and start one
    // pixel inside the edge.
    m_lines[0]->SetBounds(l, t, 1, b - t);
    m_lines[1]->SetBounds(l, t, r - l, 1);
    m_lines[2]->SetBounds(r - 1, t, 2, b - t);
    m_lines[3]->SetBounds(l, b - 1, r - l, 2);
    const int w = v.right - v.left, h = v.bottom - v.top;
    // Grips are numbered row by row: 0 to 2 along the top, 3 and 4 at the sides, 5 to 7 along the
    // bottom. kGripCursors and ResizeByGrip rely on this order.
    const std::array<POINT, 8> at = {POINT{0, 0},     POINT{w / 2, 0}, POINT{w, 0},     POINT{0, h / 2},
                                     POINT{w, h / 2}, POINT{0, h},     POINT{w / 2, h}, POINT{w, h}};
    for (size_t g = 0; g < m_grips.size(); ++g)
        m_grips[g]->SetBounds(l + at[g].x - kGripSize / 2, t + at[g].y - kGripSize / 2, kGripSize, kGripSize);
}

void TMPVCroper::Fire(const vcl::TNotifyEvent& event)
{
    if (EventsEnabled && event) event(this);
}

// Moves the left edge and narrows the crop only if it would stick out. In a 640 wide video, a
// full-width crop set to left 100 becomes 540 wide, if MaxLeft and MinWidth allow it. The value is
// compared before it is limited, so one that is cut back to the current position still fires
// OnChange.
void TMPVCroper::SetLeft(int value)
{
    if (value == m_left) return;
    m_left = std::max(0, std::min(value, MaxLeft()));
    if (m_left + m_width > m_videoWidth) m_width = std::max(m_videoWidth - m_left, MinWidth());
    Layout();
    Fire(OnChange);
}

void TMPVCroper::SetTop(int value)
{
    if (value == m_top) return;
    m_top = std::max(0, std::min(value, MaxTop()));
    if (m_top + m_height > m_videoHeight) m_height = std::max(m_videoHeight - m_top, MinHeight());
    Layout();
    Fire(OnChange);
}

void TMPVCroper::SetWidth(int value)
{
    if (value == m_width) return;
    // The minimum is applied last, so it wins if it is larger than the maximum.
    m_width = std::max(std::min(value, MaxWidth()), MinWidth());
    Layout();
    Fire(OnChange);
}

void TMPVCroper::SetHeight(int value)
{
    if (value == m_height) return;
    m_height = std::max(std::min(value, MaxHeight()), MinHeight());
    Layout();
    Fire(OnChange);
}

// Takes view pixels and keeps the size: at a scale of 2, a dx of 5 moves the crop by 10 video
// pixels. It stops at the borders of the video.
void TMPVCroper::MoveBy(int dx, int dy)
{
    m_left = std::max(0, std::min(RoundEven(dx * m_scaleX) + m_left, m_videoWidth - m_width));
    m_top = std::max(0, std::min(RoundEven(dy * m_scaleY) + m_top, m_videoHeight - m_height));
    Layout();
    Fire(OnChanging);
}

// The right edge stays where it is. With left 100, width 200 and a minimum of 40, a move to 350
// stops at 260 and leaves a width of 40.
void TMPVCroper::MoveLeftEdge(int to)
{
    const int right = m_left + m_width;
    m_left = std::max(0, std::min(to, right - MinWidth()));
    m_width = right - m_left;
}

void TMPVCroper::MoveTopEdge(int to)
{
    const int bottom = m_top + m_height;
    m_top = std::max(0, std::min(to, bottom - MinHeight()));
    m_height = bottom - m_top;
}

// The left edge stays here, so the width is limited by what remains of the video to its right.
void TMPVCroper::SizeWidth(int to)
{
    m_width = std::max(std::min(to, m_videoWidth - m_left), MinWidth());
}

void TMPVCroper::SizeHeight(int to)
{
    m_height = std::max(std::min(to, m_videoHeight - m_top), MinHeight());
}

void TMPVCroper::ResizeByGrip(int grip, int dx, int dy)
{
    const int DX = RoundEven(dx * m_scaleX);
    const int DY = RoundEven(dy * m_scaleY);
    // A corner grip belongs to two edges and a side grip to one: grip 0 moves left and top, grip 4
    // only the right. No grip has two opposite edges, so the steps below do not disturb each
    // other.
    const bool left = grip == 0 || grip == 3 || grip == 5;
    const bool top = grip == 0 || grip == 1 || grip == 2;
    const bool right = grip == 2 || grip == 4 || grip == 7;
    const bool bottom = grip == 5 || grip == 6 || grip == 7;
    if (left) MoveLeftEdge(m_left + DX);
    if (top) MoveTopEdge(m_top + DY);
    if (right) SizeWidth(m_width + DX);
    if (bottom) SizeHeight(m_height + DY);
    Layout();
    Fire(OnChanging);
}

void TMPVCroper::BeginChange()
{
    // Saved before the first step of a drag; EndChange compares against it.
    m_saved = GetCropRect();
    Fire(OnBeginChange);
}

void TMPVCroper::EndChange()
{
    const RECT now = GetCropRect();
    // A drag that ends where it began, or a plain click on a grip, fires no OnChange.
    if (now.left != m_saved.left || now.top != m_saved.top || now.right != m_saved.right ||
        now.bottom != m_saved.bottom)
        Fire(OnChange);
}

// The controls are created hidden by FloatIn, so they appear only through this call. A repeated
// value changes nothing.
void TMPVCroper::SetVisible(bool visible)
{
    if (visible == m_visible) return;
    m_visible = visible;
    for (auto& line : m_lines) line->SetVisible(visible);
    for (auto& grip : m_grips) grip->SetVisible(visible);
}

} // namespace project
