/*
 * Reads and writes two terminal settings: the status switch, which holds a start and an end time
 * for each weekday plus a status byte, and the list of status names. Names come from the station's
 * status table by id and are encoded in one of two layouts, ten bytes or ten UTF-16 units per
 * entry. The layout for writing is chosen from the current terminal's model and firmware; when
 * reading, it is chosen from the length of the reply. Single-terminal reads record in the list
 * whether the terminal answered.
 */
#include "terminal_config/status_list.h"

#include "common/code_page.h"
#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/terminal_session.h"
#include "store/db/tdm.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/capability_batch.h"
#include "terminal_config/config_messages.h"
#include "terminal_config/model_firmware.h"
#include "text/gb_big5.h"
#include "text/language_state.h"

#include <QSqlQuery>

namespace velora {

namespace {
// A short entry holds up to ten text bytes; a wide entry holds ten UTF-16 units in 20 bytes.
constexpr int kShortEntry = 10;
constexpr int kWideEntry = 20;

void appendWeek(QByteArray &out, const std::array<QTime, 7> &start, const std::array<QTime, 7> &end)
{
    // Four bytes per day: start hour and minute, then end hour and minute, 28 bytes in all. With
    // the setting byte before and the status byte after, encode gives 30 bytes.
    for (size_t d = 0; d < 7; ++d)
        for (int b : {start[d].hour(), start[d].minute(), end[d].hour(), end[d].minute()})
            out.append(static_cast<char>(b));
}

int languageCodePage(int codePage)
{
    return codePage > 0 ? codePage : CodePage::systemAnsi();
}
} // namespace

StatusSwitch::StatusSwitch()
{
    // Every day runs from 00:00 to 00:00 until the switch is decoded or set.
    start.fill(QTime(0, 0));
    end.fill(QTime(0, 0));
}

QByteArray StatusSwitch::encode() const
{
    QByteArray out;
    out.append(static_cast<char>(setting));
    appendWeek(out, start, end);
    out.append(static_cast<char>(status));
    return out;
}

StatusSwitch StatusSwitch::decodeReply(int setting, const std::uint8_t *b)
{
    StatusSwitch s;
    s.setting = setting;
    // A time the terminal holds out of range shows as 00:00 rather than as nothing.
    auto time = [](int h, int m) {
        const QTime t(h, m);
        return t.isValid() ? t : QTime(0, 0);
    };
    for (size_t d = 0; d < 7; ++d) {
        // Day d sits at bytes 4d to 4d+3, so byte 28, read next, is the first byte after the week.
        s.start[d] = time(b[4 * d], b[4 * d + 1]);
        s.end[d] = time(b[4 * d + 2], b[4 * d + 3]);
    }
    s.status = b[28];
    return s;
}

bool ReadStatusSwitch(TerminalSession &session, int setting, StatusSwitch *result)
{
    QByteArray data;
    // Asks for 29 data bytes: the 28 bytes of the week and the status byte that decodeReply reads.
    const bool ok = ConfigExchange(session, Cmd::ReadStatusSwitch, QByteArray(1, static_cast<char>(setting)), 29, &data);
    session.log(MessageText(ok ? Msg::ReadStatusSwitchDone : Msg::ReadStatusSwitchFailed));
    if (ok)
        *result = StatusSwitch::decodeReply(setting, reinterpret_cast<const std::uint8_t *>(data.constData()));
    return ok;
}

bool WriteStatusSwitch(TerminalSession &session, const StatusSwitch &setting)
{
    const bool ok = ConfigExchange(session, Cmd::WriteStatusSwitch, setting.encode(), 0);
    session.log(MessageText(ok ? Msg::StatusSwitchDone : Msg::StatusSwitchFailed));
    return ok;
}

bool ReadStatusSwitchFromFirstTicked(TerminalSession &session, int setting, StatusSwitch *result)
{
    const QList<int> ticked = session.list().tickedRows();
    // With no ticked terminal, the function returns false without opening any link.
    if (ticked.isEmpty())
        return false;
    return RunSingleTerminal(session, ticked.first(), [&](TerminalSession &s) {
        if (!GetTerminalModel(s)) {
            s.list().markReachable(s.current.row, false);
            return false;
        }
        // A model without the capability gets a line but keeps its reachable mark; only a failed
        // model read or a failed switch read marks it unreachable.
        if (!ModelHasCapability(s.current.model, CapTenFingersAndPhotos)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        const bool ok = ReadStatusSwitch(s, setting, result);
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
}

BatchPlan StatusSwitchBatch(const StatusSwitch &setting)
{
    // The setting is copied into the step, so every terminal receives the same value.
    return CapabilityBatch(Msg::SettingStatusSwitch, Msg::StatusSwitchFinished, CapTenFingersAndPhotos,
                           [setting](TerminalSession &s) { return WriteStatusSwitch(s, setting); });
}

bool StatusNamed(int id, const QString &text)
{
    // A status whose text is empty or is just its own id (id 3 with "3") counts as unnamed.
    return !text.isEmpty() && text != QString::number(id);
}

StatusListForm StatusListFormFor(const QString &model, const QString &firmware)
{
    StatusListForm form;
    form.wide = firmware.size() > 1 && firmware.at(1) == QLatin1Char('2');
    form.utf8 = ModelHasCapability(model, CapUtf8Names);
    // Big5-to-GB applies only to models without UTF-8 names or native names, and only on a system
    // whose ANSI page is 950.
    form.big5ToGb = !form.utf8 && CodePage::systemAnsi() == 950 && !ModelHasCapability(model, CapNativeNames);
    form.codePage = CurrentLanguage().codePage;
    return form;
}

QByteArray StatusListData(const QStringList &namesById, const StatusListForm &form)
{
    const int entrySize = form.wide ? kWideEntry : kShortEntry;
    // The buffer starts zeroed, so slots with no name and the bytes after each entry stay 0.
    QByteArray out(1 + StatusCount * entrySize, '\0');
    const int codePage = languageCodePage(form.codePage);
    int n = 0;
    // Names are sent in id order up to the first unnamed id: with ids 0, 1 and 3 named, only 0 and
    // 1 are sent and the count byte is 2.
    while (n < StatusCount && n < namesById.size() && StatusNamed(n, namesById[n])) {
        const QString &name = namesById[n];
        QByteArray entry;
        if (form.wide) {
            // Cut as the terminal's own names are, at ten bytes of the language's code page.
            const QByteArray bytes = CodePage::encode(name, codePage).left(kShortEntry);
            QString cut = CodePage::decode(bytes, codePage);
            // A character cut in half is not sent as a replacement character.
            if (cut.endsWith(QChar(0xFFFD)) && !name.contains(QChar(0xFFFD)))
                cut.chop(1);
            for (QChar c : cut.left(kShortEntry)) {
                entry.append(static_cast<char>(c.unicode() >> 8));
                entry.append(static_cast<char>(c.unicode() & 0xFF));
            }
            // At most 19 bytes are kept, so the 20th byte of each entry stays 0; ten characters
            // give 20 bytes and lose the low byte of the tenth.
            entry = entry.left(kWideEntry - 1);
        } else {
            QByteArray bytes;
            if (form.utf8)
                bytes = name.toUtf8();
            else if (form.big5ToGb)
                bytes = Big5ToGb(CodePage::encode(name, 950));
            else
                bytes = CodePage::encode(name, codePage);
            // A ten-byte name fills its entry with no 0 byte after it.
            entry = bytes.left(kShortEntry);
        }
        out.replace(1 + n * entrySize, static_cast<int>(entry.size()), entry);
        ++n;
    }
    // The count byte is the number of entries written, not the number of names given.
    out[0] = static_cast<char>(n);
    return out;
}

QStringList ReadStatusNames(const TDM &dm, QString *error)
{
    QStringList names;
    // The list is filled in advance with one empty name per id, so it can be indexed by Statusid
    // and keeps its full length even when the query fails.
    for (int i = 0; i < StatusCount; ++i)
        names << QString();
    QSqlQuery q = dm.QryStatus();
    if (!q.isActive()) {
        if (error)
            *error = dm.explain(q.lastError());
        return names;
    }
    while (q.next()) {
        const int id = q.value(QStringLiteral("Statusid")).toInt();
        // Ids outside 0 to StatusCount - 1 are ignored.
        if (id >= 0 && id < StatusCount)
            names[id] = q.value(QStringLiteral("StatusText")).toString();
    }
    return names;
}

bool WriteStatusList(TerminalSession &session, const QStringList &namesById)
{
    // The layout follows the current terminal's model and firmware, so the same names can become
    // different bytes on different terminals.
    const QByteArray data = StatusListData(namesById, StatusListFormFor(session.current.model, session.current.firmware));
    const bool ok = ConfigExchange(session, Cmd::WriteStatusList, data, 0);
    session.log(MessageText(ok ? Msg::StatusListDone : Msg::StatusListFailed));
    return ok;
}

BatchPlan StatusListBatch(const QStringList &namesById)
{
    BatchPlan plan;
    plan.startText = MessageText(Msg::SettingStatusList);
    plan.endText = MessageText(Msg::StatusListFinished);
    // Model and firmware are read first because StatusListFormFor needs both; unlike the switch
    // batch, no capability is required.
    plan.prepare = [](TerminalSession &s) { return GetTerminalModel(s) && EnsureFirmwareVersion(s); };
    plan.step = [namesById](TerminalSession &s) { return WriteStatusList(s, namesById); };
    return plan;
}

bool DecodeStatusList(const QByteArray &data, const StatusListForm &form, TerminalStatusList *result)
{
    // Any reply length other than the two layout sizes is refused.
    const bool wide = data.size() == 1 + StatusCount * kWideEntry;
    if (!wide && data.size() != 1 + StatusCount * kShortEntry)
        return false;
    const auto *b = reinterpret_cast<const std::uint8_t *>(data.constData());
    const int n = b[0];
    // A count above StatusCount is refused instead of being read past the entries.
    if (n > StatusCount)
        return false;
    const int entrySize = wide ? kWideEntry : kShortEntry;
    const int codePage = languageCodePage(form.codePage);
    TerminalStatusList list;
    list.wide = wide;
    for (int i = 0; i < n; ++i) {
        const std::uint8_t *entry = b + 1 + i * entrySize;
        QString name;
        if (wide) {
            // High byte first; the forced last byte may have cut the tenth character.
            for (int c = 0; c < kWideEntry / 2; ++c) {
                const char16_t unit = static_cast<char16_t>(entry[2 * c] << 8 | entry[2 * c + 1]);
                if (unit == 0)
                    break;
                name.append(QChar(unit));
            }
        } else {
            int length = 0;
            // A short name ends at its first 0 byte, or after ten bytes when the entry is full.
            while (length < kShortEntry && entry[length] != 0)
                ++length;
            const QByteArray bytes(reinterpret_cast<const char *>(entry), length);
            if (form.utf8)
                name = QString::fromUtf8(bytes);
            else if (form.big5ToGb)
                name = CodePage::decode(GbToBig5(bytes), 950);
            else
                name = CodePage::decode(bytes, codePage);
            // The ten-byte cut may have left the first bytes of the last character
            // (up to three of UTF-8), each read as a replacement character.
            for (int left = 3; length == kShortEntry && left > 0 && name.endsWith(QChar(0xFFFD)); --left)
                name.chop(1);
        }
        list.names << name;
    }
    *result = list;
    return true;
}

bool ReadStatusList(TerminalSession &session, TerminalStatusList *result)
{
    const std::uint32_t surplusMark = session.quietSurplusMark();
    ResponseBuffer reply;
    TerminalStatusList list;
    bool ok = session.request(Cmd::ReadStatusList, QByteArray(), reply) && reply.isSuccessfulReplyTo(Cmd::ReadStatusList) &&
              DecodeStatusList(QByteArray(reinterpret_cast<const char *>(reply.data()), reply.dataLength()),
                               StatusListFormFor(session.current.model, session.current.firmware), &list);
    // A second answer means this one may have been another request's.
    ok = ok && session.noSurplusSince(surplusMark);
    session.log(MessageText(ok ? Msg::ReadStatusListDone : Msg::ReadStatusListFailed));
    if (ok)
        *result = list;
    return ok;
}

bool ReadStatusListOf(TerminalSession &session, int row, TerminalStatusList *result)
{
    return RunSingleTerminal(session, row, [result](TerminalSession &s) {
        // The reachable mark reflects the model read and the list read together.
        const bool ok = GetTerminalModel(s) && ReadStatusList(s, result);
        s.list().markReachable(s.current.row, ok);
        return ok;
    });
}

} // namespace velora
