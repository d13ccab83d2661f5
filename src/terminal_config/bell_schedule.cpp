/*
 * Turns the bell list into payloads for each slot and writes them to terminals one by one.
 * BellSlotPayloads decides which slots are sent, WriteBellSchedule sends them in order and logs
 * the result once, and BellScheduleBatch wraps that for terminals with the bell capability.
 * NormaliseBellTime and BellEntryRefusal check entries before they join the list.
 */
#include "terminal_config/bell_schedule.h"

#include "link/command_codes.h"
#include "session/terminal_session.h"
#include "store/device_family.h"
#include "terminal_config/capability_batch.h"
#include "terminal_config/config_messages.h"

#include <QTime>

namespace velora {

QByteArray BellSlotData(int slot, int hour, int minute, int weekdays)
{
    QByteArray out;
    // Each value keeps only its low byte: Monday|Friday, 34, is sent as 0x22.
    for (int b : {slot, hour, minute, weekdays})
        out.append(static_cast<char>(b & 0xFF));
    return out;
}

QList<QByteArray> BellSlotPayloads(const QList<BellEntry> &entries, int firstEmptySlot)
{
    QList<QByteArray> payloads;
    // With 3 entries and firstEmptySlot 5, slots 1-3 carry the entries, slots 4-5 are cleared and
    // nothing more is sent. firstEmptySlot 0 clears every slot up to 30.
    for (int k = 1; k <= BellSlotCount; ++k) {
        if (k <= entries.size()) {
            const QString &time = entries[k - 1].time;
            // The time is read by position, characters 0-1 and 3-4, so it must be in the HH:mm
            // form NormaliseBellTime produces: "07:05" gives hour 7, minute 5.
            payloads.append(BellSlotData(k, time.mid(0, 2).toInt(), time.mid(3, 2).toInt(), entries[k - 1].weekdays));
        } else if (firstEmptySlot == 0 || k <= firstEmptySlot) {
            // Cleared up to the first slot the file held empty: those after it were never set.
            payloads.append(BellSlotData(k, 0, 0, 0));
        } else {
            break;
        }
    }
    return payloads;
}

bool NormaliseBellTime(const QString &text, QString *normalised)
{
    // "H:m" takes one or two digits for each part, so "7:5" becomes "07:05"; an hour such as 25 is
    // not a valid time and fails.
    const QTime t = QTime::fromString(text.trimmed(), QStringLiteral("H:m"));
    if (!t.isValid())
        return false;
    *normalised = t.toString(QStringLiteral("HH:mm"));
    return true;
}

QString BellEntryRefusal(const QList<BellEntry> &entries, const BellEntry &entry)
{
    // The limit is checked before duplicates. Only the time is compared, so the same time with
    // other weekdays is turned away.
    if (entries.size() >= BellSlotCount)
        return MessageText(Msg::AtMostThirtyBells);
    for (const BellEntry &e : entries)
        if (e.time == entry.time)
            return MessageText(Msg::BellTimeExists);
    return {};
}

bool WriteBellSlot(TerminalSession &session, const QByteArray &payload)
{
    return ConfigExchange(session, Cmd::WriteBellSlot, payload, 0);
}

bool WriteBellSchedule(TerminalSession &session, const QList<BellEntry> &entries, int firstEmptySlot)
{
    for (const QByteArray &payload : BellSlotPayloads(entries, firstEmptySlot)) {
        // Stops at the first slot that fails; the slots already written stay as sent.
        if (!WriteBellSlot(session, payload)) {
            session.log(MessageText(Msg::BellsFailed));
            return false;
        }
    }
    session.log(MessageText(Msg::BellsDone));
    return true;
}

BatchPlan BellScheduleBatch(const QList<BellEntry> &entries, int firstEmptySlot)
{
    return CapabilityBatch(Msg::SettingBells, Msg::BellsFinished, CapBellSchedule,
                           [entries, firstEmptySlot](TerminalSession &s) {
                               return WriteBellSchedule(s, entries, firstEmptySlot);
                           });
}

} // namespace velora
