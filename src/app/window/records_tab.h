#pragma once

#include "app/window/ribbon_tab.h"

class QDateEdit;
class QLabel;
class QTabWidget;
class QTableView;
class QToolButton;

namespace velora {

class DailySummaryView;
class RecordExportGroup;
class RecordQueryModel;
class Ribbon;

// "记录管理": the record query over a range of days and its grid, and the
// export of what it found; beside the raw records, the daily summary of the same days.
class RecordsTab : public RibbonTab {
    Q_OBJECT
public:
    RecordsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);

    QWidget *workArea() const override;
    void searchRecords();
    RecordQueryModel &recordModel() const { return *m_model; }
    RecordExportGroup &exportGroup() const { return *m_export; }
    DailySummaryView &summaryView() const { return *m_summary; }
    // The two views of the work area: the raw records and the daily summary.
    QTabWidget &views() const { return *m_views; }
    // The export's encoding starts as the settings say.
    void started() override;
    // Every other tab closes the record query; coming back queries the chosen days again.
    void hidden() override;
    void shown() override;
    // "没有记录", or the number of records the query found.
    QString countText() const;

private:
    QTableView *m_grid;
    RecordQueryModel *m_model;
    QDateEdit *m_from;
    QDateEdit *m_to;
    RecordExportGroup *m_export;
    QLabel *m_count;
    QTabWidget *m_views;
    DailySummaryView *m_summary;
};

} // namespace velora
