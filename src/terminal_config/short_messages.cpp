/*
 * Builds, sends and reads the short messages a terminal keeps in 50 slots. The index command fills
 * a MemTable with one row per used slot; ReadMessages then fetches each slot's text and looks up
 * the person's name. Adding a message picks the short (59-byte) or the wide (107-byte) layout from
 * the session's current model and firmware, and both layouts share an 11-byte header holding the
 * person and two dates. The text is encoded as UTF-8, in the language's code page, or as GB
 * converted from Big5, depending on the model.
 */
#include "terminal_config/short_messages.h"

#include "common/code_page.h"
#include "link/command_codes.h"
#include "link/terminal_frame.h"
#include "session/operator_surface.h"
#include "session/terminal_session.h"
#include "store/db/mem_table.h"
#include "store/device_family.h"
#include "store/terminal_list.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/identity_messages.h"
#include "terminal_config/model_firmware.h"
#include "terminal_config/person_lookup.h"
#include "text/gb_big5.h"
#include "text/language_state.h"

#include <QVariantMap>
#include <algorithm>

namespace velora {

namespace {

// This is the length of the header both forms share: five person bytes and two three-byte dates,
// so the text starts at byte 11.
constexpr int kHeaderSize = 11;

int languageCodePage()
{
    // A language with no code page of its own (0 or less) falls back to the system ANSI page.
    const int page = CurrentLanguage().codePage;
    return page > 0 ? page : CodePage::systemAnsi();
}

void appendPerson(QByteArray &out, std::uint64_t person)
{
    // Writes five bytes: bits 32-39 of the 40-bit person first, then the low 32 bits in the order
    // TerminalFrame uses for a U32; readPerson reads them back the same way.
    out.append(static_cast<char>((person >> 32) & 0xFF));
    TerminalFrame::appendU32(out, static_cast<std::uint32_t>(person));
}

std::uint64_t readPerson(const std::uint8_t *p)
{
    return (std::uint64_t(p[0]) << 32) | TerminalFrame::readU32(p + 1);
}

QString twoDigits(int n)
{
    return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

} // namespace

QByteArray MessageDateBytes(const QDate &date)
{
    QByteArray out;
    // Only the year within the century is sent (year % 100); MessageDateText puts "20" back in
    // front when reading.
    out.append(static_cast<char>(date.year() % 100));
    out.append(static_cast<char>(date.month()));
    out.append(static_cast<char>(date.day()));
    return out;
}

QString MessageDateText(const std::uint8_t *b)
{
    return QStringLiteral("20") + twoDigits(b[0]) + QLatin1Char('-') + twoDigits(b[1]) + QLatin1Char('-') +
           twoDigits(b[2]);
}

QList<MessageIndexEntry> DecodeMessageIndex(const QByteArray &index)
{
    QList<MessageIndexEntry> entries;
    const auto *b = reinterpret_cast<const std::uint8_t *>(index.constData());
    // Decodes at most 50 entries, and fewer when the data is short: 550 bytes give 50 entries of
    // 11 bytes, 30 bytes give 2.
    const int count = std::min<int>(ShortMessage::Slots, static_cast<int>(index.size()) / ShortMessage::IndexEntrySize);
    for (int k = 0; k < count; ++k) {
        const std::uint8_t *e = b + k * ShortMessage::IndexEntrySize;
        const std::uint64_t person = readPerson(e);
        // Free slots are skipped, but the slot number k is kept, so the numbers can have gaps:
        // with slots 0 and 3 in use, the entries are numbered 0 and 3.
        if (person == ShortMessage::EmptyPerson)
            continue;
        entries.append({k, person, MessageDateText(e + 5), MessageDateText(e + 8)});
    }
    return entries;
}

QByteArray MessageHeader(std::uint64_t person, const QDate &start, const QDate &end)
{
    QByteArray out;
    appendPerson(out, person & 0xFFFFFFFFFFull);
    out.append(MessageDateBytes(start));
    out.append(MessageDateBytes(end));
    return out;
}

QByteArray EncodeShortMessage(std::uint64_t person, const QDate &start, const QDate &end, const QByteArray &text)
{
    QByteArray out = MessageHeader(person, start, end);
    // Text longer than 48 bytes is cut, and shorter text is padded with 0 bytes until the record
    // is 59 bytes (11 + 48).
    out.append(text.left(ShortMessage::TextBytes));
    out.append(QByteArray(ShortMessage::ShortFormSize - static_cast<int>(out.size()), '\0'));
    return out;
}

QByteArray EncodeWideMessage(std::uint64_t person, const QDate &start, const QDate &end, const QString &text)
{
    QByteArray out = MessageHeader(person, start, end);
    // Each of up to 48 UTF-16 units is written high byte first; zero padding then brings the
    // record to 107 bytes (11 + 96).
    for (QChar c : text.left(ShortMessage::TextCharacters)) {
        out.append(static_cast<char>(c.unicode() >> 8));
        out.append(static_cast<char>(c.unicode() & 0xFF));
    }
    out.append(QByteArray(ShortMessage::WideFormSize - static_cast<int>(out.size()), '\0'));
    return out;
}

bool UsesWideMessageForm(const QString &model, const QString &firmware)
{
    // Models with the extended identity always take the short form, whatever their firmware.
    return !ModelHasCapability(model, CapExtendedIdentity) && firmware.size() >= 2 &&
           firmware.at(1) == QLatin1Char('2');
}

QByteArray MessageTextBytes(const QString &model, const QString &text)
{
    // Encodings are tried in the same order as in the short-form branch of DecodeMessageText:
    // UTF-8 first, then the Big5-to-GB conversion, then the language's code page.
    if (ModelHasCapability(model, CapUtf8Names))
        return text.toUtf8();
    if (GbBig5ConversionApplies() && !ModelHasCapability(model, CapNativeNames))
        return Big5ToGb(CodePage::encode(text, CodePage::systemAnsi()));
    return CodePage::encode(text, languageCodePage());
}

QString DecodeMessageText(const QString &model, const QByteArray &data)
{
    // Only the low eight bits of the length are compared with 59, so a 59-byte reply selects the
    // short form and any length whose low byte differs is read as the wide form.
    if ((data.size() & 0xFF) == ShortMessage::ShortFormSize) {
        QByteArray text = data.mid(kHeaderSize, ShortMessage::TextBytes);
        const int end = static_cast<int>(text.indexOf('\0'));
        // The short-form text ends at its first 0 byte, or after 48 bytes when there is none.
        if (end >= 0)
            text.truncate(end);
        if (ModelHasCapability(model, CapUtf8Names))
            return QString::fromUtf8(text);
        if (GbBig5ConversionApplies() && !ModelHasCapability(model, CapNativeNames))
            return CodePage::decode(GbToBig5(text), CodePage::systemAnsi());
        return CodePage::decode(text, languageCodePage());
    }
    QString text;
    const QByteArray wide = data.mid(kHeaderSize, ShortMessage::TextCharacters * 2);
    // Units are rebuilt high byte first, stopping at the first 0 unit or after 48 units.
    for (int i = 0; i + 1 < wide.size(); i += 2) {
        const char16_t c = static_cast<char16_t>((std::uint8_t(wide.at(i)) << 8) | std::uint8_t(wide.at(i + 1)));
        if (c == 0)
            break;
        text.append(QChar(c));
    }
    return text;
}

int MessageTextLimit(const QString &model, const QString &languageName)
{
    // The language name is compared without regard to case; only models with UTF-8 names on a
    // "CHINESE" language get the lower limit of 32.
    return ModelHasCapability(model, CapUtf8Names) && languageName.toUpper() == QLatin1String("CHINESE") ? 32 : 48;
}

MessageCheck CheckMessage(const QString &model, const TDM *db, const QString &person, const QString &text)
{
    // The checks run in order, so an empty person or text is reported before the length or the
    // registration.
    if (person.isEmpty() || text.isEmpty())
        return MessageCheck::Incomplete;
    // Length is measured in short-form bytes, whichever form AddMessage will later choose.
    if (MessageTextBytes(model, text).size() > ShortMessage::TextBytes)
        return MessageCheck::TooLong;
    // Person "0" is the public message and needs no registered person.
    if (person != QLatin1String("0") && !PersonExists(db, person))
        return MessageCheck::UnknownPerson;
    return MessageCheck::Ok;
}

bool ReadMessageIndex(TerminalSession &session, MemTable &messages)
{
    // The table is emptied before the request is sent, so a failed read leaves no old rows behind.
    messages.clear();
    ResponseBuffer r;
    const int size = ShortMessage::Slots * ShortMessage::IndexEntrySize;
    // The reply must carry the full 550-byte index; only those first 550 bytes are decoded.
    if (!session.request(Cmd::ReadMessageIndex, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadMessageIndex) ||
        r.dataLength() < size) {
        session.log(MessageText(Msg::ReadMessageIndexFailed));
        return false;
    }
    for (const MessageIndexEntry &e :
         DecodeMessageIndex(QByteArray(reinterpret_cast<const char *>(r.data()), size))) {
        // Ucode holds the person as decimal text; the flag is Msg::PublicMessage for person 0 and
        // Msg::PrivateMessage for anyone else.
        messages.append({{QStringLiteral("Message_id"), e.number},
                         {QStringLiteral("Ucode"), QString::number(e.person)},
                         {QStringLiteral("Message_SDate"), e.startDate},
                         {QStringLiteral("Message_EDate"), e.endDate},
                         {QStringLiteral("Message_Flag"),
                          MessageText(e.person == 0 ? Msg::PublicMessage : Msg::PrivateMessage)}});
    }
    messages.sortByIndex(QStringLiteral("PrimaryKey"));
    session.log(MessageText(Msg::ReadMessageIndexDone));
    return true;
}

bool ReadMessage(TerminalSession &session, int number, QString *text)
{
    ResponseBuffer r;
    QByteArray data(1, static_cast<char>(number));
    if (!session.request(Cmd::ReadMessage, data, r) || !r.isSuccessfulReplyTo(Cmd::ReadMessage))
        return false;
    *text = DecodeMessageText(session.current.model,
                              QByteArray(reinterpret_cast<const char *>(r.data()), r.dataLength()));
    return true;
}

bool AddMessage(TerminalSession &session, std::uint64_t person, const QDate &start, const QDate &end,
                const QString &text)
{
    const QString &model = session.current.model;
    // The wide form is given the QString itself, while the short form is given its bytes from
    // MessageTextBytes.
    const QByteArray data = UsesWideMessageForm(model, session.current.firmware)
                                ? EncodeWideMessage(person, start, end, text)
                                : EncodeShortMessage(person, start, end, MessageTextBytes(model, text));
    ResponseBuffer r;
    const bool ok = session.request(Cmd::AddMessage, data, r) && r.isSuccessfulReplyTo(Cmd::AddMessage);
    session.log(MessageText(ok ? Msg::AddMessageDone : Msg::AddMessageFailed));
    return ok;
}

bool DeleteMessage(TerminalSession &session, int number)
{
    ResponseBuffer r;
    return session.request(Cmd::DeleteMessage, QByteArray(1, static_cast<char>(number)), r) &&
           r.isSuccessfulReplyTo(Cmd::DeleteMessage);
}

bool ReadMessages(TerminalSession &session, const TDM *db, MemTable &messages,
                  const std::function<void(int, int)> &progress)
{
    if (!ReadMessageIndex(session, messages)) {
        session.surface().notice(MessageText(Msg::ReadMessageIndexFailed));
        return false;
    }
    const int total = messages.rowCount();
    // A message whose text cannot be read keeps its row with no text or names, and the loop moves
    // on to the next one.
    for (int row = 0; row < total; ++row) {
        QString text;
        if (ReadMessage(session, messages.value(row, QStringLiteral("Message_id")).toInt(), &text)) {
            messages.setValue(row, QStringLiteral("Message_Text"), text);
            const QString person = messages.value(row, QStringLiteral("Ucode")).toString();
            // Public messages have no person to look up; an ambiguous or unknown number leaves the
            // names empty.
            if (person != QLatin1String("0")) {
                const PersonNames names = LookUpPerson(db, person);
                messages.setValue(row, QStringLiteral("Uname"), names.name);
                messages.setValue(row, QStringLiteral("Udept"), names.department);
            }
        }
        if (progress)
            progress(row + 1, total);
    }
    return true;
}

bool DeleteMessages(TerminalSession &session, MemTable &messages, const QList<int> &rows,
                    const std::function<void(int, int)> &progress)
{
    // Nothing is sent for an empty selection or when the operator declines.
    if (rows.isEmpty() || !session.surface().confirm(MessageText(Msg::ConfirmDeleteMessages), false))
        return false;
    QList<int> deleted;
    bool ok = true;
    for (int row : rows) {
        // The first failed deletion stops the loop, so the selected rows after it are neither sent
        // nor removed.
        if (!DeleteMessage(session, messages.value(row, QStringLiteral("Message_id")).toInt())) {
            ok = false;
            break;
        }
        deleted << row;
        if (progress)
            progress(static_cast<int>(deleted.size()), static_cast<int>(rows.size()));
    }
    // What the terminal no longer holds leaves the list at once.
    std::sort(deleted.begin(), deleted.end(), std::greater<int>());
    // Rows are removed highest first so that earlier removals do not shift the indexes still to
    // come: rows 2 and 5 are removed as 5, then 2.
    for (int row : deleted)
        messages.removeRows(row, 1);
    session.surface().notice(MessageText(ok ? Msg::DeleteMessagesDone : Msg::DeleteMessagesFailed));
    return ok;
}

bool DeleteAllMessages(TerminalSession &session, MemTable &messages)
{
    if (!session.surface().confirm(MessageText(Msg::ConfirmDeleteAllMessages), false))
        return false;
    const bool ok = DeleteMessage(session, ShortMessage::AllMessages);
    messages.clear();
    session.surface().notice(MessageText(ok ? Msg::DeleteMessagesDone : Msg::DeleteMessagesFailed));
    return ok;
}

bool MessageCommand(TerminalSession &session, int row, const std::function<void(TerminalSession &)> &dialog)
{
    // Preparation marks the terminal reachable and reads its model and firmware, marking it
    // unreachable if either read fails. Models without short messages are refused with a line but
    // stay marked reachable.
    auto prepare = [](TerminalSession &s) {
        TerminalList &list = s.list();
        list.markReachable(s.current.row, true);
        if (!GetTerminalModel(s) || !EnsureFirmwareVersion(s)) {
            list.markReachable(s.current.row, false);
            return false;
        }
        if (!ModelHasCapability(s.current.model, CapShortMessages)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        return true;
    };
    return RunDialogOnTerminal(session, row, prepare, dialog) == TerminalOutcome::Succeeded;
}

} // namespace velora
