#pragma once

#include <QDialog>
#include <cstdint>

class QLineEdit;

namespace velora {

class TerminalSession;

// "设置机器号" (FrmSetMachineNumber): the machine number last read, written
// back by the model's command when confirmed.
class MachineNumberDialog : public QDialog {
    Q_OBJECT
public:
    MachineNumberDialog(TerminalSession &session, int row, const QString &model, std::uint32_t lastNumber,
                        QWidget *parent = nullptr);

    QLineEdit *numberEdit() const { return m_number; }
    // Button1: the dialog closes unless the link did not open.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TerminalSession &m_session;
    int m_row;
    QString m_model;
    QLineEdit *m_number;
};

} // namespace velora
