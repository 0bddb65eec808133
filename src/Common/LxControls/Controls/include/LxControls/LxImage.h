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

    vcl::TPicture* Picture() const { return picture_.get(); }
    void SetPicture(vcl::TPicture* picture) { picture_->Assign(picture); }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool on);
    bool Center() const { return center_; }
    void SetCenter(bool on);
    // Pictures load whole here; the flag is kept for the forms that set it.
    bool IncrementalDisplay() const { return incrementalDisplay_; }
    void SetIncrementalDisplay(bool on) { incrementalDisplay_ = on; }
    // Stored for the forms and callers that set them; the picture's size on
    // screen is given by Zoom alone.
    bool Proportional() const { return proportional_; }
    void SetProportional(bool on) { SetPictureFlag(proportional_, on); }
    bool Stretch() const { return stretch_; }
    void SetStretch(bool on) { SetPictureFlag(stretch_, on); }
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool on) { SetPictureFlag(transparent_, on); }
    // Percent. A zoom that keeps the picture larger than the view keeps the
    // picture point at the view's centre; one that first makes it larger
    // centres the view on the picture.
    float Zoom() const { return zoom_; }
    void SetZoom(float zoom);
    // Degrees; a negative angle gets 360 added.
    float Rotation() const { return rotation_; }
    void SetRotation(float degrees);

    int ZoomedWidth() const { return zoomedWidth_; }
    int ZoomedHeight() const { return zoomedHeight_; }
    int ScrollX() const { return scrollX_; }
    int ScrollY() const { return scrollY_; }
    int MaxScrollX() const { return maxScrollX_; }
    int MaxScrollY() const { return maxScrollY_; }
    bool Panning() const { return panning_; }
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

    std::unique_ptr<vcl::TPicture> picture_;
    QImage source_;
    bool autoSize_ = false;
    bool center_ = false;
    bool incrementalDisplay_ = false;
    bool proportional_ = false;
    bool stretch_ = false;
    bool transparent_ = false;
    float zoom_ = 100;
    float rotation_ = 0;
    int zoomedWidth_ = 0, zoomedHeight_ = 0;
    int scrollX_ = 0, scrollY_ = 0;
    int maxScrollX_ = 0, maxScrollY_ = 0;
    bool panning_ = false;
    POINT panStartScroll_{};
    POINT panPress_{};
    QTransform rotationTransform_;
    bool painting_ = false;
};

} // namespace lx
