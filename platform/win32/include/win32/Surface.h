// Qt side of the window layer: what a window shows, and the Qt widget that
// hosts it, for code that embeds Qt widgets or reads pixels back.
#pragma once

#include <QImage>

#include <functional>

#include "win32/WinDef.h"

class QWidget;
class QFont;

namespace win32 {

// Makes sure a QApplication exists (the layer creates one on first use).
void EnsureApplication();

// The surface of the window's top-level window (window coordinates of that
// top-level window), or null for no window.
const QImage* WindowSurface(HWND wnd);
// The part of the top-level surface that shows this window (its window rectangle).
QImage GrabWindow(HWND wnd);

// The Qt widget that stands for the window: a frameless top-level window or a
// non-native child widget placed over the window's rectangle.
QWidget* WindowWidget(HWND wnd);
// The window a host widget stands for (null for other widgets).
HWND WidgetWindow(const QWidget* widget);

// The Qt font a GDI font stands for.
QFont FontOf(HFONT font);
// The image of a bitmap (32-bit, 0xAARRGGBB words), or null.
QImage* BitmapImage(HBITMAP bitmap);
HBITMAP BitmapFromImage(const QImage& image);

// Animations of a top-level window, stepped by a timer of the GUI thread;
// the call returns at once. One of the same kind still running is replaced,
// and a window destroyed meanwhile ends it (what was to follow does not run).
// Fades the window in (its opacity from 0) or out over ms milliseconds. A
// window hidden while it fades out stays on screen until the fade ends; one
// shown again meanwhile ends the fade at once.
void FadeWindow(HWND wnd, bool in, int ms);
// Moves the window to `from`, then in steps to `to` over ms milliseconds;
// `done` runs once it is there.
void SlideWindow(HWND wnd, POINT from, POINT to, int ms, std::function<void()> done = {});

} // namespace win32
