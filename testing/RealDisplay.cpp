// The real display of the GUI tests. Children are started with fork and exec
// before the process has threads, and die with it (the parent-death signal),
// so a test that crashes leaves no server behind.
#include "RealDisplay.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QWindow>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <thread>

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;
// Generous: the tests run on loaded machines.
constexpr auto kStartLimit = std::chrono::seconds(30);
// Each wait counts its own limit. SyncInput first runs SyncWindowManager, so it can take about 60
// seconds before it gives up.
constexpr auto kSyncLimit = std::chrono::seconds(30);
// Width, height and colour depth. Grab reads the pixels as 32-bit RGB, so the depth cannot be
// changed on its own.
constexpr char kScreen[] = "1280x1024x24";

// Empty until Start has succeeded and again after Stop; it owns the display, and with it both
// child processes.
std::unique_ptr<RealDisplay>& TheDisplay()
{
    static std::unique_ptr<RealDisplay> display;
    return display;
}

Display* X(void* x)
{
    return static_cast<Display*>(x);
}

// A child process that ends when this one does; its output goes to /dev/null
// except the descriptor it keeps.
int Spawn(const std::vector<std::string>& args, int keepFd = -1)
{
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("cannot start " + args[0]);
    if (pid == 0) {
        // The setting survives the exec below, so it also holds for the started program.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        const int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        // Closes what the child inherited, such as the read end of the pipe. With keepFd at -1
        // nothing matches, and every descriptor from 3 to 1023 is closed.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd) close(fd);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        // Reached only when exec failed. _exit skips the exit handlers and buffered output copied
        // from the parent. The parent notices indirectly: the pipe of Xvfb closes, or the window
        // manager never appears.
        _exit(127);
    }
    return pid;
}

void End(int& pid)
{
    // A pid of 0 or -1 would make kill signal a whole group of processes, this one included.
    // Setting pid to 0 at the end makes a second call harmless.
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    // Waits until the child is gone, without a limit, so no zombie is left.
    waitpid(pid, nullptr, 0);
    pid = 0;
}

// The display number Xvfb writes on the descriptor once it takes connections.
std::string ReadDisplayNumber(int fd)
{
    std::string number;
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        // Waits in steps of 100 ms so that the deadline is checked even when nothing arrives.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        // An end of file means Xvfb exited before naming a display, so the loop stops early and
        // throws. The number counts only once its newline has come: '9', '9', newline gives "99".
        if (read(fd, &c, 1) != 1) break;
        if (c == '\n') return number;
        number += c;
    }
    throw std::runtime_error("Xvfb did not name its display within the limit");
}

// Sees the markers that SyncInput sends through the server.
class MarkerFilter : public QAbstractNativeEventFilter {
public:
    explicit MarkerFilter(unsigned long atom) : m_atom(atom) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        // The server sets the top bit on events made with XSendEvent, as the markers are. Without
        // the mask, 0x80 + 33 would not equal the client message type 33.
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        auto* client = reinterpret_cast<xcb_client_message_event_t*>(event);
        if (client->type != m_atom) return false;
        m_seen = client->data.data32[0];
        // True tells Qt that the event is dealt with, so the marker goes no further.
        return true;
    }
    unsigned long Seen() const { return m_seen; }

private:
    unsigned long m_atom;
    unsigned long m_seen = 0;
};

// The window receives the markers, the filter notes the number of the latest one seen, and sent is
// the number of the latest one sent. SyncInput fills this on first use, because the window needs a
// running Qt application.
struct Marker {
    std::unique_ptr<MarkerFilter> filter;
    std::unique_ptr<QWindow> window;
    unsigned long sent = 0;
};

Marker& TheMarker()
{
    static Marker marker;
    return marker;
}

xcb_connection_t* QtConnection()
{
    // The native interface is null when Qt runs on another platform plugin, so the calls that need
    // Qt's connection throw instead of going on.
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11) throw std::runtime_error("Qt does not run on the X display");
    return x11->connection();
}

} // namespace

void RealDisplay::Start()
{
    if (TheDisplay()) return;
    std::unique_ptr<RealDisplay> display(new RealDisplay);
    // The display is published only after this succeeds. If it throws, the local pointer's
    // destructor closes the connection and ends whatever children were started.
    display->Launch();
    TheDisplay() = std::move(display);
}

void RealDisplay::Stop()
{
    TheDisplay().reset();
}

RealDisplay* RealDisplay::Current()
{
    return TheDisplay().get();
}

void RealDisplay::Launch()
{
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("no pipe for Xvfb");
    m_server = Spawn(
        {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", kScreen, "-nolisten", "tcp", "-noreset"},
        fds[1]);
    // Only Xvfb may hold the write end now; with a copy open here, its early exit would not show
    // as an end of file.
    close(fds[1]);
    try {
        m_name = ReadDisplayNumber(fds[0]);
        m_name.insert(m_name.begin(), ':');
    } catch (...) {
        close(fds[0]);
        End(m_server);
        throw;
    }
    close(fds[0]);
    // Both variables must be set before the Qt application is created, which reads them at its
    // start. The window manager started below also finds its display through DISPLAY.
    setenv("DISPLAY", m_name.c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    m_x = XOpenDisplay(m_name.c_str());
    if (!m_x) {
        End(m_server);
        throw std::runtime_error("cannot open the display " + m_name);
    }
    m_manager = Spawn({"openbox", "--sm-disable"});
    WaitForWindowManager();
    // A key with no symbols, for characters the keyboard does not have.
    int first = 0, last = 0, perKey = 0;
    XDisplayKeycodes(X(m_x), &first, &last);
    KeySym* map = XGetKeyboardMapping(X(m_x), first, last - first + 1, &perKey);
    // Searches down from the highest key code for a key whose symbols are all empty. The map has
    // perKey entries for each code: with first 8 and perKey 7, code 10 starts at index 14. If no
    // key is free, m_spareKey stays 0 and Key throws for symbols the keyboard lacks.
    for (int code = last; code >= first && !m_spareKey; --code) {
        bool empty = true;
        for (int i = 0; i < perKey; ++i) empty = empty && map[(code - first) * perKey + i] == NoSymbol;
        if (empty) m_spareKey = code;
    }
    XFree(map);
}

void RealDisplay::WaitForWindowManager()
{
    const Atom check = XInternAtom(X(m_x), "_NET_SUPPORTING_WM_CHECK", False);
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        // The window manager announces itself with this property on the root window. A count of 0
        // means it is not set yet, so the loop asks again after 10 ms.
        XGetWindowProperty(X(m_x), DefaultRootWindow(X(m_x)), check, 0, 1, False, AnyPropertyType, &type, &format,
                           &count, &left, &data);
        if (data) XFree(data);
        if (count > 0) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error("the window manager did not start on " + m_name);
}

RealDisplay::~RealDisplay()
{
    // The connection goes first: closing it still talks to the server, and Xlib by default ends
    // the whole process when a connection breaks. The window manager is likewise ended before the
    // server it depends on.
    if (m_x) XCloseDisplay(X(m_x));
    End(m_manager);
    End(m_server);
}

// ---- Input ----

void RealDisplay::MovePointer(POINT screen)
{
    // Screen -1 stands for the screen the pointer is on. Without the flush the request could stay
    // in Xlib's buffer.
    XTestFakeMotionEvent(X(m_x), -1, screen.x, screen.y, CurrentTime);
    XFlush(X(m_x));
}

void RealDisplay::Button(unsigned button, bool press)
{
    XTestFakeButtonEvent(X(m_x), button, press ? True : False, CurrentTime);
    XFlush(X(m_x));
    if (press) m_lastPress = Clock::now();
}

// Presses so late that Qt cannot take it and the press before it for a double click. With an
// interval of 400 ms the gap is 450 ms; if the last press was 120 ms ago, the server is told to
// delay this one by 330 ms. The call itself does not wait, so m_lastPress is set to the moment the
// press will happen.
void RealDisplay::PressApart(unsigned button)
{
    const auto apart = std::chrono::milliseconds(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    const auto since = Clock::now() - m_lastPress;
    const auto delay = since < apart ? std::chrono::duration_cast<std::chrono::milliseconds>(apart - since)
                                     : std::chrono::milliseconds(0);
    XTestFakeButtonEvent(X(m_x), button, True, static_cast<unsigned long>(delay.count()));
    XFlush(X(m_x));
    m_lastPress = Clock::now() + delay;
}

void RealDisplay::Key(unsigned long keysym, bool press)
{
    KeyCode code = XKeysymToKeycode(X(m_x), keysym);
    if (!code && m_spareKey) {
        KeySym sym = keysym;
        // Gives the spare key this symbol, replacing the one it had before. The sync makes sure
        // the server has the new mapping before the key event uses it.
        XChangeKeyboardMapping(X(m_x), m_spareKey, 1, &sym, 1);
        XSync(X(m_x), False);
        code = static_cast<KeyCode>(m_spareKey);
    }
    if (!code) throw std::runtime_error("no key gives the keysym " + std::to_string(keysym));
    XTestFakeKeyEvent(X(m_x), code, press ? True : False, CurrentTime);
    XFlush(X(m_x));
}

// Shift is not part of the result: Key_Backtab and Key_Tab both give XK_Tab, so the caller has to
// hold Shift for the former. A result of 0 means no keysym is known for the key.
unsigned long RealDisplay::KeysymOf(int qtKey)
{
    static const std::pair<int, unsigned long> keys[] = {
        {Qt::Key_Return, XK_Return},
        {Qt::Key_Enter, XK_KP_Enter},
        {Qt::Key_Escape, XK_Escape},
        {Qt::Key_Tab, XK_Tab},
        {Qt::Key_Backtab, XK_Tab},
        {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Delete, XK_Delete},
        {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},
        {Qt::Key_Left, XK_Left},
        {Qt::Key_Right, XK_Right},
        {Qt::Key_Up, XK_Up},
        {Qt::Key_Down, XK_Down},
        {Qt::Key_PageUp, XK_Prior},
        {Qt::Key_PageDown, XK_Next},
        {Qt::Key_Space, XK_space},
        {Qt::Key_Shift, XK_Shift_L},
        {Qt::Key_Control, XK_Control_L},
        {Qt::Key_Alt, XK_Alt_L},
        {Qt::Key_Menu, XK_Menu},
    };
    for (const auto& [key, sym] : keys)
        if (key == qtKey) return sym;
    // The function keys are numbered in sequence on both sides, so Key_F5 becomes XK_F1 + 4.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F12) return XK_F1 + (qtKey - Qt::Key_F1);
    // Qt names the keys of Latin-1 characters by their upper case; X by the unshifted one.
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return XK_a + (qtKey - Qt::Key_A);
    // Must come after the letters, which lie in this range too and would come back in upper case.
    if (qtKey > 0x20 && qtKey < 0x100) return static_cast<unsigned long>(qtKey);
    return 0;
}

unsigned long RealDisplay::KeysymOfChar(char16_t ch, bool& shift)
{
    // Characters below 0x100 are their own keysym; others get the Unicode offset, so 0x20AC
    // becomes 0x010020AC. A newline is singled out because its own code is not the Return key.
    const unsigned long sym = ch == u'\n' ? XK_Return : ch < 0x100 ? ch : 0x01000000ul | ch;
    shift = false;
    // Shift is reported only if the plain key gives something else and the shifted one gives the
    // character: on a US layout true for 'A', false for 'a'. A character without a key leaves it
    // false, since Key puts the symbol on the unshifted level of the spare key.
    if (const KeyCode code = XKeysymToKeycode(X(m_x), sym))
        shift = XkbKeycodeToKeysym(X(m_x), code, 0, 0) != sym && XkbKeycodeToKeysym(X(m_x), code, 0, 1) == sym;
    return sym;
}

void RealDisplay::SyncWindowManager()
{
    // The window manager answers a request for frame extents by setting a
    // property on the window asked about; it handles what reached it in
    // order, so once it answers it has placed, stacked and focused every
    // window Qt showed before.
    SyncQt();
    Display* x = X(m_x);
    // Made once and never shown. Without PropertyChangeMask the answer would not be reported to
    // this connection.
    if (!m_probe) {
        m_probe = XCreateSimpleWindow(x, DefaultRootWindow(x), 0, 0, 1, 1, 0, 0, 0);
        XSelectInput(x, m_probe, PropertyChangeMask);
    }
    const Atom extents = XInternAtom(x, "_NET_FRAME_EXTENTS", False);
    const auto ask = [&] {
        // Removes the earlier answer first. The removal raises a PropertyNotify as well, which is
        // why the loop below accepts only PropertyNewValue.
        XDeleteProperty(x, m_probe, extents);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = m_probe;
        request.xclient.message_type = XInternAtom(x, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        // Requests to a window manager go to the root window with these two masks, which is where
        // it listens.
        XSendEvent(x, DefaultRootWindow(x), False, SubstructureRedirectMask | SubstructureNotifyMask, &request);
        XFlush(x);
    };
    ask();
    const auto deadline = Clock::now() + kSyncLimit;
    auto again = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        XEvent event;
        while (XCheckTypedWindowEvent(x, m_probe, PropertyNotify, &event))
            if (event.xproperty.atom == extents && event.xproperty.state == PropertyNewValue) return;
        if (Clock::now() > deadline) throw std::runtime_error("the window manager did not answer");
        // A request that crossed the deletion of an earlier answer is asked again.
        if (Clock::now() > again) {
            ask();
            again = Clock::now() + std::chrono::seconds(1);
        }
        // Sleeps until the connection has data, but at most 10 ms, so the deadline and the repeat
        // are still checked.
        pollfd p{ConnectionNumber(x), POLLIN, 0};
        poll(&p, 1, 10);
    }
}

void RealDisplay::SyncInput()
{
    SyncWindowManager();
    Marker& marker = TheMarker();
    if (!marker.window) {
        marker.filter = std::make_unique<MarkerFilter>(XInternAtom(X(m_x), "DW_TEST_SYNC", False));
        QCoreApplication::instance()->installNativeEventFilter(marker.filter.get());
        marker.window = std::make_unique<QWindow>();
        // Creates the native window without showing it; only its id is needed as an address.
        marker.window->create();
    }
    // What the server sends Qt comes in order: once the marker sent after the
    // input is handled, so is the input.
    XSync(X(m_x), False);
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = marker.window->winId();
    event.xclient.message_type = XInternAtom(X(m_x), "DW_TEST_SYNC", False);
    event.xclient.format = 32;
    // Counts up before sending, so the first marker is 1 and differs from the filter's initial 0.
    event.xclient.data.l[0] = static_cast<long>(++marker.sent);
    // With no event mask the server delivers to the client that created the window, here Qt's own
    // connection.
    XSendEvent(X(m_x), event.xclient.window, False, NoEventMask, &event);
    XFlush(X(m_x));
    const auto deadline = Clock::now() + kSyncLimit;
    while (marker.filter->Seen() < marker.sent) {
        if (Clock::now() > deadline) throw std::runtime_error("Qt did not take the input from the X server");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// ---- Reading ----

void RealDisplay::SyncQt()
{
    xcb_connection_t* qt = QtConnection();
    xcb_flush(qt);
    // The answer is of no interest, only its arrival: the server replies after it has handled
    // everything Qt sent before. The reply is allocated by xcb and has to be freed.
    free(xcb_get_input_focus_reply(qt, xcb_get_input_focus(qt), nullptr));
}

QImage RealDisplay::Grab(const RECT& screen)
{
    SyncQt();
    Display* x = X(m_x);
    const int width = DisplayWidth(x, DefaultScreen(x)), height = DisplayHeight(x, DefaultScreen(x));
    // Cuts the area to the screen, because XGetImage fails for parts outside it. A left edge of
    // -10 becomes 0, so the picture can be smaller than the rectangle, and nothing left gives a
    // null image.
    const int left = std::max<int>(screen.left, 0), top = std::max<int>(screen.top, 0);
    const int right = std::min<int>(screen.right, width), bottom = std::min<int>(screen.bottom, height);
    if (right <= left || bottom <= top) return {};
    XImage* image = XGetImage(x, DefaultRootWindow(x), left, top, right - left, bottom - top, AllPlanes, ZPixmap);
    if (!image) return {};
    QImage out(reinterpret_cast<const uchar*>(image->data), image->width, image->height, image->bytes_per_line,
               QImage::Format_RGB32);
    // The first QImage only points into the XImage, so a deep copy is needed before that memory is
    // freed.
    QImage copy = out.copy();
    XDestroyImage(image);
    return copy;
}

std::string RealDisplay::Describe(unsigned long xwindow)
{
    XWindowAttributes a{};
    if (!XGetWindowAttributes(X(m_x), xwindow, &a)) return "no such X window";
    static const char* const states[] = {"unmapped", "unviewable", "viewable"};
    // The position is relative to the parent, so for a window inside a frame it is not the place
    // on the screen.
    return std::string("X window ") + states[std::clamp(a.map_state, 0, 2)] + " at " + std::to_string(a.x) + "," +
           std::to_string(a.y) + " " + std::to_string(a.width) + "x" + std::to_string(a.height);
}

unsigned long RealDisplay::TransientFor(unsigned long xwindow)
{
    Window owner = 0;
    return XGetTransientForHint(X(m_x), xwindow, &owner) ? owner : 0;
}

bool RealDisplay::IsAbove(unsigned long a, unsigned long b)
{
    Display* x = X(m_x);
    const Window root = DefaultRootWindow(x);
    // The child of the root that holds the window: the window manager's frame.
    auto topOf = [&](Window w) {
        // Climbs from parent to parent until the next one is the root. Windows are compared by
        // their frames, because only children of the same parent have an order among themselves.
        for (;;) {
            Window rootOut = 0, parent = 0, *children = nullptr;
            unsigned count = 0;
            if (!XQueryTree(x, w, &rootOut, &parent, &children, &count)) return w;
            if (children) XFree(children);
            if (parent == root || !parent) return w;
            w = parent;
        }
    };
    const Window frameA = topOf(a), frameB = topOf(b);
    Window rootOut = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, root, &rootOut, &parent, &children, &count)) return false;
    int indexA = -1, indexB = -1;
    for (unsigned i = 0; i < count; ++i) {
        if (children[i] == frameA) indexA = static_cast<int>(i);
        if (children[i] == frameB) indexB = static_cast<int>(i);
    }
    if (children) XFree(children);
    // The server lists children from bottom to top, so the larger index is the higher window. Two
    // windows in one frame give false, and so does a first window that is not found, whose index
    // stays -1.
    return indexA > indexB;
}

} // namespace testsupport
