/*
 * Pins down how device model strings map to family numbers and to capability answers.
 * ClassifyModel gives the family of one model, and ModelHasCapability answers a numbered
 * capability for a model. DetectDeviceFamily picks a single family for a list of models read from
 * several terminals. CapabilitiesOfFamily gives the FamilyCapabilities flags a family allows. The
 * data rows are the expected answers, and the last test also checks that every flag a family holds
 * has a short name in its own table.
 */
#include "store/device_family.h"

#include <QTest>

using namespace velora;

class TestDeviceFamily : public QObject {
    Q_OBJECT
private slots:
    void classify_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("family");
        // Close names land in different families: K4K is 11 but K4 is 5, and RK-M2 is 2. A model
        // matching nothing, such as X100, gives 0.
        const QList<QPair<const char *, int>> rows{
            {"RK-X-J", 1}, {"RK-Y-KUJ", 1}, {"RK-M2", 2}, {"RK-L", 3}, {"WG96", 3}, {"R16+", 3},
            {"RK-K", 4},   {"WQ96", 4},     {"K766", 7},  {"K4K", 11}, {"K4", 5},   {"K8", 5},
            {"RK866", 5},  {"IK866", 5},    {"IM7666", 6}, {"R86", 8}, {"R8M", 9}, {"K9", 10},
            {"X100", 0},
        };
        // The model string is also the row's name.
        for (const auto &[model, family] : rows)
            QTest::newRow(model) << QString::fromLatin1(model) << family;
    }

    void classify()
    {
        QFETCH(QString, model);
        QFETCH(int, family);
        QCOMPARE(ClassifyModel(model), family);
    }

    void capabilities_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("capability");
        QTest::addColumn<bool>("holds");
        // Keeps each row to its name, model, capability number and expected answer.
        auto row = [](const char *name, const char *model, int cap, bool holds) {
            QTest::newRow(name) << QString::fromLatin1(model) << cap << holds;
        };
        row("bell R16+", "R16+", CapBellSchedule, true);
        row("bell K-first", "K9", CapBellSchedule, true);
        row("bell RK-M", "RK-M", CapBellSchedule, true);
        row("bell R8M", "R8M", CapBellSchedule, false);
        row("messages RK-M", "RK-M", CapShortMessages, false);
        row("messages RK-L", "RK-L", CapShortMessages, true);
        row("firmware layout R16", "R16", CapFirmwarePersonLayout, true);
        row("firmware layout R8M", "R8M", CapFirmwarePersonLayout, false);
        row("firmware layout K4", "K4", CapFirmwarePersonLayout, false);
        row("no fingerprint IK866", "IK866", CapNoFingerprint, true);
        row("no fingerprint K4K", "K4K", CapNoFingerprint, true);
        row("no network M-first", "M200", CapNoNetworkSettings, true);
        // RK-X lacks network settings only as the exact name; RK-X-J, which starts the same way,
        // keeps them.
        row("no network RK-X exact", "RK-X", CapNoNetworkSettings, true);
        row("no network RK-X-J", "RK-X-J", CapNoNetworkSettings, false);
        row("remote door R16", "R16", CapRemoteDoor, true);
        row("remote door RK-X-J", "RK-X-J", CapRemoteDoor, false);
        row("ten fingers IM9666", "IM9666", CapTenFingersAndPhotos, true);
        row("utf8 K9", "K9", CapUtf8Names, true);
        row("utf8 K766", "K766", CapUtf8Names, false);
        row("native IM7666", "IM7666", CapNativeNames, true);
        row("door zones WQ96", "WQ96", CapDoorZonesAndGroups, true);
        row("door zones K9", "K9", CapDoorZonesAndGroups, false);
        row("new format K4", "K4", CapNewRecordFormat, true);
        row("new format R16", "R16", CapNewRecordFormat, false);
        row("status query R16+", "R16+", CapStatusQuery, true);
        row("status query R16", "R16", CapStatusQuery, false);
        row("logs K8", "K8", CapOperationLogs, true);
        // RK866 contains "K8" yet has no operation logs, so a model is not matched by substring
        // for this capability.
        row("logs K8 substring", "RK866", CapOperationLogs, false);
        row("identity IM7666", "IM7666", CapExtendedIdentity, true);
        // Capability numbers outside the known set, including 0, answer false instead of failing.
        row("unknown number", "K4", 15, false);
        row("number zero", "K4", 0, false);
    }

    void capabilities()
    {
        QFETCH(QString, model);
        QFETCH(int, capability);
        QFETCH(bool, holds);
        QCOMPARE(ModelHasCapability(model, capability), holds);
    }

    void detect_data()
    {
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<int>("family");
        // With more than one model, every row here gives 3, except where a K4 appears, which gives
        // 5 wherever it stands. Two identical K9s and several unread entries also give 3.
        QTest::newRow("first differs from second") << QStringList{"RK-X-J", "K766"} << 3;
        QTest::newRow("single K9") << QStringList{"K9"} << 10;
        QTest::newRow("two K9") << QStringList{"K9", "K9"} << 3;
        QTest::newRow("K4 stops the walk") << QStringList{"R86", "K4", "K766"} << 5;
        QTest::newRow("K4 first") << QStringList{"K4", "RK-X-J"} << 5;
        // A single entry gives its own family, as the single K9 and R86 rows show. An unread
        // (empty) entry gives 0, and so does an empty list.
        QTest::newRow("one unread") << QStringList{""} << 0;
        QTest::newRow("several unread") << QStringList{"", ""} << 3;
        QTest::newRow("single R86") << QStringList{"R86"} << 8;
        QTest::newRow("empty list") << QStringList{} << 0;
        QTest::newRow("unread first row") << QStringList{"", "RK-M"} << 3;
    }

    void detect()
    {
        QFETCH(QStringList, models);
        QFETCH(int, family);
        QCOMPARE(DetectDeviceFamily(models), family);
    }

    void familyCapabilities_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QStringList>("capabilities");
        // Short names, in the order of FamilyCapability.
        const QStringList unrestricted{"bells", "doorGroups", "messages", "status", "door", "network", "fpDown",
                                       "personUp", "photos", "clearAdmins", "usbDisk", "card", "fingers"};
        // Builds an expected list from the unrestricted names minus those in gone, plus any of the
        // extras logs or tenFingers named in added. For example, family 5 ends with 11
        // unrestricted names plus tenFingers. Its order does not matter, because
        // familyCapabilities reorders the expectations.
        auto without = [&](const QStringList &gone, const QStringList &added = {}) {
            QStringList kept;
            for (const QString &name : unrestricted + QStringList{"logs", "tenFingers"})
                if ((unrestricted.contains(name) && !gone.contains(name)) || added.contains(name))
                    kept << name;
            return kept;
        };
        QTest::newRow("0") << 0 << QStringList{"fpDown", "personUp", "clearAdmins", "usbDisk", "fingers"};
        QTest::newRow("1") << 1 << QStringList{"network", "fpDown", "personUp", "clearAdmins", "usbDisk", "fingers"};
        QTest::newRow("2") << 2 << without({"doorGroups", "messages", "status", "photos"});
        QTest::newRow("3") << 3 << without({"status", "photos"});
        QTest::newRow("4") << 4 << without({"fpDown", "status", "photos", "fingers"});
        QTest::newRow("5") << 5 << without({"doorGroups", "photos"}, {"tenFingers"});
        QTest::newRow("6") << 6 << without({}, {"tenFingers"});
        QTest::newRow("7") << 7 << QStringList{"messages", "door", "network", "personUp", "clearAdmins", "usbDisk", "card"};
        const QStringList eightAndNine{"door", "network", "fpDown", "personUp", "card", "fingers"};
        QTest::newRow("8") << 8 << eightAndNine;
        QTest::newRow("9") << 9 << eightAndNine;
        QTest::newRow("10") << 10 << without({"doorGroups", "photos"}, {"logs", "tenFingers"});
        QTest::newRow("11") << 11 << QStringList{"bells", "messages", "status", "door", "network", "clearAdmins", "usbDisk", "card"};
        // Family numbers outside 0..11, negative ones included, get the unrestricted set without
        // logs or ten fingerprints.
        QTest::newRow("unknown 42") << 42 << unrestricted;
        QTest::newRow("negative") << -1 << unrestricted;
    }

    void familyCapabilities()
    {
        QFETCH(int, family);
        QFETCH(QStringList, capabilities);
        // Each flag paired with its short name in FamilyCapability order; the held ones are
        // collected in this order.
        const QList<QPair<FamilyCapability, const char *>> names{
            {FamilyCapability::BellSchedule, "bells"},       {FamilyCapability::DoorZonesAndGroups, "doorGroups"},
            {FamilyCapability::ShortMessages, "messages"},   {FamilyCapability::StatusSwitch, "status"},
            {FamilyCapability::RemoteDoor, "door"},          {FamilyCapability::NetworkSettings, "network"},
            {FamilyCapability::FingerprintDownload, "fpDown"}, {FamilyCapability::PersonUpload, "personUp"},
            {FamilyCapability::AttendancePhotos, "photos"},  {FamilyCapability::ClearAdministrators, "clearAdmins"},
            {FamilyCapability::OperationLogs, "logs"},       {FamilyCapability::UsbDiskExchange, "usbDisk"},
            {FamilyCapability::CardNumbers, "card"},         {FamilyCapability::Fingerprints, "fingers"},
            {FamilyCapability::TenFingerprints, "tenFingers"},
        };
        const FamilyCapabilities held = CapabilitiesOfFamily(family);
        QStringList got;
        FamilyCapabilities named;
        for (const auto &[capability, name] : names) {
            // Gathers every flag that has a name here, so a held flag missing from this table is
            // caught after the loop.
            named |= capability;
            if (held.testFlag(capability))
                got << QString::fromLatin1(name);
        }
        QVERIFY((held & ~named) == FamilyCapabilities());  // nothing held without a name here
        // Ordered as FamilyCapability for the comparison, whatever order the row lists them in.
        QStringList expected;
        for (const auto &[capability, name] : names)
            if (capabilities.contains(QString::fromLatin1(name)))
                expected << QString::fromLatin1(name);
        // Fails if the row lists a name not in the table, which the reordering would otherwise
        // drop without notice.
        QCOMPARE(expected.size(), capabilities.size());
        QCOMPARE(got, expected);
    }
};

QTEST_GUILESS_MAIN(TestDeviceFamily)
#include "test_device_family.moc"
