#pragma once

#include <QObject>

class QTableView;
class QWidget;

namespace velora {

class RecordStore;
class Ribbon;
class RibbonPage;
class Station;

// What a ribbon tab needs of the window frame around it.
class WindowFrame {
public:
    virtual ~WindowFrame() = default;

    virtual Station &station() = 0;
    // Record storage once the database is open; nullptr without one.
    virtual RecordStore *recordStore() = 0;
    // The terminal list's current row; -1 without one.
    virtual int currentTerminalRow() const = 0;
    virtual void setCurrentTerminalRow(int row) = 0;
    // Terminals told their models: the station-wide family and what the
    // window shows for it follow.
    virtual void terminalModelsChanged() = 0;
    // The parent of dialogs and message boxes.
    virtual QWidget *dialogParent() = 0;
};

// One tab of the ribbon: its page of commands and, while it is the current
// tab, its view in the work area (the message pane when it has none of its own).
class RibbonTab : public QObject {
    Q_OBJECT
public:
    // Adds the tab's page to the ribbon, after the pages already there.
    RibbonTab(WindowFrame &frame, Ribbon &ribbon, const QString &pageName, const QString &caption, QObject *parent);

    RibbonPage &page() const { return m_page; }
    bool isCurrent() const;
    virtual QWidget *workArea() const { return nullptr; }

    // The station started (its database open or not).
    virtual void started() {}
    // The window is shown for the first time (the database may be closed).
    virtual void firstShown() {}
    // The tab became the current one, or stopped being it.
    virtual void shown() {}
    virtual void hidden() {}
    // The window closes.
    virtual void shutDown() {}

protected:
    // A read-only grid of whole rows, as the record views show them.
    static QTableView *newRecordGrid(const QString &objectName);

    WindowFrame &m_frame;
    Ribbon &m_ribbon;
    RibbonPage &m_page;
};

} // namespace velora
