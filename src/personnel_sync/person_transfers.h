#pragma once

#include "personnel_sync/person_encoding.h"
#include "session/batch_run.h"

#include <QList>
#include <QString>

namespace velora {

class TDM;
class TerminalSession;

// What the person transfers share over one command: the database, the station
// folder (its Template/ holds the fingerprints), AutoDisconnect and, for the
// commands on selected persons, the persons selected in the grid. The context
// must outlive the command.
struct PersonTransferContext {
    PersonTransferContext(TDM &database, QString stationFolder, bool autoDisconnectSetting)
        : dm(database), appDir(std::move(stationFolder)), autoDisconnect(autoDisconnectSetting)
    {
    }

    TDM &dm;
    QString appDir;
    bool autoDisconnect = false;
    // The selected rows of the person grid, in selection order.
    QList<StationPerson> selected;

    // What the commands tell beside their message-pane lines.
    struct BackedUpPerson {
        QString userid;
        int privilege = 0;
    };
    QList<BackedUpPerson> backedUp;  // persons stored by backups, in terminal order
    int personsNotStored = 0;        // backed-up persons the database refused
    int personsRefused = 0;          // persons whose values the wire cannot carry
    int damagedTemplateFiles = 0;    // template files not sent because they hold no template
    int templateFilesNotSaved = 0;   // templates read but not written to their files
    int failuresOnTerminal = 0;      // writes, reads and deletions the terminal refused or did not answer
};

// The per-terminal steps; each needs the link open and OperationRunning set,
// and ends unsuccessfully as soon as Stop (or AutoDisconnect) clears it.

// Every person of the terminal into MemUser page by page, then into the
// database person by person, each with its fingerprints.
bool BackupPersons(TerminalSession &session, PersonTransferContext &context);
// Every person the database assigns to the terminal, in batches, with the
// fingerprints of those the terminal stored.
bool RestorePersons(TerminalSession &session, PersonTransferContext &context);
// The selected persons that may go to this terminal, with their fingerprints.
bool UploadPersons(TerminalSession &session, PersonTransferContext &context);
// The fingerprints of the selected persons into their template files.
bool DownloadTemplates(TerminalSession &session, PersonTransferContext &context);
// The selected persons from the terminal; their UserPower rows follow.
bool DeletePersonsFromTerminal(TerminalSession &session, PersonTransferContext &context);

// The ribbon commands.
enum class PersonCommand {
    Backup,             // S_Backup "备份人员"
    Restore,            // S_Restore "恢复人员"
    DownloadTemplates,  // S_DownFP "下载指纹"
    Upload,             // S_UpFP "上传人员及指纹"
    Delete,             // S_DelU2 "从设备删除人员"
};
bool NeedsSelectedPersons(PersonCommand command);
BatchPlan PersonCommandBatch(PersonCommand command, PersonTransferContext &context);

// A ribbon command from start to end: no ticked terminal (Msg40), then for the
// commands on selected persons no selection (NoSelected), then the
// confirmation and the batch. False when nothing ran.
bool RunPersonCommand(TerminalSession &session, PersonCommand command, PersonTransferContext &context);

// Button3 "登记指纹": enrollment of person 1 on the first terminal of the list,
// ticked or not, without asking.
bool StartEnrollmentOnFirstTerminal(TerminalSession &session);
// The same on the terminal of one list row; the row is marked reachable or not.
bool StartEnrollmentOnTerminal(TerminalSession &session, int row);

// Every person and fingerprint of one terminal onto others: a backup of the
// source, UserPower rows for the targets with the privilege the source gave,
// and an upload of those persons to each target, without asking (the caller
// asks the operator once for the whole copy). True when every step of every
// terminal succeeded.
bool CopyTerminalPersons(TerminalSession &session, PersonTransferContext &context, int sourceRow,
                         const QList<int> &targetRows);

} // namespace velora
