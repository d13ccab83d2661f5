#pragma once

#include "app/window/ribbon_tab.h"

namespace velora {

class Ribbon;

// "人员管理": the persons of the station and their fingerprints. The person
// commands arrive with their own features; the tab shows an empty panel until then.
class PersonsTab : public RibbonTab {
    Q_OBJECT
public:
    PersonsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);
    QWidget *workArea() const override { return m_panel; }

private:
    QWidget *m_panel;
};

} // namespace velora
