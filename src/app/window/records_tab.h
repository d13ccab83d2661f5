#pragma once

#include "app/window/ribbon_tab.h"

class QDateEdit;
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
    // Every other tab closes the record query; coming back shows the grid empty until the next search.
    void hidden() override;

private:
    QTableView *m_grid;
    RecordQueryModel *m_model;
    QDateEdit *m_from;
    QDateEdit *m_to;
    RecordExportGroup *m_export;
};

} // namespace velora
