#pragma once

#include "personnel_sync/person_encoding.h"
#include "personnel_sync/person_transfers.h"

#include <QList>
#include <QObject>
#include <functional>

namespace velora {

class PersonsTab;
class WindowFrame;

// The person transfers as the window runs them: "备份人员" and "恢复人员" of
// the terminal tab, the group "人员通讯管理" of the persons tab ("下载指纹",
// "上传人员及指纹", "从设备删除人员") and "登记指纹". The persons tab tells which
// persons are selected and takes back its grid and department tree meanwhile.
class PersonTransferCommands : public QObject {
    Q_OBJECT
public:
    PersonTransferCommands(WindowFrame &frame, QObject *parent);

    // The selected rows of the person grid, in selection order.
    std::function<QList<StationPerson>()> selectedPersons;
    // The person grid and the department tree, off while a command on selected persons runs.
    std::function<void(bool enabled)> setPersonViewsEnabled;
    // UserPower changed (backup, delete): the grid's "机器" column reads it again.
    std::function<void()> permissionsChanged;

    // Serves the persons tab's group "人员通讯管理": its selection, its grid
    // and tree while a command runs, its buttons.
    void attach(PersonsTab &tab);

    void backup();                // S_Backup
    void restore();               // S_Restore
    void downloadFingerprints();  // S_DownFP
    void upload();                // S_UpFP
    void deleteFromTerminals();   // S_DelU2
    void startEnrollment();       // Button3
    // S_SyncTerminals: every person and fingerprint of the terminal selected in
    // the terminal list onto the ticked terminals, after the operator agreed.
    // The ticks are as before afterwards.
    void syncTerminals();

private:
    void run(PersonCommand command);

    WindowFrame &m_frame;
};

} // namespace velora
