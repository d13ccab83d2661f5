#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

namespace velora {

// What a terminal model can do, by number. The model string is the one the
// terminal reports (command 0x48).
enum Capability : int {
    CapBellSchedule = 1,
    CapFirmwarePersonLayout = 2,
    CapNoFingerprint = 3,
    CapNoNetworkSettings = 4,
    CapRemoteDoor = 5,
    CapTenFingersAndPhotos = 6,
    CapUtf8Names = 7,
    CapNativeNames = 8,
    CapShortMessages = 9,
    CapDoorZonesAndGroups = 10,
    CapNewRecordFormat = 11,
    CapStatusQuery = 12,
    CapOperationLogs = 13,
    CapExtendedIdentity = 14,
};

bool ModelHasCapability(const QString &model, int capability);

// The family (0 to 11) a single model belongs to.
int ClassifyModel(const QString &model);

// The station-wide family from the models of every terminal in the list, in
// list order (empty texts for terminals whose model was not read yet).
int DetectDeviceFamily(const QStringList &modelsInListOrder);

// What the window shows for a family: the commands (object names) and
// person-grid columns ("卡号", "指纹1" ... "指纹10") to hide, and the ribbon tabs
// to hide. Everything not listed is shown.
struct FamilyVisibility {
    QSet<QString> hiddenCommands;
    QSet<QString> hiddenColumns;
    QSet<QString> hiddenTabs;

    static FamilyVisibility forFamily(int family);
    // Every command, column and tab whose visibility depends on the family.
    static QStringList familyCommands();
    static QStringList familyColumns();
};

} // namespace velora
