/*
 * Paints the station icon with QPainter at seven sizes and gathers them into one QIcon, so each
 * size is drawn for its own pixel grid rather than scaled from another.
 */
#include "app/window/station_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace velora {

namespace {

// Drawn on a 64 × 64 grid, scaled to the size asked for.
QPixmap paintIcon(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 64-unit grid onto the pixmap: at size 16 the factor is 0.25, so the 56-unit square
    // becomes 14 pixels.
    p.scale(size / 64.0, size / 64.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1d, 0x5f, 0xb4));
    p.drawRoundedRect(QRectF(4, 4, 56, 56), 12, 12);

    QPen ridge(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap);
    p.setPen(ridge);
    p.setBrush(Qt::NoBrush);
    const QPointF centre(32, 36);
    for (double r : {6.0, 12.0, 18.0}) {
        QPainterPath arc;
        const QRectF box(centre.x() - r, centre.y() - r, 2 * r, 2 * r);
        // Each arc starts at 210 degrees and sweeps 240 degrees clockwise to 330, leaving a gap at
        // the bottom through which the line below runs.
        arc.arcMoveTo(box, 210);
        arc.arcTo(box, 210, -240);
        p.drawPath(arc);
    }
    p.drawLine(QPointF(32, 36), QPointF(32, 46));

    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(0x2e, 0x9d, 0x4f));
    // The small disc is drawn last, so it lies over the lower right of the square, and two strokes
    // run from its centre, 6 units up and 4 units right.
    p.drawEllipse(QPointF(48, 48), 10, 10);
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(48, 48), QPointF(48, 42));
    p.drawLine(QPointF(48, 48), QPointF(52, 48));
    return pixmap;
}

} // namespace

QIcon StationIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(paintIcon(size));
    return icon;
}

} // namespace velora
