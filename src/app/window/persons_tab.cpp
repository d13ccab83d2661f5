#include "app/window/persons_tab.h"

#include <QWidget>

namespace velora {

PersonsTab::PersonsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent)
    : RibbonTab(frame, ribbon, QStringLiteral("RibbonTab3"), QStringLiteral("人员管理"), parent), m_panel(new QWidget)
{
    m_panel->setObjectName(QStringLiteral("PersonPanel"));
}

} // namespace velora
