// Small layout and drawing routines that the skinned forms and controls
// share: where a glyph and a caption sit inside a button, how a picture fits
// a rectangle, painting a parent's background under a control, classic
// check-box and push-button faces, two-colour window borders, focus
// rectangles, keyboard cues, DPI scaling, cursor registration and the text
// of a byte count.
#pragma once

#include <cstdint>
#include <vector>

#include "vcl/Controls.h"
#include "vcl/Graphics.h"
#include "win32/Windows.h"

namespace lx {

// The hit code of a non-client part that takes no system action: a caption
// button of the skinned frame, the buttons of the skinned edits (so that the
// pointer's messages there arrive as non-client messages).
inline constexpr LRESULT HTOBJECT = 19;

using String = std::u16string;

enum TLxButtonLayout : BYTE { blGlyphLeft = 0, blGlyphRight = 1, blGlyphTop = 2, blGlyphBottom = 3 };
enum TLxAlignment : BYTE { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TLxVerticalAlignment : BYTE { taAlignTop = 0, taAlignBottom = 1, taVerticalCenter = 2 };

// Glyph and caption positions inside a width x height button. pressedOffset
// moves both right and down; a layout above blGlyphBottom leaves the outputs.
void CalcButtonLayout(int layout, int alignment, int verticalAlignment, int width, int height, int glyphWidth,
                      int glyphHeight, int textWidth, int textHeight, int pressedOffset, int margin, int spacing,
                      int& glyphLeft, int& glyphTop, int& textLeft, int& textTop);
// The rectangle a width x height picture takes inside rect.
RECT CalcFitRect(const RECT& rect, int width, int height, bool stretch, bool proportional, bool center);

inline int IntMin(int a, int b)
{
    return a < b ? a : b;
}
inline int IntMax(int a, int b)
{
    return a > b ? a : b;
}

// value x pixels per inch / 96 (the screen object's resolution).
int ScaleForDPI(int value);
inline void ScaleForDPIVar(int& value)
{
    value = ScaleForDPI(value);
}

// Paints the parent's background and face under control into dc.
void DrawParentBackground(vcl::TControl* control, HDC dc);
// Answers WM_PRINT-style requests for the windowed children of form.
void PrintChildControls(vcl::TWinControl* form, vcl::TMessage& message);
BOOL CopyScreenRect(HDC dc, const RECT& rect);
BOOL RedrawWindowFrame(HWND window, const RECT& outerRect, const RECT& innerRect, UINT flags);
// A 1-pixel frame in outerColour, then one inside it in innerColour (left
// out for clNone and clWindowFrame), with an optional inner highlight line.
void DrawBorderFrame(HDC dc, const RECT& rect, vcl::TColor innerColour, vcl::TColor outerColour, bool innerLine);
void DrawWindowBorder(HWND window, HRGN updateRegion, vcl::TColor innerColour, vcl::TColor outerColour, bool innerLine);
// The window DC for a non-client paint, limited to region when it is a real one.
HDC GetNCPaintDC(HWND window, HRGN region);
void DrawFocusRectOnDC(HDC dc, const RECT& rect);
void DrawFocusRectOnCanvas(vcl::TCanvas* canvas, const RECT& rect);
// Check-box and push-button faces. This platform has no visual styles, so
// both are the classic frame-control faces.
void DrawThemedCheckBox(vcl::TControl* control, HDC dc, const RECT& rect, bool enabled, bool hot, bool pressed,
                        bool checked, bool transparent);
void DrawThemedButton(vcl::TControl* control, HDC dc, const RECT& rect, bool enabled, bool hot, bool pressed,
                      bool focused, bool isDefault, bool transparent);
// A dashed outline, only while the control is being designed.
void DrawDesignFrame(vcl::TControl* control, vcl::TCanvas* canvas);

LRESULT QueryUIState(HWND window);
bool IsFocusRectVisible(HWND window);
bool IsAccelVisible(HWND window);
bool GetKeyboardCues();
// Client rectangle to coordinates relative to the window's top-left corner.
bool ClientToWindowRect(HWND window, RECT& rect);
void ScreenToWindowPoint(HWND window, POINT& point);
void WindowToScreenPoint(HWND window, POINT& point);
void GetIconSize(HICON icon, int& width, int& height);
// The first cursor index that still holds the default cursor: -3 downwards,
// then 1 upwards; 1 when all are taken.
int FindFreeCursorIndex();
int RegisterCursor(HCURSOR cursor);
// Enables or disables the children of container (recursively), leaving the
// excluded controls and their children alone; edits and combo boxes take
// the window colour or their parent's colour.
void SetChildControlsEnabled(vcl::TWinControl* container, bool enabled,
                             const std::vector<vcl::TControl*>& excluded = {});

// "1.5KB", "1KB", "1023B", "0", "5GB".
String FileSizeToStr(uint64_t bytes);
String FormatFileSize(int decimals, uint64_t bytes);
// Drops zeros after the decimal point ("2.50" -> "2.5", "3.00" -> "3").
String TrimTrailingZeros(const String& text);

} // namespace lx
