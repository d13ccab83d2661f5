#pragma once

#include <QSplitter>

class QMenu;
class QTreeView;
class QTreeWidget;

namespace velora {

class Station;
struct TerminalRow;

// The band under the ribbon: the device-group tree and the terminal list with
// its hint. A click on a group loads that group's terminals.
class TerminalBand : public QSplitter {
    Q_OBJECT
public:
    TerminalBand(Station &station, QWidget *parent = nullptr);

    QTreeView &terminalView() const { return *m_terminalView; }
    QTreeWidget &groupTree() const { return *m_groupTree; }
    // The current row of the list; -1 without one.
    int currentRow() const;
    void setCurrentRow(int row);
    // The hint of the terminal list for a row (empty without a row).
    QString hint(int row) const;

signals:
    // The list's context menu was asked for at this point of its viewport.
    void menuRequested(const QPoint &at);
    void rowDoubleClicked();

private:
    void rowClicked();

    Station &m_station;
    QTreeWidget *m_groupTree;
    QTreeView *m_terminalView;
};

// The hint's lines for one terminal: number, name, id, link and state.
QString TerminalHint(const TerminalRow &row);

} // namespace velora
