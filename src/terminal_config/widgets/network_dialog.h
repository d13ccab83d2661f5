#pragma once

#include "terminal_config/network_settings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace velora {

class TDM;
class TerminalSession;

// "设置终端网络参数" (FrmNetinfo): the settings read from the terminal, each
// field changed only when its box is ticked.
class NetworkDialog : public QDialog {
    Q_OBJECT
public:
    NetworkDialog(TerminalSession &session, int row, const NetworkSettings &read, const TDM *db,
                  QWidget *parent = nullptr);

    QCheckBox *box(int number) const { return m_boxes[number - 1]; }   // CB1 .. CB6
    QLineEdit *edit(int number) const { return m_edits[number - 1]; }  // Edit1 .. Edit5
    QComboBox *workMode() const { return m_workMode; }
    QPushButton *okButton() const { return m_ok; }
    // S_OK.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    NetworkEdit edit() const;

    TerminalSession &m_session;
    int m_row;
    NetworkSettings m_read;
    const TDM *m_db;
    QCheckBox *m_boxes[6];
    QLineEdit *m_edits[5];
    QComboBox *m_workMode;
    QPushButton *m_ok;
};

} // namespace velora
