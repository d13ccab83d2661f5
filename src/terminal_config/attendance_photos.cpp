/*
 * Lists, downloads and deletes the photos a terminal keeps, and converts between the nine-byte
 * wire key and the rows of the photo table. ListPhotos fills the MemTable page by page.
 * FetchPhotos and DeleteSelectedPhotos read keys back from its Ucode and USecond columns through
 * PhotoKey::fromRow, so those columns must keep the form ListPhotos writes. Paged transfers
 * compare the session's surplus-answer count with a mark taken before them, and fail when answers
 * arrived out of step. PhotoCommand reads the terminal's model before it opens the dialog.
 */
#include "terminal_config/attendance_photos.h"

#include "common/event_pump.h"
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
#include "terminal_config/paged_request.h"
#include "terminal_config/person_lookup.h"
#include "terminal_config/terminal_seconds.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>

namespace velora {

namespace {

constexpr std::uint64_t kPersonMask = 0xFFFFFFFFFFull;

// Uses the caller's gauge when one is given, otherwise the station's progress bar. The lambda
// holds the session by reference, so the returned function must not outlive it.
PhotoProgress progressOf(TerminalSession &session, const PhotoProgress &progress)
{
    if (progress)
        return progress;
    return [&session](int maximum, int position) { session.surface().setProgress(maximum, position); };
}

// Fills the first two %d markers in order: "%d/%d" with 3 and 7 becomes "3/7".
QString withNumbers(QString text, qint64 first, qint64 second)
{
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(first));
    text.replace(text.indexOf(QStringLiteral("%d")), 2, QString::number(second));
    return text;
}

bool savePhoto(const QString &path, const QByteArray &image, QString *error)
{
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves an earlier file in place. The error text joins the path and Qt's reason.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(image) != image.size() || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}

} // namespace

// Nine bytes: bits 32-39 of the person id as one byte, then the low 32 bits of the person and the
// seconds through appendU32. For person 0x0100000002 the first byte is 0x01 and the next four hold
// 2.
QByteArray PhotoKey::encode() const
{
    QByteArray out;
    out.append(static_cast<char>((person >> 32) & 0xFF));
    TerminalFrame::appendU32(out, static_cast<std::uint32_t>(person));
    TerminalFrame::appendU32(out, seconds);
    return out;
}

// Reverses encode. The caller must supply nine readable bytes; DecodePhotoListPage checks the page
// length before it calls this.
PhotoKey PhotoKey::decode(const std::uint8_t *b)
{
    PhotoKey key;
    key.person = (std::uint64_t(b[0]) << 32) | TerminalFrame::readU32(b + 1);
    key.seconds = TerminalFrame::readU32(b + 5);
    return key;
}

QDateTime PhotoKey::time() const
{
    return TerminalSecondsToDateTime(seconds);
}

QString PhotoKey::fileName() const
{
    return QString::number(person) + QLatin1Char('_') + time().toString(QStringLiteral("yyyyMMddHHmmss")) +
           QStringLiteral(".jpg");
}

// Accepts only what ListPhotos writes: a decimal person that fits five bytes, and at most eight
// hex digits of seconds. Ucode "123" with USecond "0A1B2C3D" gives person 123 and seconds
// 0x0A1B2C3D; a nine-digit USecond or a non-numeric Ucode gives nothing.
std::optional<PhotoKey> PhotoKey::fromRow(const QString &ucode, const QString &usecond)
{
    bool personOk = false;
    bool secondsOk = false;
    const qulonglong person = ucode.toULongLong(&personOk);
    const uint seconds = usecond.toUInt(&secondsOk, 16);
    if (!personOk || !secondsOk || person > kPersonMask || usecond.size() > 8)
        return std::nullopt;
    return PhotoKey{person, seconds};
}

// The flag, then the number of entries asked for as one byte; ListPhotos never asks for more than
// PageSize.
QByteArray PhotoListRequestData(std::uint8_t flag, int asked)
{
    QByteArray data;
    data.append(static_cast<char>(flag));
    data.append(static_cast<char>(asked));
    return data;
}

QByteArray PhotoBlockRequestData(std::uint8_t flag, const PhotoKey &key)
{
    return QByteArray(1, static_cast<char>(flag)) + key.encode();
}

QByteArray DeleteAllPhotosData()
{
    return QByteArray(AttendancePhoto::KeySize, '\xFF');
}

// The first byte is the entry count and each entry takes KeySize bytes after it. With asked 50 and
// a count of 3, data needs at least 1 + 3*9 = 28 bytes. A count above asked or past the end
// rejects the whole page, trailing bytes are ignored, and a count of 0 gives an empty list.
std::optional<QList<PhotoKey>> DecodePhotoListPage(const QByteArray &data, int asked)
{
    if (data.isEmpty())
        return std::nullopt;
    const int count = static_cast<std::uint8_t>(data.at(0));
    if (count > asked || 1 + count * AttendancePhoto::KeySize > data.size())
        return std::nullopt;
    QList<PhotoKey> keys;
    const auto *b = reinterpret_cast<const std::uint8_t *>(data.constData()) + 1;
    for (int i = 0; i < count; ++i)
        keys << PhotoKey::decode(b + i * AttendancePhoto::KeySize);
    return keys;
}

// absoluteFilePath joins the name to the folder. Comparing the result's directory with the folder
// rejects any name that would land elsewhere, and the empty path returned makes FetchPhoto fail.
QString PhotoFilePath(const QString &photoFolder, const PhotoKey &key)
{
    const QDir folder(photoFolder);
    const QString path = folder.absoluteFilePath(key.fileName());
    // The name is made of numbers only; this holds even if that ever changes.
    if (QFileInfo(path).absolutePath() != folder.absolutePath())
        return {};
    return path;
}

QString PhotoFilePathOfRow(const QString &photoFolder, const MemTable &photos, int row)
{
    const auto key = PhotoKey::fromRow(photos.value(row, QStringLiteral("Ucode")).toString(),
                                       photos.value(row, QStringLiteral("USecond")).toString());
    return key ? PhotoFilePath(photoFolder, *key) : QString();
}

// The count is the first three data bytes, read by readU24. A reply shorter than that fails, and
// *count is written only on success.
bool ReadPhotoCount(TerminalSession &session, std::uint32_t *count)
{
    ResponseBuffer r;
    if (!session.request(Cmd::ReadPhotoCount, {}, r) || !r.isSuccessfulReplyTo(Cmd::ReadPhotoCount) ||
        r.dataLength() < 3)
        return false;
    *count = TerminalFrame::readU24(r.data());
    return true;
}

bool ListPhotos(TerminalSession &session, const TDM *db, MemTable &photos, const PhotoProgress &progress)
{
    const PhotoProgress gauge = progressOf(session, progress);
    // Emptied, the list fills in Lsh order by itself.
    photos.clear();
    std::uint32_t count = 0;
    // A failed count read gives a log line and a notice; a count of zero succeeds with an empty
    // table.
    if (!ReadPhotoCount(session, &count)) {
        session.log(MessageText(Msg::ReadPhotoCountFailed));
        session.surface().notice(MessageText(Msg::ListPhotosFailed));
        return false;
    }
    if (count == 0) {
        session.log(MessageText(Msg::NoRecords));
        return true;
    }
    gauge(static_cast<int>(count), 0);
    // Taken before the first page and compared after the last, to find answers that arrived out of
    // step during the listing.
    const std::uint32_t surplusMark = session.quietSurplusMark();
    QList<PhotoKey> previous;
    // Rounds up: 120 photos at 50 per page give 3 pages.
    const std::uint32_t pages = (count + AttendancePhoto::PageSize - 1) / AttendancePhoto::PageSize;
    std::uint32_t read = 0;
    for (std::uint32_t page = 0; page < pages; ++page) {
        // A stopped operation returns false and keeps the rows already appended.
        if (!session.operationRunning)
            return false;
        pumpEvents();
        // The last page asks only for what remains: for 120 photos the pages ask for 50, 50 and
        // 20.
        const int asked = static_cast<int>(std::min<std::uint32_t>(AttendancePhoto::PageSize, count - page * AttendancePhoto::PageSize));
        ResponseBuffer reply;
        std::optional<QList<PhotoKey>> keys;
        if (RequestPage(session, Cmd::ReadPhotoList, page == 0 ? PageFlag::First : PageFlag::Next,
                        [asked](std::uint8_t flag) { return PhotoListRequestData(flag, asked); }, reply))
            keys = DecodePhotoListPage(QByteArray(reinterpret_cast<const char *>(reply.data()), reply.dataLength()),
                                       asked);
        // A page shorter than asked before the last would leave photos out
        // unnoticed; the entries of the page before once more are a copy of it.
        const bool repeated = keys && !keys->isEmpty() && *keys == previous;
        // A page fails when it does not decode, comes short before the last page, or repeats the
        // previous page's keys. A repeat empties the table; on other failures rows from earlier
        // pages stay unless surplus answers appeared since the mark.
        if (!keys || (keys->size() < asked && page + 1 < pages) || repeated) {
            if (repeated)
                photos.clear();
            // Pages taken for other requests' answers may repeat entries: none is listed then.
            if (session.surplusAnswers() != surplusMark)
                photos.clear();
            session.log(MessageText(Msg::ListPhotosFailed));
            session.surface().notice(MessageText(Msg::ListPhotosFailed));
            return false;
        }
        previous = *keys;
        for (const PhotoKey &key : *keys) {
            // USecond is written as eight upper-case hex digits, the form fromRow reads back.
            const QString person = QString::number(key.person);
            const PersonNames names = LookUpPerson(db, person);
            photos.append({{QStringLiteral("Ucode"), person},
                           {QStringLiteral("Uname"), names.name},
                           {QStringLiteral("Udept"), names.department},
                           {QStringLiteral("Utime"), key.time().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                           {QStringLiteral("USecond"), QStringLiteral("%1").arg(key.seconds, 8, 16, QLatin1Char('0')).toUpper()}});
        }
        // What came counts, not what was asked: a short page must not pass for a full one.
        read += static_cast<std::uint32_t>(keys->size());
        gauge(static_cast<int>(count), static_cast<int>(std::min(read, count)));
    }
    // Even when every page was well formed, an answer taken out of step since the mark discards
    // the whole list.
    if (!session.noSurplusSince(surplusMark)) {
        photos.clear();
        session.log(MessageText(Msg::ListPhotosFailed));
        session.log(MessageText(Msg::AnswersOutOfStep));
        session.surface().notice(MessageText(Msg::ListPhotosFailed));
        return false;
    }
    // The log line gives the count the terminal reported and the number of keys received.
    session.log(withNumbers(MessageText(Msg::ListPhotosDone), count, read));
    return true;
}

bool FetchPhoto(TerminalSession &session, const PhotoKey &key, const QString &photoFolder)
{
    const QString path = PhotoFilePath(photoFolder, key);
    const std::uint32_t surplusMark = session.quietSurplusMark();
    QByteArray image;
    for (int block = 0;; ++block) {
        // An empty path, a name that would leave the folder, fails here on the first pass before
        // any request is sent.
        if (!session.operationRunning || path.isEmpty()) {
            session.log(MessageText(Msg::FetchPhotoFailed));
            return false;
        }
        pumpEvents();
        ResponseBuffer reply;
        // Each reply's first data byte flags the last block and the rest is image data; a reply
        // with no data byte fails.
        if (!RequestPage(session, Cmd::ReadPhoto, block == 0 ? PageFlag::First : PageFlag::Next,
                         [&key](std::uint8_t flag) { return PhotoBlockRequestData(flag, key); }, reply) ||
            reply.dataLength() < 1) {
            session.log(MessageText(Msg::FetchPhotoFailed));
            return false;
        }
        image.append(reinterpret_cast<const char *>(reply.data()) + 1, reply.dataLength() - 1);
        // A value of 1 ends the loop and any other value asks for the next block. The loop runs
        // until the terminal marks the last block, the operation stops or a request fails.
        if (reply.data()[0] == 1)
            break;
    }
    // A block taken for another's answer would put a foreign piece into the photo.
    if (!session.noSurplusSince(surplusMark)) {
        session.log(MessageText(Msg::FetchPhotoFailed));
        session.log(MessageText(Msg::AnswersOutOfStep));
        return false;
    }
    QString error;
    if (!savePhoto(path, image, &error)) {
        session.log(MessageText(Msg::FetchPhotoFailed));
        // The notice puts the path and Qt's error text in place of %s.
        session.surface().notice(MessageText(Msg::PhotoNotSaved).replace(QStringLiteral("%s"), error));
        return false;
    }
    return true;
}

bool FetchPhotos(TerminalSession &session, const MemTable &photos, const QList<int> &rows, const QString &photoFolder,
                 const PhotoProgress &progress)
{
    // An empty selection returns false without asking the operator.
    if (rows.isEmpty())
        return false;
    OperatorSurface &surface = session.surface();
    if (!surface.confirm(MessageText(Msg::ConfirmFetchPhotos), false))
        return false;
    const PhotoProgress gauge = progressOf(session, progress);
    gauge(static_cast<int>(rows.size()), 0);
    int done = 0;
    // Rows are fetched in the order given. The first failure shows one notice and skips the rest,
    // and files saved before it remain.
    for (int row : rows) {
        const auto key = PhotoKey::fromRow(photos.value(row, QStringLiteral("Ucode")).toString(),
                                           photos.value(row, QStringLiteral("USecond")).toString());
        if (!key || !FetchPhoto(session, *key, photoFolder)) {
            surface.notice(MessageText(Msg::FetchPhotoFailedBox));
            return false;
        }
        gauge(static_cast<int>(rows.size()), ++done);
    }
    surface.notice(MessageText(Msg::FetchPhotosDone));
    return true;
}

bool DeletePhoto(TerminalSession &session, const PhotoKey &key)
{
    ResponseBuffer r;
    return session.request(Cmd::DeletePhotos, key.encode(), r) && r.isSuccessfulReplyTo(Cmd::DeletePhotos);
}

bool DeleteAllPhotos(TerminalSession &session)
{
    ResponseBuffer r;
    return session.request(Cmd::DeletePhotos, DeleteAllPhotosData(), r) && r.isSuccessfulReplyTo(Cmd::DeletePhotos);
}

bool DeleteSelectedPhotos(TerminalSession &session, MemTable &photos, const QList<int> &rows,
                          const PhotoProgress &progress)
{
    if (rows.isEmpty())
        return false;
    OperatorSurface &surface = session.surface();
    if (!surface.confirm(MessageText(Msg::ConfirmDeletePhotos), false))
        return false;
    const PhotoProgress gauge = progressOf(session, progress);
    gauge(static_cast<int>(rows.size()), 0);
    // Deleted rows are only collected here, so the indexes in rows stay valid while keys are still
    // read from the table.
    QList<int> deleted;
    bool ok = true;
    for (int row : rows) {
        const auto key = PhotoKey::fromRow(photos.value(row, QStringLiteral("Ucode")).toString(),
                                           photos.value(row, QStringLiteral("USecond")).toString());
        if (!key || !DeletePhoto(session, *key)) {
            ok = false;
            break;
        }
        deleted << row;
        gauge(static_cast<int>(rows.size()), static_cast<int>(deleted.size()));
    }
    // Photos already gone from the terminal leave the list even when a later one failed.
    std::sort(deleted.begin(), deleted.end(), std::greater<int>());
    for (int row : deleted)
        photos.removeRows(row, 1);
    surface.notice(MessageText(ok ? Msg::DeletePhotosDone : Msg::DeletePhotosFailed));
    return ok;
}

bool DeleteEveryPhoto(TerminalSession &session, MemTable &photos)
{
    OperatorSurface &surface = session.surface();
    if (!surface.confirm(MessageText(Msg::ConfirmDeleteAllPhotos), false))
        return false;
    const bool ok = DeleteAllPhotos(session);
    // The table is emptied whether or not the terminal confirmed the delete.
    photos.clear();
    surface.notice(MessageText(ok ? Msg::DeletePhotosDone : Msg::DeletePhotosFailed));
    return ok;
}

bool PhotoCommand(TerminalSession &session, int row, const std::function<void(TerminalSession &)> &dialog)
{
    // Runs on the held terminal before the dialog. It marks the row reachable, reads the model (a
    // failed read marks it not reachable), then turns away models without the photo capability
    // with a log line naming the model. Only the Succeeded outcome returns true.
    auto prepare = [](TerminalSession &s) {
        TerminalList &list = s.list();
        list.markReachable(s.current.row, true);
        if (!GetTerminalModel(s)) {
            list.markReachable(s.current.row, false);
            return false;
        }
        if (!ModelHasCapability(s.current.model, CapTenFingersAndPhotos)) {
            s.log(MessageText(Msg::NotOnThisModel) + s.current.model);
            return false;
        }
        return true;
    };
    return RunDialogOnTerminal(session, row, prepare, dialog) == TerminalOutcome::Succeeded;
}

} // namespace velora
