#pragma once

#include "attendance_summary/daily_summary.h"
#include "attendance_summary/summary_texts.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QWidget>

#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QTableView;

namespace velora {

class WindowFrame;

// The rows of a daily summary as a grid: the columns of SummaryColumn, marks
// that need a look (late, early, absent, a missing punch) in red.
class DailySummaryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DailySummaryModel(QObject *parent = nullptr);

    void setSummary(DailySummary summary);
    const DailySummary &summary() const { return m_summary; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    DailySummary m_summary;
    SummaryWords m_words;
    QStringList m_captions;
};

// "考勤日报": the second view of the records tab beside the raw records. Per
// person and working day of the records tab's days, for one department (and
// those below it) or all, with the rules of the settings file; exported as
// text, CSV, xlsx or PDF.
class DailySummaryView : public QWidget {
    Q_OBJECT
public:
    explicit DailySummaryView(WindowFrame &frame, QWidget *parent = nullptr);

    // The days of the records tab's query.
    void setPeriod(const QDate &from, const QDate &to);
    // S_SummaryMake ("生成日报"): the summary again from the database; false
    // (the operator told why) when the database refused.
    bool refresh();
    // Lets go of the summary (another ribbon tab is current).
    void clear();
    // The departments of the drop-down, read again.
    void reloadDepartments();
    // S_SummaryExport ("导出日报").
    void exportSummary();

    // The save dialog; tests answer it instead of an operator (empty: cancelled).
    std::function<QString(const QString &filter)> chooseFile;

    DailySummaryModel &model() const { return *m_model; }
    QTableView &grid() const { return *m_grid; }
    QComboBox &departments() const { return *m_dept; }
    QComboBox &format() const { return *m_format; }
    QPushButton &exportButton() const { return *m_export; }

private:
    WindowFrame &m_frame;
    DailySummaryModel *m_model;
    QTableView *m_grid;
    QComboBox *m_dept;
    QComboBox *m_format;
    QPushButton *m_make;
    QPushButton *m_export;
    QLabel *m_count;
    QDate m_from;
    QDate m_to;
    // Per item of the drop-down: the departments it stands for (none: everyone).
    QList<std::optional<QList<int>>> m_deptScopes;
};

} // namespace velora
