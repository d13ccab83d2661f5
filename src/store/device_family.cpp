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
    return !model.isEmpty() && model.at(0) == QLatin1Char(c);
}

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
    case CapFirmwarePersonLayout:
        return !(has(m, "WG") || has(m, "WQ") || has(m, "R8M") || has(m, "R8Z") || has(m, "RK-") ||
                 startsWith(m, 'K') || imModel(m));
    case CapNoFingerprint:
        return has(m, "IK") || has(m, "WQ") || has(m, "RK-K") || has(m, "K766") || has(m, "K4K");
    case CapNoNetworkSettings:
        return startsWith(m, 'M') || has(m, "RK-Y") || is(m, "RK-X_KU") || is(m, "RK-X");
    case CapRemoteDoor:
        return !(startsWith(m, 'M') || has(m, "RK-Y") || has(m, "RK-X"));
    case CapTenFingersAndPhotos:
    case CapNewRecordFormat:
        return startsWith(m, 'K') || imModel(m);
    case CapUtf8Names:
        return startsWith(m, 'K') && !has(m, "K766");
    case CapNativeNames:
        return imModel(m);
    case CapShortMessages:
        return bellSchedule(m, false);
    case CapDoorZonesAndGroups:
        return is(m, "RK866") || has(m, "R16") || is(m, "IK866") || has(m, "WG96") || has(m, "WQ96") ||
               has(m, "RK-L") || has(m, "RK-K") || imModel(m);
    case CapStatusQuery:
        return has(m, "WG96") || has(m, "WQ96") || has(m, "R16+");
    case CapOperationLogs:
        return is(m, "K4") || is(m, "K9") || is(m, "K8");
    case CapExtendedIdentity:
        return is(m, "K4") || is(m, "K9") || is(m, "K8") || imModel(m);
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
    for (int i = 0; i < models.size(); ++i) {
        if (models[i].isEmpty())
            continue;
        const int cls = ClassifyModel(models[i]);
        if (cls == 3 || cls == 5 || cls == 10 || cls == 11) {
            family = cls;
            break;
        }
        family = cls;
        if (i == 0) {
            first = cls;
            continue;
        }
        if (cls == first)
            continue;
        family = 3;
        break;
    }
    if (models.size() > 1 && family != 3 && family != 5)
        family = 3;
    return family;
}

QStringList FamilyVisibility::familyCommands()
{
    return {QStringLiteral("S_SetRing"), QStringLiteral("S_SetGroup"), QStringLiteral("S_Message"),
            QStringLiteral("S_Status"),  QStringLiteral("S_OpenDoor"), QStringLiteral("S_Setlan"),
            QStringLiteral("S_DownFP"),  QStringLiteral("S_UpFP"),     QStringLiteral("S_AttPic"),
            QStringLiteral("S_ClearMG"), QStringLiteral("S_DownLoadLog"), QStringLiteral("S_ListLog")};
}

QStringList FamilyVisibility::familyColumns()
{
    QStringList columns{QStringLiteral("卡号")};
    for (int i = 1; i <= 10; ++i)
        columns << QStringLiteral("指纹%1").arg(i);
    return columns;
}

FamilyVisibility FamilyVisibility::forFamily(int family)
{
    FamilyVisibility v;
    // The baseline: the log commands and fingers 3 to 10 hidden, everything else shown.
    v.hiddenCommands = {QStringLiteral("S_DownLoadLog"), QStringLiteral("S_ListLog")};
    QSet<QString> fingers3to10;
    for (int i = 3; i <= 10; ++i)
        fingers3to10.insert(QStringLiteral("指纹%1").arg(i));
    v.hiddenColumns = fingers3to10;
    const QString card = QStringLiteral("卡号");
    const QSet<QString> fingers1and2{QStringLiteral("指纹1"), QStringLiteral("指纹2")};
    auto hide = [&v](std::initializer_list<const char *> names) {
        for (const char *n : names)
            v.hiddenCommands.insert(QString::fromLatin1(n));
    };
    switch (family) {
    case 0:
        hide({"S_SetRing", "S_SetGroup", "S_Message", "S_Status", "S_OpenDoor", "S_Setlan", "S_AttPic"});
        v.hiddenColumns.insert(card);
        break;
    case 1:
        hide({"S_SetRing", "S_SetGroup", "S_Message", "S_Status", "S_OpenDoor", "S_AttPic"});
        v.hiddenColumns.insert(card);
        break;
    case 2:
        hide({"S_SetGroup", "S_Message", "S_Status", "S_AttPic"});
        break;
    case 3:
        hide({"S_Status", "S_AttPic"});
        break;
    case 4:
        hide({"S_DownFP", "S_Status", "S_AttPic"});
        v.hiddenColumns.unite(fingers1and2);
        break;
    case 5:
        hide({"S_SetGroup", "S_AttPic"});
        v.hiddenColumns.subtract(fingers3to10);
        break;
    case 6:
        v.hiddenColumns.subtract(fingers3to10);
        break;
    case 7:
        hide({"S_SetRing", "S_SetGroup", "S_DownFP", "S_Status", "S_AttPic"});
        v.hiddenColumns.unite(fingers1and2);
        break;
    case 8:
    case 9:
        hide({"S_ClearMG", "S_Message", "S_SetRing", "S_SetGroup", "S_AttPic", "S_Status"});
        v.hiddenTabs.insert(QStringLiteral("U 盘管理"));
        break;
    case 10:
        hide({"S_SetGroup", "S_AttPic"});
        v.hiddenCommands.remove(QStringLiteral("S_DownLoadLog"));
        v.hiddenCommands.remove(QStringLiteral("S_ListLog"));
        v.hiddenColumns.subtract(fingers3to10);
        break;
    case 11:
        hide({"S_SetGroup", "S_AttPic", "S_DownFP", "S_UpFP"});
        v.hiddenColumns.unite(fingers1and2);
        v.hiddenColumns.unite(fingers3to10);
        break;
    default:
        break;
    }
    return v;
}

} // namespace velora
