#pragma once

#include <functional>

#include "app/window/ribbon_tab.h"

class QMenu;

namespace velora {

class Ribbon;
struct BatchPlan;

// "考勤机管理": the terminal registry (add, modify, delete), the record and
// clock commands over the ticked terminals, and the terminal list's menu
// (tick all, invert, open the door, clear the administrators). Its work area
// is the message pane.
class TerminalsTab : public RibbonTab {
    Q_OBJECT
public:
    TerminalsTab(WindowFrame &frame, Ribbon &ribbon, QObject *parent);

    void addTerminal();
    void modifyTerminal();
    void deleteTerminals();

    void readNewRecords();
    void readAllRecords();
    void clearRecords();
    void syncTime();
    void initTerminals();
    // On the list's current row.
    void openDoor();
    void clearAdministrators();

    // The list's menu as it would open now (the caller owns it).
    QMenu *makeTerminalMenu(QWidget *parent);
    void showTerminalMenu(const QPoint &globalAt);

private:
    void reloadForcedStatus();
    // On worker threads, as many terminals at once as the base parameters
    // say; `ended` runs after the end text.
    void runBatch(const BatchPlan &plan, std::function<void(bool stopped)> ended = {});
};

} // namespace velora
