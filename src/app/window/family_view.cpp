/*
 * Maps each device-family capability to the window elements that stand for it, and turns a
 * family's capability flags into sets of command names, ribbon tabs and person-grid column
 * captions to hide. CapabilityViews holds one fixed table. FamilyView::of walks that table and
 * gathers the names of every entry whose capability the family lacks.
 */
#include "app/window/family_view.h"

namespace velora {

namespace {

// Gives captions for fingerprint columns first through last inclusive. For example, fingers(3, 10)
// yields eight captions, 指纹3 through 指纹10. A first greater than last yields an empty list.
QStringList fingers(int first, int last)
{
    QStringList columns;
    for (int i = first; i <= last; ++i)
        columns << QStringLiteral("指纹%1").arg(i);
    return columns;
}

} // namespace

const QList<CapabilityView> &CapabilityViews()
{
    using C = FamilyCapability;
    // The table is a function-local static, so it is built on the first call only and fingers()
    // runs just once per entry.
    static const QList<CapabilityView> views{
        {C::BellSchedule, {QStringLiteral("S_SetRing")}, {}, {}},
        {C::DoorZonesAndGroups, {QStringLiteral("S_SetGroup")}, {}, {}},
        {C::ShortMessages, {QStringLiteral("S_Message")}, {}, {}},
        {C::StatusSwitch, {QStringLiteral("S_Status")}, {}, {}},
        {C::RemoteDoor, {QStringLiteral("S_OpenDoor")}, {}, {}},
        {C::NetworkSettings, {QStringLiteral("S_Setlan")}, {}, {}},
        {C::FingerprintDownload, {QStringLiteral("S_DownFP")}, {}, {}},
        {C::PersonUpload, {QStringLiteral("S_UpFP"), QStringLiteral("S_SyncTerminals")}, {}, {}},
        {C::AttendancePhotos, {QStringLiteral("S_AttPic")}, {}, {}},
        {C::ClearAdministrators, {QStringLiteral("S_ClearMG")}, {}, {}},
        {C::OperationLogs, {QStringLiteral("S_DownLoadLog"), QStringLiteral("S_ListLog")}, {}, {}},
        {C::UsbDiskExchange, {}, {QStringLiteral("RibbonTab5")}, {}},
        {C::CardNumbers, {}, {}, {QStringLiteral("卡号")}},
        {C::Fingerprints, {}, {}, fingers(1, 2)},
        {C::TenFingerprints, {}, {}, fingers(3, 10)},
    };
    return views;
}

FamilyView FamilyView::of(FamilyCapabilities capabilities)
{
    FamilyView view;
    for (const CapabilityView &v : CapabilityViews()) {
        // A capability the family has hides nothing; only missing ones add names. Because the
        // results are sets, a name listed under two missing capabilities appears once.
        if (capabilities.testFlag(v.capability))
            continue;
        for (const QString &name : v.commands)
            view.hiddenCommands.insert(name);
        for (const QString &name : v.tabs)
            view.hiddenTabs.insert(name);
        for (const QString &name : v.columns)
            view.hiddenColumns.insert(name);
    }
    return view;
}

} // namespace velora
