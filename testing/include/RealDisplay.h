// A real X display for the GUI tests that must see what a person sees: an
// Xvfb of this test process's own (its own display number, ended with the
// process), a small window manager on it (openbox: stacking, activation and
// transient owners as on a desktop), the pointer and the keys driven through
// the X server (XTest), and the screen read back from the server. A test
// program opts in by linking `dw_realdisplay_main`, whose main starts the
// display before any QApplication exists and points Qt at it (the xcb
// platform); the scripted user then sends its input and takes its checks
// through it. Tests on Qt's offscreen platform never start one.
#pragma once

#include <QImage>

#include <chrono>
#include <string>

#include "win32/WinDef.h"

namespace testsupport {

class RealDisplay {
public:
    // Starts Xvfb and the window manager and sets DISPLAY and QT_QPA_PLATFORM
    // for the QApplication made later. Throws std::runtime_error when the
    // server or the window manager does not come up within a generous limit.
    static void Start();
    // Ends the window manager and the server (the process's end does it too).
    static void Stop();
    // The display this process started, or null when its tests run offscreen.
    static RealDisplay* Current();

    // ---- Input through the X server, in screen coordinates ----
    void MovePointer(POINT screen);
    // Button 1 left, 2 middle, 3 right, 4 and 5 the wheel up and down.
    void Button(unsigned button, bool press);
    // A press that begins a click of its own: held back by the server until
    // a double click's time has passed since the last press, as a person's
    // next click is, so that two clicks are not taken for a double click.
    void PressApart(unsigned button);
    // An X keysym pressed or released; a character not on the keyboard is
    // put on a spare key first.
    void Key(unsigned long keysym, bool press);
    // The keysym of a Qt key (0 for none), and whether a character needs Shift.
    static unsigned long KeysymOf(int qtKey);
    unsigned long KeysymOfChar(char16_t ch, bool& shift);
    // Waits until the window manager has handled what Qt asked of it so far
    // (windows shown, raised, activated), then until Qt has handled
    // everything the server had sent it: the input above reaches the windows
    // before this returns.
    void SyncInput();

    // ---- Reading the screen ----
    // What the screen shows in the rectangle (clipped to the screen), once the
    // server has taken every drawing Qt sent it.
    QImage Grab(const RECT& screen);
    // What the server knows of an X window (mapped or not, where), for messages.
    std::string Describe(unsigned long xwindow);
    // The window that the X window of the top-level window names as its
    // transient owner (WM_TRANSIENT_FOR), or 0.
    unsigned long TransientFor(unsigned long xwindow);
    // Whether the server shows top-level X window `a` above `b` (each with the
    // frame the window manager put around it).
    bool IsAbove(unsigned long a, unsigned long b);

    std::string Name() const { return m_name; }

    ~RealDisplay();
    RealDisplay(const RealDisplay&) = delete;
    RealDisplay& operator=(const RealDisplay&) = delete;

private:
    RealDisplay() = default;
    void Launch();
    void WaitForWindowManager();
    void SyncQt();
    void SyncWindowManager();

    std::string m_name;
    int m_server = 0;
    int m_manager = 0;
    void* m_x = nullptr; // our own connection (Display*)
    int m_spareKey = 0;
    std::chrono::steady_clock::time_point m_lastPress{};
    unsigned long m_probe = 0; // a window of ours the window manager is asked about
};

} // namespace testsupport
