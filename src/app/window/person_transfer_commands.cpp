#include "app/window/person_transfer_commands.h"

#include "app/core/station.h"
#include "app/window/persons_tab.h"
#include "app/window/ribbon_tab.h"

namespace velora {

PersonTransferCommands::PersonTransferCommands(WindowFrame &frame, QObject *parent) : QObject(parent), m_frame(frame)
{
}

void PersonTransferCommands::attach(PersonsTab &tab)
{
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
        }
    });
    for (const auto kind : {PersonsTab::Transfer::DownloadTemplates, PersonsTab::Transfer::UploadPersons,
                            PersonsTab::Transfer::DeleteFromTerminals, PersonsTab::Transfer::StartEnrollment})
        tab.setTransferAvailable(kind, true);
}

void PersonTransferCommands::run(PersonCommand command)
{
    Station &station = m_frame.station();
    if (!station.databaseConnected)
        return;
    PersonTransferContext context(station.tdm, station.appDir.path(), station.settings.AutoDisconnect);
    const bool onSelection = NeedsSelectedPersons(command);
    if (onSelection && selectedPersons)
        context.selected = selectedPersons();
    if (onSelection && setPersonViewsEnabled)
        setPersonViewsEnabled(false);
    RunPersonCommand(station.session, command, context);
    if (onSelection && setPersonViewsEnabled)
        setPersonViewsEnabled(true);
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
    StartEnrollmentOnFirstTerminal(m_frame.station().session);
}

} // namespace velora
