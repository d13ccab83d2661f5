#pragma once

#include <QDialog>

class QComboBox;
class QDateEdit;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableView;

namespace velora {

class MemTable;
class TDM;
class TerminalSession;

// "消息管理" (FrmMessage): the terminal's short messages in MemMessage, read,
// added and deleted over the link the dialog holds open.
class MessageDialog : public QDialog {
    Q_OBJECT
public:
    MessageDialog(TerminalSession &session, const TDM *db, MemTable &messages, QWidget *parent = nullptr);

    void readMessages();      // S_Read
    void addMessage();        // S_Add
    void deleteSelected();    // S_Delsel
    void deleteAll();         // S_Delall

    QTableView *grid() const { return m_grid; }
    QComboBox *typeBox() const { return m_type; }
    QLineEdit *personEdit() const { return m_person; }
    QLineEdit *textEdit() const { return m_text; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QList<int> selectedRows() const;
    void busy(QPushButton *button, bool on);

    TerminalSession &m_session;
    const TDM *m_db;
    MemTable &m_messages;
    QTableView *m_grid;
    QComboBox *m_type;
    QLineEdit *m_person;
    QDateEdit *m_start;
    QDateEdit *m_end;
    QLineEdit *m_text;
    QProgressBar *m_gauge;
    QPushButton *m_read, *m_add, *m_deleteSelected, *m_deleteAll;
};

} // namespace velora
