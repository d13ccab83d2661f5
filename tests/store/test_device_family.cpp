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
        const QList<QPair<const char *, int>> rows{
            {"RK-X-J", 1}, {"RK-Y-KUJ", 1}, {"RK-M2", 2}, {"RK-L", 3}, {"WG96", 3}, {"R16+", 3},
            {"RK-K", 4},   {"WQ96", 4},     {"K766", 7},  {"K4K", 11}, {"K4", 5},   {"K8", 5},
            {"RK866", 5},  {"IK866", 5},    {"IM7666", 6}, {"R86", 8}, {"R8M", 9}, {"K9", 10},
            {"X100", 0},
        };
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
        row("logs K8 substring", "RK866", CapOperationLogs, false);
        row("identity IM7666", "IM7666", CapExtendedIdentity, true);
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
        QTest::newRow("first differs from second") << QStringList{"RK-X-J", "K766"} << 3;
        QTest::newRow("single K9") << QStringList{"K9"} << 10;
        QTest::newRow("two K9") << QStringList{"K9", "K9"} << 3;
        QTest::newRow("K4 stops the walk") << QStringList{"R86", "K4", "K766"} << 5;
        QTest::newRow("K4 first") << QStringList{"K4", "RK-X-J"} << 5;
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

    void visibility()
    {
        const auto baseline = FamilyVisibility::forFamily(42);
        QVERIFY(baseline.hiddenCommands.contains("S_DownLoadLog"));
        QVERIFY(!baseline.hiddenCommands.contains("S_ClearMG"));
        QVERIFY(baseline.hiddenColumns.contains("指纹3"));
        QVERIFY(!baseline.hiddenColumns.contains("卡号"));

        // From family 8 to 2 "清除管理员" comes back; from 11 to 3 "上传人员及指纹" does.
        QVERIFY(FamilyVisibility::forFamily(8).hiddenCommands.contains("S_ClearMG"));
        QVERIFY(!FamilyVisibility::forFamily(2).hiddenCommands.contains("S_ClearMG"));
        QVERIFY(FamilyVisibility::forFamily(11).hiddenCommands.contains("S_UpFP"));
        QVERIFY(!FamilyVisibility::forFamily(3).hiddenCommands.contains("S_UpFP"));
        QVERIFY(FamilyVisibility::forFamily(8).hiddenTabs.contains("U 盘管理"));
        QVERIFY(FamilyVisibility::forFamily(11).hiddenColumns.contains("指纹1"));
        QVERIFY(FamilyVisibility::forFamily(11).hiddenColumns.contains("指纹10"));
        const auto ten = FamilyVisibility::forFamily(10);
        QVERIFY(!ten.hiddenCommands.contains("S_ListLog"));
        QVERIFY(!ten.hiddenColumns.contains("指纹10"));
        QVERIFY(FamilyVisibility::forFamily(0).hiddenColumns.contains("卡号"));
    }
};

QTEST_GUILESS_MAIN(TestDeviceFamily)
#include "test_device_family.moc"
