#include "LxControls/LxImage.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

#include "LxControls/LxCommon.h"
#include "vcl/TypInfo.h"
#include "win32/Surface.h"

using namespace vcl;

namespace lx {

namespace {

constexpr int kCursorSize = 32;

// A hand seen from the back: four fingers and a thumb, open or curled into
// a fist, white with a dark outline so that it shows on any picture.
QImage DrawHand(bool closed)
{
    QImage image(kCursorSize, kCursorSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainterPath hand;
    hand.addRoundedRect(QRectF(8.5, 14.5, 15, 13), 4, 4);
    const double fingerTop = closed ? 11.5 : 4.5;
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRect(QRectF(8.5 + i * 3.75, fingerTop + (i == 0 || i == 3 ? 2 : 0), 3.5, 18 - fingerTop), 1.75,
            1.75);
    QPainterPath thumb;
    if (closed)
        thumb.addRoundedRect(QRectF(5.5, 16.5, 6, 4), 2, 2);
    else
        thumb.addRoundedRect(QRectF(3.5, 15.5, 9, 3.5), 1.75, 1.75);
    hand = hand.united(thumb).simplified();
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(20, 20, 20), 1.2));
    p.setBrush(Qt::white);
    p.drawPath(hand);
    return image;
}

HCURSOR MakeHandCursor(bool closed)
{
    HBITMAP color = win32::BitmapFromImage(DrawHand(closed));
    ICONINFO info;
    info.fIcon = FALSE;
    info.xHotspot = info.yHotspot = kCursorSize / 2;
    info.hbmColor = color;
    HCURSOR cursor = CreateIconIndirect(&info);
    DeleteObject(color);
    return cursor;
}

struct HandCursors {
    HCURSOR open = MakeHandCursor(false);
    HCURSOR closed = MakeHandCursor(true);
    ~HandCursors()
    {
        DestroyCursor(open);
        DestroyCursor(closed);
    }
};

// A scroll offset after the zoomed size along one axis went from `before` to
// `after` pixels in a view `client` pixels long.
int ZoomedScroll(int before, int after, int client, int scroll)
{
    if (after <= client)
        return 0;
    if (before <= client)
        return (after - client) / 2;
    const int half = client / 2;
    return MulDiv(half + scroll, after, before) - half;
}

int Zoomed(int size, float zoom) { return std::max(0, static_cast<int>(std::lround(size * zoom / 100))); }

// The wanted pan offset along one axis, clamped; a clamp moves the pan's
// start to where the mouse is, so a reversed drag takes effect at once.
int PanOffset(LONG& start, LONG& press, int mouse, int maximum)
{
    const int wanted = start + press - mouse;
    if (wanted >= 0 && wanted <= maximum)
        return wanted;
    start = wanted < 0 ? 0 : maximum;
    press = mouse;
    return start;
}

} // namespace

HCURSOR TLxImage::HandCursor(bool panning)
{
    static HandCursors cursors;
    return panning ? cursors.closed : cursors.open;
}

TClass& TLxImage::Class()
{
    static TClass cls = [] {
        using T = TLxImage;
        TClass c(u"TLxImage", &TCustomControl::Class(), [](TComponent* o) { return new T(o); });
        Publisher<T>(c)
            .Object(u"Picture", &T::Picture)
            .Boolean(u"AutoSize", &T::AutoSize, &T::SetAutoSize)
            .Boolean(u"Center", &T::Center, &T::SetCenter)
            .Boolean(u"IncrementalDisplay", &T::IncrementalDisplay, &T::SetIncrementalDisplay)
            .Boolean(u"Proportional", &T::Proportional, &T::SetProportional)
            .Boolean(u"Stretch", &T::Stretch, &T::SetStretch)
            .Boolean(u"Transparent", &T::Transparent, &T::SetTransparent)
            .Float(u"Zoom", &T::Zoom, &T::SetZoom)
            .Float(u"Rotation", &T::Rotation, &T::SetRotation)
            .Method(u"OnScroll", &T::OnScroll)
            .Method(u"OnZoomChange", &T::OnZoomChange)
            .Method(u"OnClick", &T::OnClick)
            .Method(u"OnDblClick", &T::OnDblClick)
            .Method(u"OnMouseDown", &T::OnMouseDown)
            .Method(u"OnMouseMove", &T::OnMouseMove)
            .Method(u"OnMouseUp", &T::OnMouseUp);
        return c;
    }();
    return cls;
}

TLxImage::TLxImage(TComponent* owner) : TCustomControl(owner), picture_(std::make_unique<TPicture>())
{
    ControlStyle |= csReplicatable | csOpaque;
    picture_->OnChange = [this](TObject* sender) { PictureChanged(sender); };
    SetBounds(Left(), Top(), 105, 105);
}

TLxImage::~TLxImage() { picture_->OnChange = nullptr; }

void TLxImage::SetAutoSize(bool on)
{
    if (on == autoSize_)
        return;
    autoSize_ = on;
    PictureChanged(this);
}

void TLxImage::SetCenter(bool on)
{
    if (on == center_)
        return;
    center_ = on;
    Invalidate();
}

void TLxImage::SetPictureFlag(bool& flag, bool on)
{
    if (on == flag)
        return;
    flag = on;
    PictureChanged(this);
}

void TLxImage::PictureChanged(TObject*)
{
    source_ = QImage();
    UpdateSizes();
    UpdateTransform();
    TGraphic* graphic = picture_->Graphic();
    if (autoSize_ && graphic && !graphic->Empty())
        SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
    if (graphic)
        graphic->Transparent = transparent_;
    UpdateCursor();
    if (!painting_)
        Invalidate();
}

void TLxImage::UpdateSizes()
{
    zoomedWidth_ = Zoomed(picture_->Width(), zoom_);
    zoomedHeight_ = Zoomed(picture_->Height(), zoom_);
    maxScrollX_ = std::max(0, zoomedWidth_ - ClientWidth());
    maxScrollY_ = std::max(0, zoomedHeight_ - ClientHeight());
    scrollX_ = std::clamp(scrollX_, 0, maxScrollX_);
    scrollY_ = std::clamp(scrollY_, 0, maxScrollY_);
}

void TLxImage::UpdateTransform()
{
    const double cx = ClientWidth() / 2 + (zoomedWidth_ > ClientWidth() ? scrollX_ : 0);
    const double cy = ClientHeight() / 2 + (zoomedHeight_ > ClientHeight() ? scrollY_ : 0);
    const double a = rotation_ * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    rotationTransform_ = QTransform(c, s, -s, c, -cx * c + cy * s + cx, -cx * s - cy * c + cy);
}

bool TLxImage::Overflows() { return zoomedWidth_ > ClientWidth() || zoomedHeight_ > ClientHeight(); }

void TLxImage::SetZoom(float zoom)
{
    if (zoom == zoom_)
        return;
    const int width = Zoomed(picture_->Width(), zoom);
    const int height = Zoomed(picture_->Height(), zoom);
    scrollX_ = ZoomedScroll(zoomedWidth_, width, ClientWidth(), scrollX_);
    scrollY_ = ZoomedScroll(zoomedHeight_, height, ClientHeight(), scrollY_);
    zoom_ = zoom;
    UpdateSizes();
    UpdateCursor();
    DoZoomChange();
    Invalidate();
}

void TLxImage::SetRotation(float degrees)
{
    if (degrees == rotation_)
        return;
    if (degrees < 0)
        degrees += 360;
    if (degrees == rotation_)
        return;
    rotation_ = degrees;
    UpdateTransform();
    Invalidate();
}

void TLxImage::DoScroll()
{
    if (OnScroll)
        OnScroll(this);
}

void TLxImage::DoZoomChange()
{
    if (OnZoomChange)
        OnZoomChange(this);
    UpdateTransform();
}

void TLxImage::Resize()
{
    UpdateSizes();
    UpdateTransform();
    TCustomControl::Resize();
}

const QImage& TLxImage::Source()
{
    TGraphic* graphic = picture_->Graphic();
    if (!source_.isNull() || !graphic || graphic->Empty())
        return source_;
    // Drawn through the graphic itself, so a transparent colour or an alpha
    // channel ends up as transparent pixels.
    QImage blank(graphic->Width(), graphic->Height(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    TBitmap buffer;
    buffer.SetImage(blank);
    graphic->Draw(buffer.Canvas(), RECT{0, 0, graphic->Width(), graphic->Height()});
    source_ = buffer.Image();
    return source_;
}

QRect TLxImage::DestRect()
{
    QRect rect(0, 0, zoomedWidth_, zoomedHeight_);
    if (center_ && ClientWidth() >= zoomedWidth_)
        rect.moveLeft((ClientWidth() - zoomedWidth_) / 2);
    if (center_ && ClientHeight() >= zoomedHeight_)
        rect.moveTop((ClientHeight() - zoomedHeight_) / 2);
    return rect;
}

void TLxImage::PaintPicture(TCanvas* canvas)
{
    struct PaintingFlag {
        bool& flag;
        explicit PaintingFlag(bool& f) : flag(f) { flag = true; }
        ~PaintingFlag() { flag = false; }
    } painting(painting_);
    const RECT client = ClientRect();
    RECT clip = canvas->ClipRect();
    IntersectRect(&clip, &clip, &client);
    if (IsRectEmpty(&clip))
        return;
    const COLORREF background = ColorToRGB(Color());
    QImage frame(clip.right - clip.left, clip.bottom - clip.top, QImage::Format_ARGB32_Premultiplied);
    frame.fill(QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
    if (const QImage& source = Source(); !source.isNull()) {
        QPainter p(&frame);
        // Smoothed at every size: only the clip box is composed, so panning
        // a large picture stays quick without dropping to nearest pixels.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setTransform(rotationTransform_ * QTransform::fromTranslate(-scrollX_ - clip.left, -scrollY_ - clip.top));
        p.drawImage(DestRect(), source);
    }
    TBitmap buffer;
    buffer.SetImage(frame);
    BitBlt(canvas->Handle(), clip.left, clip.top, frame.width(), frame.height(), buffer.Canvas()->Handle(), 0, 0,
        SRCCOPY);
    DrawDesignFrame(this, canvas);
}

void TLxImage::Paint() { PaintPicture(Canvas()); }

void TLxImage::ScrollBy(int dx, int dy)
{
    dx = std::clamp(scrollX_ + dx, 0, maxScrollX_) - scrollX_;
    dy = std::clamp(scrollY_ + dy, 0, maxScrollY_) - scrollY_;
    if (dx == 0 && dy == 0)
        return;
    scrollX_ += dx;
    scrollY_ += dy;
    UpdateTransform();
    if (HandleAllocated()) {
        // A turned picture moves along its own axes, not the screen's: only
        // an unturned one can keep the pixels already shown.
        if (rotation_ == 0) {
            HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
            ScrollWindowEx(Handle(), -dx, -dy, nullptr, nullptr, uncovered, nullptr, 0);
            InvalidateRgn(Handle(), uncovered, FALSE);
            DeleteObject(uncovered);
        } else {
            InvalidateRect(Handle(), nullptr, FALSE);
        }
        UpdateWindow(Handle());
    }
    DoScroll();
}

void TLxImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    panStartScroll_ = POINT{scrollX_, scrollY_};
    panPress_ = POINT{x, y};
    panning_ = true;
    UpdateCursor();
}

void TLxImage::MouseMove(TShiftState shift, int x, int y)
{
    TCustomControl::MouseMove(shift, x, y);
    if (!panning_)
        return;
    int wantedX = scrollX_, wantedY = scrollY_;
    if (zoomedWidth_ > ClientWidth())
        wantedX = PanOffset(panStartScroll_.x, panPress_.x, x, maxScrollX_);
    if (zoomedHeight_ > ClientHeight())
        wantedY = PanOffset(panStartScroll_.y, panPress_.y, y, maxScrollY_);
    ScrollBy(wantedX - scrollX_, wantedY - scrollY_);
}

void TLxImage::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseUp(button, shift, x, y);
    panning_ = false;
    UpdateCursor();
}

void TLxImage::UpdateCursor()
{
    if (!HandleAllocated() || !Showing())
        return;
    POINT p;
    GetCursorPos(&p);
    const RECT client = ClientRect();
    if (PtInRect(&client, ScreenToClient(p)))
        Perform(WM_SETCURSOR, reinterpret_cast<WPARAM>(Handle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
}

void TLxImage::WndProc(TMessage& m)
{
    switch (m.Msg) {
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(m.WParam) == Handle() && LOWORD(static_cast<DWORD>(m.LParam)) == HTCLIENT &&
            Overflows()) {
            ::SetCursor(HandCursor(panning_));
            m.Result = 1;
            return;
        }
        break;
    case WM_ERASEBKGND:
        // Painting covers the whole client area with the control's colour.
        m.Result = 1;
        return;
    default:
        break;
    }
    TCustomControl::WndProc(m);
}

} // namespace lx
