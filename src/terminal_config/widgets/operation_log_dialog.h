#pragma once

#include <QDate>
#include <QDialog>
#include <cstdint>

class QDateEdit;
class QStandardItemModel;
class QTableView;
class QTimeEdit;

namespace velora {

class TDM;

// "查看日志" (FrmDownLoadLog): the operation logs stored for one terminal,
// strictly between the start and the end time, newest first.
class OperationLogDialog : public QDialog {
    Q_OBJECT
public:
    OperationLogDialog(const TDM &db, std::uint64_t terminalId, const QDate &today, QWidget *parent = nullptr);

    // cxButton1 ("查询").
    void query();
    QTableView *grid() const { return m_grid; }
    QDateEdit *startDate() const { return m_startDate; }
    QDateEdit *endDate() const { return m_endDate; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    const TDM &m_db;
    std::uint64_t m_terminalId;
    QDateEdit *m_startDate, *m_endDate;
    QTimeEdit *m_startTime, *m_endTime;
    QStandardItemModel *m_rows;
    QTableView *m_grid;
};

} // namespace velora
