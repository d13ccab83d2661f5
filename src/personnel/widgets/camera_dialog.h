#pragma once

#include "personnel/widgets/photo_edit_dialog.h"

#include <memory>

class QComboBox;
class QLabel;
class QWidget;

namespace velora {

// "照片拍摄": a photo from a camera. The video capture devices are listed
// ("摄像头设备"); the chosen one shows its live picture, "拍照" takes the
// current frame into the editing view. Without a camera (or a program built
// without camera support) the commands stay disabled and a line says why.
class CameraDialog : public PhotoEditDialog {
    Q_OBJECT
public:
    explicit CameraDialog(QWidget *parent = nullptr);
    ~CameraDialog() override;

    // Whether this program can drive cameras at all.
    static bool cameraSupport();
    int deviceCount() const;
    QString notice() const;
    // "拍照".
    void grabFrame();
    // A frame as if the camera had delivered it (tests, and the grab itself).
    void takeFrame(const QImage &frame);

protected:
    QImage sourceImage() const override { return m_grabbed; }

private:
    void chooseDevice(int index);
    void setCommandsEnabled(bool enabled);

    struct Capture;
    std::unique_ptr<Capture> m_capture;
    QComboBox *m_devices;
    QLabel *m_notice;
    QWidget *m_live;
    QPushButton *m_grab;
    QImage m_lastFrame;
    QImage m_grabbed;
};

} // namespace velora
