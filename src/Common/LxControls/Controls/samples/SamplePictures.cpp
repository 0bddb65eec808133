/*
 * Paints a landscape from back to front into a new image: sky, sun, far hills, near hills, lake.
 * Each layer covers part of the one before, so the order of the steps matters. Positions are
 * fractions of the width and height, which lets the same scene fill any size.
 */
#include "SamplePictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace lxsample {

QImage Landscape(int width, int height, int hue, double sunAt)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient ends at 60% of the height; below that its last colour continues.
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, QColor(52, 104, 178));
    sky.setColorAt(1, QColor(246, 196, 140));
    p.fillRect(image.rect(), sky);
    QRadialGradient sun(width * sunAt, height * 0.32, height * 0.12);
    sun.setColorAt(0, QColor(255, 244, 200));
    sun.setColorAt(1, QColor(255, 200, 90));
    p.setPen(Qt::NoPen);
    p.setBrush(sun);
    p.drawEllipse(QPointF(width * sunAt, height * 0.32), height * 0.1, height * 0.1);
    QPainterPath far;
    far.moveTo(0, height * 0.55);
    far.cubicTo(width * 0.25, height * 0.35, width * 0.45, height * 0.6, width * 0.65, height * 0.48);
    far.cubicTo(width * 0.8, height * 0.4, width * 0.9, height * 0.5, width, height * 0.45);
    far.lineTo(width, height);
    far.lineTo(0, height);
    // The far hills are 40 degrees further round the colour circle. The remainder keeps the hue
    // below 360: 330 gives 10.
    p.setBrush(QColor::fromHsv((hue + 40) % 360, 60, 120));
    p.drawPath(far);
    QPainterPath near;
    near.moveTo(0, height * 0.7);
    near.cubicTo(width * 0.3, height * 0.58, width * 0.6, height * 0.8, width, height * 0.66);
    near.lineTo(width, height);
    near.lineTo(0, height);
    p.setBrush(QColor::fromHsv(hue % 360, 120, 110));
    p.drawPath(near);
    QLinearGradient lake(0, height * 0.8, 0, height);
    lake.setColorAt(0, QColor(90, 150, 200));
    lake.setColorAt(1, QColor(40, 80, 140));
    p.setBrush(lake);
    p.drawEllipse(QRectF(width * 0.15, height * 0.8, width * 0.5, height * 0.16));
    return image;
}

} // namespace lxsample
