/*
 * Builds the photo-editing dialog around a PhotoCropView, with a zoom slider and buttons to crop,
 * restore, save and close; PictureDialog adds a file browser. Crop replaces the shown image with
 * the cropped one, so crops can follow one another. Restore asks the subclass's sourceImage for
 * the starting image again. Save is refused until the shown image is exactly PhotoWidth pixels
 * wide; it then keeps the BMP bytes in m_photo and accepts the dialog. Each time the dialog is
 * shown, its texts are localized.
 */
#include "personnel/widgets/photo_edit_dialog.h"

#include "personnel/personnel_messages.h"
#include "personnel/widgets/photo_crop_view.h"
#include "ui/localize_form.h"
#include "ui/message_box.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace velora {

PhotoEditDialog::PhotoEditDialog(QWidget *parent) : QDialog(parent), m_view(new PhotoCropView(this))
{
    auto button = [this](const char *name, const QString &caption) {
        auto *b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        // None of the buttons is auto-default, so Enter does not press crop or save.
        b->setAutoDefault(false);
        return b;
    };
    m_crop = button("S_Cut", QStringLiteral("裁剪"));
    m_restore = button("S_Restore", QStringLiteral("恢复"));
    m_save = button("S_Save", QStringLiteral("保存"));
    m_close = button("S_Close", QStringLiteral("关闭"));
    connect(m_crop, &QPushButton::clicked, this, &PhotoEditDialog::crop);
    connect(m_restore, &QPushButton::clicked, this, &PhotoEditDialog::restore);
    connect(m_save, &QPushButton::clicked, this, &PhotoEditDialog::save);
    // Close rejects the dialog; only save accepts it.
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    m_zoom = new QSlider(Qt::Horizontal, this);
    m_zoom->setObjectName(QStringLiteral("TrackBar1"));
    m_zoom->setRange(1, 500);
    m_zoom->setValue(100);
    m_zoomText = new QLabel(QStringLiteral("100%"), this);
    m_zoomText->setObjectName(QStringLiteral("ZoomText"));
    m_zoomText->setProperty("localizeKind", QStringLiteral("none"));
    m_zoomText->setMinimumWidth(40);
    // The slider's 1..500 range matches the view's clamp, so every slider value reaches the view
    // unchanged.
    connect(m_zoom, &QSlider::valueChanged, this, [this](int percent) {
        m_view->setZoomPercent(percent);
        m_zoomText->setText(QStringLiteral("%1%").arg(percent));
    });

    m_side = new QVBoxLayout;
    for (QPushButton *b : {m_crop, m_restore, m_save})
        m_side->addWidget(b);
    m_side->addStretch(1);
    m_side->addWidget(m_close);
    auto *zoomRow = new QHBoxLayout;
    auto *zoomLabel = new QLabel(QStringLiteral("缩放:"), this);
    zoomLabel->setObjectName(QStringLiteral("LabelZoom"));
    zoomRow->addWidget(zoomLabel);
    zoomRow->addWidget(m_zoom, 1);
    zoomRow->addWidget(m_zoomText);
    m_main = new QVBoxLayout;
    auto *viewColumn = new QVBoxLayout;
    // m_main starts empty above the view, for a subclass to fill, in the same way as m_side and
    // m_row.
    viewColumn->addLayout(m_main);
    viewColumn->addWidget(m_view, 1);
    viewColumn->addLayout(zoomRow);
    m_row = new QHBoxLayout(this);
    m_row->addLayout(viewColumn, 1);
    m_row->addLayout(m_side);
    resize(640, 480);
}

void PhotoEditDialog::showEvent(QShowEvent *event)
{
    // Localizing on show runs after the subclass constructors have added their own buttons, such
    // as 浏览.
    LocalizeForm(this);
    QDialog::showEvent(event);
}

void PhotoEditDialog::showImage(const QImage &image)
{
    m_view->setImage(image);
}

void PhotoEditDialog::crop()
{
    // Cropping without a selection would yield a null image, so the user gets a notice instead.
    if (m_view->selection().isEmpty()) {
        ShowNotice(this, MessageText(Msg::NoAreaSelected));
        return;
    }
    // A 200x150 selection becomes a 100x75 image, which save then accepts.
    m_view->setImage(CropToPhoto(m_view->image(), m_view->selection()));
}

void PhotoEditDialog::restore()
{
    // Restore drops every crop made so far.
    m_view->setImage(sourceImage());
}

void PhotoEditDialog::save()
{
    // Only the width is checked; the height is whatever the crop's proportions gave. A null image
    // has width 0 and is refused.
    if (m_view->image().width() != PhotoWidth) {
        ShowNotice(this, MessageText(Msg::PhotoWrongSize));
        return;
    }
    m_photo = PhotoBitmap(m_view->image());
    accept();
}

PictureDialog::PictureDialog(const QByteArray &currentPhoto, QWidget *parent) : PhotoEditDialog(parent)
{
    setObjectName(QStringLiteral("FrmPicture"));
    setWindowTitle(QStringLiteral("照片处理"));
    auto *open = new QPushButton(QStringLiteral("浏览"), this);
    open->setObjectName(QStringLiteral("S_Open"));
    open->setAutoDefault(false);
    connect(open, &QPushButton::clicked, this, &PictureDialog::browse);
    // Index 0 puts 浏览 at the head of the column, above 裁剪.
    m_side->insertWidget(0, open);
    if (!currentPhoto.isEmpty())
        m_initial = QImage::fromData(currentPhoto);
    showImage(m_initial);
}

void PictureDialog::browse()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(format);
    const QString path = QFileDialog::getOpenFileName(this, windowTitle(), QString(),
                                                      QStringLiteral("(%1)").arg(patterns.join(QLatin1Char(' '))));
    // Cancelling the file dialog gives an empty path and changes nothing.
    if (!path.isEmpty())
        openFile(path);
}

bool PictureDialog::openFile(const QString &path)
{
    QImageReader reader(path);
    // Auto-transform applies the EXIF orientation, so rotated camera pictures show upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        // The message's %s is replaced by the path, followed by the reader's error in brackets.
        ShowNotice(this, MessageText(Msg::PictureUnreadable).replace(QStringLiteral("%s"), path + QStringLiteral(" (") + reader.errorString() + QLatin1Char(')')));
        return false;
    }
    // m_file changes only after a successful read, so a failed open keeps the previous source for
    // restore.
    m_file = path;
    showImage(image);
    return true;
}

QImage PictureDialog::sourceImage() const
{
    // Without a chosen file, restore returns to the photo the dialog opened with. Otherwise the
    // file is read from disk again, and the result is a null image if the read now fails.
    if (m_file.isEmpty())
        return m_initial;
    QImageReader reader(m_file);
    reader.setAutoTransform(true);
    return reader.read();
}

} // namespace velora
