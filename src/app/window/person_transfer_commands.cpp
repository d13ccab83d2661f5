/*
 * Runs the commands that move persons between the database and the terminals for the persons tab.
 * attach() gives this object three optional callbacks on the tab (read the selected persons,
 * enable the person views, reload after permissions change) and routes the tab's transfer requests
 * to the matching command. run() builds a transfer context from the station's database, folder and
 * AutoDisconnect setting and passes it to RunPersonCommand. syncTerminals() copies one terminal's
 * persons to the other ticked terminals. A callback that was never set is skipped.
 */
#include "app/window/person_transfer_commands.h"

#include "app/core/station.h"
#include "app/window/persons_tab.h"
#include "app/window/ribbon_tab.h"
#include "session/operator_surface.h"
#include "text/messages.h"
#include "ui/message_box.h"

namespace velora {

PersonTransferCommands::PersonTransferCommands(WindowFrame &frame, QObject *parent) : QObject(parent), m_frame(frame)
{
}

void PersonTransferCommands::attach(PersonsTab &tab)
{
    // The lambdas hold a reference to the tab, so they stay valid only as long as the tab does.
    // Each selected row is copied into a StationPerson.
    selectedPersons = [&tab] {
        QList<StationPerson> persons;
        for (const PersonRow &p : tab.selectedPersons())
            persons << StationPerson{p.userid, p.name, p.pwd, p.cardnum, p.groupid, p.userFlag, p.mgFlag};
        return persons;
    };
    setPersonViewsEnabled = [&tab](bool enabled) { tab.setPersonsEnabled(enabled); };
    permissionsChanged = [&tab] { tab.reloadPersons(); };
    connect(&tab, &PersonsTab::transferRequested, this, [this](PersonsTab::Transfer kind) {
        switch (kind) {
        case PersonsTab::Transfer::DownloadTemplates:
            downloadFingerprints();
            break;
        case PersonsTab::Transfer::UploadPersons:
            upload();
            break;
        case PersonsTab::Transfer::DeleteFromTerminals:
            deleteFromTerminals();
            break;
        case PersonsTab::Transfer::StartEnrollment:
            startEnrollment();
            break;
        case PersonsTab::Transfer::SyncTerminals:
            syncTerminals();
            break;
        }
    });
    // Marks all five transfers as available on the tab once they are wired.
    for (const auto kind : {PersonsTab::Transfer::DownloadTemplates, PersonsTab::Transfer::UploadPersons,
                            PersonsTab::Transfer::DeleteFromTerminals, PersonsTab::Transfer::StartEnrollment,
                            PersonsTab::Transfer::SyncTerminals})
        tab.setTransferAvailable(kind, true);
}

void PersonTransferCommands::run(PersonCommand command)
{
    Station &station = m_frame.station();
    // Without a database connection no command runs.
    if (!station.databaseConnected)
        return;
    PersonTransferContext context(station.tdm, station.appDir.path(), station.settings.AutoDisconnect);
    const bool onSelection = NeedsSelectedPersons(command);
    if (onSelection && selectedPersons)
        context.selected = selectedPersons();
    // The person views are disabled only around commands that work on selected persons, and they
    // are enabled again once the command returns.
    if (onSelection && setPersonViewsEnabled)
        setPersonViewsEnabled(false);
    RunPersonCommand(station.session, command, context);
    if (onSelection && setPersonViewsEnabled)
        setPersonViewsEnabled(true);
    // Only Backup and Delete make the tab reload its persons afterwards.
    if ((command == PersonCommand::Backup || command == PersonCommand::Delete) && permissionsChanged)
        permissionsChanged();
}

void PersonTransferCommands::backup()
{
    run(PersonCommand::Backup);
}

void PersonTransferCommands::restore()
{
    run(PersonCommand::Restore);
}

void PersonTransferCommands::downloadFingerprints()
{
    run(PersonCommand::DownloadTemplates);
}

void PersonTransferCommands::upload()
{
    run(PersonCommand::Upload);
}

void PersonTransferCommands::deleteFromTerminals()
{
    run(PersonCommand::Delete);
}

void PersonTransferCommands::startEnrollment()
{
    // Without a terminal the command would do nothing at all; the operator hears why.
    if (m_frame.station().list.rowCount() == 0) {
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::NoTerminalTicked));
        return;
    }
    StartEnrollmentOnFirstTerminal(m_frame.station().session);
}

void PersonTransferCommands::syncTerminals()
{
    // The source is the current terminal row and the targets are the ticked rows other than the
    // source. For example, with row 2 current and rows 0, 2 and 3 ticked, the targets are 0 and 3,
    // and the confirmation names both captions joined by ", ".
    Station &station = m_frame.station();
    if (!station.databaseConnected)
        return;
    TerminalList &list = station.list;
    const int source = m_frame.currentTerminalRow();
    if (source < 0 || source >= list.rowCount()) {
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::SyncNoSource));
        return;
    }
    QList<int> targets;
    QStringList targetCaptions;
    for (int row : list.tickedRows()) {
        if (row == source)
            continue;
        targets << row;
        targetCaptions << list.row(row).caption();
    }
    const QString sourceCaption = list.row(source).caption();
    // A source with no other ticked row gets a notice naming it, and nothing is copied.
    if (targets.isEmpty()) {
        ShowNotice(m_frame.dialogParent(), MessageText(Msg::SyncNoTargets).arg(sourceCaption));
        return;
    }
    if (!AskOkCancel(m_frame.dialogParent(),
                     MessageText(Msg::ConfirmSync).arg(sourceCaption, targetCaptions.join(QStringLiteral(", ")))))
        return;

    // The copy ticks the source, then the targets, as it goes.
    const QList<int> ticked = list.tickedRows();
    PersonTransferContext context(station.tdm, station.appDir.path(), station.settings.AutoDisconnect);
    if (setPersonViewsEnabled)
        setPersonViewsEnabled(false);
    const bool copied = CopyTerminalPersons(station.session, context, source, targets);
    // Every row ends up ticked exactly as before the copy; in the example above, rows 0, 2 and 3.
    for (int row = 0; row < list.rowCount(); ++row)
        list.setTicked(row, ticked.contains(row));
    if (setPersonViewsEnabled)
        setPersonViewsEnabled(true);
    // If the copy failed, nothing was backed up and the source's connected field is not "1", the
    // log says the source could not be read. Any other failure logs that the sync is incomplete.
    if (!copied && context.backedUp.isEmpty() && list.row(source).connected != QLatin1String("1"))
        station.session.surface().infoLog(MessageText(Msg::SyncSourceUnread).arg(sourceCaption));
    else if (!copied)
        station.session.surface().infoLog(MessageText(Msg::SyncIncomplete));
    // The targets' UserPower rows are new: the grid's "机器" column shows them.
    if (permissionsChanged)
        permissionsChanged();
}

} // namespace velora
