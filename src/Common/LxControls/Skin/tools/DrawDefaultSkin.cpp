// Draws the pictures of the default skin (the XML files beside them are
// written by hand in data/Skin/Default). Every sheet is a grid of cells; the
// XML files name the cells by their pixel rectangles, so the cell sizes and
// the order of rows and columns below are part of the skin's format.
//
// usage: DrawDefaultSkin SKIN_FOLDER
// writes SKIN_FOLDER/Default/*.png and SKIN_FOLDER/Default.png, Loading.bmp,
// Sync2.gif, and the drag cursors (*.cur) in SKIN_FOLDER/.. (the program folder).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <gif_lib.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// ---------------------------------------------------------------- palette

const QColor kText(0x1F, 0x29, 0x33);
// The glyph colour for the normal state, and through the default branch of IconColour for the
// focused one too.
const QColor kIcon(0x3A, 0x46, 0x54);
const QColor kMuted(0x9A, 0xA1, 0xAB);
const QColor kBorder(0xB9, 0xC1, 0xCC);
const QColor kBorderHot(0x6F, 0x9B, 0xE8);
const QColor kBorderSoft(0xD5, 0xD9, 0xDF);
const QColor kAccent(0x2F, 0x6F, 0xDE);
const QColor kAccentHot(0x45, 0x82, 0xEE);
const QColor kAccentDown(0x22, 0x59, 0xBE);
const QColor kAccentPale(0xA9, 0xC4, 0xF5);
const QColor kSurface(0xFF, 0xFF, 0xFF);
const QColor kFace(0xF3, 0xF4, 0xF6);
const QColor kHotFace(0xE8, 0xF0, 0xFD);
const QColor kDownFace(0xD6, 0xE3, 0xFA);
const QColor kDisabledFace(0xF1, 0xF2, 0xF4);
const QColor kCaption(0x2B, 0x34, 0x40);
const QColor kCaptionInactive(0x5B, 0x65, 0x73);
const QColor kDark(0x1B, 0x1F, 0x24);
const QColor kDanger(0xD9, 0x3F, 0x3A);
const QColor kOk(0x2E, 0x9D, 0x5B);
const QColor kWarn(0xE8, 0xA3, 0x17);
const QColor kPurple(0x8A, 0x5C, 0xD6);

// The values double as column numbers: a sheet draws state s at x = s times the cell width.
// Reordering them would move cells that the XML files address by pixel. Only the button sheet runs
// to Focused; the other sheets stop earlier.
enum State { Normal, Hot, Down, Disabled, Focused };

// A new QImage holds undefined pixels, so the fill is needed. It also means that a cell or state a
// sheet does not draw is fully transparent.
QImage Sheet(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    return image;
}

// The format follows from the file name's extension, so the same call writes PNG and BMP. A
// failure is reported with its path and returned, leaving the caller free to go on with the next
// file.
bool Save(const QImage& image, const QString& path)
{
    if (image.save(path)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
}

// A box with a 1-pixel border on whole pixels: the outline runs through pixel
// centres so that straight edges stay crisp; only the corners are smoothed.
void Box(QPainter& p, const QRect& r, const QBrush& fill, const QColor& border, qreal radius)
{
    // Pen, brush and smoothing are put back at the end, so callers may mix boxes with their own
    // drawing.
    p.save();
    // Square boxes are drawn without smoothing, which keeps each of their pixels either fully
    // painted or untouched.
    p.setRenderHint(QPainter::Antialiasing, radius > 0);
    // For a cell of 32 x 24 at the origin this runs from 0.5 to 31.5 across and from 0.5 to 23.5
    // down. A pen one pixel wide then covers exactly the outermost pixels and never spills into
    // the next cell.
    const QRectF inner = QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5);
    // A border with alpha 0 means no outline at all; the fill then ends half a pixel inside the
    // rectangle.
    p.setPen(border.alpha() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    if (radius > 0)
        p.drawRoundedRect(inner, radius, radius);
    else
        p.drawRect(inner);
    p.restore();
}

QLinearGradient Vertical(const QRect& r, const QColor& top, const QColor& bottom)
{
    // QRect's bottom is its last pixel row, so for a cell 24 high the gradient runs from row 0 to
    // row 23. Both ends share the same x, which makes it purely vertical.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    return g;
}

// ---------------------------------------------------------------- icons (16 x 16 design grid)

using Icon = std::function<void(QPainter&, const QColor&)>;

// Round caps reach half the pen width beyond the end points, so strokes need that much room to the
// edge of the 16 x 16 grid.
QPen Stroke(const QColor& c, qreal w = 1.6)
{
    return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Fills without an outline, and the polygon closes itself. The pen and brush set here stay set, so
// code that follows has to choose its own.
void Poly(QPainter& p, const QColor& c, std::initializer_list<QPointF> pts)
{
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(QPolygonF(QVector<QPointF>(pts)));
}

// An open line: nothing joins the last point to the first. Closed outlines, such as the page of
// "newproject", repeat their first point at the end.
void Lines(QPainter& p, const QColor& c, std::initializer_list<QPointF> pts, qreal w = 1.6)
{
    p.setPen(Stroke(c, w));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF(QVector<QPointF>(pts)));
}

void Speaker(QPainter& p, const QColor& c)
{
    // The shape ends at x = 9, leaving the right part of the grid free for the cross of "mute" and
    // the waves of "sound".
    Poly(p, c, {{2, 6}, {5, 6}, {9, 2.5}, {9, 13.5}, {5, 10}, {2, 10}});
}

void Chevron(QPainter& p, const QColor& c, qreal angle)
{
    // Drawn pointing right and turned about the middle of the grid. The y axis runs downwards, so
    // positive angles turn clockwise: 90 points down, -90 up and 180 left.
    p.save();
    p.translate(8, 8);
    p.rotate(angle);
    Lines(p, c, {{-2, -4}, {2, 0}, {-2, 4}}, 1.8);
    p.restore();
}

void Arrow(QPainter& p, const QColor& c, qreal angle)
{
    // Same scheme as Chevron, with a shaft of 10 units. Its tip is 5 units from the centre, so at
    // 90 degrees it lies at (8, 13).
    p.save();
    p.translate(8, 8);
    p.rotate(angle);
    Lines(p, c, {{-5, 0}, {5, 0}});
    Lines(p, c, {{1, -4}, {5, 0}, {1, 4}});
    p.restore();
}

void Letter(QPainter& p, const QColor& c, const QString& text, bool bold, bool italic, bool underline)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // The size is given in pixels, so the letter fits the grid whatever resolution the image
    // reports.
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.setPen(c);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

void RotateArrow(QPainter& p, const QColor& c, bool clockwise)
{
    p.save();
    // The other direction is a mirror image: x becomes 16 - x, so the arrow head's point at 14
    // moves to 2.
    if (!clockwise) {
        p.translate(16, 0);
        p.scale(-1, 1);
    }
    p.setPen(Stroke(c));
    p.setBrush(Qt::NoBrush);
    // Qt measures arcs in sixteenths of a degree, counter-clockwise from three o'clock. This one
    // starts at 120 degrees and runs 270 clockwise, leaving a quarter open on the left.
    p.drawArc(QRectF(3, 3, 10, 10), 120 * 16, -270 * 16);
    Poly(p, c, {{10.5, 1}, {14, 4.5}, {9.5, 6}});
    p.restore();
}

// An outer ring and a hub, both as outlines. It serves the "burn" icon as it is and the large disc
// picture at twice the size.
void Disc(QPainter& p, const QColor& c)
{
    p.setPen(Stroke(c, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
    p.drawEllipse(QRectF(6, 6, 4, 4));
}

// The name is only a key for IconRow and never appears in the picture. The function draws in 16 x
// 16 units from the current origin, in the one colour it is given.
struct NamedIcon {
    const char* name;
    Icon draw;
};

// The rows of Icons.png, in order.
const std::vector<NamedIcon>& IconRows()
{
    // The position in this list is the row in the sheet, so a new icon inserted in the middle
    // pushes every later one down by 28 pixels, away from the rectangles in the XML files. Some
    // names are also looked up by the caption, tree and picture sheets, so renaming one means
    // changing it there too.
    static const std::vector<NamedIcon> rows = {
        {"play",
         [](QPainter& p, const QColor& c) {
             Poly(p, c, {{4, 2.5}, {13, 8}, {4, 13.5}});
         }},
        {"pause",
         [](QPainter& p, const QColor& c) {
             p.fillRect(QRectF(3.5, 3, 3, 10), c);
             p.fillRect(QRectF(9.5, 3, 3, 10), c);
         }},
        {"stop", [](QPainter& p, const QColor& c) { p.fillRect(QRectF(3.5, 3.5, 9, 9), c); }},
        {"previous",
         [](QPainter& p, const QColor& c) {
             p.fillRect(QRectF(3, 3, 2, 10), c);
             Poly(p, c, {{13, 3}, {13, 13}, {5.5, 8}});
         }},
        {"next",
         [](QPainter& p, const QColor& c) {
             p.fillRect(QRectF(11, 3, 2, 10), c);
             Poly(p, c, {{3, 3}, {3, 13}, {10.5, 8}});
         }},
        {"nextframe",
         [](QPainter& p, const QColor& c) {
             Poly(p, c, {{3, 4}, {3, 12}, {9, 8}});
             p.fillRect(QRectF(10.5, 4, 2.5, 8), c);
         }},
        {"playsection",
         [](QPainter& p, const QColor& c) {
             // Two brackets with a small play triangle between them; the triangle spans 6 to 11 so
             // that it clears both.
             Lines(p, c, {{4, 2.5}, {2, 2.5}, {2, 13.5}, {4, 13.5}}, 1.4);
             Lines(p, c, {{12, 2.5}, {14, 2.5}, {14, 13.5}, {12, 13.5}}, 1.4);
             Poly(p, c, {{6, 5}, {11, 8}, {6, 11}});
         }},
        {"home",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{2, 8}, {8, 2.5}, {14, 8}});
             Lines(p, c, {{4, 7}, {4, 13.5}, {12, 13.5}, {12, 7}});
             p.fillRect(QRectF(7, 9.5, 2, 4), c);
         }},
        {"back",
         [](QPainter& p, const QColor& c) {
             p.setPen(Stroke(c));
             p.setBrush(Qt::NoBrush);
             QPainterPath path(QPointF(4, 6));
             path.lineTo(10, 6);
             // The curve's control points lie at x = 15, but the curve itself only reaches 13.75
             // at its middle, so the stroke stays inside the grid.
             path.cubicTo(15, 6, 15, 13, 10, 13);
             path.lineTo(6, 13);
             p.drawPath(path);
             Lines(p, c, {{7, 3}, {4, 6}, {7, 9}});
         }},
        {"mute",
         [](QPainter& p, const QColor& c) {
             Speaker(p, c);
             Lines(p, c, {{11, 6}, {15, 10}}, 1.5);
             Lines(p, c, {{15, 6}, {11, 10}}, 1.5);
         }},
        {"sound",
         [](QPainter& p, const QColor& c) {
             Speaker(p, c);
             p.setPen(Stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             // Each wave starts at -60 degrees and runs 120 counter-clockwise, giving a bulge to
             // the right. Both ellipses begin at x = 7; the wider one makes the outer wave.
             p.drawArc(QRectF(7, 5, 5, 6), -60 * 16, 120 * 16);
             p.drawArc(QRectF(7, 2.5, 8, 11), -60 * 16, 120 * 16);
         }},
        {"up", [](QPainter& p, const QColor& c) { Chevron(p, c, -90); }},
        {"down", [](QPainter& p, const QColor& c) { Chevron(p, c, 90); }},
        {"left", [](QPainter& p, const QColor& c) { Chevron(p, c, 180); }},
        {"right", [](QPainter& p, const QColor& c) { Chevron(p, c, 0); }},
        {"enter",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{13, 3}, {13, 9}, {3.5, 9}});
             Lines(p, c, {{6.5, 6}, {3.5, 9}, {6.5, 12}});
         }},
        {"add",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{8, 2.5}, {8, 13.5}}, 1.8);
             Lines(p, c, {{2.5, 8}, {13.5, 8}}, 1.8);
         }},
        {"delete",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{2.5, 4}, {13.5, 4}}, 1.4);
             Lines(p, c, {{6, 4}, {6, 2.5}, {10, 2.5}, {10, 4}}, 1.4);
             Lines(p, c, {{4, 4}, {4.8, 13.5}, {11.2, 13.5}, {12, 4}}, 1.4);
             Lines(p, c, {{6.8, 6.5}, {6.8, 11}}, 1.1);
             Lines(p, c, {{9.2, 6.5}, {9.2, 11}}, 1.1);
         }},
        {"moveup", [](QPainter& p, const QColor& c) { Arrow(p, c, -90); }},
        {"movedown", [](QPainter& p, const QColor& c) { Arrow(p, c, 90); }},
        {"rotateleft", [](QPainter& p, const QColor& c) { RotateArrow(p, c, false); }},
        {"rotateright", [](QPainter& p, const QColor& c) { RotateArrow(p, c, true); }},
        {"fliphorizontal",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{8, 1.5}, {8, 14.5}}, 1.0);
             // The filled half and the outlined half mirror each other about x = 8: 6.5 matches
             // 9.5, and 1.5 matches 14.5.
             Poly(p, c, {{6.5, 3}, {6.5, 13}, {1.5, 13}});
             Lines(p, c, {{9.5, 3}, {9.5, 13}, {14.5, 13}, {9.5, 3}}, 1.2);
         }},
        {"flipvertical",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{1.5, 8}, {14.5, 8}}, 1.0);
             // The same pair turned on its side, mirrored about y = 8.
             Poly(p, c, {{3, 6.5}, {13, 6.5}, {13, 1.5}});
             Lines(p, c, {{3, 9.5}, {13, 9.5}, {13, 14.5}, {3, 9.5}}, 1.2);
         }},
        {"musicadd",
         [](QPainter& p, const QColor& c) {
             // The note is kept to the upper left, which leaves the lower right corner free for
             // the plus sign; "musicdelete" puts a cross there.
             Lines(p, c, {{6, 12}, {6, 3}, {11, 2}, {11, 5}}, 1.4);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QRectF(2.5, 10, 4.5, 4));
             Lines(p, c, {{12, 9}, {12, 15}}, 1.5);
             Lines(p, c, {{9, 12}, {15, 12}}, 1.5);
         }},
        {"musicdelete",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{6, 12}, {6, 3}, {11, 2}, {11, 5}}, 1.4);
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QRectF(2.5, 10, 4.5, 4));
             Lines(p, c, {{10, 10}, {14.5, 14.5}}, 1.5);
             Lines(p, c, {{14.5, 10}, {10, 14.5}}, 1.5);
         }},
        {"menu",
         [](QPainter& p, const QColor& c) {
             for (qreal y : {4.0, 8.0, 12.0}) Lines(p, c, {{2.5, y}, {13.5, y}}, 1.6);
         }},
        {"options",
         [](QPainter& p, const QColor& c) {
             p.setPen(Stroke(c, 1.4));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(5, 5, 6, 6));
             for (int i = 0; i < 8; ++i) {
                 // Eight teeth, 45 degrees apart, each from 4.5 to 6.5 units from the centre. The
                 // first runs from (12.5, 8) to (14.5, 8).
                 const qreal a = i * M_PI / 4;
                 Lines(p, c,
                       {{8 + 4.5 * std::cos(a), 8 + 4.5 * std::sin(a)}, {8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)}},
                       2.0);
             }
         }},
        {"help",
         [](QPainter& p, const QColor& c) {
             p.setPen(Stroke(c, 1.3));
             p.setBrush(Qt::NoBrush);
             p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
             Letter(p, c, QStringLiteral("?"), true, false, false);
         }},
        {"minimize",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{4, 11.5}, {12, 11.5}}, 1.4);
         }},
        {"maximize",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3.5, 3.5, 9, 9));
         }},
        {"restore",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(3.5, 5.5, 7, 7));
             // Only the top and right edges of the rear window are drawn, since the front one
             // would hide the rest.
             Lines(p, c, {{5.5, 3.5}, {12.5, 3.5}, {12.5, 10.5}}, 1.2);
         }},
        {"close",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{4, 4}, {12, 12}}, 1.5);
             Lines(p, c, {{12, 4}, {4, 12}}, 1.5);
         }},
        {"saferegion",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.2, Qt::DashLine));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(2.5, 3.5, 11, 9));
             p.fillRect(QRectF(5, 6, 6, 4), c);
         }},
        {"background",
         [](QPainter& p, const QColor& c) {
             p.setPen(QPen(c, 1.2));
             p.setBrush(Qt::NoBrush);
             p.drawRect(QRectF(1.5, 2.5, 13, 11));
             Poly(p, c, {{3, 12}, {7, 7}, {10, 10}, {11.5, 8.5}, {13, 12}});
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             p.drawEllipse(QRectF(9.5, 4.5, 2.5, 2.5));
         }},
        {"chapter",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{3.5, 14.5}, {3.5, 1.5}}, 1.4);
             Poly(p, c, {{4, 2}, {13, 2}, {10.5, 5}, {13, 8}, {4, 8}});
         }},
        {"addlabel",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{2, 3}, {10, 3}}, 1.8);
             Lines(p, c, {{6, 3}, {6, 13}}, 1.8);
             Lines(p, c, {{12, 8}, {12, 14}}, 1.4);
             Lines(p, c, {{9, 11}, {15, 11}}, 1.4);
         }},
        {"download",
         [](QPainter& p, const QColor& c) {
             // The arrow's tip ends at y = 13, just above the base line at 14.
             Arrow(p, c, 90);
             Lines(p, c, {{2.5, 14}, {13.5, 14}}, 1.4);
         }},
        {"bold", [](QPainter& p, const QColor& c) { Letter(p, c, QStringLiteral("B"), true, false, false); }},
        {"italic", [](QPainter& p, const QColor& c) { Letter(p, c, QStringLiteral("I"), false, true, false); }},
        {"underline", [](QPainter& p, const QColor& c) { Letter(p, c, QStringLiteral("U"), false, false, true); }},
        {"newproject",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{9, 1.5}, {3, 1.5}, {3, 14.5}, {13, 14.5}, {13, 5.5}, {9, 1.5}}, 1.3);
             Lines(p, c, {{8, 7}, {8, 12}}, 1.4);
             Lines(p, c, {{5.5, 9.5}, {10.5, 9.5}}, 1.4);
         }},
        {"save",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{2.5, 2.5}, {11, 2.5}, {13.5, 5}, {13.5, 13.5}, {2.5, 13.5}, {2.5, 2.5}}, 1.3);
             p.fillRect(QRectF(5, 3, 5, 3.5), c);
             p.fillRect(QRectF(5, 9, 6, 4.5), c);
         }},
        {"closeproject",
         [](QPainter& p, const QColor& c) {
             // The folder outline is the same as that of "open"; the cross inside is what sets
             // this icon apart.
             Lines(p, c, {{1.5, 4}, {1.5, 13.5}, {14.5, 13.5}, {14.5, 5}, {7, 5}, {5.5, 3}, {1.5, 3}, {1.5, 4}}, 1.3);
             Lines(p, c, {{6, 7.5}, {10, 11.5}}, 1.3);
             Lines(p, c, {{10, 7.5}, {6, 11.5}}, 1.3);
         }},
        {"refresh", [](QPainter& p, const QColor& c) { RotateArrow(p, c, true); }},
        {"burn", [](QPainter& p, const QColor& c) { Disc(p, c); }},
        {"open",
         [](QPainter& p, const QColor& c) {
             Lines(p, c, {{1.5, 4}, {1.5, 13.5}, {14.5, 13.5}, {14.5, 5}, {7, 5}, {5.5, 3}, {1.5, 3}, {1.5, 4}}, 1.3);
         }},
        {"browse",
         [](QPainter& p, const QColor& c) {
             p.setPen(Qt::NoPen);
             p.setBrush(c);
             for (qreal x : {3.5, 8.0, 12.5}) p.drawEllipse(QPointF(x, 8.5), 1.3, 1.3);
         }},
    };
    return rows;
}

// Gives the row of a name in the list, for example 0 for "play" and 2 for "stop", or -1 if there
// is none. DrawIcon indexes with the result unchecked, so callers must pass a name that is in the
// list.
int IconRow(const char* name)
{
    const auto& rows = IconRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (qstrcmp(rows[i].name, name) == 0) return static_cast<int>(i);
    return -1;
}

QColor IconColour(State s)
{
    switch (s) {
    case Hot: return kAccent;
    case Down: return kAccentDown;
    case Disabled: return kMuted;
    default: return kIcon;
    }
}

void DrawIcon(QPainter& p, int row, const QPointF& at, const QColor& c, qreal scale = 1)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Moving before scaling keeps the position in sheet pixels whatever the scale is; the icon
    // then covers a square of 16 times the scale from that point.
    p.translate(at);
    p.scale(scale, scale);
    // The row must be a valid index into the list; it is not checked here.
    IconRows()[static_cast<size_t>(row)].draw(p, c);
    p.restore();
}

// ---------------------------------------------------------------- sheets

// Button.png: cells 32 x 24; rows standard, accent, caption-bar tool; columns
// normal, hot, pressed, disabled, focused. Nine-slice margins 4.
QImage ButtonSheet()
{
    // Five columns of 32 and three rows of 24.
    QImage img = Sheet(160, 72);
    QPainter p(&img);
    for (int s = 0; s < 5; ++s) {
        const QRect r(s * 32, 0, 32, 24);
        switch (s) {
        case Normal: Box(p, r, Vertical(r, kSurface, QColor(0xF4, 0xF6, 0xF9)), kBorder, 4); break;
        case Hot: Box(p, r, Vertical(r, QColor(0xF3, 0xF8, 0xFF), kHotFace), kBorderHot, 4); break;
        case Down: Box(p, r, kDownFace, kAccent, 4); break;
        case Disabled: Box(p, r, kDisabledFace, kBorderSoft, 4); break;
        case Focused:
            Box(p, r, Vertical(r, kSurface, QColor(0xF4, 0xF6, 0xF9)), kAccent, 4);
            // The focus mark is a second, paler outline one pixel inside the first. It has no
            // brush, so the gradient below stays visible.
            Box(p, r.adjusted(1, 1, -1, -1), Qt::NoBrush, kAccentPale, 3);
            break;
        }
        const QRect a(s * 32, 24, 32, 24);
        const QColor accent[] = {kAccent, kAccentHot, kAccentDown, kAccentPale, kAccent};
        // The array is indexed by state. The outline is a darker shade of the cell's own fill,
        // except for focus, where the fill equals the normal one and only the dark outline tells
        // them apart.
        Box(p, a, accent[s], s == Focused ? kCaption : accent[s].darker(115), 4);
        // Caption-bar tool buttons: flat, a face only under the mouse.
        const QRect t(s * 32, 48, 32, 24);
        // Translucent white and black let the caption band show through, so one picture suits both
        // the active and the inactive caption colour. The other states leave their cells
        // transparent.
        if (s == Hot)
            Box(p, t, QColor(255, 255, 255, 40), QColor(255, 255, 255, 70), 4);
        else if (s == Down)
            Box(p, t, QColor(0, 0, 0, 60), QColor(0, 0, 0, 80), 4);
    }
    return img;
}

// Icons.png: cells 28 x 28; one row per icon of IconRows(); columns normal,
// hot, pressed, disabled. The icon is centred on a rounded face that shows
// under the mouse and while pressed.
QImage IconSheet()
{
    // The height follows the icon list, so adding an icon needs no change here.
    const int rows = static_cast<int>(IconRows().size());
    QImage img = Sheet(112, rows * 28);
    QPainter p(&img);
    for (int row = 0; row < rows; ++row)
        for (int s = 0; s < 4; ++s) {
            const QRect r(s * 28, row * 28, 28, 28);
            // The face stays one pixel inside the cell, so the faces of neighbouring cells never
            // touch.
            if (s == Hot)
                Box(p, r.adjusted(1, 1, -1, -1), kHotFace, QColor(0xC9, 0xD8, 0xF4), 5);
            else if (s == Down)
                Box(p, r.adjusted(1, 1, -1, -1), kDownFace, kBorderHot, 5);
            // A 16-pixel icon in a 28-pixel cell leaves 6 on each side. Pressed icons sit one
            // pixel lower to look pushed in. The hot cell of row 3 starts at (28, 84), so its icon
            // is drawn at (34, 90).
            DrawIcon(p, row, QPointF(r.x() + 6, r.y() + 6 + (s == Down ? 1 : 0)), IconColour(static_cast<State>(s)));
        }
    return img;
}

// CaptionButtons.png: cells 28 x 22; rows minimize, maximize, restore, close,
// menu, options, help; columns normal, hot, pressed, disabled. White glyphs
// for the dark caption band; close turns red under the mouse. Below them, at
// (0, 154), the 16 x 16 system icon.
QImage CaptionButtonSheet()
{
    // Seven rows of 22 make 154; the 16 pixels below them hold the system icon.
    QImage img = Sheet(112, 170);
    QPainter p(&img);
    const char* glyphs[] = {"minimize", "maximize", "restore", "close", "menu", "options", "help"};
    for (int row = 0; row < 7; ++row)
        for (int s = 0; s < 4; ++s) {
            const QRect r(s * 28, row * 22, 28, 22);
            // This is the index of "close" in the glyph list above, so reordering that list means
            // changing the number too.
            const bool close = row == 3;
            if (s == Hot)
                p.fillRect(r, close ? kDanger : QColor(255, 255, 255, 45));
            else if (s == Down)
                p.fillRect(r, close ? kDanger.darker(120) : QColor(0, 0, 0, 70));
            const QColor glyph = s == Disabled ? QColor(255, 255, 255, 90) : QColor(0xF4, 0xF6, 0xF9);
            // Centres the 16-pixel glyph: 6 pixels are left on each side across and 3 above and
            // below.
            DrawIcon(p, IconRow(glyphs[row]), QPointF(r.x() + 6, r.y() + 3), glyph);
        }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccentHot);
    // The circle fills the 16 x 16 square at (0, 154) up to half a pixel from its edges, and the
    // dot below shares its centre at (8, 162).
    p.drawEllipse(QRectF(0.5, 154.5, 15, 15));
    p.setBrush(QColor(0xF4, 0xF6, 0xF9));
    p.drawEllipse(QRectF(5.5, 159.5, 5, 5));
    return img;
}

// Frame.png: cells 64 x 64; rows dialog frame (caption 30, borders 1), main
// frame (caption 28, borders 5), borderless page (no caption); columns
// inactive, active.
QImage FrameSheet()
{
    QImage img = Sheet(128, 192);
    QPainter p(&img);
    for (int active = 0; active < 2; ++active) {
        const QColor caption = active ? kCaption : kCaptionInactive;
        const int x = active * 64;
        QRect r(x, 0, 64, 64);
        p.fillRect(r, kFace);
        p.fillRect(QRect(x, 0, 64, 30), caption);
        // The outline comes last, because the caption fill would otherwise cover its top and side
        // pixels.
        Box(p, r, Qt::NoBrush, caption.darker(125), 0);
        r = QRect(x, 64, 64, 64);
        p.fillRect(r, kFace);
        // The thick border is made of plain fills around the face: the caption is 28 high, the
        // sides start below it at 92 and take the remaining 36 rows, the right one begins at 64 -
        // 5 = 59, and the bottom strip starts at 128 - 5 = 123.
        p.fillRect(QRect(x, 64, 64, 28), caption);
        p.fillRect(QRect(x, 92, 5, 36), caption);
        p.fillRect(QRect(x + 59, 92, 5, 36), caption);
        p.fillRect(QRect(x, 123, 64, 5), caption);
        Box(p, r, Qt::NoBrush, caption.darker(125), 0);
        r = QRect(x, 128, 64, 64);
        p.fillRect(r, kFace);
        // The borderless page has no caption to show activity, so only the shade of its outline
        // differs between the two columns.
        Box(p, r, Qt::NoBrush, active ? kBorder : kBorderSoft, 0);
    }
    return img;
}

// Check.png: cells 16 x 16; rows check box checked, unchecked, radio button
// checked, unchecked; columns normal, hot, pressed, disabled.
QImage CheckSheet()
{
    QImage img = Sheet(64, 64);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int row = 0; row < 4; ++row)
        for (int s = 0; s < 4; ++s) {
            // Runs from 1.5 to 14.5 inside the 16-pixel cell. That centres it on 8, and the half
            // pixels keep the straight edges of the outline crisp.
            const QRectF r(s * 16 + 1.5, row * 16 + 1.5, 13, 13);
            // Even rows are the checked ones, and rows 2 and 3 are the radio buttons.
            const bool checked = row % 2 == 0, radio = row >= 2;
            const QColor border = s == Disabled ? kBorderSoft : s == Normal ? kBorder : kAccent;
            QColor fill = s == Disabled ? kDisabledFace : s == Down ? kDownFace : s == Hot ? kHotFace : kSurface;
            // Replaces the face just chosen: checked marks use the accent shades. Disabled ones
            // keep the pale face, so that checked and disabled does not look active.
            if (checked && s != Disabled) fill = s == Down ? kAccentDown : s == Hot ? kAccentHot : kAccent;
            // A checked, enabled mark is outlined in its own fill colour and so reads as one solid
            // shape.
            p.setPen(QPen(checked && s != Disabled ? fill : border, 1));
            p.setBrush(fill);
            if (radio)
                p.drawEllipse(r);
            else
                p.drawRoundedRect(r, 2.5, 2.5);
            if (!checked) continue;
            // White would vanish on the pale disabled face, so the mark is grey there.
            const QColor mark = s == Disabled ? kMuted : Qt::white;
            if (radio) {
                p.setPen(Qt::NoPen);
                p.setBrush(mark);
                p.drawEllipse(QPointF(s * 16 + 8, row * 16 + 8), 2.6, 2.6);
            } else {
                p.setPen(Stroke(mark, 1.7));
                p.setBrush(Qt::NoBrush);
                p.drawPolyline(QPolygonF({QPointF(s * 16 + 4.5, row * 16 + 8.3), QPointF(s * 16 + 7, row * 16 + 10.8),
                                          QPointF(s * 16 + 11.5, row * 16 + 5.3)}));
            }
        }
    return img;
}

// Field.png: cells 24 x 24; row 0 the edit frame, row 1 the flat field
// button; columns normal, hot, pressed (focused), disabled. Margins 3.
// The edit frame has square corners: it is drawn on the edit's own frame,
// where nothing of the parent lies beneath to show through a rounded one.
QImage FieldSheet()
{
    QImage img = Sheet(96, 48);
    QPainter p(&img);
    for (int s = 0; s < 4; ++s) {
        const QRect r(s * 24, 0, 24, 24);
        // Indexed by state; the pressed column, which also stands for a focused field, gets the
        // accent colour.
        const QColor border[] = {kBorder, QColor(0x8F, 0xA3, 0xBF), kAccent, kBorderSoft};
        Box(p, r, s == Disabled ? kDisabledFace : kSurface, border[s], 0);
        const QRect b(s * 24, 24, 24, 24);
        // The button is flat: in the normal and disabled states its cell stays transparent and the
        // field shows through.
        if (s == Hot)
            Box(p, b.adjusted(1, 1, -1, -1), kHotFace, Qt::transparent, 2);
        else if (s == Down)
            Box(p, b.adjusted(1, 1, -1, -1), kDownFace, Qt::transparent, 2);
    }
    return img;
}

// Glyphs.png: cells 12 x 12; rows chevron down, up, left, right, ellipsis,
// thumb grip across, thumb grip along, size grip; columns normal, hot,
// pressed, disabled.
QImage GlyphSheet()
{
    QImage img = Sheet(48, 96);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // One angle for each of the first four rows, in the order down, up, left, right. The chevron
    // is drawn pointing right and turned about the centre of its cell.
    const qreal angles[] = {90, -90, 180, 0};
    for (int s = 0; s < 4; ++s) {
        const QColor c = IconColour(static_cast<State>(s));
        for (int row = 0; row < 4; ++row) {
            p.save();
            p.translate(s * 12 + 6, row * 12 + 6);
            p.rotate(angles[row]);
            Lines(p, c, {{-1.5, -3}, {1.5, 0}, {-1.5, 3}}, 1.5);
            p.restore();
        }
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // Row 4, the ellipsis: three dots, placed one pixel below the middle of the cell.
        for (qreal x : {2.5, 6.0, 9.5}) p.drawEllipse(QPointF(s * 12 + x, 4 * 12 + 7), 1.1, 1.1);
        for (int i = 0; i < 3; ++i) {
            // Both grips are drawn in one pass: row 5 gets three upright bars, row 6 three level
            // ones, 2.5 pixels apart.
            p.fillRect(QRectF(s * 12 + 3 + i * 2.5, 5 * 12 + 3, 1, 6), c);
            p.fillRect(QRectF(s * 12 + 3, 6 * 12 + 3 + i * 2.5, 6, 1), c);
        }
        // Dot row i holds i + 1 dots, counted from the right edge. The rows of one, two and three
        // dots form a triangle in the lower right corner of the cell.
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j) p.fillRect(QRectF(s * 12 + 9 - j * 3, 7 * 12 + 3 + i * 3, 2, 2), c);
    }
    return img;
}

// ScrollBar.png: cells 16 x 16; row 0 arrow button faces, row 1 thumb faces
// (columns normal, hot, pressed, disabled); row 2 track across, track along,
// size box.
QImage ScrollSheet()
{
    QImage img = Sheet(64, 48);
    QPainter p(&img);
    for (int s = 0; s < 4; ++s) {
        const QRect r(s * 16, 0, 16, 16);
        // Arrow buttons have a face only when hot or pressed; the arrows themselves come from the
        // glyph sheet.
        if (s == Hot)
            Box(p, r.adjusted(1, 1, -1, -1), kHotFace, Qt::transparent, 2);
        else if (s == Down)
            Box(p, r.adjusted(1, 1, -1, -1), kDownFace, Qt::transparent, 2);
        const QColor thumb[] = {QColor(0xC3, 0xC9, 0xD2), QColor(0xA4, 0xAD, 0xBA), kAccent, QColor(0xE1, 0xE4, 0xE8)};
        // The thumb is inset by 3 pixels on every side, so 10 of the 16 remain and the track shows
        // around it.
        Box(p, QRect(s * 16, 16, 16, 16).adjusted(3, 3, -3, -3), thumb[s], Qt::transparent, 3);
    }
    // The last row has three cells in use, all in the same colour; its fourth stays transparent.
    p.fillRect(QRect(0, 32, 16, 16), kFace);
    p.fillRect(QRect(16, 32, 16, 16), kFace);
    p.fillRect(QRect(32, 32, 16, 16), kFace);
    return img;
}

// Tab.png: cells 40 x 28; columns tab normal, hot, selected, page frame.
QImage TabSheet()
{
    QImage img = Sheet(160, 28);
    QPainter p(&img);
    // The box is 30 high from row 2 and so runs past the sheet's 28 rows. Its bottom edge and
    // lower corners are cut off, which leaves the tab open towards the page.
    Box(p, QRect(0, 2, 40, 30), QColor(0xE9, 0xEC, 0xF0), kBorderSoft, 4);
    Box(p, QRect(40, 2, 40, 30), kHotFace, kBorderHot, 4);
    // The selected tab starts at row 0, two pixels above the others, and is cut off below in the
    // same way.
    Box(p, QRect(80, 0, 40, 32), kSurface, kBorder, 4);
    // The accent line is two pixels shorter at each end, to stay clear of the edge beside the
    // rounded corners.
    p.fillRect(QRect(82, 0, 36, 2), kAccent);
    p.fillRect(QRect(0, 27, 120, 1), Qt::transparent);
    // The page frame fits its cell exactly, so unlike the tabs it has all four edges.
    Box(p, QRect(120, 0, 40, 28), kSurface, kBorder, 0);
    return img;
}

// Bars.png: cells 24 x 16; columns progress track, progress bar, capacity
// background, over capacity, menu, slideshow, video, track bar groove,
// groove fill.
QImage BarSheet()
{
    // Nine columns of 24.
    QImage img = Sheet(216, 16);
    QPainter p(&img);
    Box(p, QRect(0, 0, 24, 16), QColor(0xE6, 0xE9, 0xEE), kBorderSoft, 4);
    Box(p, QRect(24, 0, 24, 16), Vertical(QRect(24, 0, 24, 16), kAccentHot, kAccent), kAccentDown, 4);
    Box(p, QRect(48, 0, 24, 16), QColor(0xFD, 0xFB, 0xF3), kBorder, 2);
    const QColor segments[] = {kDanger, kPurple, kOk, kAccent};
    // Columns 3 to 6. The order of this array is the order of the cells: over capacity, menu,
    // slideshow, video.
    for (int i = 0; i < 4; ++i) Box(p, QRect(72 + i * 24, 0, 24, 16), segments[i], segments[i].darker(115), 2);
    // The groove is 6 high in a 16-high cell, with 5 rows free above and below. A radius of 3
    // rounds its ends completely.
    Box(p, QRect(168, 5, 24, 6), QColor(0xD5, 0xD9, 0xDF), Qt::transparent, 3);
    Box(p, QRect(192, 5, 24, 6), kAccent, Qt::transparent, 3);
    return img;
}

// Thumbs.png: cells 16 x 16; row 0 track bar thumb, row 1 cut start, row 2
// cut end; columns normal, hot, pressed, disabled.
QImage ThumbSheet()
{
    QImage img = Sheet(64, 48);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 4; ++s) {
        const QColor ring = s == Disabled ? kBorderSoft : s == Normal ? kAccent : kAccentDown;
        // Hot and pressed share the ring colour; the hot one has the thicker ring and the pressed
        // one a tinted centre.
        p.setPen(QPen(ring, s == Hot ? 2 : 1.5));
        p.setBrush(s == Down ? kHotFace : kSurface);
        p.drawEllipse(QRectF(s * 16 + 2, 2, 12, 12));
        const QColor marker = s == Disabled ? kMuted : s == Normal ? kCaption : kAccent;
        // A block with its point at the bottom, within rows 17 to 31. The second marker is the
        // same shape 16 pixels lower, in the next row of cells.
        Poly(p, marker,
             {{s * 16 + 4.0, 17}, {s * 16 + 12.0, 17}, {s * 16 + 12.0, 27}, {s * 16 + 8.0, 31}, {s * 16 + 4.0, 27}});
        Poly(p, marker,
             {{s * 16 + 4.0, 33}, {s * 16 + 12.0, 33}, {s * 16 + 12.0, 43}, {s * 16 + 8.0, 47}, {s * 16 + 4.0, 43}});
    }
    return img;
}

// Panels.png: cells 32 x 32; columns card panel, dark video panel, transport
// bar, group box frame, column header normal, hot, pressed, category header
// normal, hot, pressed, category body, row hot, row selected, thumbnail
// frame, page background, dark side panel.
QImage PanelSheet()
{
    QImage img = Sheet(512, 32);
    QPainter p(&img);
    // The rectangle of column i in this single-row sheet.
    auto cell = [](int i) { return QRect(i * 32, 0, 32, 32); };
    Box(p, cell(0), kSurface, kBorderSoft, 4);
    Box(p, cell(1), kDark, QColor(0x30, 0x36, 0x3E), 0);
    p.fillRect(cell(2), QColor(0xE9, 0xEC, 0xF0));
    // The transport bar has no box around it, only this one-pixel line along its top edge.
    p.fillRect(QRect(64, 0, 32, 1), kBorderSoft);
    // The group box frame: square corners, every pixel of its line opaque
    // and of the line's one colour (a rounded corner's half-covered pixels
    // came out darker than the line).
    Box(p, cell(3), Qt::NoBrush, kBorderSoft, 0);
    const QColor headers[] = {kFace, kHotFace, kDownFace};
    // Each pass draws two kinds of header in the same state: pass 1, for instance, fills column 5
    // (column header, hot) and column 8 (category header, hot).
    for (int i = 0; i < 3; ++i) {
        p.fillRect(cell(4 + i), headers[i]);
        p.fillRect(QRect((4 + i) * 32, 31, 32, 1), kBorderSoft);
        // A short divider at the right edge, 5 pixels clear of both top and bottom, separates
        // neighbouring columns.
        p.fillRect(QRect((4 + i) * 32 + 31, 5, 1, 22), kBorderSoft);
        Box(p, cell(7 + i), Vertical(cell(7 + i), headers[i].lighter(103), headers[i]), kBorderSoft, 0);
    }
    p.fillRect(cell(10), kSurface);
    Box(p, cell(11), kHotFace, Qt::transparent, 3);
    Box(p, cell(12), kDownFace, kBorderHot, 3);
    // Only an outline: the middle stays transparent, so the frame can lie over a picture.
    Box(p, cell(13), Qt::NoBrush, kBorder, 2);
    p.fillRect(cell(14), kFace);
    Box(p, cell(15), QColor(0x23, 0x28, 0x2F), QColor(0x30, 0x36, 0x3E), 0);
    return img;
}

// ResTree.png: the function buttons of the resource tree's rows at their
// own sizes: row 0 the media row's edit button (35 x 20), row 1 the title
// row's import button (61 x 20); columns normal, hot.
QImage ResTreeSheet()
{
    // The width is that of two import buttons, the wider kind; the edit buttons use only the first
    // 70 pixels of their row.
    QImage img = Sheet(122, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int s = 0; s < 2; ++s) {
        const QColor face = s == Hot ? kHotFace : kFace;
        const QColor border = s == Hot ? kBorderHot : kBorder;
        const QColor glyph = s == Hot ? kAccent : kIcon;
        const QRect edit(s * 35, 0, 35, 20);
        Box(p, edit, face, border, 3);
        // A pencil, drawn slanting up to the right.
        p.save();
        // QRect::center gives whole pixels, (17, 9) for the first button. The added half moves the
        // origin to the centre of that pixel, (17.5, 9.5).
        p.translate(edit.center() + QPointF(0.5, 0.5));
        // After this turn the x axis points up to the right, so the pencil can be drawn lying
        // flat.
        p.rotate(-45);
        p.setPen(Qt::NoPen);
        p.setBrush(glyph);
        p.drawRect(QRectF(-5, -1.6, 8, 3.2));
        // The tip starts at 3.6 while the shaft ends at 3; the narrow gap sets the two apart.
        p.drawPolygon(QPolygonF({QPointF(3.6, -1.6), QPointF(6.5, 0), QPointF(3.6, 1.6)}));
        p.restore();
        const QRect import(s * 61, 20, 61, 20);
        Box(p, import, face, border, 3);
        // The button is 61 wide and its whole-pixel centre is 30, so the icon runs from 22.5 to
        // 38.5, exactly in the middle. In height, 20 - 16 leaves 2 pixels above and below.
        DrawIcon(p, IconRow("add"), QPointF(import.center().x() - 7.5, import.top() + 2), glyph);
    }
    return img;
}

// Pictures.png: cells 32 x 32; columns info, question, error, warning, disc,
// music, small pictures (a 2 x 2 grid of 16 x 16: brightness low, high,
// contrast low, high), more small pictures (saturation low, high, volume
// low, high), help (16 x 16 normal and hot in the top row), aspect 4:3
// (24 x 16), aspect 16:9 (24 x 16), chapter mark (12 x 16).
QImage PictureSheet()
{
    QImage img = Sheet(384, 32);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The column number also picks the shape: column 3, the warning, is a triangle and the others
    // are discs. The triangle is wide only towards its base, so its text sits 4 pixels lower.
    auto badge = [&](int i, const QColor& c, const QString& text) {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        if (i == 3)
            p.drawPolygon(QPolygonF({QPointF(i * 32 + 16, 2), QPointF(i * 32 + 31, 29), QPointF(i * 32 + 1, 29)}));
        else
            p.drawEllipse(QRectF(i * 32 + 2, 2, 28, 28));
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(18);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(i * 32, i == 3 ? 6 : 2, 32, 28), Qt::AlignCenter, text);
    };
    badge(0, kAccent, QStringLiteral("i"));
    badge(1, kOk, QStringLiteral("?"));
    badge(2, kDanger, QString(QChar(0x00D7)));
    badge(3, kWarn, QStringLiteral("!"));
    p.save();
    p.translate(128, 0);
    // Twice the size turns the 16-unit icon grid into the full 32-pixel cell, here and for the
    // music picture next to it.
    p.scale(2, 2);
    Disc(p, kAccent);
    p.restore();
    p.save();
    p.translate(160, 0);
    p.scale(2, 2);
    Lines(p, kAccent, {{6, 12}, {6, 3}, {13, 1.5}, {13, 10.5}}, 1.4);
    p.setPen(Qt::NoPen);
    p.setBrush(kAccent);
    p.drawEllipse(QRectF(2.5, 10, 4.5, 4));
    p.drawEllipse(QRectF(9.5, 8.5, 4.5, 4));
    p.restore();
    // The rays run from r + 1.5 to r + rays. Low brightness gives stubs from 3.5 to 4, high
    // brightness long rays from 4.5 to 7 around a larger disc.
    auto sun = [&](QPointF c, qreal r, qreal rays) {
        p.setPen(Stroke(kIcon, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, r, r);
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(c + QPointF(std::cos(a), std::sin(a)) * (r + 1.5),
                       c + QPointF(std::cos(a), std::sin(a)) * (r + rays));
        }
    };
    sun(QPointF(200, 8), 2, 2);
    sun(QPointF(216, 8), 3, 4);
    auto contrast = [&](QPointF c, bool strong) {
        p.setPen(QPen(kIcon, 1.2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(c, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(strong ? kIcon : kMuted);
        // From twelve o'clock, 180 degrees counter-clockwise: the left half of the disc.
        p.drawPie(QRectF(c.x() - 6, c.y() - 6, 12, 12), 90 * 16, 180 * 16);
    };
    contrast(QPointF(200, 24), false);
    contrast(QPointF(216, 24), true);
    auto drop = [&](QPointF c, bool strong) {
        QPainterPath path(c + QPointF(0, -6));
        // Two curves, mirrored about the vertical axis, lead from the tip down to the bottom and
        // back up. The transparent fill for low saturation leaves only the outline.
        path.cubicTo(c + QPointF(6, 1), c + QPointF(4, 6), c + QPointF(0, 6));
        path.cubicTo(c + QPointF(-4, 6), c + QPointF(-6, 1), c + QPointF(0, -6));
        p.setPen(QPen(kIcon, 1.2));
        p.setBrush(strong ? QColor(kAccent) : QColor(Qt::transparent));
        p.drawPath(path);
    };
    drop(QPointF(232, 8), false);
    drop(QPointF(248, 8), true);
    p.save();
    p.translate(224, 16);
    // Low volume is the speaker without waves, high volume the complete "sound" icon.
    Speaker(p, kIcon);
    p.restore();
    p.save();
    p.translate(240, 16);
    // Drawn directly and not through DrawIcon, because the painter has already been moved to the
    // cell.
    IconRows()[static_cast<size_t>(IconRow("sound"))].draw(p, kIcon);
    p.restore();
    DrawIcon(p, IconRow("help"), QPointF(256, 0), kIcon);
    DrawIcon(p, IconRow("help"), QPointF(272, 0), kAccent);
    auto aspect = [&](int x, int w, const QString& text) {
        // The width selects the whole shape: 16 gives a box of 16 x 12, any other width a height
        // of 10. The box is centred in 24 pixels, so 16 leaves 4 on each side and 22 leaves 1.
        Box(p, QRect(x + (24 - w) / 2, w == 16 ? 2 : 3, w, w == 16 ? 12 : 10), kSurface, kIcon, 1);
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setPixelSize(6);
        p.setFont(f);
        p.setPen(kIcon);
        p.drawText(QRectF(x, 0, 24, 16), Qt::AlignCenter, text);
    };
    aspect(288, 16, QStringLiteral("4:3"));
    aspect(320, 22, QStringLiteral("16:9"));
    // The last cell starts at 352; this is the same pointed block as the cut markers in the thumb
    // sheet.
    Poly(p, kAccent, {{353, 1}, {363, 1}, {363, 11}, {358, 15}, {353, 11}});
    return img;
}

// The splash picture (523 x 217) and the about banner (382 x 80).
QImage Banner(int w, int h, int titleSize)
{
    // No initial fill is needed, as the gradient covers every pixel.
    QImage img(w, h, QImage::Format_ARGB32);
    QPainter p(&img);
    // The gradient runs from corner to corner, so it lies at a slant that depends on the
    // proportions of the picture.
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, kCaption);
    g.setColorAt(1, QColor(0x1E, 0x4A, 0x9A));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 22));
    // Positions and radii are fractions of the height, so both banners share one design. This pale
    // circle is larger than the picture and is cut off at its edges: at 217 high its radius is
    // about 152.
    p.drawEllipse(QPointF(w - h * 0.45, h * 0.55), h * 0.7, h * 0.7);
    p.setBrush(QColor(255, 255, 255, 200));
    // The disc is about 91 pixels across in the splash and about 34 in the about banner.
    const qreal d = h * 0.42;
    p.drawEllipse(QRectF(h * 0.22, (h - d) / 2, d, d));
    p.setBrush(kCaption);
    p.drawEllipse(QPointF(h * 0.22 + d / 2, h / 2.0), d * 0.14, d * 0.14);
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(titleSize);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    // The title starts at 0.79 of the height, about 171 pixels in the splash and 63 in the banner.
    // The rectangle reaches past the right edge, which does no harm to text aligned left.
    p.drawText(QRectF(h * 0.22 + d + h * 0.15, 0, w, h), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Discwright"));
    return img;
}

// Skin\Default.png (the preview's empty picture) and Skin\Loading.bmp.
QImage Placeholder(int w, int h, const QString& text)
{
    // An opaque format: the dark fill covers everything, so no alpha channel is needed.
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kDark);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x5B, 0x65, 0x73), 2));
    p.setBrush(Qt::NoBrush);
    const qreal d = h * 0.3;
    p.drawEllipse(QRectF((w - d) / 2, h * 0.25, d, d));
    QFont f(QStringLiteral("DejaVu Sans"));
    // Grows with the height but not below 10 pixels: 240 gives 17, while 120 would give 8 and is
    // raised to 10.
    f.setPixelSize(std::max(10, h / 14));
    p.setFont(f);
    p.setPen(QColor(0x9A, 0xA1, 0xAB));
    p.drawText(QRectF(0, h * 0.62, w, h * 0.2), Qt::AlignCenter, text);
    return img;
}

// Skin\Sync2.gif: the progress form's turning arc, 42 x 42, 12 frames of
// 80 ms, looping. Each frame is drawn as coverage and written with a palette
// that runs from the form colour to the accent colour.
bool WriteSpinner(const QString& path)
{
    constexpr int kSize = 42, kFrames = 12;
    std::vector<GifColorType> colours(256);
    const QColor from = kFace;
    for (int i = 0; i < 256; ++i) {
        // A weighted mean in whole numbers; the added 127 rounds to the nearest value. For red,
        // from 243 to 47, entry 0 is 243, entry 128 is 145 and entry 255 is 47.
        auto mix = [i](int a, int b) { return static_cast<GifByteType>((a * (255 - i) + b * i + 127) / 255); };
        colours[static_cast<size_t>(i)] = {mix(from.red(), kAccent.red()), mix(from.green(), kAccent.green()),
                                           mix(from.blue(), kAccent.blue())};
    }
    int error = 0;
    // The false lets an existing file be overwritten, so the tool can be run again on the same
    // folder.
    GifFileType* gif = EGifOpenFileName(path.toLocal8Bit().constData(), false, &error);
    if (!gif) return false;
    // Frees the colour map on every way out of the function.
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> map(GifMakeMapObject(256, colours.data()),
                                                                   GifFreeMapObject);
    // Must come before the screen description, which writes the file header. The loop and timing
    // blocks below belong to the newer GIF version chosen here.
    EGifSetGifVersion(gif, true);
    bool ok = EGifPutScreenDesc(gif, kSize, kSize, 8, 0, map.get()) == GIF_OK;
    // The first byte marks the loop block, the other two hold the repeat count, low byte first; 0
    // means endless. The block has to stand before the first frame.
    static const GifByteType kLoop[] = {1, 0, 0};
    ok = ok && EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
         EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK && EGifPutExtensionBlock(gif, 3, kLoop) == GIF_OK &&
         EGifPutExtensionTrailer(gif) == GIF_OK;
    // The first failed write ends the loop, but the file is still closed below.
    for (int f = 0; ok && f < kFrames; ++f) {
        QImage frame = Sheet(kSize, kSize);
        QPainter p(&frame);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(0, 0, 0, 60), 4));
        p.drawEllipse(QRectF(5, 5, 32, 32));
        p.setPen(QPen(Qt::black, 4, Qt::SolidLine, Qt::RoundCap));
        // Each frame starts 30 degrees further clockwise, and 12 times 30 is a full circle, so the
        // last frame leads back into the first without a jump. Only the alpha of what is drawn
        // here is used later: 60 for the faint ring, 255 for the arc.
        p.drawArc(QRectF(5, 5, 32, 32), -f * 30 * 16, 100 * 16);
        // Painting is finished before the pixels are read.
        p.end();
        // The delay counts in hundredths of a second, so 8 is 80 ms. Every frame covers the whole
        // picture with opaque colours, so the previous one need not be cleared.
        GraphicsControlBlock control{DISPOSE_DO_NOT, false, 8, NO_TRANSPARENT_COLOR};
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        // The timing block applies to the image that follows it, so it is written first.
        ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
             EGifPutImageDesc(gif, 0, 0, kSize, kSize, false, nullptr) == GIF_OK;
        std::vector<GifPixelType> row(kSize);
        for (int y = 0; ok && y < kSize; ++y) {
            // The alpha value is the palette index: 0 is the plain form colour, 255 the full
            // accent, and the smoothed edges fall in between.
            for (int x = 0; x < kSize; ++x)
                row[static_cast<size_t>(x)] = static_cast<GifPixelType>(qAlpha(frame.pixel(x, y)));
            ok = EGifPutLine(gif, row.data(), kSize) == GIF_OK;
        }
    }
    // The close comes first in the condition, so that it also runs after an earlier failure.
    return EGifCloseFile(gif, &error) == GIF_OK && ok;
}

// ---------------------------------------------------- list view cursors
// The drag cursors of the list views and the media list, written beside the
// program as cursor files: one 32 x 32 PNG image with its hot spot.

bool WriteCursor(const QString& path, const QImage& image, int hotX, int hotY)
{
    QByteArray png;
    {
        // The inner block ends the buffer's life before its bytes are measured and copied.
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        if (!image.save(&buffer, "PNG")) return false;
    }
    QByteArray file;
    // All numbers in a cursor file are stored low byte first; u32 builds on this by writing its
    // low half first.
    auto u16 = [&](int v) {
        file.append(static_cast<char>(v & 0xFF));
        file.append(static_cast<char>((v >> 8) & 0xFF));
    };
    auto u32 = [&](qint64 v) {
        u16(static_cast<int>(v & 0xFFFF));
        u16(static_cast<int>((v >> 16) & 0xFFFF));
    };
    u16(0); // reserved
    u16(2); // a cursor
    u16(1); // one image
    // Width and height have one byte each. A size of 256 would become 0, which is how the format
    // writes it.
    file.append(static_cast<char>(image.width() & 0xFF));
    file.append(static_cast<char>(image.height() & 0xFF));
    file.append('\0'); // no palette
    file.append('\0');
    // In an icon file these two fields hold colour planes and bit depth; in a cursor file they
    // hold the hot spot.
    u16(hotX);
    u16(hotY);
    u32(png.size());
    // The offset of the image data: a header of 6 bytes and one directory entry of 16, so 22.
    u32(6 + 16);
    file.append(png);
    QFile out(path);
    // Succeeds only if every byte was accepted.
    return out.open(QIODevice::WriteOnly) && out.write(file) == file.size();
}

// The arrow pointer every drag cursor starts from, tip at (1, 1).
void Pointer(QPainter& p)
{
    // The callers draw this last, so the pointer lies on top, and give (1, 1) as the hot spot to
    // match the tip. Moving the tip means changing the hot spot as well.
    QPolygonF arrow({{1, 1}, {1, 17}, {5, 13}, {8, 20}, {10.5, 19}, {7.5, 12.5}, {12.5, 12.5}});
    p.setPen(QPen(Qt::black, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::white);
    p.drawPolygon(arrow);
}

QImage CursorImage(const std::function<void(QPainter&)>& draw)
{
    // Each cursor gets a fresh transparent image and painter, so whatever the drawing function
    // changes in the painter cannot affect the next cursor.
    QImage image = Sheet(32, 32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// A dragged page under the pointer; `pages` stacked.
void Pages(QPainter& p, int pages)
{
    // Drawn from the back to the front, each page further back 3 pixels to the right and up. With
    // three pages the rearmost starts at (19, 9) and ends at x = 31, just inside the picture.
    for (int i = pages - 1; i >= 0; --i) {
        QRectF page(13 + 3 * i, 15 - 3 * i, 12, 14);
        p.setPen(QPen(kIcon, 1));
        p.setBrush(i == 0 ? kSurface : kFace);
        p.drawRect(page);
    }
}

// The arrow head of an automatic-scroll cursor: a disc with a chevron.
void ScrollDisc(QPainter& p, qreal angle)
{
    p.setPen(QPen(kIcon, 1.2));
    p.setBrush(kSurface);
    p.drawEllipse(QRectF(4, 4, 24, 24));
    // The painter stays moved and turned afterwards, so anything drawn later would be turned too;
    // the disc is therefore drawn first. At angle 0 the arrow points up, and larger angles turn it
    // clockwise.
    p.translate(16, 16);
    p.rotate(angle);
    Poly(p, kAccent, {{0, -8}, {7, 1}, {2.5, 1}, {2.5, 7}, {-2.5, 7}, {-2.5, 1}, {-7, 1}});
}

bool WriteDragCursors(const QString& folder)
{
    // In each step the write stands before "&& ok", so a failure is remembered but the remaining
    // cursors are still written. File names are appended directly, so the folder must end with a
    // slash.
    bool ok = true;
    ok = WriteCursor(folder + QStringLiteral("CrDrag.cur"), CursorImage([](QPainter& p) {
                         Pages(p, 1);
                         Pointer(p);
                     }),
                     1, 1) &&
         ok;
    ok = WriteCursor(folder + QStringLiteral("CrMeger.cur"), CursorImage([](QPainter& p) {
                         // Two pages with a green plus badge over their lower right corner; the
                         // pointer is drawn after both.
                         Pages(p, 2);
                         p.setPen(Qt::NoPen);
                         p.setBrush(kOk);
                         p.drawEllipse(QRectF(18, 18, 13, 13));
                         Lines(p, kSurface, {{24.5, 21}, {24.5, 28}}, 2);
                         Lines(p, kSurface, {{21, 24.5}, {28, 24.5}}, 2);
                         Pointer(p);
                     }),
                     1, 1) &&
         ok;
    ok = WriteCursor(folder + QStringLiteral("DragMultiIcon.cur"), CursorImage([](QPainter& p) {
                         Pages(p, 3);
                         Pointer(p);
                     }),
                     1, 1) &&
         ok;
    const std::pair<const char*, qreal> scrolls[] = {
        {"AutoScrollUp.cur", 0}, {"AutoScrollRight.cur", 90}, {"AutoScrollDown.cur", 180}, {"AutoScrollLeft.cur", 270}};
    // The hot spot is the centre of the disc, as there is no pointer here. The angle is copied
    // into a new capture because a structured binding cannot be captured directly before C++20.
    for (const auto& [name, angle] : scrolls)
        ok = WriteCursor(folder + QString::fromLatin1(name),
                         CursorImage([angle = angle](QPainter& p) { ScrollDisc(p, angle); }), 16, 16) &&
             ok;
    return ok;
}

// ---------------------------------------------------------------- source page

// crInsert.cur: the source page's cursor while media rows are dragged onto a
// title row (they go in at its end): a page with an arrow into a bar.
bool WriteInsertCursor(const QString& folder)
{
    return WriteCursor(
        folder + QStringLiteral("crInsert.cur"), CursorImage([](QPainter& p) {
            Pages(p, 1);
            p.setPen(Qt::NoPen);
            p.setBrush(kAccent);
            // The bar is centred on x = 24, and the tip of the arrow ends one pixel above it.
            p.drawRect(QRectF(17, 28, 14, 2.5));
            Poly(p, kAccent, {{24, 27}, {19, 21}, {22.5, 21}, {22.5, 15}, {25.5, 15}, {25.5, 21}, {29, 21}});
            Pointer(p);
        }),
        1, 1);
}

// TitleSet.png: the picture of a title row of the source page (50 x 40): a
// strip of film over a disc, in the accent colours.
QImage TitleSetPicture()
{
    QImage img = Sheet(50, 40);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // The disc reaches to 48 across and 38 down. The film is drawn afterwards and covers its upper
    // left part.
    const QRectF disc(16, 6, 32, 32);
    p.setPen(QPen(kAccent.darker(120), 1.2));
    p.setBrush(QColor(0xDD, 0xE7, 0xF8));
    p.drawEllipse(disc);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(disc.center() - QPointF(4, 4), QSizeF(8, 8)));
    const QRectF film(2, 3, 30, 22);
    Box(p, film.toRect(), kAccent, kAccent.darker(130), 3);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // Five holes along each edge, 5.6 apart; the last ends at 30.4, inside the film's right edge
    // at 32. Both rows keep 2 pixels from their edge.
    for (int i = 0; i < 5; ++i) {
        p.drawRect(QRectF(film.left() + 3 + i * 5.6, film.top() + 2, 3, 2.5));
        p.drawRect(QRectF(film.left() + 3 + i * 5.6, film.bottom() - 4.5, 3, 2.5));
    }
    p.setBrush(QColor(0xF3, 0xF8, 0xFF));
    // The light window between the two rows of holes is 24 x 8.
    p.drawRect(QRectF(film.left() + 3, film.top() + 7, film.width() - 6, film.height() - 14));
    return img;
}

} // namespace

int main(int argc, char** argv)
{
    // The exit code is 2 for wrong usage, 1 if a file or the folder could not be written, and 0
    // otherwise.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s SKIN_FOLDER\n", argv[0]);
        return 2;
    }
    // Must exist before anything is drawn, because Qt needs the application object for fonts and
    // text.
    QGuiApplication app(argc, argv);
    const QString skin = QString::fromLocal8Bit(argv[1]);
    const QString folder = skin + QStringLiteral("/Default/");
    // Creates missing parent folders too, and also succeeds if the folder is already there.
    if (!QDir().mkpath(folder)) return 1;
    // All sheets are drawn while this table is built, before the first one is written.
    const std::pair<const char*, QImage> sheets[] = {
        {"Button.png", ButtonSheet()},
        {"Icons.png", IconSheet()},
        {"CaptionButtons.png", CaptionButtonSheet()},
        {"Frame.png", FrameSheet()},
        {"Check.png", CheckSheet()},
        {"Field.png", FieldSheet()},
        {"Glyphs.png", GlyphSheet()},
        {"ScrollBar.png", ScrollSheet()},
        {"Tab.png", TabSheet()},
        {"Bars.png", BarSheet()},
        {"Thumbs.png", ThumbSheet()},
        {"Panels.png", PanelSheet()},
        {"Pictures.png", PictureSheet()},
        {"ResTree.png", ResTreeSheet()},
        {"Splash.png", Banner(523, 217, 44)},
        {"About.png", Banner(382, 80, 26)},
    };
    bool ok = true;
    // Saving comes before "&& ok", so one file that cannot be written does not stop the others.
    for (const auto& [name, image] : sheets) ok = Save(image, folder + QString::fromLatin1(name)) && ok;
    ok = Save(Placeholder(320, 240, QStringLiteral("No preview")), skin + QStringLiteral("/Default.png")) && ok;
    ok = Save(TitleSetPicture(), skin + QStringLiteral("/TitleSet.png")) && ok;
    ok = Save(Placeholder(160, 120, QStringLiteral("Loading...")), skin + QStringLiteral("/Loading.bmp")) && ok;
    // Unlike Save, WriteSpinner prints nothing itself, so the message is given here.
    if (!WriteSpinner(skin + QStringLiteral("/Sync2.gif"))) {
        std::fprintf(stderr, "cannot write %s/Sync2.gif\n", qPrintable(skin));
        ok = false;
    }
    // List view and media list drag cursors, in the program folder.
    ok = WriteDragCursors(skin + QStringLiteral("/../")) && ok;
    // The source page's insert cursor, beside the drag cursors.
    ok = WriteInsertCursor(skin + QStringLiteral("/../")) && ok;
    return ok ? 0 : 1;
}
