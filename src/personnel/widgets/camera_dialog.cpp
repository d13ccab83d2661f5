/*
 * Adds a camera source to the photo editing dialog. The constructor lists the video input devices
 * in the combo box and starts the first, and the video sink keeps the last valid frame in
 * m_lastFrame. grabFrame() hands that frame to takeFrame(), which converts and shows it, and
 * sourceImage() gives it to the base dialog. Camera code is compiled only when VELORA_HAVE_CAMERA
 * is set; otherwise the live area is a plain label, deviceCount() is 0, the commands are disabled
 * and a notice says why.
 */
#include "personnel/widgets/camera_dialog.h"

#include "personnel/personnel_messages.h"
#include "personnel/widgets/photo_crop_view.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#if VELORA_HAVE_CAMERA
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>
#endif

namespace velora {

// Holds the multimedia objects behind a pointer, so the header needs no camera types; without
// camera support it is empty.
struct CameraDialog::Capture {
#if VELORA_HAVE_CAMERA
    QList<QCameraDevice> devices;
    std::unique_ptr<QCamera> camera;
    QMediaCaptureSession session;
#endif
};

bool CameraDialog::cameraSupport()
{
    // The build flag itself, so the answer is fixed when the program is compiled.
    return VELORA_HAVE_CAMERA;
}

CameraDialog::CameraDialog(QWidget *parent) : PhotoEditDialog(parent), m_capture(std::make_unique<Capture>())
{
    setObjectName(QStringLiteral("FrmPhoto"));
    setWindowTitle(QStringLiteral("照片拍摄"));
    auto *label = new QLabel(QStringLiteral("摄像头设备"), this);
    label->setObjectName(QStringLiteral("Label1"));
    m_devices = new QComboBox(this);
    m_devices->setObjectName(QStringLiteral("C_Device"));
    m_devices->setProperty("localizeKind", QStringLiteral("none"));
    label->setBuddy(m_devices);
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("L_Notice"));
    m_notice->setProperty("localizeKind", QStringLiteral("none"));
    m_notice->setWordWrap(true);
    m_notice->setMaximumWidth(360);
    m_notice->setStyleSheet(QStringLiteral("color: #b00000"));
    m_notice->hide();
    m_grab = new QPushButton(QStringLiteral("拍照"), this);
    m_grab->setObjectName(QStringLiteral("S_Grab"));
    m_grab->setAutoDefault(false);
    connect(m_grab, &QPushButton::clicked, this, &CameraDialog::grabFrame);
    m_side->insertWidget(0, m_grab);

    // The camera's side: the device, why there is none, the live picture.
    auto *liveColumn = new QVBoxLayout;
    auto *row = new QHBoxLayout;
    row->addWidget(label);
    row->addWidget(m_devices, 1);
    liveColumn->addLayout(row);
    liveColumn->addWidget(m_notice);
#if VELORA_HAVE_CAMERA
    auto *video = new QVideoWidget(this);
    video->setObjectName(QStringLiteral("VideoWindow1"));
    video->setMinimumSize(320, 240);
    m_live = video;
    m_capture->session.setVideoOutput(video);
    // Every valid frame overwrites m_lastFrame, so a grab takes the newest frame shown.
    connect(video->videoSink(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame &frame) {
        if (frame.isValid())
            m_lastFrame = frame.toImage();
    });
    m_capture->devices = QMediaDevices::videoInputs();
    for (const QCameraDevice &device : m_capture->devices)
        m_devices->addItem(device.description());
    // Connected only after the items are added, so filling the list does not start a camera; the
    // constructor starts device 0 itself below.
    connect(m_devices, &QComboBox::currentIndexChanged, this, &CameraDialog::chooseDevice);
#else
    m_live = new QLabel(this);
#endif
    m_live->setMinimumSize(320, 240);
    liveColumn->addWidget(m_live, 1);
    m_row->insertLayout(0, liveColumn, 1);
    resize(1000, 480);

    // The missing build support is reported before a missing device; with support and at least one
    // device no notice is shown.
    if (!cameraSupport()) {
        m_notice->setText(MessageText(Msg::CameraUnavailable));
        m_notice->show();
    } else if (deviceCount() == 0) {
        m_notice->setText(MessageText(Msg::NoCamera));
        m_notice->show();
    }
    // With no device, crop, restore, save and zoom stay disabled as well as the device list and
    // the grab button.
    setCommandsEnabled(deviceCount() > 0);
    if (deviceCount() > 0)
        chooseDevice(0);
}

CameraDialog::~CameraDialog()
{
#if VELORA_HAVE_CAMERA
    // The running camera is stopped here, before m_capture and the camera in it are destroyed.
    if (m_capture->camera)
        m_capture->camera->stop();
#endif
}

int CameraDialog::deviceCount() const
{
#if VELORA_HAVE_CAMERA
    return static_cast<int>(m_capture->devices.size());
#else
    return 0;
#endif
}

QString CameraDialog::notice() const
{
    // Empty while no notice is shown.
    return m_notice->isHidden() ? QString() : m_notice->text();
}

void CameraDialog::setCommandsEnabled(bool enabled)
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_devices, m_grab, m_crop, m_restore, m_save, &zoom()})
        w->setEnabled(enabled);
}

void CameraDialog::chooseDevice(int index)
{
#if VELORA_HAVE_CAMERA
    // Out-of-range indexes, including -1 from an emptied combo box, are ignored.
    if (index < 0 || index >= m_capture->devices.size())
        return;
    if (m_capture->camera)
        m_capture->camera->stop();
    // The old camera is stopped above before the assignment destroys it; the session is then
    // pointed at the new camera before it starts.
    m_capture->camera = std::make_unique<QCamera>(m_capture->devices.at(index));
    m_capture->session.setCamera(m_capture->camera.get());
    m_capture->camera->start();
#else
    Q_UNUSED(index);
#endif
}

void CameraDialog::grabFrame()
{
    // Nothing happens until a first frame has arrived.
    if (!m_lastFrame.isNull())
        takeFrame(m_lastFrame);
}

void CameraDialog::takeFrame(const QImage &frame)
{
    // The frame stays in memory: no file of it is left behind.
    m_grabbed = frame.convertToFormat(QImage::Format_RGB32);
    // Shown in the base dialog's view; sourceImage() now returns this converted copy.
    showImage(m_grabbed);
}

} // namespace velora
