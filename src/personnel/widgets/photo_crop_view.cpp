/*
 * Shows an image in a scroll area at a zoom of 1 to 500 % and lets the user drag out a rectangle
 * that is kept in image pixels. The canvas label's event filter turns mouse positions into image
 * points with toImage and passes them to setSelection. setSelection clips the rectangle, repaints
 * through refresh and emits selectionChanged. CropToPhoto and PhotoBitmap then cut out the
 * selection at the photo width and turn the result into BMP bytes.
 */
#include "personnel/widgets/photo_crop_view.h"

#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace velora {

QImage CropToPhoto(const QImage &image, const QRect &rect)
{
    // Clipping first keeps only the part of the rect that lies on the image. A 120x80 image cut
    // with (50,50,200,100) gives (50,50,70,30), which is scaled to 100 pixels wide and about 43
    // high.
    const QRect inside = rect.intersected(image.rect());
    if (inside.isEmpty())
        return {};
    return image.copy(inside).scaledToWidth(PhotoWidth, Qt::SmoothTransformation);
}

QByteArray PhotoBitmap(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Converting to 24-bit RGB first drops any alpha channel before the BMP is written.
    image.convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return bytes;
}

PhotoCropView::PhotoCropView(QWidget *parent) : QScrollArea(parent), m_canvas(new QLabel)
{
    setObjectName(QStringLiteral("ImageEnView1"));
    m_canvas->setObjectName(QStringLiteral("PhotoCanvas"));
    m_canvas->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_canvas->setCursor(Qt::CrossCursor);
    // The filter sits on the canvas, so positions arrive in canvas coordinates, not in scroll-area
    // coordinates.
    m_canvas->installEventFilter(this);
    setWidget(m_canvas);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
}

void PhotoCropView::setImage(const QImage &image)
{
    m_image = image;
    // A new image always clears the selection, because its coordinates belonged to the old image.
    m_selection = QRect();
    refresh();
    emit selectionChanged();
}

void PhotoCropView::setZoomPercent(int percent)
{
    // The clamp keeps m_zoom at least 1, so toImage never divides by zero.
    m_zoom = std::clamp(percent, 1, 500);
    refresh();
}

void PhotoCropView::setSelection(const QRect &imageRect)
{
    m_selection = imageRect.normalized().intersected(m_image.rect());
    refresh();
    emit selectionChanged();
}

QPoint PhotoCropView::toImage(const QPoint &viewPoint) const
{
    // Integer division rounds toward zero: at 200 % the view point (151,75) becomes image point
    // (75,37).
    return QPoint(viewPoint.x() * 100 / m_zoom, viewPoint.y() * 100 / m_zoom);
}

void PhotoCropView::refresh()
{
    if (m_image.isNull()) {
        m_canvas->setPixmap(QPixmap());
        m_canvas->resize(1, 1);
        return;
    }
    // The size is kept at least 1x1; a 3x3 image at 10 % would otherwise round to 0x0.
    const QSize shown = (QSizeF(m_image.size()) * (m_zoom / 100.0)).toSize().expandedTo(QSize(1, 1));
    QPixmap pixmap = QPixmap::fromImage(m_image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    if (!m_selection.isEmpty()) {
        QPainter p(&pixmap);
        const QRectF r(m_selection.x() * m_zoom / 100.0, m_selection.y() * m_zoom / 100.0,
                       m_selection.width() * m_zoom / 100.0, m_selection.height() * m_zoom / 100.0);
        // Everything outside the selection is dimmed, the selection framed.
        QPainterPath outside;
        outside.addRect(pixmap.rect());
        QPainterPath inside;
        inside.addRect(r);
        // Only the area outside the selection is darkened, with alpha 110 of 255.
        p.fillPath(outside.subtracted(inside), QColor(0, 0, 0, 110));
        p.setPen(QPen(Qt::white, 1, Qt::DashLine));
        p.drawRect(r.adjusted(0, 0, -1, -1));
    }
    m_canvas->setPixmap(pixmap);
    // Resizing the label to the pixmap makes the scroll range follow the zoom.
    m_canvas->resize(pixmap.size());
}

bool PhotoCropView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_canvas || m_image.isNull())
        return QScrollArea::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() == Qt::LeftButton) {
            m_dragging = true;
            m_dragStart = toImage(e->position().toPoint());
            // A new press drops the old selection at once, so a click without a drag leaves
            // nothing selected.
            setSelection(QRect());
        }
        return true;
    }
    case QEvent::MouseMove:
        if (m_dragging) {
            const QPoint at = toImage(static_cast<QMouseEvent *>(event)->position().toPoint());
            // Each move rebuilds the rectangle from the fixed press point, so dragging back
            // shrinks it. setSelection normalizes and clips it.
            setSelection(QRect(m_dragStart, at));
        }
        return true;
    case QEvent::MouseButtonRelease:
        // Releasing the button only ends the drag; the last selection stays.
        m_dragging = false;
        return true;
    default:
        return QScrollArea::eventFilter(watched, event);
    }
}

} // namespace velora
