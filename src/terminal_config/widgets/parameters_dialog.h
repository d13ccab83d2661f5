#pragma once

#include "terminal_config/parameters.h"

#include <QDialog>
#include <QMap>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace velora {

class MachineInfoFile;
class TerminalSession;

// "终端参数设置" (TFrmSet, object and language section FrmSet): the parameters of the first ticked terminal (or of
// MachineInfo.dat when it cannot be read), laid out for the station's device
// family, written to every ticked terminal on OK.
class ParametersDialog : public QDialog {
    Q_OBJECT
public:
    // model: the first ticked terminal's, as the list knows it (family 3 looks at it).
    ParametersDialog(TerminalSession &session, int family, const QString &model, MachineInfoFile &file,
                     QWidget *parent = nullptr);

    // Reads the first ticked terminal, or the file; true when the terminal answered.
    bool load();
    ParameterValues values() const;
    void setValues(const ParameterValues &values);

    // "显示默认设置".
    void showDefaults();
    // S_OK: builds every block, tells what was clamped or refused (refused:
    // nothing is sent), runs the write over the ticked terminals and closes.
    void apply();
    // A click on L_bdfs2: the verify-mode panel opens with the value decoded, or closes.
    void toggleVerifyPanel();
    void acceptVerifyPanel();
    VerifyModeBoxes verifyBoxes() const;
    void setVerifyBox(int box, bool checked);

    // A field by its control name (E_Sleep, L_bdfs2, Panel3, ...), for tests.
    QWidget *control(const QString &name) const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void applyFamilyLayout();
    void localizeItems();
    void wiegandModeChanged();
    void setShown(const QString &name, bool shown);
    void setUsable(const QString &name, bool usable);

    TerminalSession &m_session;
    int m_family;
    QString m_model;
    MachineInfoFile &m_file;
    QMap<QString, QWidget *> m_controls;
    QMap<QString, QLabel *> m_labels;
    QMap<QString, bool> m_familyEnabled;
    QFrame *m_panel = nullptr;
    QCheckBox *m_boxes[11] = {};
    QPushButton *m_ok = nullptr;
    bool m_settingBoxes = false;
};

} // namespace velora
