#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace velora {

class TerminalSession;

// "终端信息" (FrmUnitInfo): counts, firmware version and serial number of the
// current terminal, whose link stays open while the dialog is shown.
class UnitInfoDialog : public QDialog {
    Q_OBJECT
public:
    UnitInfoDialog(TerminalSession &session, int deviceFamily, QWidget *parent = nullptr);

    // S_Get: empties the fields and reads them again.
    void readInfo();
    QString field(int number) const;  // Edit1 .. Edit8

protected:
    void showEvent(QShowEvent *event) override;

private:
    TerminalSession &m_session;
    QLabel *m_labels[8];
    QLineEdit *m_edits[8];
    QPushButton *m_get;
    bool m_shownOnce = false;
};

} // namespace velora
