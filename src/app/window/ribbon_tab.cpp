/*
 * Base of the ribbon tabs: the constructor appends the tab's page to the ribbon and keeps the
 * frame, ribbon and page, which isCurrent compares with the ribbon's current widget.
 */
#include "app/window/ribbon_tab.h"

#include "app/window/ribbon.h"

#include <QTableView>

namespace velora {

RibbonTab::RibbonTab(WindowFrame &frame, Ribbon &ribbon, const QString &pageName, const QString &caption,
                     QObject *parent)
    : QObject(parent), m_frame(frame), m_ribbon(ribbon), m_page(*ribbon.addPage(pageName, caption))
{
}

bool RibbonTab::isCurrent() const
{
    return m_ribbon.currentWidget() == &m_page;
}

QTableView *RibbonTab::newRecordGrid(const QString &objectName)
{
    // Rows are selected whole and several at once; cells cannot be edited.
    auto *grid = new QTableView;
    grid->setObjectName(objectName);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return grid;
}

} // namespace velora
