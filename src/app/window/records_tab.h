#pragma once

#include "app/window/ribbon_tab.h"

class QDateEdit;
class QLabel;
class QTableView;
class QToolButton;

namespace velora {

class RecordExportGroup;
class RecordQueryModel;
class Ribbon;

// "记录管理": the record query over a range of days and its grid, and the
// export of what it found.
class RecordsTab : public RibbonTab {
    Q_OBJECT
public:
    RecordsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);

    QWidget *workArea() const override;
    void searchRecords();
    RecordQueryModel &recordModel() const { return *m_model; }
    RecordExportGroup &exportGroup() const { return *m_export; }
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
};

} // namespace velora
