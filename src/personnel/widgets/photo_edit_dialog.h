#pragma once

#include <QByteArray>
#include <QDialog>
#include <QImage>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace velora {

class PhotoCropView;

// What the picture dialog and the camera dialog share: the editing view with
// its zoom slider (1-500 %), "裁剪" (the selection resampled to the photo's
// width), "恢复" (the source again), "保存" (a photo exactly 100 pixels wide
// becomes the person's photo) and "关闭".
class PhotoEditDialog : public QDialog {
    Q_OBJECT
public:
    // The bitmap file chosen with "保存"; empty until then.
    QByteArray photo() const { return m_photo; }
    PhotoCropView &view() const { return *m_view; }
    QSlider &zoom() const { return *m_zoom; }

    void crop();
    void restore();
    void save();

protected:
    explicit PhotoEditDialog(QWidget *parent);
    // The image "恢复" brings back (the file, the grabbed frame).
    virtual QImage sourceImage() const = 0;
    void showImage(const QImage &image);
    void showEvent(QShowEvent *event) override;

    QVBoxLayout *m_side;     // the commands beside the view, top to bottom
    QVBoxLayout *m_main;     // above the view: what a dialog adds there
    QHBoxLayout *m_row;      // the view and the commands side by side; a dialog may put more in front
    QPushButton *m_crop;
    QPushButton *m_restore;
    QPushButton *m_save;
    QPushButton *m_close;

private:
    PhotoCropView *m_view;
    QSlider *m_zoom;
    QLabel *m_zoomText;
    QByteArray m_photo;
};

// "照片处理": a photo from an image file of any common format.
class PictureDialog : public PhotoEditDialog {
    Q_OBJECT
public:
    // Opened with the person's photo (bitmap bytes), the dialog starts with it.
    explicit PictureDialog(const QByteArray &currentPhoto, QWidget *parent = nullptr);

    // "浏览": asks for a file; openFile shows the file's image.
    void browse();
    bool openFile(const QString &path);

protected:
    QImage sourceImage() const override;

private:
    QString m_file;
    QImage m_initial;
};

} // namespace velora
