/*
 * Presents the registered terminals as a Qt table model. Column 0 shows the caption with its tick
 * box and state icon, and column c from 1 to 12 shows cell c-1 through shownCell, which turns
 * stored codes into words in the current language. Every mutator checks the row index and ends in
 * changed(), which repaints the whole row. refreshRows merges rows freshly read from the registry
 * with what the running station has learned, matching them by clientNumber. The TerminalPresence
 * callbacks find rows by clientId and update their state from the server's view.
 */
#include "store/terminal_list.h"

#include "text/lang_text.h"
#include "text/messages.h"

#include <iterator>

namespace velora {

namespace {
const char *const kTimeFormat = "yyyy-MM-dd HH:mm:ss";
}

QString TerminalRow::cell(int index) const
{
    // Cells are numbered 0 to 11 in column order; any other index gives an empty string.
    switch (index) {
    case 0: return clientNumber;
    case 1: return clientName;
    case 2: return clientId;
    case 3: return linkMode;
    case 4: return address;
    case 5: return connected;
    case 6: return baudrate;
    case 7: return recStatus;
    case 8: return floorId;
    case 9: return model;
    case 10: return firmware;
    case 11: return lastConnection;
    default: return {};
    }
}

QString TerminalRow::shownCell(int index) const
{
    switch (index) {
    case 3: {
        // The words of the terminal dialog's link buttons, in the current language.
        static const char16_t *const words[5] = {u"USB(有驱)", u"网络", u"RS485", u"USB(无驱)", u"网络（客户端）"};
        bool ok = false;
        const int mode = linkMode.toInt(&ok);
        // An unknown or non-numeric code is shown as stored, for example "7".
        if (!ok || mode < 0 || mode > 4)
            return linkMode;
        // The caption key is numbered from 1: mode 1 reads "RB2.Caption", falling back to the
        // built-in word.
        return LangText(QStringLiteral("FrmNew"), QStringLiteral("RB%1.Caption").arg(mode + 1),
                        QString::fromUtf16(words[mode]));
    }
    case 5:
        return MessageText(connected == QLatin1String("1") ? Msg::ConnectedYes : Msg::ConnectedNo);
    case 6:
        // Only terminals on a serial line have a baud rate: USB serial 57600, RS485 9600.
        if (linkMode != QLatin1String("0") && linkMode != QLatin1String("2"))
            return {};
        if (baudrate == QLatin1String("1"))
            return QStringLiteral("9600");
        if (baudrate == QLatin1String("5"))
            return QStringLiteral("57600");
        return baudrate;
    case 7: {
        bool ok = false;
        const int mode = recStatus.toInt(&ok);
        const QStringList words = LangItems(QStringLiteral("FrmNew"), QStringLiteral("E_ZT"),
                                            {QStringLiteral("实际状态"), QStringLiteral("上班"), QStringLiteral("下班")});
        // The code indexes the translated word list: "2" shows the third word, while "x" or a code
        // past the list is shown raw.
        return ok && mode >= 0 && mode < words.size() ? words.at(mode) : recStatus;
    }
    default:
        return cell(index);
    }
}

TerminalList::TerminalList(QObject *parent) : QAbstractTableModel(parent) {}

namespace {

// The list's columns: the name the language file knows each by (in the main
// window's section, name + ".Caption") and the built-in caption.
const QPair<const char *, const char16_t *> kColumns[] = {
    {"TerminalListCaption", u"机器编号及名称"}, {"TerminalListNumber", u"机器编号"},
    {"TerminalListName", u"机器名称"},          {"TerminalListId", u"机器序列号"},
    {"TerminalListLinkMode", u"连接方式"},      {"TerminalListAddress", u"COM/IP"},
    {"TerminalListConnected", u"是否已连接"},   {"TerminalListBaudRate", u"波特率"},
    {"TerminalListStatusMode", u"考勤状态"},    {"TerminalListFloor", u"楼层"},
    {"TerminalListModel", u"机型"},             {"TerminalListFirmware", u"固件版本"},
    {"TerminalListLastConnected", u"最后连接时间"},
};

} // namespace

QStringList TerminalList::columnCaptions()
{
    QStringList captions;
    // Only the built-in captions are returned, whatever language is chosen.
    for (const auto &[name, builtIn] : kColumns)
        captions << QString::fromUtf16(builtIn);
    return captions;
}

void TerminalList::captionsRelabelled()
{
    // Header views then call headerData again, which looks up the current language.
    emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

int TerminalList::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int TerminalList::columnCount(const QModelIndex &parent) const
{
    // One caption column plus the twelve cells gives 13 columns.
    return parent.isValid() ? 0 : CellCount + 1;
}

QVariant TerminalList::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TerminalRow &r = m_rows.at(index.row());
    if (index.column() == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return r.caption();
        case Qt::CheckStateRole:
            return r.ticked ? Qt::Checked : Qt::Unchecked;
        // Both roles return the icon as its int code, 0 to 2 per TerminalRow::Icon.
        case Qt::DecorationRole:
        case Qt::UserRole:
            return r.icon;
        default:
            return {};
        }
    }
    if (role == Qt::DisplayRole)
        return r.shownCell(index.column() - 1);
    return {};
}

QVariant TerminalList::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Only horizontal display captions exist; rows have no header text.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= int(std::size(kColumns)))
        return {};
    const auto &[name, builtIn] = kColumns[section];
    return LangText(QStringLiteral("FrmMain"), QLatin1String(name) + QStringLiteral(".Caption"), QString::fromUtf16(builtIn));
}

Qt::ItemFlags TerminalList::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the caption column gets a tick box.
    if (index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool TerminalList::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // Anything other than Qt::Checked, including PartiallyChecked, unticks the row.
    setTicked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

void TerminalList::setRows(QList<TerminalRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

namespace {

bool sameRow(const TerminalRow &a, const TerminalRow &b)
{
    if (a.ticked != b.ticked || a.icon != b.icon)
        return false;
    for (int i = 0; i < TerminalList::CellCount; ++i)
        if (a.cell(i) != b.cell(i))
            return false;
    return true;
}

} // namespace

bool TerminalList::refreshRows(QList<TerminalRow> stored)
{
    // The order counts as kept only when the sizes match and each stored row is found at its own
    // index. For example, a row deleted from the middle shifts every later row, so the whole list
    // is reset.
    bool sameOrder = stored.size() == m_rows.size();
    for (int i = 0; i < stored.size(); ++i) {
        TerminalRow &row = stored[i];
        const int was = findByNumber(row.clientNumber);
        if (was != i)
            sameOrder = false;
        if (was < 0)
            continue;
        const TerminalRow &old = m_rows.at(was);
        row.ticked = old.ticked;
        row.icon = old.icon;
        row.connected = old.connected;
        row.model = old.model;
        row.firmware = old.firmware;
        row.lastConnection = old.lastConnection;
        // The server tells where a dial-in terminal is; the registry has no address for it.
        if (row.linkMode == QLatin1String("4") && old.linkMode == row.linkMode && old.connected != QLatin1String("0"))
            row.address = old.address;
    }
    if (!sameOrder) {
        setRows(std::move(stored));
        return true;
    }
    bool changedAny = false;
    // With the order kept, only rows that differ are replaced and repainted, so views keep their
    // current row.
    for (int i = 0; i < stored.size(); ++i) {
        if (sameRow(m_rows.at(i), stored.at(i)))
            continue;
        m_rows[i] = stored.at(i);
        changed(i);
        changedAny = true;
    }
    return changedAny;
}

void TerminalList::appendRow(const TerminalRow &row)
{
    const int at = static_cast<int>(m_rows.size());
    beginInsertRows({}, at, at);
    m_rows.append(row);
    endInsertRows();
}

void TerminalList::removeRowAt(int row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    beginRemoveRows({}, row, row);
    m_rows.removeAt(row);
    endRemoveRows();
}

void TerminalList::updateRow(int row, const TerminalRow &values)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row] = values;
    changed(row);
}

int TerminalList::learnFrom(const TerminalRow &after)
{
    // The match is by number, not index, since the list may have been reloaded while the worker
    // ran.
    const int row = findByNumber(after.clientNumber);
    if (row < 0)
        return -1;
    // Empty values mean the worker did not read them, so the list's cached ones stay.
    if (!after.model.isEmpty())
        setModel(row, after.model);
    if (!after.firmware.isEmpty())
        setFirmware(row, after.firmware);
    // Only "1" counts as reachable; any other value marks the row unreachable.
    markReachable(row, after.connected == QLatin1String("1"));
    return row;
}

int TerminalList::findByNumber(const QString &clientNumber) const
{
    // A linear scan that returns the first match; duplicate numbers are never reached past the
    // first.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].clientNumber == clientNumber)
            return i;
    return -1;
}

int TerminalList::findById(const QString &clientId) const
{
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].clientId == clientId)
            return i;
    return -1;
}

void TerminalList::setTicked(int row, bool ticked)
{
    // No signal is sent when the tick is already as asked, so tickAll and invertTicks repaint only
    // rows that change.
    if (row < 0 || row >= m_rows.size() || m_rows[row].ticked == ticked)
        return;
    m_rows[row].ticked = ticked;
    changed(row);
}

void TerminalList::tickAll()
{
    for (int i = 0; i < m_rows.size(); ++i)
        setTicked(i, true);
}

void TerminalList::invertTicks()
{
    for (int i = 0; i < m_rows.size(); ++i)
        setTicked(i, !m_rows[i].ticked);
}

QList<int> TerminalList::tickedRows() const
{
    QList<int> ticked;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows[i].ticked)
            ticked << i;
    return ticked;
}

void TerminalList::markReachable(int row, bool reachable)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].connected = reachable ? QStringLiteral("1") : QStringLiteral("0");
    m_rows[row].icon = reachable ? TerminalRow::Reachable : TerminalRow::Unreachable;
    if (reachable)
        m_rows[row].lastConnection = (m_clock ? *m_clock : Clock::system()).now().toString(QString::fromLatin1(kTimeFormat));
    changed(row);
}

void TerminalList::setIcon(int row, int icon)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].icon = icon;
    changed(row);
}

void TerminalList::setModel(int row, const QString &model)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].model = model;
    changed(row);
}

void TerminalList::setFirmware(int row, const QString &firmware)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].firmware = firmware;
    changed(row);
}

void TerminalList::setAddress(int row, const QString &address)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].address = address;
    changed(row);
}

QStringList TerminalList::models() const
{
    QStringList models;
    for (const TerminalRow &r : m_rows)
        models << r.model;
    return models;
}

std::optional<TerminalPresence::Entry> TerminalList::terminalConnected(const QString &terminalId,
                                                                       const QString &peerAddress, const QDateTime &at)
{
    // Dial-in terminals are matched by serial number, not client number, since that is what the
    // server knows.
    const int row = findById(terminalId);
    if (row < 0)
        return std::nullopt;
    TerminalRow &r = m_rows[row];
    r.connected = QStringLiteral("1");
    r.icon = TerminalRow::Reachable;
    r.address = peerAddress;
    r.lastConnection = at.toString(QString::fromLatin1(kTimeFormat));
    changed(row);
    // The server receives the row's number and serial; an unknown serial gives nullopt.
    return Entry{r.clientNumber, r.clientId};
}

void TerminalList::terminalDisconnected(const QString &terminalId, const QDateTime &at)
{
    const int row = findById(terminalId);
    if (row < 0)
        return;
    TerminalRow &r = m_rows[row];
    r.connected = QStringLiteral("0");
    r.icon = TerminalRow::Unreachable;
    r.lastConnection = at.toString(QString::fromLatin1(kTimeFormat));
    changed(row);
}

void TerminalList::changed(int row)
{
    // Repaints columns 0 through 12, covering the icon, the tick box and every cell.
    emit dataChanged(index(row, 0), index(row, CellCount));
}

} // namespace velora
