// Dragging controls inside the program: the drag objects, the images shown
// under the pointer, and the CM_DRAG messages a target gets. A drag starts
// with TControl::BeginDrag (or a press on a dmAutomatic control), follows
// the pointer while the left button is held, asks the control under the
// pointer whether it accepts (the drag cursor or crNoDrop shows the answer)
// and drops on release; Escape or the right button cancel it.
#pragma once

#include "vcl/Controls.h"

namespace vcl {

// CM_DRAG: WParam one of these, LParam a TDragRec. Enter and move are
// answered non-zero when the target accepts; dmFindTarget with the control
// that stands for the one asked (the control itself by default).
enum TDragMessage { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel, dmFindTarget };
struct TDragRec {
    POINT Pos; // screen
    TDragObject* Source = nullptr;
    TControl* Target = nullptr;
};

class TDragObject : public TObject {
public:
    // The pointer (screen), the control under it and the point in its client area.
    POINT DragPos;
    TControl* DragTarget = nullptr;
    POINT DragTargetPos;
    // Set when the drag ended with a drop that a target accepted.
    bool Dropped = false;
    virtual TCursor GetDragCursor(bool accepted, int x, int y);
    virtual TDragImageList* GetDragImages() { return nullptr; }
    // Around repaints under the image (list views redraw their drop highlight).
    void HideDragImage();
    void ShowDragImage();
    // The drag is over: `target` took the drop when `accepted`, else it is null.
    virtual void Finished(TObject* target, int x, int y, bool accepted) {}
};

// What a dragged control is represented by unless its OnStartDrag made another object.
class TDragControlObject : public TDragObject {
public:
    explicit TDragControlObject(TControl* control) : Control(control) {}
    TControl* Control;
    TCursor GetDragCursor(bool accepted, int x, int y) override;
    TDragImageList* GetDragImages() override { return Control->GetDragImages(); }
    void Finished(TObject* target, int x, int y, bool accepted) override;
};

// An image list that shows one of its images under the pointer while a
// drag runs: a see-through window above all others that input passes.
class TDragImageList : public TImageList {
public:
    static TClass& Class();
    const TClass& ClassType() const override { return Class(); }
    explicit TDragImageList(TComponent* owner);
    ~TDragImageList() override;
    // The image to show and the point of it that stays under the pointer.
    bool SetDragImage(int index, int hotX, int hotY);
    POINT DragHotspot() const { return m_hot; }
    // Shows the image with its hot spot at a screen point; DragMove follows the pointer.
    bool BeginDrag(int x, int y);
    bool DragMove(int x, int y);
    void EndDrag();
    void HideDragImage();
    void ShowDragImage();
    bool Dragging() const { return m_window != nullptr; }
    // The window that shows the image (null when none).
    HWND DragWindow() const { return m_window; }

private:
    int m_index = 0;
    POINT m_hot;
    POINT m_pos;
    HWND m_window = nullptr;
    int m_hidden = 0;
};

// The drag object of the drag in progress (null when none).
TDragObject* DragObject();
// The enabled control under a screen point that a drag would go to.
TControl* FindDragTarget(POINT screen, bool allowDisabled);
// How far the pointer moves with the button held before a drag starts.
int DragThreshold();

} // namespace vcl
