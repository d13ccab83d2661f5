/*
 * Decides what terminals can do from the model texts they report, using case-sensitive substring
 * and exact-text tests. ModelHasCapability answers one numbered question about one model.
 * ClassifyModel maps a model to a family number by the first matching rule. DetectDeviceFamily
 * folds the models of all terminals into one station-wide family, and CapabilitiesOfFamily turns
 * that family into FamilyCapability flags.
 */
#include "store/device_family.h"

namespace velora {

namespace {

bool has(const QString &model, const char *part)
{
    return model.contains(QLatin1String(part));
}

bool is(const QString &model, const char *whole)
{
    return model == QLatin1String(whole);
}

bool startsWith(const QString &model, char c)
{
    // Checked for emptiness before at(0), so an empty model starts with nothing.
    return !model.isEmpty() && model.at(0) == QLatin1Char(c);
}

// withRkM lets "RK-M" models count. The bell schedule passes true and short messages pass false,
// so an RK-M model has the first but not the second.
bool bellSchedule(const QString &m, bool withRkM)
{
    return is(m, "RK866") || has(m, "R16") || is(m, "IK866") || has(m, "WG96") || has(m, "WQ96") ||
           startsWith(m, 'K') || (withRkM && has(m, "RK-M")) || has(m, "RK-L") || has(m, "RK-K") ||
           is(m, "IM7666") || is(m, "IM9666");
}

bool imModel(const QString &m)
{
    return is(m, "IM7666") || is(m, "IM9666");
}

} // namespace

bool ModelHasCapability(const QString &m, int capability)
{
    switch (capability) {
    case CapBellSchedule:
        return bellSchedule(m, true);
    // This is a negation, so any model none of the tests catch, an empty one included, has this
    // capability; the same holds for CapRemoteDoor.
    case CapFirmwarePersonLayout:
        return !(has(m, "WG") || has(m, "WQ") || has(m, "R8M") || has(m, "R8Z") || has(m, "RK-") ||
                 startsWith(m, 'K') || imModel(m));
    case CapNoFingerprint:
        return has(m, "IK") || has(m, "WQ") || has(m, "RK-K") || has(m, "K766") || has(m, "K4K");
    case CapNoNetworkSettings:
        return startsWith(m, 'M') || has(m, "RK-Y") || is(m, "RK-X_KU") || is(m, "RK-X");
    case CapRemoteDoor:
        return !(startsWith(m, 'M') || has(m, "RK-Y") || has(m, "RK-X"));
    // Both numbers share one answer: models starting with 'K', and the two IM models.
    case CapTenFingersAndPhotos:
    case CapNewRecordFormat:
        return startsWith(m, 'K') || imModel(m);
    case CapUtf8Names:
        // "K4" qualifies, "K766" does not.
        return startsWith(m, 'K') && !has(m, "K766");
    case CapNativeNames:
        return imModel(m);
    case CapShortMessages:
        return bellSchedule(m, false);
    case CapDoorZonesAndGroups:
        return is(m, "RK866") || has(m, "R16") || is(m, "IK866") || has(m, "WG96") || has(m, "WQ96") ||
               has(m, "RK-L") || has(m, "RK-K") || imModel(m);
    case CapStatusQuery:
        // Needs the literal "R16+"; a plain "R16" model answers false.
        return has(m, "WG96") || has(m, "WQ96") || has(m, "R16+");
    case CapOperationLogs:
        // Exact matches, so "K4K" is not "K4" here.
        return is(m, "K4") || is(m, "K9") || is(m, "K8");
    case CapExtendedIdentity:
        return is(m, "K4") || is(m, "K9") || is(m, "K8") || imModel(m);
    // Capability numbers without a case answer false for every model.
    default:
        return false;
    }
}

int ClassifyModel(const QString &m)
{
    struct Rule {
        int family;
        std::initializer_list<const char *> parts;
    };
    // First match wins: "K4K" before "K4", "R86" before "R8".
    static const Rule rules[] = {
        {1, {"RK-X-J", "RK-X-MZJ", "RK-X-KUJ", "RK-Y-J", "RK-Y-MZJ", "RK-Y-KUJ"}},
        {2, {"RK-M"}},
        {3, {"RK-L", "WG", "R16"}},
        {4, {"RK-K", "WQ"}},
        {7, {"K766"}},
        {11, {"K4K"}},
        {5, {"K4", "K8"}},
        {6, {"IM"}},
        {8, {"R86"}},
        {9, {"R8"}},
        {10, {"K9"}},
    };
    // Rules are tried in table order, and the parts within a rule in listed order; the first part
    // found anywhere in the model decides. "RK-Y-MZJ" gives 1, and "WQ96" gives 4. An empty or
    // unmatched model gives 0.
    for (const Rule &rule : rules)
        for (const char *part : rule.parts)
            if (has(m, part))
                return rule.family;
    return 0;
}

int DetectDeviceFamily(const QStringList &models)
{
    int family = 0;
    int first = 0;
    // Empty entries are skipped, but they still count in models.size() below.
    for (int i = 0; i < models.size(); ++i) {
        if (models[i].isEmpty())
            continue;
        const int cls = ClassifyModel(models[i]);
        // Families 3, 5, 10 and 11 end the scan at the first terminal that has one, and later
        // entries are not read.
        if (cls == 3 || cls == 5 || cls == 10 || cls == 11) {
            family = cls;
            break;
        }
        family = cls;
        // Only index 0 sets first. If the first entry is empty, first stays 0, and a later model
        // of another family turns the result to 3.
        if (i == 0) {
            first = cls;
            continue;
        }
        if (cls == first)
            continue;
        // A model whose family differs from the first one's makes the station mixed, family 3.
        family = 3;
        break;
    }
    // With two or more entries, empty ones included, anything but 3 or 5 becomes 3. For example,
    // ["K9","K9"] leaves the loop as 10 and ends as 3, while ["R86A"] alone stays 8.
    if (models.size() > 1 && family != 3 && family != 5)
        family = 3;
    return family;
}

FamilyCapabilities CapabilitiesOfFamily(int family)
{
    using C = FamilyCapability;
    // unrestricted is every flag except OperationLogs and TenFingerprints; families 3, 4, 5 and 10
    // are built by taking flags from it.
    const FamilyCapabilities unrestricted = C::BellSchedule | C::DoorZonesAndGroups | C::ShortMessages |
                                            C::StatusSwitch | C::RemoteDoor | C::NetworkSettings |
                                            C::FingerprintDownload | C::PersonUpload | C::AttendancePhotos |
                                            C::ClearAdministrators | C::UsbDiskExchange | C::CardNumbers |
                                            C::Fingerprints;
    switch (family) {
    // Family 0, an unread or unrecognised model, keeps only fingerprint download, person upload,
    // administrator clearing, USB exchange and fingerprints.
    case 0:
        return C::FingerprintDownload | C::PersonUpload | C::ClearAdministrators | C::UsbDiskExchange |
               C::Fingerprints;
    case 1:
        return C::NetworkSettings | C::FingerprintDownload | C::PersonUpload | C::ClearAdministrators |
               C::UsbDiskExchange | C::Fingerprints;
    case 2:
        return C::BellSchedule | C::RemoteDoor | C::NetworkSettings | C::FingerprintDownload | C::PersonUpload |
               C::ClearAdministrators | C::UsbDiskExchange | C::CardNumbers | C::Fingerprints;
    case 3:
        return unrestricted & ~FamilyCapabilities(C::StatusSwitch | C::AttendancePhotos);
    case 4:
        return unrestricted &
               ~FamilyCapabilities(C::FingerprintDownload | C::StatusSwitch | C::AttendancePhotos | C::Fingerprints);
    case 5:
        // Family 10 below gets the same set plus operation logs.
        return (unrestricted & ~FamilyCapabilities(C::DoorZonesAndGroups | C::AttendancePhotos)) | C::TenFingerprints;
    case 6:
        return unrestricted | C::TenFingerprints;
    case 7:
        return C::ShortMessages | C::RemoteDoor | C::NetworkSettings | C::PersonUpload | C::ClearAdministrators |
               C::UsbDiskExchange | C::CardNumbers;
    case 8:
    case 9:
        return C::RemoteDoor | C::NetworkSettings | C::FingerprintDownload | C::PersonUpload | C::CardNumbers |
               C::Fingerprints;
    case 10:
        return (unrestricted & ~FamilyCapabilities(C::DoorZonesAndGroups | C::AttendancePhotos)) | C::OperationLogs |
               C::TenFingerprints;
    case 11:
        return C::BellSchedule | C::ShortMessages | C::StatusSwitch | C::RemoteDoor | C::NetworkSettings |
               C::ClearAdministrators | C::UsbDiskExchange | C::CardNumbers;
    default:
        return unrestricted;
    }
}

} // namespace velora
