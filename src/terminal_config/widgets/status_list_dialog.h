#pragma once

#include <QDialog>

class QPushButton;
class QSqlTableModel;
class QTableView;

namespace velora {

class StatusCache;
class TDM;
class TerminalSession;

// "状态设置" (TFrmStatus, object and language section FrmStatus): the Status table edited in place (no rows added or
// removed), sent to every ticked terminal on "更新到选择的终端"; "读取终端的状态列表"
// shows the list the first ticked terminal keeps. Closing
// completes the table's 16 rows and refreshes the station's status cache.
class StatusListDialog : public QDialog {
    Q_OBJECT
public:
    StatusListDialog(TerminalSession &session, const TDM &dm, StatusCache &cache, QWidget *parent = nullptr);
    ~StatusListDialog() override;

    QTableView &grid() const { return *m_grid; }
    // Sets one name in the grid (and the table).
    bool setStatusText(int id, const QString &text);
    // S_Set: the batch, then the dialog closes.
    void send();
    // S_Read: the list the first ticked terminal keeps, shown beside the
    // table's names in a message (the table is not changed).
    void readFromTerminal();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TerminalSession &m_session;
    const TDM &m_dm;
    StatusCache &m_cache;
    QSqlTableModel *m_model;
    QTableView *m_grid;
    QPushButton *m_send;
    QPushButton *m_read;
};

} // namespace velora
