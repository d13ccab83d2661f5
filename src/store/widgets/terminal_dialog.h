#pragma once

#include "store/terminal_registry.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace velora {

// "终端管理": adds a terminal, or changes one (its number stays).
class TerminalDialog : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Add, Modify };

    TerminalDialog(Mode mode, TerminalRegistry &registry, QWidget *parent = nullptr);

    // The port the station uses for network terminals (NETPort), which the
    // dialog explains beside the address.
    void setNetPort(int port);
    void setForm(const TerminalForm &form);
    TerminalForm form() const;
    // The form as it was saved, once the dialog was accepted.
    TerminalForm saved() const { return m_saved; }

    // OK: validate and save; stays open on incomplete or duplicate input.
    void confirm();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void linkModeChanged();
    void localizeItems();
    void showPortNote();

    Mode m_mode;
    TerminalRegistry &m_registry;
    TerminalForm m_saved;
    QLineEdit *m_number;
    QLineEdit *m_id;
    QLineEdit *m_name;
    QComboBox *m_group;
    QComboBox *m_status;
    QRadioButton *m_links[5];
    QLineEdit *m_ip;
    QComboBox *m_com;
    QLabel *m_note;
    QLabel *m_portNote;
    int m_netPort = 5010;
    QPushButton *m_ok;
};

} // namespace velora
