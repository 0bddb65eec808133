/*
 * Shows a player's video frames in a child window, letterboxed in black. Attach and Show store a
 * stream's aspect and the newest frame under m_lock and bump m_serial; Show then posts a message,
 * which Dispatch turns into an invalidation and Paint into pixels. Paint has Render convert the
 * stored frame, and Render uses m_serial to tell whether its bitmap is still current. Conversion
 * happens only while painting, so a frame that is replaced before the window paints costs no
 * conversion.
 */
#include "PlayerView.h"

#include <cmath>
#include <cstring>

#include "MediaPlayer.h"
#include "win32/Surface.h"

namespace corvanta {

namespace {

constexpr const WCHAR* kClassName = u"CorvantaPlayerView";
constexpr const WCHAR* kViewProperty = u"CorvantaPlayerView";
// Posted by the player's threads when a new frame is there to paint.
constexpr UINT kFrameMessage = WM_APP + 0x325;

struct DcDeleter {
    void operator()(HDC__* dc) const { DeleteDC(dc); }
};

// The function-local static registers the class once, on first use, and remembers a failure as
// well, so later calls then return null too. The window procedure finds its view through a window
// property; messages that arrive before the property is set or after it is removed get the default
// handling.
LPCWSTR ViewClass()
{
    static const bool registered = [] {
        win32::EnsureApplication();
        WNDCLASSW wc;
        wc.lpfnWndProc = [](HWND wnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
            auto* view = static_cast<PlayerView*>(GetPropW(wnd, kViewProperty));
            return view ? view->Dispatch(message, wParam, lParam) : DefWindowProcW(wnd, message, wParam, lParam);
        };
        wc.lpszClassName = kClassName;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        return RegisterClassW(&wc) != 0;
    }();
    return registered ? kClassName : nullptr;
}

// The display aspect of a video stream: the aspect its format carries, else
// its pixel size's; 0 for no stream.
double DisplayAspect(IMediaStream* stream)
{
    com::ComPtr<IStreamInfo> info;
    if (!stream || FAILED(stream->GetStreamInfo(info.Out())) || !info) return 0;
    const VideoFormat* f = info->GetVideoFormat();
    // The carried aspect wins because pixels need not be square: a 720x576 picture marked 16:9
    // gives 1.78, where its pixel size alone would give 1.25.
    if (f->reserved[0] > 0 && f->reserved[1] > 0) return double(f->reserved[0]) / f->reserved[1];
    return f->width > 0 && f->height > 0 ? double(f->width) / f->height : 0;
}

void FillBlack(HDC dc, int left, int top, int right, int bottom)
{
    // Paint passes all four bars without checking them, and those along a side the picture touches
    // are empty.
    if (right <= left || bottom <= top) return;
    RECT r{left, top, right, bottom};
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

} // namespace

// Tries the full width first and falls back to the full height when that is too tall. At 16:9, an
// 800x600 area gives 800x450 at y 75; an 800x300 area would need 450 rows, so it gives 533x300 at
// x 133.
RECT FitRect(int cw, int ch, double aspect)
{
    if (aspect <= 0 || cw <= 0 || ch <= 0) return RECT{0, 0, std::max(cw, 0), std::max(ch, 0)};
    int w = cw, h = int(std::lround(cw / aspect));
    if (h > ch) {
        h = ch;
        // The min keeps rounding from making the picture wider than the area.
        w = std::min(cw, int(std::lround(ch * aspect)));
    }
    int x = (cw - w) / 2, y = (ch - h) / 2;
    return RECT{x, y, x + w, y + h};
}

PlayerView::PlayerView(MediaPlayer* player, HWND parent, const RECT& rect) : m_player(player)
{
    LPCWSTR cls = ViewClass();
    if (!cls) return;
    m_wnd = CreateWindowExW(0, cls, u"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, rect.left, rect.top,
                            rect.right - rect.left, rect.bottom - rect.top, parent, nullptr, nullptr, nullptr);
    // Set only after creation, so the messages sent during CreateWindowExW never reach this
    // half-built object. If no window could be made, m_wnd stays null and GetWindow reports
    // E_FAIL.
    if (m_wnd) SetPropW(m_wnd, kViewProperty, this);
}

PlayerView::~PlayerView()
{
    // The caller's window may have taken the view with it already.
    if (m_wnd && IsWindow(m_wnd)) {
        // The property goes first, so that the WM_DESTROY sent by DestroyWindow no longer finds an
        // object that is being destroyed.
        RemovePropW(m_wnd, kViewProperty);
        DestroyWindow(m_wnd);
    }
}

HRESULT PlayerView::GetWindow(HWND* window)
{
    if (!window) return E_POINTER;
    *window = m_wnd;
    return m_wnd ? S_OK : E_FAIL;
}

HRESULT PlayerView::SetStream(IMediaStream* stream, INT flag)
{
    if (flag != PLAYER_VIEW_MAIN && flag != PLAYER_VIEW_SECOND) return E_INVALIDARG;
    // Null once the player has called Orphan.
    if (!m_player) return E_UNEXPECTED;
    return m_player->AttachStream(this, stream, flag);
}

void PlayerView::Attach(IMediaStream* stream, INT flag)
{
    // The stream and flag are set outside m_lock, since they are covered by the player's control
    // lock; m_lock guards only what painting and the player's threads share.
    m_stream = com::ComPtr<IMediaStream>(stream);
    m_flag = flag;
    std::lock_guard<std::mutex> lock(m_lock);
    m_aspect = DisplayAspect(stream);
    m_frame = YuvFrame();
    m_frameTime = -1;
    // The new serial makes the old bitmap stale, so the window goes black until the new stream's
    // first frame arrives.
    ++m_serial;
    if (m_wnd) InvalidateRect(m_wnd, nullptr, FALSE);
}

// Seeks and reads without holding m_lock, so slow decoding does not hold up painting; only Show
// takes it, briefly. The stream's position stands in for the time when a sample has a negative
// timestamp.
bool PlayerView::ShowAt(double seconds)
{
    if (!m_stream) return false;
    m_stream->Seek(seconds, 0);
    MediaSample* s = m_stream->ReadSample();
    if (!s || s->kind != MEDIA_SAMPLE_VIDEO) return false;
    double at = s->timestamp >= 0 ? double(s->timestamp) / MEDIA_TIME_UNITS_PER_SECOND : m_stream->GetPosition();
    Show(YuvFrame::FromSample(*s), at);
    return true;
}

void PlayerView::Show(YuvFrame&& frame, double seconds)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_frame = std::move(frame);
    m_frameTime = seconds;
    ++m_serial;
    // At most one message is outstanding: frames that arrive before it is handled just replace
    // m_frame. When posting fails the flag stays false, and the next frame tries again.
    if (!m_paintPosted && m_wnd) m_paintPosted = PostMessageW(m_wnd, kFrameMessage, 0, 0);
}

YuvFrame PlayerView::CurrentFrame()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frame;
}

double PlayerView::ShownTime()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_frameTime;
}

LRESULT PlayerView::Dispatch(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kFrameMessage: {
        std::lock_guard<std::mutex> lock(m_lock);
        // Cleared under the lock Show takes, so a frame stored after this point posts a message of
        // its own.
        m_paintPosted = false;
        InvalidateRect(m_wnd, nullptr, FALSE);
        return 0;
    }
    // Paint covers the whole client area itself, so erasing first would only add flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: Paint(); return 0;
    case WM_SIZE: InvalidateRect(m_wnd, nullptr, FALSE); break;
    case WM_GETMINMAXINFO: {
        // Maximized, a view covers its parent's client area (full screen
        // when the parent is).
        RECT parent{};
        if (HWND p = GetParent(m_wnd); p && GetClientRect(p, &parent)) {
            auto* mmi = reinterpret_cast<MINMAXINFO*>(lParam);
            mmi->ptMaxPosition = POINT{0, 0};
            mmi->ptMaxSize = POINT{parent.right, parent.bottom};
            mmi->ptMaxTrackSize = mmi->ptMaxSize;
            return 0;
        }
        break;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // Keys (Space, Escape) go to the view that was clicked.
        SetFocus(m_wnd);
        break;
    case WM_DESTROY: {
        RemovePropW(m_wnd, kViewProperty);
        // The player's threads post to the window no more.
        std::lock_guard<std::mutex> lock(m_lock);
        // Returns without the default call below, as the handle is now null. The null also stops
        // Show from posting and tells the destructor there is nothing left to destroy.
        m_wnd = nullptr;
        return 0;
    }
    default: break;
    }
    return DefWindowProcW(m_wnd, message, wParam, lParam);
}

void PlayerView::Paint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_wnd, &ps);
    RECT client{};
    GetClientRect(m_wnd, &client);
    {
        // Held through the blit, because Render reads m_frame, which the player's threads replace.
        std::lock_guard<std::mutex> lock(m_lock);
        RECT fit = FitRect(client.right, client.bottom, m_aspect);
        int w = fit.right - fit.left, h = fit.bottom - fit.top;
        if (Render(w, h)) {
            std::unique_ptr<HDC__, DcDeleter> memory(CreateCompatibleDC(dc));
            HGDIOBJ old = SelectObject(memory.get(), m_bitmap.get());
            BitBlt(dc, fit.left, fit.top, w, h, memory.get(), 0, 0, SRCCOPY);
            // The bitmap must be out of the memory DC before that DC is deleted, and free for
            // Render to replace later.
            SelectObject(memory.get(), old);
            // The bars above and below span the full width, those at the sides only the picture's
            // height, so no pixel is filled twice.
            FillBlack(dc, 0, 0, client.right, fit.top);
            FillBlack(dc, 0, fit.bottom, client.right, client.bottom);
            FillBlack(dc, 0, fit.top, fit.left, fit.bottom);
            FillBlack(dc, fit.right, fit.top, client.right, fit.bottom);
        } else {
            FillBlack(dc, 0, 0, client.right, client.bottom);
        }
    }
    EndPaint(m_wnd, &ps);
}

bool PlayerView::Render(int width, int height)
{
    if (m_frame.Empty() || width <= 0 || height <= 0) return false;
    // A repaint with neither a new frame nor a new size reuses the finished bitmap.
    if (m_bitmapSerial == m_serial && m_bitmapWidth == width && m_bitmapHeight == height) return true;
    if (!m_converter.ToBgraBottomUp(m_frame, width, height, m_bgra)) return false;
    // Only a change of size needs a new bitmap; otherwise the next frame overwrites the pixels in
    // place.
    if (!m_bitmap || m_bitmapWidth != width || m_bitmapHeight != height) {
        BITMAPINFO info{};
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down
        m_bits = nullptr;
        m_bitmap.reset(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &m_bits, nullptr, 0));
        if (!m_bitmap || !m_bits) {
            m_bitmap.reset();
            return false;
        }
        m_bitmapWidth = width;
        m_bitmapHeight = height;
    }
    // The converter writes bottom-up rows.
    size_t row = size_t(width) * 4;
    // Reverses the row order: with a height of 3, rows 0, 1 and 2 come from rows 2, 1 and 0. At
    // four bytes a pixel the rows need no padding.
    for (int r = 0; r < height; ++r)
        std::memcpy(static_cast<uint8_t*>(m_bits) + r * row, m_bgra.data() + (height - 1 - r) * row, row);
    m_bitmapSerial = m_serial;
    return true;
}

} // namespace corvanta
