#pragma once

#include "store/base_parameters.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;

namespace velora {

// "基本参数设置": the response time-outs of serial and network links, the
// station's TCP port and three switches. OK reads the fields as the station
// stores them and hands them to the store function; Cancel changes nothing.
class BaseParametersDialog : public QDialog {
    Q_OBJECT
public:
    // Stores the parameters; false with the reason when they could not be written.
    using Store = std::function<bool(const BaseParameters &, QString *error)>;

    BaseParametersDialog(const BaseParameters &current, Store store, QWidget *parent = nullptr);

    QLineEdit &comTimeoutField() const { return *m_com; }
    QLineEdit &netTimeoutField() const { return *m_net; }
    QLineEdit &portField() const { return *m_port; }
    QLineEdit &terminalsAtOnceField() const { return *m_terminalsAtOnce; }
    QCheckBox &autoDisconnectBox() const { return *m_switches[0]; }
    QCheckBox &speechBox() const { return *m_switches[1]; }
    QCheckBox &autoDeleteBox() const { return *m_switches[2]; }

    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    BaseParameters m_current;
    Store m_store;
    QLineEdit *m_com;
    QLineEdit *m_net;
    QLineEdit *m_port;
    QLineEdit *m_terminalsAtOnce;
    QCheckBox *m_switches[3];
};

} // namespace velora
