#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QScrollArea>

class QLabel;
class QPushButton;
class QSlider;

namespace velora {

// A person's photo is a bitmap file exactly this many pixels wide.
constexpr int PhotoWidth = 100;

// The part of an image inside rect (image pixels), resampled to the photo's
// width with its height in proportion. A null image when rect holds no pixel.
QImage CropToPhoto(const QImage &image, const QRect &rect);
// The image as the bytes of a bitmap (BMP) file.
QByteArray PhotoBitmap(const QImage &image);

// The editing view of the photo dialogs: the image at a zoom of 1 to 500 %,
// on which a rectangle is selected by dragging.
class PhotoCropView : public QScrollArea {
    Q_OBJECT
public:
    explicit PhotoCropView(QWidget *parent = nullptr);

    void setImage(const QImage &image);
    const QImage &image() const { return m_image; }
    void setZoomPercent(int percent);
    int zoomPercent() const { return m_zoom; }

    // The selection in image pixels; empty when nothing is selected.
    QRect selection() const { return m_selection; }
    void setSelection(const QRect &imageRect);

signals:
    void selectionChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    QPoint toImage(const QPoint &viewPoint) const;

    QLabel *m_canvas;
    QImage m_image;
    int m_zoom = 100;
    QRect m_selection;
    QPoint m_dragStart;
    bool m_dragging = false;
};

} // namespace velora
