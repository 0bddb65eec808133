// The transition preview player. The player has a thread of its own, at
// below-normal priority, that computes every frame under the player's lock;
// its window lives on the window layer's GUI thread (where every window
// lives), whose timer paces the playback and which paints what the thread
// computed. The exports may be called from any thread: they wait up to two
// seconds for the player to be ready (its thread running and its window
// made) and send or post their work to the window.
#include "TransitionPreview.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include "Manager.h"
#include "TransitionRegistry.h"
#include "base/File.h"
#include "base/WString.h"
#include "gdiplus/GdiPlusFlat.h"
#include "win32/Windows.h"

namespace crossway {
namespace {

constexpr UINT kPlayMessage = WM_USER + 200;
constexpr UINT kStopMessage = WM_USER + 201;
constexpr UINT kPauseMessage = WM_USER + 202;
constexpr UINT kSeekMessage = WM_USER + 203;
// Our own: the work of ReadyToPlayTransition and of ending the player, done
// on the window's thread whichever thread calls the exports.
constexpr UINT kPrepareMessage = WM_USER + 204;
constexpr UINT kEndMessage = WM_USER + 205;

constexpr UINT_PTR kTickTimer = 200;
constexpr int kDefaultFps = 20;
constexpr unsigned kDefaultFrameCount = 40;
// A frame count the tick's position can pass without wrapping.
constexpr unsigned kMaxFrameCount = INT_MAX;
constexpr LONGLONG kUnitsPerSecond = 10000000;
constexpr ARGB kOpaqueBlack = 0xFF000000;
constexpr DWORD kReadyWaitMs = 2000;
// Below normal: one step of niceness under the threads that made it.
constexpr int kBelowNormal = 1;
constexpr WCHAR kClassName[] = u"Transition Class Wnd";
constexpr WCHAR kWindowName[] = u"Transition Preview Wnd";

// GDI+ is started for the process on first use and stays started: pictures
// and bitmaps may be in use by the host as long as the process lives.
bool StartGdiplus()
{
    static const bool started = [] {
        ULONG_PTR token = 0;
        GdiplusStartupInput input{1, nullptr, FALSE, FALSE};
        return GdiplusStartup(&token, &input, nullptr) == Ok;
    }();
    return started;
}

struct ImageDeleter {
    void operator()(GpImage* image) const { GdipDisposeImage(image); }
};
struct GraphicsDeleter {
    void operator()(GpGraphics* graphics) const { GdipDeleteGraphics(graphics); }
};
using ImagePtr = std::unique_ptr<GpImage, ImageDeleter>;
using GraphicsPtr = std::unique_ptr<GpGraphics, GraphicsDeleter>;

// Where a w x h picture lands in a W x H frame: scaled to fill one side,
// centred along the other.
RECT LetterboxRect(int W, int H, int w, int h)
{
    const long long tallness = static_cast<long long>(h) * W;
    const long long wideness = static_cast<long long>(w) * H;
    if (tallness > wideness) {
        const int fitted = static_cast<int>(static_cast<double>(wideness) / h);
        const int x = (W - fitted) / 2;
        return RECT{x, 0, x + fitted, H};
    }
    const int fitted = static_cast<int>(static_cast<double>(tallness) / w);
    const int y = (H - fitted) / 2;
    return RECT{0, y, W, y + fitted};
}

// One frame of the set: a top-down DIB section, so that the window can be
// painted straight from it, with a GDI+ bitmap over the same memory.
class PreviewFrame {
public:
    PreviewFrame() = default;
    PreviewFrame(const PreviewFrame&) = delete;
    PreviewFrame& operator=(const PreviewFrame&) = delete;
    ~PreviewFrame() { Release(); }

    // Fresh zeroed memory of width x height and the record describing it.
    bool Allocate(int width, int height, TransitionFrame& record)
    {
        Release();
        record = TransitionFrame{};
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        m_dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!m_dib || !bits) return Release(), false;
        std::memset(bits, 0, static_cast<size_t>(width) * height * 4);
        if (GdipCreateBitmapFromScan0(width, height, width * 4, PixelFormat32bppARGB, static_cast<BYTE*>(bits),
                                      &m_bitmap) != Ok)
            return Release(), false;
        record = TransitionFrame{static_cast<BYTE*>(bits), width, height, width * 4, 0, 0};
        return true;
    }

    void Release()
    {
        if (m_bitmap) GdipDisposeImage(Image());
        m_bitmap = nullptr;
        if (m_dib) DeleteObject(m_dib);
        m_dib = nullptr;
    }

    // The flat API takes a bitmap wherever it takes an image.
    GpImage* Image() const { return reinterpret_cast<GpImage*>(m_bitmap); }
    HBITMAP Dib() const { return m_dib; }

private:
    HBITMAP m_dib = nullptr;
    GpBitmap* m_bitmap = nullptr;
};

// Clears the frame to opaque black and draws the picture file letterboxed
// into it.
bool FitPictureLetterbox(const PreviewFrame& frame, const TransitionFrame& record, const WCHAR* path)
{
    GpImage* loaded = nullptr;
    if (GdipLoadImageFromFile(path, &loaded) != Ok || !loaded) return false;
    ImagePtr picture(loaded);
    GpGraphics* made = nullptr;
    if (GdipGetImageGraphicsContext(frame.Image(), &made) != Ok || !made) return false;
    GraphicsPtr graphics(made);
    // The picture's rectangle covers whole pixels: no half-lit line of black
    // along its first row and column.
    GdipSetPixelOffsetMode(graphics.get(), PixelOffsetModeHalf);
    GdipGraphicsClear(graphics.get(), kOpaqueBlack);
    UINT w = 0, h = 0;
    GdipGetImageWidth(picture.get(), &w);
    GdipGetImageHeight(picture.get(), &h);
    if (w == 0 || h == 0) return true;
    const RECT r = LetterboxRect(record.width, record.height, static_cast<int>(w), static_cast<int>(h));
    return GdipDrawImageRectI(graphics.get(), picture.get(), r.left, r.top, r.right - r.left, r.bottom - r.top) == Ok;
}

void FillOpaqueBlack(const TransitionFrame& record)
{
    for (int row = 0; row < record.height; ++row) {
        auto* pixel = reinterpret_cast<std::uint32_t*>(record.pixels +
                                                       static_cast<std::ptrdiff_t>(row) * record.stride);
        std::fill(pixel, pixel + record.width, kOpaqueBlack);
    }
}

std::string Utf8Path(const WCHAR* path)
{
    return base::Utf16ToUtf8(base::View(path));
}

bool OnGuiThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

struct HandleCloser {
    void operator()(HANDLE handle) const { CloseHandle(handle); }
};
using HandlePtr = std::unique_ptr<std::remove_pointer_t<HANDLE>, HandleCloser>;

// The player's own thread: computes the frame of each position it is handed
// while the hander waits, so that a frame is ready to paint when the
// request returns.
class RenderThread {
public:
    explicit RenderThread(std::function<bool(unsigned)> render) : m_render(std::move(render)) {}
    RenderThread(const RenderThread&) = delete;
    RenderThread& operator=(const RenderThread&) = delete;
    ~RenderThread()
    {
        {
            std::lock_guard guard(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable()) m_thread.join();
    }

    bool Running() const { return m_thread.joinable(); }

    // Starts the thread and lowers its priority; false when either fails.
    bool Start()
    {
        std::promise<pid_t> started;
        std::future<pid_t> id = started.get_future();
        try {
            m_thread = std::thread([this, &started] {
                started.set_value(gettid());
                Run();
            });
        } catch (const std::system_error&) {
            return false;
        }
        const pid_t thread = id.get();
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, 0);
        return errno == 0 && setpriority(PRIO_PROCESS, static_cast<id_t>(thread), nice + kBelowNormal) == 0;
    }

    // The frame of `pos`, computed on the thread; true when it changed.
    bool Render(unsigned pos)
    {
        std::unique_lock lock(m_mutex);
        m_request = pos;
        m_result.reset();
        m_wake.notify_all();
        m_done.wait(lock, [this] { return m_result.has_value() || m_quit; });
        return m_result.value_or(false);
    }

private:
    void Run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return m_request.has_value() || m_quit; });
            if (m_quit) return;
            const unsigned pos = *std::exchange(m_request, std::nullopt);
            lock.unlock();
            const bool changed = m_render(pos);
            lock.lock();
            m_result = changed;
            m_done.notify_all();
        }
    }

    std::function<bool(unsigned)> m_render;
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    std::optional<unsigned> m_request;
    std::optional<bool> m_result;
    bool m_quit = false;
};

struct PrepareRequest {
    HWND parent;
    const WCHAR* fromPath;
    const WCHAR* toPath;
    int fps;
};

class PreviewPlayer;
std::unique_ptr<PreviewPlayer> g_player;

class PreviewPlayer {
public:
    explicit PreviewPlayer(ManagerSerial manager)
        : m_manager(manager), m_renderer([this](unsigned pos) { return Compute(pos); })
    {
    }
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;
    ~PreviewPlayer() { End(); }

    bool HasManager() const { return m_manager != 0; }
    bool HasWindow() const { return m_window != nullptr; }
    bool Started() const { return m_renderer.Running(); }

    // Starts the thread (once) and has the GUI thread make the window, at
    // once when called there; the player is ready when both are done.
    // Answers whether the thread runs at its priority.
    int Start();
    // Waits for the player to be ready; false after the wait's limit. On the
    // GUI thread a window still to be made is made first, since a queued
    // request could not run while that thread waits.
    bool WaitReady();

    int Prepare(HWND parent, const WCHAR* fromPath, const WCHAR* toPath, int fps)
    {
        PrepareRequest request{parent, fromPath, toPath, fps};
        return static_cast<int>(SendMessageW(m_window, kPrepareMessage, 0, reinterpret_cast<LPARAM>(&request)));
    }

    int Play(const TransitionParam& param, LONGLONG duration)
    {
        {
            std::lock_guard guard(m_lock);
            m_param = param;
            m_frameCount = FrameCountFor(duration);
        }
        return PostMessageW(m_window, kPlayMessage, 0, 0) ? 1 : 0;
    }

    int Post(UINT message) { return PostMessageW(m_window, message, 0, 0) ? 1 : 0; }

    int Seek(LONGLONG position)
    {
        {
            std::lock_guard guard(m_lock);
            m_current = PositionFor(position);
        }
        SendMessageW(m_window, kSeekMessage, 0, 0);
        return 1;
    }

    // Destroys the window on its own thread and frees the frames there.
    void End()
    {
        if (m_window) SendMessageW(m_window, kEndMessage, 0, 0);
    }

    LRESULT Handle(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);

private:
    // Whole seconds times the frame rate. A duration under one second plays
    // as one second, so that a transition never sees a total of 0.
    unsigned FrameCountFor(LONGLONG duration) const
    {
        const LONGLONG seconds = std::max<LONGLONG>(duration / kUnitsPerSecond, 1);
        if (seconds > static_cast<LONGLONG>(kMaxFrameCount) / m_fps) return kMaxFrameCount;
        return static_cast<unsigned>(seconds * m_fps);
    }

    // A position outside the playback shows its first or last frame.
    unsigned PositionFor(LONGLONG position) const
    {
        const LONGLONG seconds = position / kUnitsPerSecond;
        if (seconds <= 0) return 0;
        if (seconds > static_cast<LONGLONG>(m_frameCount) / m_fps) return m_frameCount;
        return std::min(static_cast<unsigned>(seconds * m_fps), m_frameCount);
    }

    // Makes the hidden window on this thread, which must be the GUI thread.
    bool MakeWindow();
    bool Compute(unsigned pos);
    LRESULT OnPrepare(const PrepareRequest& request);
    bool Attach(HWND parent);
    bool AllocateFrames();
    void OnTick();
    void OnPaint();
    void OnEnd();
    void Render(unsigned pos);
    void Log(const WCHAR* text) { TransitionLogPrintf(u"%ls", text); }

    const ManagerSerial m_manager;
    RenderThread m_renderer;
    HandlePtr m_ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    bool m_started = false;
    std::atomic<HWND> m_window{nullptr};
    HWND m_parent = nullptr;
    std::recursive_mutex m_lock;
    PreviewFrame m_from, m_to, m_out;
    int m_fps = kDefaultFps;
    unsigned m_frameCount = kDefaultFrameCount;
    unsigned m_current = 0;
    int m_width = 0, m_height = 0;
    TransitionParam m_param{};
    TransitionFrameSet m_frames{};
};

LRESULT PreviewWindowProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(wnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* player = reinterpret_cast<PreviewPlayer*>(GetWindowLongPtrW(wnd, GWLP_USERDATA));
    if (!player) return DefWindowProcW(wnd, message, wParam, lParam);
    return player->Handle(wnd, message, wParam, lParam);
}

// Registered once per process; a later player reuses it.
bool RegisterPreviewClass()
{
    WNDCLASSW existing{};
    if (GetClassInfoW(nullptr, kClassName, &existing)) return true;
    WNDCLASSW wc{};
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = PreviewWindowProc;
    wc.lpszClassName = kClassName;
    return RegisterClassW(&wc) != 0;
}

bool PreviewPlayer::MakeWindow()
{
    if (m_window) return true;
    if (!RegisterPreviewClass()) return false;
    m_window = CreateWindowExW(0, kClassName, kWindowName, WS_POPUP, 0, 0, 400, 300, nullptr, nullptr, nullptr, this);
    if (!m_window) {
        Log(u"The transition preview window can only be made on the GUI thread....");
        return false;
    }
    UpdateWindow(m_window);
    ShowWindow(m_window, SW_HIDE);
    SetEvent(m_ready.get());
    return true;
}

int PreviewPlayer::Start()
{
    if (m_started) return 1;
    if (!m_ready || !m_renderer.Start()) return 0;
    m_started = true;
    if (OnGuiThread())
        MakeWindow();
    else if (QCoreApplication* app = QCoreApplication::instance())
        // The player may be ended before the GUI thread comes to it.
        QMetaObject::invokeMethod(
            app,
            [this] {
                if (g_player.get() == this) MakeWindow();
            },
            Qt::QueuedConnection);
    return 1;
}

bool PreviewPlayer::WaitReady()
{
    if (!m_started) return false;
    if (!m_window && OnGuiThread()) MakeWindow();
    return WaitForSingleObject(m_ready.get(), kReadyWaitMs) == WAIT_OBJECT_0 && m_window;
}

LRESULT PreviewPlayer::Handle(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case kPlayMessage: {
        ShowWindow(wnd, SW_SHOW);
        BringWindowToTop(wnd);
        std::lock_guard guard(m_lock);
        SetTimer(wnd, kTickTimer, static_cast<UINT>(std::max(1, 1000 / m_fps)), nullptr);
        return 0;
    }
    case kStopMessage: {
        BringWindowToTop(wnd);
        KillTimer(wnd, kTickTimer);
        Render(0);
        std::lock_guard guard(m_lock);
        m_current = 0;
        return 0;
    }
    case kPauseMessage: KillTimer(wnd, kTickTimer); return 0;
    case kSeekMessage: {
        BringWindowToTop(wnd);
        unsigned current = 0;
        {
            std::lock_guard guard(m_lock);
            current = m_current;
        }
        Render(current);
        return 0;
    }
    case kPrepareMessage: return OnPrepare(*reinterpret_cast<const PrepareRequest*>(lParam));
    case kEndMessage: OnEnd(); return 0;
    case WM_TIMER:
        if (wParam == kTickTimer) OnTick();
        return 0;
    case WM_PAINT:
        if (!m_out.Dib()) return DefWindowProcW(wnd, message, wParam, lParam);
        OnPaint();
        return 0;
    default: return DefWindowProcW(wnd, message, wParam, lParam);
    }
}

LRESULT PreviewPlayer::OnPrepare(const PrepareRequest& request)
{
    if (!IsWindow(request.parent)) return 0;
    if (request.fps <= 0) {
        TransitionLogPrintf(u"Frame rate %d is no rate to play a transition at....", request.fps);
        return 0;
    }
    if (!Attach(request.parent)) Log(u"Allready set play transition window....");

    std::lock_guard guard(m_lock);
    if (!AllocateFrames()) return 0;
    const WCHAR* fromPath = request.fromPath ? request.fromPath : u"";
    const WCHAR* toPath = request.toPath ? request.toPath : u"";
    if (!base::FileExists(Utf8Path(fromPath)) || !base::FileExists(Utf8Path(toPath))) {
        TransitionLogPrintf(u"%ls or %ls don't exist...", fromPath, toPath);
        return 0;
    }
    if (!FitPictureLetterbox(m_from, m_frames.from, fromPath) || !FitPictureLetterbox(m_to, m_frames.to, toPath))
        return 0;
    m_current = 0;
    m_fps = request.fps;
    FillOpaqueBlack(m_frames.out);
    return 1;
}

// Puts the preview inside a new parent, filling its client area; false when
// the parent is the one it is in already.
bool PreviewPlayer::Attach(HWND parent)
{
    if (parent == m_parent) return false;
    m_parent = parent;
    SetWindowLongW(m_window, GWL_STYLE, static_cast<LONG>(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN));
    SetParent(m_window, parent);
    RECT client{};
    GetClientRect(parent, &client);
    std::lock_guard guard(m_lock);
    m_width = client.right - client.left;
    m_height = client.bottom - client.top;
    MoveWindow(m_window, 0, 0, m_width, m_height, FALSE);
    ShowWindow(m_window, SW_SHOW);
    return true;
}

bool PreviewPlayer::AllocateFrames()
{
    return m_from.Allocate(m_width, m_height, m_frames.from) && m_to.Allocate(m_width, m_height, m_frames.to) &&
           m_out.Allocate(m_width, m_height, m_frames.out);
}

void PreviewPlayer::OnTick()
{
    unsigned n = 0;
    {
        std::lock_guard guard(m_lock);
        n = m_current++;
        if (m_current > m_frameCount) {
            KillTimer(m_window, kTickTimer);
            m_current = 0;
        }
    }
    Render(n);
}

// On the GUI thread: the player's thread computes the frame, this one shows it.
void PreviewPlayer::Render(unsigned pos)
{
    if (m_renderer.Render(pos)) InvalidateRect(m_window, nullptr, FALSE);
}

bool PreviewPlayer::Compute(unsigned pos)
{
    std::lock_guard guard(m_lock);
    // A play with a shorter duration than a paused one's position goes on
    // from its last frame rather than past it.
    const unsigned shown = std::min(pos, m_frameCount);
    return CalcTransitionEffectOf(m_manager, &m_frames, &m_param, shown, m_frameCount) != 0;
}

void PreviewPlayer::OnPaint()
{
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(m_window, &ps);
    {
        std::lock_guard guard(m_lock);
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, m_out.Dib());
        BitBlt(dc, 0, 0, m_frames.out.width, m_frames.out.height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    EndPaint(m_window, &ps);
}

void PreviewPlayer::OnEnd()
{
    {
        std::lock_guard guard(m_lock);
        m_from.Release();
        m_to.Release();
        m_out.Release();
        m_frames = TransitionFrameSet{};
    }
    HWND wnd = m_window.exchange(nullptr);
    SetWindowLongPtrW(wnd, GWLP_USERDATA, 0);
    DestroyWindow(wnd);
}

PreviewPlayer* ReadyPlayer()
{
    PreviewPlayer* player = g_player.get();
    return player && player->WaitReady() ? player : nullptr;
}

} // namespace
} // namespace crossway

using crossway::g_player;

extern "C" {

int InitPreviewTransition()
{
    if (!g_player) {
        try {
            g_player = std::make_unique<crossway::PreviewPlayer>(crossway::CurrentManager());
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    if (!g_player->HasManager() || !crossway::StartGdiplus()) return 0;
    return g_player->Start();
}

int ReadyToPlayTransition(HWND parent, const WCHAR* fromPath, const WCHAR* toPath, int fps)
{
    crossway::PreviewPlayer* player = crossway::ReadyPlayer();
    return player ? player->Prepare(parent, fromPath, toPath, fps) : 0;
}

int PlayTransition(const TransitionParam* param, LONGLONG duration)
{
    crossway::PreviewPlayer* player = crossway::ReadyPlayer();
    return player && param ? player->Play(*param, duration) : 0;
}

int PauseTransition()
{
    crossway::PreviewPlayer* player = crossway::ReadyPlayer();
    return player ? player->Post(crossway::kPauseMessage) : 0;
}

int StopTransition()
{
    crossway::PreviewPlayer* player = crossway::ReadyPlayer();
    return player ? player->Post(crossway::kStopMessage) : 0;
}

int SeekTransitionTo(LONGLONG position)
{
    crossway::PreviewPlayer* player = crossway::ReadyPlayer();
    return player ? player->Seek(position) : 0;
}

void DeInitPreviewTransition()
{
    g_player.reset();
}

} // extern "C"
