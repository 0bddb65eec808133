// An editable rectangle over a player view: four dotted frame lines along its
// edges and eight square grips at its corners and edge midpoints. The
// rectangle is kept in the video's own pixels and mapped to the view window,
// where the video is shown letterboxed with its aspect kept. The player view
// moves the whole rectangle when it is dragged inside; the grips resize it.
#pragma once

#include <array>
#include <memory>

#include "vcl/Controls.h"

namespace project {

class TMPVCroper;

// One edge: 0 left, 1 top, 2 right, 3 bottom.
class TMPVFrameLine : public vcl::TCustomControl {
public:
    TMPVFrameLine(vcl::TWinControl* host, TMPVCroper& owner, int edge);
    void WndProc(vcl::TMessage& message) override;

protected:
    void Paint() override;

private:
    TMPVCroper& m_owner;
    int m_edge;
};

// One grip: 0 top-left, 1 top, 2 top-right, 3 left, 4 right, 5 bottom-left,
// 6 bottom, 7 bottom-right.
class TMPVResizeHandler : public vcl::TCustomControl {
public:
    TMPVResizeHandler(vcl::TWinControl* host, TMPVCroper& owner, int grip);
    void WndProc(vcl::TMessage& message) override;
    int Grip() const { return m_grip; }

protected:
    void Paint() override;

private:
    TMPVCroper& m_owner;
    int m_grip;
    bool m_pressed = false;
    POINT m_press{};
};

class TMPVCroper : public vcl::TObject {
public:
    // Hidden, over the whole video. The controls belong to the overlay; they
    // float in `view` (a player view's window) over the picture.
    TMPVCroper(vcl::TWinControl* host, HWND view, int videoWidth, int videoHeight);
    ~TMPVCroper() override;
    TMPVCroper(const TMPVCroper&) = delete;
    TMPVCroper& operator=(const TMPVCroper&) = delete;

    // Margins and scales for the view's client area now; the rectangle
    // becomes the whole video. No event.
    void SetVideoSize(int width, int height);

    // Programmatic changes in video pixels: nothing when equal, else
    // clamped, laid out and OnChange.
    void SetLeft(int value);
    void SetTop(int value);
    void SetWidth(int value);
    void SetHeight(int value);
    // Drags in view pixels: laid out and OnChanging.
    void MoveBy(int dx, int dy);
    void ResizeByGrip(int grip, int dx, int dy);
    void BeginChange();
    void EndChange();

    // The point (view client pixels) lies in the placed rectangle.
    bool HitTest(POINT point) const;
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // Left, top, right, bottom in video pixels; GetViewRect in view pixels
    // without the margins.
    RECT GetCropRect() const;
    RECT GetViewRect() const;

    int VideoWidth() const { return m_videoWidth; }
    int VideoHeight() const { return m_videoHeight; }
    double ScaleX() const { return m_scaleX; }
    double ScaleY() const { return m_scaleY; }
    int MarginX() const { return m_marginX; }
    int MarginY() const { return m_marginY; }
    int CropLeft() const { return m_left; }
    int CropTop() const { return m_top; }
    int CropWidth() const { return m_width; }
    int CropHeight() const { return m_height; }
    int MinWidth() const;
    int MinHeight() const;
    int MaxLeft() const { return m_videoWidth - MinWidth(); }
    int MaxTop() const { return m_videoHeight - MinHeight(); }
    int MaxWidth() const { return m_videoWidth - m_left; }
    int MaxHeight() const { return m_videoHeight - m_top; }
    HWND ViewWindow() const { return m_view; }
    TMPVFrameLine* Line(int edge) const { return m_lines.at(static_cast<size_t>(edge)).get(); }
    TMPVResizeHandler* Grip(int grip) const { return m_grips.at(static_cast<size_t>(grip)).get(); }

    // Smallest rectangle side in view pixels.
    int MinViewSize = 16;
    // Not read by the overlay: its user sets it while pushing values in, so
    // that its own handlers ignore the events that follow.
    bool Updating = false;
    bool EventsEnabled = true;
    vcl::TNotifyEvent OnBeginChange;
    vcl::TNotifyEvent OnChange;
    vcl::TNotifyEvent OnChanging;

private:
    void Measure();
    void Layout();
    void Fire(const vcl::TNotifyEvent& event);
    void MoveLeftEdge(int to);
    void MoveTopEdge(int to);
    void SizeWidth(int to);
    void SizeHeight(int to);

    HWND m_view;
    int m_videoWidth = 0;
    int m_videoHeight = 0;
    double m_scaleX = 0;
    double m_scaleY = 0;
    int m_marginX = 0;
    int m_marginY = 0;
    int m_left = 0;
    int m_top = 0;
    int m_width = 0;
    int m_height = 0;
    bool m_visible = false;
    RECT m_saved{};
    std::array<std::unique_ptr<TMPVFrameLine>, 4> m_lines;
    std::array<std::unique_ptr<TMPVResizeHandler>, 8> m_grips;
};

} // namespace project
