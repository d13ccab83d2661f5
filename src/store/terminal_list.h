#pragma once

#include "common/clock.h"
#include "link/terminal_presence.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

namespace velora {

// One registered terminal as the list holds it while the station runs: the
// registry's values plus the caches of what was learned from the terminal.
struct TerminalRow {
    enum Icon { Reachable = 0, Unreachable = 1, ReachableWithStatus = 2 };

    bool ticked = true;
    int icon = Unreachable;
    QString clientNumber;    // "机器编号"
    QString clientName;      // "机器名称"
    QString clientId;        // "机器序列号", decimal
    QString linkMode;        // "连接方式", 0 to 4
    QString address;         // "COM/IP"
    QString connected = QStringLiteral("0");  // "是否已连接"
    QString baudrate = QStringLiteral("5");   // "波特率"
    QString recStatus;       // "考勤状态"
    QString floorId;         // "楼层"
    QString model;           // "机型", empty until read
    QString firmware;        // "固件版本", empty until read
    QString lastConnection;  // "最后连接时间"

    QString caption() const { return clientNumber + QLatin1Char('[') + clientName + QLatin1Char(']'); }
    // A terminal on the network (the station dials it, or it dials in): each
    // has a connection of its own, so several can be worked on at once.
    bool onNetwork() const { return linkMode == QLatin1String("1") || linkMode == QLatin1String("4"); }
    // Cells 0 to 11 in column order, as stored.
    QString cell(int index) const;
    // The same as the list shows them: words for the link mode, the connected
    // flag, the baud rate (none for terminals without a serial line) and the
    // status mode; the codes stay what the registry keeps.
    QString shownCell(int index) const;
};

// The terminal list of the main window as a model: column 0 is the caption
// with the tick box and the state icon, columns 1 to 12 the cells. It is also
// what the station's server tells about terminals that dial in.
class TerminalList : public QAbstractTableModel, public TerminalPresence {
    Q_OBJECT
public:
    static constexpr int CellCount = 12;

    explicit TerminalList(QObject *parent = nullptr);
    // The clock that stamps "最后连接时间"; the process-wide one until set.
    void setClock(const Clock *clock) { m_clock = clock; }

    // Column captions: "机器编号及名称", then the twelve cell captions (built in;
    // the header shows them in the language chosen).
    static QStringList columnCaptions();
    // After a language change: the header asks for its captions again.
    void captionsRelabelled();

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role) override;

    void setRows(QList<TerminalRow> rows);
    // The registry's rows again, as the database holds them now: a terminal
    // still listed keeps its tick and what it told (model, firmware, state,
    // last connection, the address a dial-in terminal came from while it is
    // connected). Rows in the same order change in place, so that views keep
    // their current row; otherwise the list is reset. False when nothing differed.
    bool refreshRows(QList<TerminalRow> stored);
    void appendRow(const TerminalRow &row);
    void removeRowAt(int row);
    void updateRow(int row, const TerminalRow &values);
    const QList<TerminalRow> &rows() const { return m_rows; }
    const TerminalRow &row(int i) const { return m_rows.at(i); }
    int findByNumber(const QString &clientNumber) const;
    int findById(const QString &clientId) const;

    void setTicked(int row, bool ticked);
    void tickAll();
    void invertTicks();
    QList<int> tickedRows() const;

    // After a terminal step: "1" with icon 0 and the time it answered as last
    // connection time, or "0" with icon 1.
    void markReachable(int row, bool reachable);
    void setIcon(int row, int icon);
    void setModel(int row, const QString &model);
    void setFirmware(int row, const QString &firmware);
    void setAddress(int row, const QString &address);
    // What work elsewhere (a worker's own copy of the row) learnt about the
    // terminal of the same number: model and firmware when it read them, and
    // whether it answered; nothing else, since the list may have been
    // reloaded meanwhile. The row, or -1 when the number is no longer listed.
    int learnFrom(const TerminalRow &after);
    // The models of every row in list order, for the family detection.
    QStringList models() const;

    std::optional<Entry> terminalConnected(const QString &terminalId, const QString &peerAddress,
                                           const QDateTime &at) override;
    void terminalDisconnected(const QString &terminalId, const QDateTime &at) override;
    void serverFault() override { emit serverFaulted(); }

signals:
    // The server asked the running operation to stop.
    void serverFaulted();

private:
    void changed(int row);

    QList<TerminalRow> m_rows;
    const Clock *m_clock = nullptr;
};

} // namespace velora
