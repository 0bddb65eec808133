/*
 * Shows a picture that can be zoomed, turned and panned, composing each repaint in an off-screen
 * image. A change of picture, size or zoom first runs UpdateSizes, which derives the zoomed size
 * and the scroll limits, and then UpdateTransform, which reads those values to turn the picture
 * about the middle of the view. Source keeps a QImage copy of the graphic until PictureChanged
 * drops it. MouseDown starts a pan, MouseMove turns the mouse position into distances for
 * ScrollBy, and MouseUp ends it.
 */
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
    // Each finger is 18 - fingerTop high, so the inner two end at y 18 and the outer two, set 2
    // lower, at 20. Both ends lie inside the palm, which starts at 14.5, so no gap opens when the
    // parts are joined.
    for (int i = 0; i < 4; ++i)
        hand.addRoundedRect(QRectF(8.5 + i * 3.75, fingerTop + (i == 0 || i == 3 ? 2 : 0), 3.5, 18 - fingerTop), 1.75,
                            1.75);
    QPainterPath thumb;
    if (closed)
        thumb.addRoundedRect(QRectF(5.5, 16.5, 6, 4), 2, 2);
    else
        thumb.addRoundedRect(QRectF(3.5, 15.5, 9, 3.5), 1.75, 1.75);
    // Merged into one outline; otherwise the pen would also draw the edges where fingers, thumb
    // and palm overlap.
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
    // With fIcon false the call makes a cursor and honours the hotspot, here the middle of the
    // image at 16, 16.
    info.fIcon = FALSE;
    info.xHotspot = info.yHotspot = kCursorSize / 2;
    info.hbmColor = color;
    HCURSOR cursor = CreateIconIndirect(&info);
    // CreateIconIndirect copies the bitmap, so this one must be deleted here.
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
    if (after <= client) return 0;
    // A picture that fitted until now starts centred: 300 pixels in a view of 100 give an offset
    // of 100.
    if (before <= client) return (after - client) / 2;
    const int half = client / 2;
    // Keeps the point in the middle of the view where it is. From 200 to 400 pixels with a client
    // of 100 and a scroll of 50: (50 + 50) * 400 / 200 - 50 = 150. Here before is larger than
    // client, so it is not zero. Zooming out can give a value outside the range, which UpdateSizes
    // clamps.
    return MulDiv(half + scroll, after, before) - half;
}

// The zoom is a percentage: a size of 150 at 33.3 gives 49.95, rounded to 50.
int Zoomed(int size, float zoom)
{
    return std::max(0, static_cast<int>(std::lround(size * zoom / 100)));
}

// The wanted pan offset along one axis, clamped; a clamp moves the pan's
// start to where the mouse is, so a reversed drag takes effect at once.
int PanOffset(LONG& start, LONG& press, int mouse, int maximum)
{
    const int wanted = start + press - mouse;
    if (wanted >= 0 && wanted <= maximum) return wanted;
    // With start 10 and press 50, a mouse at 80 wants -20. Start becomes 0 and press 80, so moving
    // back to 75 gives 5 at once instead of -15.
    start = wanted < 0 ? 0 : maximum;
    press = mouse;
    return start;
}

} // namespace

// Both cursors are made on the first call and live until the program ends. All controls share the
// handles, so a caller must not destroy them.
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

TLxImage::TLxImage(TComponent* owner) : TCustomControl(owner), m_picture(std::make_unique<TPicture>())
{
    ControlStyle |= csReplicatable | csOpaque;
    // Changes inside the picture arrive here too, so the cached source and the sizes cannot go
    // stale.
    m_picture->OnChange = [this](TObject* sender) { PictureChanged(sender); };
    SetBounds(Left(), Top(), 105, 105);
}

TLxImage::~TLxImage()
{
    // The handler captures this, so it is removed before the picture is torn down and can call
    // back no more.
    m_picture->OnChange = nullptr;
}

void TLxImage::SetAutoSize(bool on)
{
    if (on == m_autoSize) return;
    m_autoSize = on;
    PictureChanged(this);
}

// Only DestRect reads the flag, so a repaint is enough; sizes and transform stay as they are.
void TLxImage::SetCenter(bool on)
{
    if (on == m_center) return;
    m_center = on;
    Invalidate();
}

void TLxImage::SetPictureFlag(bool& flag, bool on)
{
    if (on == flag) return;
    flag = on;
    PictureChanged(this);
}

void TLxImage::PictureChanged(TObject*)
{
    m_source = QImage();
    UpdateSizes();
    UpdateTransform();
    TGraphic* graphic = m_picture->Graphic();
    // Takes the graphic's own size, not the zoomed one: at a zoom of 200 the picture still
    // overflows the control.
    if (m_autoSize && graphic && !graphic->Empty()) SetBounds(Left(), Top(), graphic->Width(), graphic->Height());
    if (graphic) graphic->Transparent = m_transparent;
    UpdateCursor();
    // A graphic that reports a change while it is being drawn must not ask for another paint, or
    // painting would keep triggering itself.
    if (!m_painting) Invalidate();
}

void TLxImage::UpdateSizes()
{
    m_zoomedWidth = Zoomed(m_picture->Width(), m_zoom);
    m_zoomedHeight = Zoomed(m_picture->Height(), m_zoom);
    // The limit is 0 along an axis that fits, so the clamp below also resets the offset there.
    m_maxScrollX = std::max(0, m_zoomedWidth - ClientWidth());
    m_maxScrollY = std::max(0, m_zoomedHeight - ClientHeight());
    m_scrollX = std::clamp(m_scrollX, 0, m_maxScrollX);
    m_scrollY = std::clamp(m_scrollY, 0, m_maxScrollY);
}

void TLxImage::UpdateTransform()
{
    // The centre is given in unscrolled picture coordinates. With a client width of 200 and a
    // scroll of 50 it is x 150, which the shift by -50 in PaintPicture brings back to 100, the
    // middle of the view.
    const double cx = ClientWidth() / 2 + (m_zoomedWidth > ClientWidth() ? m_scrollX : 0);
    const double cy = ClientHeight() / 2 + (m_zoomedHeight > ClientHeight() ? m_scrollY : 0);
    const double a = m_rotation * std::numbers::pi / 180;
    const double c = std::cos(a), s = std::sin(a);
    // The last two values map the centre onto itself. At 90 degrees they are cx + cy and cy - cx,
    // and x becomes -cy + cx + cy = cx.
    m_rotationTransform = QTransform(c, s, -s, c, -cx * c + cy * s + cx, -cx * s - cy * c + cy);
}

bool TLxImage::Overflows()
{
    return m_zoomedWidth > ClientWidth() || m_zoomedHeight > ClientHeight();
}

void TLxImage::SetZoom(float zoom)
{
    if (zoom == m_zoom) return;
    const int width = Zoomed(m_picture->Width(), zoom);
    const int height = Zoomed(m_picture->Height(), zoom);
    // Both offsets are worked out while the zoomed size is still the old one; UpdateSizes then
    // replaces it and clamps them.
    m_scrollX = ZoomedScroll(m_zoomedWidth, width, ClientWidth(), m_scrollX);
    m_scrollY = ZoomedScroll(m_zoomedHeight, height, ClientHeight(), m_scrollY);
    m_zoom = zoom;
    UpdateSizes();
    UpdateCursor();
    DoZoomChange();
    Invalidate();
}

void TLxImage::SetRotation(float degrees)
{
    if (degrees == m_rotation) return;
    // One turn is added: -90 becomes 270. The second comparison catches the case that 270 is
    // already set.
    if (degrees < 0) degrees += 360;
    if (degrees == m_rotation) return;
    m_rotation = degrees;
    UpdateTransform();
    Invalidate();
}

void TLxImage::DoScroll()
{
    if (OnScroll) OnScroll(this);
}

void TLxImage::DoZoomChange()
{
    // The handler runs before the transform is built, so offsets it changes are taken into
    // account.
    if (OnZoomChange) OnZoomChange(this);
    UpdateTransform();
}

void TLxImage::Resize()
{
    UpdateSizes();
    UpdateTransform();
    TCustomControl::Resize();
}

// Draws the graphic once per picture change and returns the kept image afterwards. Without a
// graphic, or with an empty one, the result is a null image, which PaintPicture takes as nothing
// to draw.
const QImage& TLxImage::Source()
{
    TGraphic* graphic = m_picture->Graphic();
    if (!m_source.isNull() || !graphic || graphic->Empty()) return m_source;
    // Drawn through the graphic itself, so a transparent colour or an alpha
    // channel ends up as transparent pixels.
    QImage blank(graphic->Width(), graphic->Height(), QImage::Format_ARGB32_Premultiplied);
    blank.fill(Qt::transparent);
    TBitmap buffer;
    buffer.SetImage(blank);
    graphic->Draw(buffer.Canvas(), RECT{0, 0, graphic->Width(), graphic->Height()});
    m_source = buffer.Image();
    return m_source;
}

// The rectangle is in zoomed, unscrolled coordinates. Each axis is centred on its own, and only if
// it fits: 100 pixels in a client width of 300 start at 100.
QRect TLxImage::DestRect()
{
    QRect rect(0, 0, m_zoomedWidth, m_zoomedHeight);
    if (m_center && ClientWidth() >= m_zoomedWidth) rect.moveLeft((ClientWidth() - m_zoomedWidth) / 2);
    if (m_center && ClientHeight() >= m_zoomedHeight) rect.moveTop((ClientHeight() - m_zoomedHeight) / 2);
    return rect;
}

void TLxImage::PaintPicture(TCanvas* canvas)
{
    // Cleared by the destructor, so the early return below or an exception cannot leave the flag
    // set.
    struct PaintingFlag {
        bool& flag;
        explicit PaintingFlag(bool& f) : flag(f) { flag = true; }
        ~PaintingFlag() { flag = false; }
    } painting(m_painting);
    const RECT client = ClientRect();
    RECT clip = canvas->ClipRect();
    IntersectRect(&clip, &clip, &client);
    if (IsRectEmpty(&clip)) return;
    const COLORREF background = ColorToRGB(Color());
    QImage frame(clip.right - clip.left, clip.bottom - clip.top, QImage::Format_ARGB32_Premultiplied);
    // The window background is not erased beforehand, so this fill has to cover the whole clip
    // box.
    frame.fill(QColor(GetRValue(background), GetGValue(background), GetBValue(background)));
    if (const QImage& source = Source(); !source.isNull()) {
        QPainter p(&frame);
        // Smoothed at every size: only the clip box is composed, so panning
        // a large picture stays quick without dropping to nearest pixels.
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // The left operand applies first: rotate, then shift into the frame. With a scroll of 40
        // and a clip box starting at 10, x 60 of an unturned picture lands at 10.
        p.setTransform(m_rotationTransform * QTransform::fromTranslate(-m_scrollX - clip.left, -m_scrollY - clip.top));
        p.drawImage(DestRect(), source);
    }
    TBitmap buffer;
    buffer.SetImage(frame);
    BitBlt(canvas->Handle(), clip.left, clip.top, frame.width(), frame.height(), buffer.Canvas()->Handle(), 0, 0,
           SRCCOPY);
    DrawDesignFrame(this, canvas);
}

void TLxImage::Paint()
{
    PaintPicture(Canvas());
}

void TLxImage::ScrollBy(int dx, int dy)
{
    // Reduced to the distance that is left: at offset 90 of 100 a dx of 30 becomes 10. The window
    // must be scrolled by exactly this distance, or the kept pixels would not match the new ones.
    dx = std::clamp(m_scrollX + dx, 0, m_maxScrollX) - m_scrollX;
    dy = std::clamp(m_scrollY + dy, 0, m_maxScrollY) - m_scrollY;
    if (dx == 0 && dy == 0) return;
    m_scrollX += dx;
    m_scrollY += dy;
    UpdateTransform();
    if (HandleAllocated()) {
        // A turned picture moves along its own axes, not the screen's: only
        // an unturned one can keep the pixels already shown.
        if (m_rotation == 0) {
            HRGN uncovered = CreateRectRgn(0, 0, 0, 0);
            ScrollWindowEx(Handle(), -dx, -dy, nullptr, nullptr, uncovered, nullptr, 0);
            InvalidateRgn(Handle(), uncovered, FALSE);
            DeleteObject(uncovered);
        } else {
            InvalidateRect(Handle(), nullptr, FALSE);
        }
        // Paints the uncovered strip now, so the next scroll moves finished pixels and OnScroll
        // sees the new view.
        UpdateWindow(Handle());
    }
    DoScroll();
}

void TLxImage::MouseDown(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseDown(button, shift, x, y);
    // The press position and the offset at that moment form the base of the pan; PanOffset may
    // move both during the drag.
    m_panStartScroll = POINT{m_scrollX, m_scrollY};
    m_panPress = POINT{x, y};
    m_panning = true;
    UpdateCursor();
}

void TLxImage::MouseMove(TShiftState shift, int x, int y)
{
    TCustomControl::MouseMove(shift, x, y);
    if (!m_panning) return;
    // An axis that fits keeps its offset and so adds a distance of 0.
    int wantedX = m_scrollX, wantedY = m_scrollY;
    if (m_zoomedWidth > ClientWidth()) wantedX = PanOffset(m_panStartScroll.x, m_panPress.x, x, m_maxScrollX);
    if (m_zoomedHeight > ClientHeight()) wantedY = PanOffset(m_panStartScroll.y, m_panPress.y, y, m_maxScrollY);
    ScrollBy(wantedX - m_scrollX, wantedY - m_scrollY);
}

void TLxImage::MouseUp(TMouseButton button, TShiftState shift, int x, int y)
{
    TCustomControl::MouseUp(button, shift, x, y);
    m_panning = false;
    UpdateCursor();
}

// Sends WM_SETCURSOR by hand, so the cursor changes at once and not only with the next mouse move.
void TLxImage::UpdateCursor()
{
    if (!HandleAllocated() || !Showing()) return;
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
        // The low word of LParam is the hit test code. Borders, child windows and a picture that
        // fits get the inherited cursor.
        if (reinterpret_cast<HWND>(m.WParam) == Handle() && LOWORD(static_cast<DWORD>(m.LParam)) == HTCLIENT &&
            Overflows()) {
            ::SetCursor(HandCursor(m_panning));
            m.Result = 1;
            return;
        }
        break;
    case WM_ERASEBKGND:
        // Painting covers the whole client area with the control's colour.
        m.Result = 1;
        return;
    default: break;
    }
    TCustomControl::WndProc(m);
}

} // namespace lx
