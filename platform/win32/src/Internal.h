// Objects behind the window layer's handles, shared by its source files.
#pragma once

#include <QCursor>
#include <QFont>
#include <QImage>
#include <QRegion>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "win32/Surface.h"

class QDialog;
#include "win32/Windows.h"

class QWidget;

namespace win32 {

class HostWidget;

struct WindowClass {
    std::u16string name;
    UINT style = 0;
    WNDPROC proc = nullptr;
    HCURSOR cursor = nullptr;
    HICON icon = nullptr;
    HBRUSH background = nullptr;
};

} // namespace win32

struct HWND__ {
    std::u16string className;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
    HBRUSH classBackground = nullptr;
    std::u16string text;
    DWORD style = 0;
    DWORD exStyle = 0;
    HWND parent = nullptr;      // child windows
    HWND owner = nullptr;       // top-level windows
    std::vector<HWND> children; // z-order, topmost first
    WNDPROC proc = nullptr;
    RECT rect;   // parent's client coordinates, or screen for top-level windows
    RECT client; // relative to the window's top-left corner
    LONG_PTR userData = 0;
    LONG_PTR id = 0;
    std::map<std::u16string, HANDLE> props;
    std::optional<QRegion> region; // window coordinates
    BYTE alpha = 255;
    COLORREF colorKey = 0;
    DWORD layeredFlags = 0;
    // UpdateLayeredWindow gave the content: nothing paints it, and with
    // per-pixel alpha the surface keeps its alpha on screen.
    bool layeredContent = false;
    bool perPixelAlpha = false;
    SCROLLINFO scroll[2];
    QRegion update; // client coordinates
    bool erase = false;
    bool ncDirty = false;
    bool redraw = true;
    bool minimized = false;
    bool maximized = false;
    RECT restoreRect;
    bool destroying = false;
    bool acceptFiles = false;
    bool sizingFromQt = false;
    bool fadingOut = false; // hidden, but on screen until its fade ends
    DWORD trackFlags = 0;
    HMENU menu = nullptr; // menu bar of a top-level window
    HICON icon = nullptr;
    std::unique_ptr<win32::HostWidget> widget;
    QImage surface; // top-level windows only
};

namespace win32 {

inline QRect ToQRect(const RECT& r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}
inline RECT FromQRect(const QRect& r)
{
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// ---- Windows (Window.cpp, WindowClass.cpp, Frame.cpp, Focus.cpp, Layering.cpp) ----
const WindowClass* FindClass(LPCWSTR name);
bool IsLive(HWND wnd);
bool IsTopLevel(HWND wnd);
HWND TopLevelOf(HWND wnd);
const std::vector<HWND>& TopLevels(); // z-order, topmost first
// Window rectangle and client rectangle in the coordinates of the window's top-level window.
QRect WindowRectInTop(HWND wnd);
QRect ClientRectInTop(HWND wnd);
// What of the window can be seen, in top-level window coordinates.
QRegion VisibleRegion(HWND wnd, bool clientOnly);
void SyncWidget(HWND wnd);
// Names the owner of a top-level window as its Qt window's transient parent
// (on X, WM_TRANSIENT_FOR), so that the window manager keeps an owned window
// and a modal box above their owner; an owner that is not shown names none.
void ApplyTransientOwner(HWND wnd);
void ResizeSurface(HWND top);
void MarkShown(HWND wnd);
// The whole window, frame included, is to be drawn again.
void InvalidateWhole(HWND wnd);
// What a child window covered in its parent (parent client coordinates) is to be drawn again.
void InvalidateAreaInParent(HWND wnd, const RECT& rectInParent);
// The Qt mask of a window: its window region, less the colour-keyed pixels of a layered window.
void ApplyShape(HWND wnd);
bool HasColorKey(HWND wnd);
// A move or resize done by Qt (system move, window manager): taken into the window rectangle.
void TakeQtGeometry(HWND top, const QRect& geometry, bool sizing);
RECT StandardFrameOf(HWND wnd);
void DrawDefaultFrame(HWND wnd, HDC dc);
LRESULT DefaultHitTest(HWND wnd, POINT screen);
// Makes wnd's top-level window the active one and asks the window system to
// activate it too.
void Activate(HWND wnd, WPARAM how);
// The window system reports that it activated wnd (a click, its window
// manager, or a late answer to an earlier request): the window layer follows
// without asking again.
void TakeSystemActivation(HWND wnd);
void ClearFocusIf(HWND wnd);
// The window is going away or hidden: it is no longer the active window.
void ForgetActive(HWND wnd);
void CancelCaptureIf(HWND wnd);
void ResetMouseTracking(HWND wnd);

// ---- Animations (Animation.cpp) ----
// The window loses its widget: its animations stop where they are.
void StopAnimations(HWND wnd);
bool FadingOut(HWND wnd);
void CancelFadeOut(HWND wnd);

// ---- Menus (Menu.cpp) ----
int MenuBarHeight(HWND wnd);
// The band of the menu bar in window coordinates (Frame.cpp); empty without a menu.
RECT MenuBarRect(HWND wnd);
void DrawMenuBarBand(HWND wnd, HDC dc, const RECT& band);
void ClickMenuBar(HWND wnd, POINT screen);
void ShowSystemMenu(HWND wnd, POINT screen);
// SC_KEYMENU of a top-level window: 0 enters (or leaves) the keyboard use of
// its menu bar; a character opens the bar item it marks; in this layer a high
// word n opens the n-th item (1-based), as the bar's own keys ask.
void KeyMenu(HWND top, LPARAM lParam);
// While a menu bar takes the keyboard, its key input (true: taken).
bool MenuBarTakesKey(HWND top, WPARAM vk, bool down, const QString& text);
void EndMenuBarKeys();
void ForgetMenusOf(HWND wnd);

// ---- System control classes ----
WindowClass EditClass();   // Edit.cpp
WindowClass DialogClass(); // DialogWindow.cpp: "#32770", the standard dialogs' window

// ---- Queue (Queue.cpp) ----
void EnsureGuiThread();
bool IsGuiThread();
// A key or mouse button that goes down or up with an input message.
struct KeyChange {
    int vk;
    bool down;
};
// Queues input for the GUI thread: `keys` change the key state when the
// message is read; a mouse message `underPointer` (not aimed at the capture)
// goes to the window holding the capture then, if one does.
void PostInput(const MSG& msg, std::vector<KeyChange> keys = {}, bool underPointer = false);
void RequestPump();
void KillTimersOf(HWND wnd);
void PurgeMessagesOf(HWND wnd);
LRESULT CallProc(HWND wnd, UINT message, WPARAM wParam, LPARAM lParam);
void SetMessagePos(POINT screen, DWORD time);
void SetKeyDown(int vk, bool down);
// The last key pressed (not a repeat), which tells whether Alt or F10 was let
// go with no other key in between.
void NoteKeyPressed(int vk);
int LastKeyPressed();
// The mouse is now over this window's client (or non-client) area: posts the
// leave messages that TrackMouseEvent asked for when it left the previous one.
void NoteMouseOver(HWND wnd, bool nonClient, POINT screen);
POINT LastCursorPos();
HWND LastMouseWindow();
// Trace bits of HWND__::trackFlags.
inline constexpr DWORD kTrackClient = 1, kTrackNonClient = 2;
void StashChar(BYTE serial, std::u16string text);

// ---- Painting and GDI (Paint.cpp, Gdi.cpp) ----
void InvalidateClient(HWND wnd, const QRegion& clientRegion, bool erase, bool children);
// The area (client coordinates) was uncovered: the window and every window
// inside it there are to be erased and drawn again.
void InvalidateUncovered(HWND wnd, const QRegion& clientRegion);
void FlushToScreen(HWND wnd);
QColor ToQColor(COLORREF c);
COLORREF FromQRgb(QRgb rgb);
QCursor CursorOf(HCURSOR cursor);
// Icons and cursors (Cursor.cpp) from and to images.
HICON IconFromImage(const QImage& image, POINT hotspot = {});
QImage IconImage(HICON icon);
// The image of an icon or cursor file nearest `wanted` pixels square, and
// its hot spot (IconFile.cpp); false for anything else.
bool ReadIconFile(const QByteArray& data, int wanted, QImage& image, POINT& hotspot);
HCURSOR SystemCursor(LPCWSTR id);
void ApplyCursor(HCURSOR cursor);
QRegion RegionOf(HRGN region);
void SetRegionOf(HRGN region, const QRegion& value);

// ---- Caret (Caret.cpp): off the surface while its window paints or scrolls ----
void SuspendCaret(HWND wnd);
void ResumeCaret(HWND wnd);
void ForgetCaretOf(HWND wnd);

// ---- Clipboard (Clipboard.cpp): the text every editor cuts, copies and pastes ----
QString ClipboardText();
void PutClipboardText(const QString& text);

// ---- Dialogs (DialogWindow.cpp) ----
// Runs a Qt dialog modally in a dialog window ("#32770") owned by the owner's
// top-level window; answers what exec() answers.
int RunDialogOver(QDialog& dialog, HWND owner);

// ---- Input (Host.cpp): the one place Qt input becomes window messages ----
HWND MouseTarget(HWND top, POINT screen);

} // namespace win32
