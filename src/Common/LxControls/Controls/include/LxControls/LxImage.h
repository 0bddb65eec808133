// TLxImage: a windowed picture view with zoom (percent), rotation (degrees)
// about the view's centre and panning by mouse drag, shown by two hand
// cursors while the zoomed picture is larger than the view.
#pragma once

#include <QImage>
#include <QTransform>

#include <memory>

#include "LxControls/LxCommon.h"
#include "vcl/Controls.h"
#include "vcl/Graphics.h"

namespace lx {

class TLxImage : public vcl::TCustomControl {
public:
    static vcl::TClass& Class();
    const vcl::TClass& ClassType() const override { return Class(); }
    explicit TLxImage(vcl::TComponent* owner);
    ~TLxImage() override;

    vcl::TPicture* Picture() const { return m_picture.get(); }
    void SetPicture(vcl::TPicture* picture) { m_picture->Assign(picture); }
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool on);
    bool Center() const { return m_center; }
    void SetCenter(bool on);
    // Pictures load whole here; the flag is kept for the forms that set it.
    bool IncrementalDisplay() const { return m_incrementalDisplay; }
    void SetIncrementalDisplay(bool on) { m_incrementalDisplay = on; }
    // Stored for the forms and callers that set them; the picture's size on
    // screen is given by Zoom alone.
    bool Proportional() const { return m_proportional; }
    void SetProportional(bool on) { SetPictureFlag(m_proportional, on); }
    bool Stretch() const { return m_stretch; }
    void SetStretch(bool on) { SetPictureFlag(m_stretch, on); }
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on) { SetPictureFlag(m_transparent, on); }
    // Percent. A zoom that keeps the picture larger than the view keeps the
    // picture point at the view's centre; one that first makes it larger
    // centres the view on the picture.
    float Zoom() const { return m_zoom; }
    void SetZoom(float zoom);
    // Degrees; a negative angle gets 360 added.
    float Rotation() const { return m_rotation; }
    void SetRotation(float degrees);

    int ZoomedWidth() const { return m_zoomedWidth; }
    int ZoomedHeight() const { return m_zoomedHeight; }
    int ScrollX() const { return m_scrollX; }
    int ScrollY() const { return m_scrollY; }
    int MaxScrollX() const { return m_maxScrollX; }
    int MaxScrollY() const { return m_maxScrollY; }
    bool Panning() const { return m_panning; }
    // Moves the view over the picture by (dx, dy), kept inside the picture.
    void ScrollBy(int dx, int dy);

    // The cursors over a picture that can be panned: the open hand, and the
    // closed one while panning. They live until the program ends.
    static HCURSOR HandCursor(bool panning);

    vcl::TNotifyEvent OnScroll;
    vcl::TNotifyEvent OnZoomChange;

protected:
    virtual void DoScroll();
    virtual void DoZoomChange();
    void Paint() override;
    // Paints the picture (zoomed, rotated, scrolled) into the canvas's clip
    // box on the control's colour.
    void PaintPicture(vcl::TCanvas* canvas);
    void WndProc(vcl::TMessage& message) override;
    void MouseDown(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void MouseMove(vcl::TShiftState shift, int x, int y) override;
    void MouseUp(vcl::TMouseButton button, vcl::TShiftState shift, int x, int y) override;
    void Resize() override;

private:
    void PictureChanged(vcl::TObject* sender);
    void SetPictureFlag(bool& flag, bool on);
    // Zoomed size, scroll maxima and the offsets clamped into them.
    void UpdateSizes();
    void UpdateTransform();
    // Asks for the cursor again when the mouse is over the view.
    void UpdateCursor();
    bool Overflows();
    // The picture rendered at its own size (made on first painting).
    const QImage& Source();
    // Where the zoomed picture lies before scrolling and rotation.
    QRect DestRect();

    std::unique_ptr<vcl::TPicture> m_picture;
    QImage m_source;
    bool m_autoSize = false;
    bool m_center = false;
    bool m_incrementalDisplay = false;
    bool m_proportional = false;
    bool m_stretch = false;
    bool m_transparent = false;
    float m_zoom = 100;
    float m_rotation = 0;
    int m_zoomedWidth = 0, m_zoomedHeight = 0;
    int m_scrollX = 0, m_scrollY = 0;
    int m_maxScrollX = 0, m_maxScrollY = 0;
    bool m_panning = false;
    POINT m_panStartScroll{};
    POINT m_panPress{};
    QTransform m_rotationTransform;
    bool m_painting = false;
};

} // namespace lx
