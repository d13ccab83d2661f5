#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

namespace velora {

class MemTable;
class TDM;
class TerminalSession;

// The dialog's gauge (maximum, position); without one the station's progress bar.
using PhotoProgress = std::function<void(int maximum, int position)>;

// Attendance photos ("比对图像管理"): the photos a terminal takes at each
// verification, commands 0x2A-0x2D.
namespace AttendancePhoto {
constexpr int KeySize = 9;
constexpr int PageSize = 50;
} // namespace AttendancePhoto

// A photo on the terminal: person id (5 bytes) and the time it was taken
// (4 bytes, seconds from 2000-01-02 00:00:00), both big-endian.
struct PhotoKey {
    std::uint64_t person = 0;
    std::uint32_t seconds = 0;

    QByteArray encode() const;
    static PhotoKey decode(const std::uint8_t *nineBytes);
    QDateTime time() const;
    // "123_20120503081530.jpg": only digits, an underscore and the extension,
    // so that no terminal's data can lead the file out of the photo folder.
    QString fileName() const;
    // From a listed row: Ucode (decimal) and USecond (8 hexadecimal digits).
    static std::optional<PhotoKey> fromRow(const QString &ucode, const QString &usecond);

    bool operator==(const PhotoKey &o) const { return person == o.person && seconds == o.seconds; }
};

QByteArray PhotoListRequestData(std::uint8_t flag, int asked);
QByteArray PhotoBlockRequestData(std::uint8_t flag, const PhotoKey &key);
// Nine 0xFF bytes.
QByteArray DeleteAllPhotosData();
// The keys of a 0x2B page; nothing when the page claims more entries than
// asked or than its bytes hold.
std::optional<QList<PhotoKey>> DecodePhotoListPage(const QByteArray &data, int asked);

// The photo's file in the folder, or empty when the name would leave it.
QString PhotoFilePath(const QString &photoFolder, const PhotoKey &key);
// The file of a listed row (empty when the row has no valid key).
QString PhotoFilePathOfRow(const QString &photoFolder, const MemTable &photos, int row);

// 0x2A: the number of photos (24 bits). No line.
bool ReadPhotoCount(TerminalSession &session, std::uint32_t *count);

// S_ReadInfo: MemAttPic rebuilt page by page with names and departments;
// Msg179 / Msg48 / Msg178 / Msg180 lines, the Msg178 box on failure.
bool ListPhotos(TerminalSession &session, const TDM *db, MemTable &photos, const PhotoProgress &progress = {});
// One photo, block by block into memory; the file is written only once the
// last block is in, and replaced whole (a fetch cut short leaves no file and
// keeps an older one). Msg186 line on failure.
bool FetchPhoto(TerminalSession &session, const PhotoKey &key, const QString &photoFolder);
// S_ReadFile: asks Msg185, fetches each selected row, the Msg186 box at the
// first failure, Msg187 after the last.
bool FetchPhotos(TerminalSession &session, const MemTable &photos, const QList<int> &rows, const QString &photoFolder,
                 const PhotoProgress &progress = {});
// 0x2D with one key, or nine 0xFF bytes for all.
bool DeletePhoto(TerminalSession &session, const PhotoKey &key);
bool DeleteAllPhotos(TerminalSession &session);
// S_Delsel: asks Msg184, deletes each selected photo (stopping with the
// Msg182 box at the first failure); the deleted rows leave the list; Msg183.
bool DeleteSelectedPhotos(TerminalSession &session, MemTable &photos, const QList<int> &rows,
                          const PhotoProgress &progress = {});
// S_Delall: asks Msg181; the list is emptied; Msg183 or Msg182.
bool DeleteEveryPhoto(TerminalSession &session, MemTable &photos);

// S_AttPic: the model, then the dialog with the link held open on models
// with photos (others: the Msg99 line).
bool PhotoCommand(TerminalSession &session, int row, const std::function<void(TerminalSession &)> &dialog);

} // namespace velora
