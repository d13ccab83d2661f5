#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace velora {

class OperatorSurface;
class StatusCache;
class TDM;

// Where the station keeps fingerprint templates (its template files): what
// the person passes read and write. Unset, templates are left alone.
struct TemplateAccess {
    // Writes the 338 template bytes of a person's finger slot (1-10), replacing what was there.
    std::function<bool(std::uint64_t personId, int slot, const QByteArray &fingerTemplate)> write;
    // The template of a person's finger slot; empty when none is enrolled or the file is unusable.
    std::function<QByteArray(std::uint64_t personId, int slot)> read;
};

// What the USB-disk commands work with. Lines go to the message pane; the
// window clears it where a pass begins, the command line has nothing to clear.
struct UsbExchange {
    const TDM &dm;
    const StatusCache &statuses;
    OperatorSurface &surface;
    int deviceFamily = 0;  // DeviceType
    TemplateAccess templates;
    std::function<void()> clearMessages;

    // Families 5, 10 and 11 keep their files in TAMRO-C.
    bool tamroFamily() const { return deviceFamily == 5 || deviceFamily == 10 || deviceFamily == 11; }
};

// How a command went, for the command line's exit code.
struct UsbOutcome {
    int files = 0;        // files read or written
    int badFiles = 0;     // files reported and skipped, or left unfinished
    qint64 total = 0;     // records the files announced
    qint64 stored = 0;    // of them stored
    bool failed = false;  // the command could not do its work (message told)
};

// "从U盘读取记录": the KQ files of TAMRO-C, then bak.kq of every number folder.
UsbOutcome ReadRecordsFromDisk(UsbExchange &x, const QString &driveRoot);
// One record file; terminalNumber applies to families other than 5, 10, 11.
UsbOutcome ImportRecordFile(UsbExchange &x, const QString &path);

// "从U盘读取人员信息": the person files (and the template files beside them) of the drive.
UsbOutcome ReadPersonsFromDisk(UsbExchange &x, const QString &driveRoot);

// "备份人员信息到U盘": every person of the database and their templates, in
// TAMRO-C (YG, ZW) and at the root (bak.yg2, bak.yg5, bak.zw). Each file is
// written under a temporary name and renamed when complete.
UsbOutcome BackupPersonsToDisk(UsbExchange &x, const QString &driveRoot);

} // namespace velora
