#pragma once

#include <QFlags>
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

// What terminals of the station-wide family can do, one flag per kind of
// work the station offers for them. Only the window knows which of its
// commands, tabs and grid columns stand for a capability.
enum class FamilyCapability : quint32 {
    BellSchedule = 1u << 0,
    DoorZonesAndGroups = 1u << 1,
    ShortMessages = 1u << 2,
    StatusSwitch = 1u << 3,
    RemoteDoor = 1u << 4,
    NetworkSettings = 1u << 5,
    FingerprintDownload = 1u << 6,  // fingerprints from the terminal to the station
    PersonUpload = 1u << 7,         // persons and their fingerprints to the terminal
    AttendancePhotos = 1u << 8,
    ClearAdministrators = 1u << 9,
    OperationLogs = 1u << 10,
    UsbDiskExchange = 1u << 11,
    CardNumbers = 1u << 12,
    Fingerprints = 1u << 13,     // the first two fingers of a person
    TenFingerprints = 1u << 14,  // fingers 3 to 10
};
Q_DECLARE_FLAGS(FamilyCapabilities, FamilyCapability)
Q_DECLARE_OPERATORS_FOR_FLAGS(FamilyCapabilities)

// The capabilities of a family (0 to 11); any other number gets those of a
// terminal nobody restricted: everything but operation logs and ten fingers.
FamilyCapabilities CapabilitiesOfFamily(int family);

} // namespace velora
