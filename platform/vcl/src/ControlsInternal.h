// State of the controls unit shared by its source files.
#pragma once

#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace vcl {

// The window property that leads from a window to its control.
inline constexpr WCHAR kControlProp[] = u"DwVclControl";
// The control that holds the mouse capture, and the control the mouse is over.
inline TControl* g_captureControl = nullptr;
inline TControl* g_mouseControl = nullptr;
// The control that holds the mouse capture, while its window still holds the
// window capture (Controls.cpp).
TControl* CaptureControl();

// A control going away stops being dragged or a drag's target (DragDrop.cpp).
void ForgetDragControl(TControl* control);
// Escape cancels the drag in progress: true when there was one.
bool CancelDragByKey();

// A window's own copy of a list's images (null for no list): the common
// controls keep it while the class library's list may change or go (ListView.cpp).
HIMAGELIST CopyImageList(TImageList* list);
// Gives a view window (list or tree view) its own copy of `list` for the
// image slot `which` through `setMessage` (LVM_SETIMAGELIST, TVM_SETIMAGELIST);
// the copy it held before goes.
void SendImageListCopy(HWND wnd, UINT setMessage, int which, TImageList* list);
// Gives a view window the control's font and its colour as the text colour
// (`colourMessage`: LVM_SETTEXTCOLOR, TVM_SETTEXTCOLOR).
void SendViewFont(HWND wnd, TFont* font, UINT colourMessage);

// Runs a paint handler on `canvas` bound to `dc` with the control's font; the
// canvas lets go of the DC however the handler ends.
template <typename PaintFn>
void PaintOnCanvas(TCanvas& canvas, HDC dc, TFont* font, PaintFn paint)
{
    canvas.Lock();
    canvas.SetHandle(dc);
    canvas.Font()->Assign(font);
    struct Release {
        TCanvas& canvas;
        ~Release()
        {
            canvas.SetHandle(nullptr);
            canvas.Unlock();
        }
    } release{canvas};
    paint();
}

} // namespace vcl
