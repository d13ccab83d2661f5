// The configuration dialogs against the simulated terminal, offscreen, with a
// screenshot of each in /tmp/shots-config/ for a person to look at.
#include "session/batch_run.h"
#include "sim_configuration.h"
#include "sim_fleet.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/widgets/bell_dialog.h"
#include "terminal_config/widgets/door_zone_dialog.h"
#include "terminal_config/widgets/parameters_dialog.h"
#include "terminal_config/widgets/status_list_dialog.h"
#include "terminal_config/widgets/status_switch_dialog.h"
#include "test_support.h"
#include "ui/message_box.h"
#include "message_box_recorder.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>

#include <cstdlib>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeEdit>

using namespace velora;
using velora::test::bytes;
using velora::test::MessageBoxRecorder;
using velora::test::SimFleet;
using sim::SimConfiguration;

namespace {

// Shows the widget, lets pending events run so it is laid out and painted, then saves a grab of it
// as "<name>.png" in the directory of the test executable. Callers that measure geometry
// afterwards rely on the show it does.
void shoot(QWidget &w, const QString &name)
{
    w.show();
    // Without this the show and layout events would still be queued, and the grab could capture a
    // widget with no final geometry.
    QApplication::processEvents();
    w.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png")));
}

// Each test gets its own simulated fleet, a temporary directory, a machine info file inside it and
// a list of every message-box text the dialogs raise. The directory is declared before the file
// because members initialise in declaration order, and the file's path is built from it.
struct Fleet : SimFleet {
    QTemporaryDir dir;
    MachineInfoFile file{dir.filePath(QStringLiteral("MachineInfo.dat"))};
    QStringList notices;
    explicit Fleet(int count = 1) : SimFleet(count)
    {
        // Each box is recorded and answered with true without showing anything, so tests run
        // unattended and can assert on the exact texts.
        SetMessageBoxHook([this](MessageKind, const QString &, const QString &text) {
            notices << text;
            return true;
        });
    }
    // The hook captures this, so it is cleared here; otherwise a box raised after the fleet is
    // gone would append to a destroyed list.
    ~Fleet() { SetMessageBoxHook({}); }
    // Returns the SimConfiguration group of terminal i, which holds buffers such as advanced,
    // bellSlots and doorZones. terminals[i]->config() is a different object, holding model and
    // basicParameters.
    SimConfiguration &config(int i = 0) { return terminals[static_cast<size_t>(i)]->group<SimConfiguration>(); }
};

// isVisibleTo(&d) answers whether the control would be visible once the dialog is, so it works
// before the dialog is shown, as in parametersByFamily.
bool shown(ParametersDialog &d, const char *name)
{
    return d.control(QString::fromLatin1(name))->isVisibleTo(&d);
}

// Checks only the enabled state; a shown field may still be disabled, as family 0's E_Ring is.
bool usable(ParametersDialog &d, const char *name)
{
    return d.control(QString::fromLatin1(name))->isEnabled();
}

// Types through key events rather than setText, so any keystroke filtering of the field takes
// effect; the clamp test relies on this when "x9" becomes "9".
void type(ParametersDialog &d, const char *name, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(d.control(QString::fromLatin1(name)));
    edit->clear();
    QTest::keyClicks(edit, text);
}

} // namespace

class TestConfigurationDialogs : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a family and model, then the controls that must be visible, hidden and
    // disabled. A name may sit in both the shown and the disabled list, as E_pass does for family
    // 9.
    void parametersByFamily_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QStringList>("shownFields");
        QTest::addColumn<QStringList>("hiddenFields");
        QTest::addColumn<QStringList>("disabledFields");
        QTest::newRow("family 0") << 0 << QByteArray("R16+") << QStringList{"E_Sleep", "E_Ring", "EdtMagnetic", "Edit1"}
                                  << QStringList{"E_pass", "L_bdfs2", "sTimePicker1", "E_RealTime", "E_language"}
                                  << QStringList{"E_Ring", "E_Wiegand", "E_wghead", "E_Locktime", "EdtMagnetic", "Edit1"};
        QTest::newRow("family 5") << 5 << QByteArray("R16+") << QStringList{"E_pass", "L_bdfs2", "sTimePicker1"}
                                  << QStringList{"EdtMagnetic", "E_Workcode", "E_RealTime"} << QStringList{"Edit2"};
        QTest::newRow("family 8") << 8 << QByteArray("R86") << QStringList{"E_pass", "E_Wiegand", "E_wghead", "EdtMagnetic"}
                                  << QStringList{"L_bdfs2", "sTimePicker1"}
                                  << QStringList{"E_vol", "E_DTFormat", "E_ver", "E_Record", "E_Update", "E_Ring", "E_Workcode"};
        QTest::newRow("family 9") << 9 << QByteArray("R8M") << QStringList{"E_pass", "Edit1"} << QStringList{"L_bdfs2"}
                                  << QStringList{"E_Sleep", "E_pass"};
    }

    // The layout of each family, the load from the terminal, and a screenshot.
    void parametersByFamily()
    {
        QFETCH(int, family);
        QFETCH(QByteArray, model);
        QFETCH(QStringList, shownFields);
        QFETCH(QStringList, hiddenFields);
        QFETCH(QStringList, disabledFields);
        Fleet f;
        f.terminals[0]->config().model = model;
        // Every row loads the same buffers, so differences between rows come only from the family
        // and model passed to the dialog.
        f.terminals[0]->config().basicParameters = bytes("40 00 0C 0A 03 FF 21 FF");
        f.config().advanced = bytes("02 2C 02 01 00 01 01 0F 00 13 88 05 00");
        f.config().modelSettings = bytes("40 00 0C 00 00 30 39 FF");
        ParametersDialog d(*f.session, family, QString::fromLatin1(model), f.file);
        // The layout checks below run on a dialog that has never been shown, which is why shown()
        // uses isVisibleTo.
        QVERIFY(d.load());
        for (const QString &n : shownFields)
            QVERIFY2(shown(d, n.toLatin1()), qPrintable(n));
        for (const QString &n : hiddenFields)
            QVERIFY2(!shown(d, n.toLatin1()), qPrintable(n));
        for (const QString &n : disabledFields)
            QVERIFY2(!usable(d, n.toLatin1()), qPrintable(n));
        QCOMPARE(d.values().sleep, QStringLiteral("10"));
        // The terminal is in the fixed-area Wiegand mode: the area code is usable where the family has it.
        QCOMPARE(usable(d, "E_wghead"), family != 0);
        // Takes one screenshot per row, named by family number.
        shoot(d, QStringLiteral("parameters_family%1").arg(family));
    }

    void parametersVerifyPanel()
    {
        Fleet f;
        ParametersDialog d(*f.session, 5, QStringLiteral("R16+"), f.file);
        QVERIFY(d.load());
        // The button's text holds the verify mode number as loaded.
        auto *mode = qobject_cast<QPushButton *>(d.control(QStringLiteral("L_bdfs2")));
        QCOMPARE(mode->text(), QStringLiteral("252"));
        // The dialog is shown before clicking, because the mouse clicks and isVisible checks below
        // need a dialog on screen.
        d.show();
        QTest::mouseClick(mode, Qt::LeftButton);
        QVERIFY(d.control(QStringLiteral("Panel3"))->isVisible());
        // 252: fingerprint, number with password and fingerprint, card.
        VerifyModeBoxes shownBoxes;
        for (int box : {2, 5, 6, 8})
            shownBoxes.checked[static_cast<size_t>(box)] = true;
        // The dialog's boxes are compared as a whole against a default value with entries 2, 5, 6
        // and 8 set, so any other entry that differs fails.
        QVERIFY(d.verifyBoxes() == shownBoxes);
        shoot(d, QStringLiteral("parameters_family5_verify_panel"));
        qobject_cast<QAbstractButton *>(d.control(QStringLiteral("CB5")))->setChecked(false);
        qobject_cast<QAbstractButton *>(d.control(QStringLiteral("CB3")))->setChecked(true);
        // Entry 2 must read false after these two changes, before OK is pressed.
        QVERIFY(!d.verifyBoxes()[2]);
        qobject_cast<QAbstractButton *>(d.control(QStringLiteral("CB2")))->setChecked(true);
        QTest::mouseClick(qobject_cast<QPushButton *>(d.control(QStringLiteral("B_OK"))), Qt::LeftButton);
        QVERIFY(!d.control(QStringLiteral("Panel3"))->isVisible());
        // OK writes the changed boxes back to the button as the mode number 250.
        QCOMPARE(mode->text(), QStringLiteral("250"));
        // A click on the dialog's surface closes the panel again.
        QTest::mouseClick(mode, Qt::LeftButton);
        QVERIFY(d.control(QStringLiteral("Panel3"))->isVisible());
        // The point (2, 2) lies at the dialog's top-left corner.
        QTest::mouseClick(&d, Qt::LeftButton, {}, QPoint(2, 2));
        QVERIFY(!d.control(QStringLiteral("Panel3"))->isVisible());
    }

    // Typed out of range: the operator is told which field; the terminal and the file get the allowed value.
    void parametersApplyTellsWhatWasClamped()
    {
        Fleet f;
        ParametersDialog d(*f.session, 0, QStringLiteral("R16+"), f.file);
        QVERIFY(d.load());
        d.show();
        type(d, "E_Sleep", QStringLiteral("300"));
        type(d, "E_Record", QStringLiteral("6000"));
        // The typed 300 is still in the field, so the clamping seen later happens on apply, not on
        // typing.
        QCOMPARE(qobject_cast<QLineEdit *>(d.control(QStringLiteral("E_Sleep")))->text(), QStringLiteral("300"));
        type(d, "E_vol", QStringLiteral("x9"));
        QCOMPARE(qobject_cast<QLineEdit *>(d.control(QStringLiteral("E_vol")))->text(), QStringLiteral("9"));
        QTest::mouseClick(qobject_cast<QPushButton *>(d.control(QStringLiteral("S_OK"))), Qt::LeftButton);
        // All three clamps are reported together in one notice.
        QCOMPARE(f.notices.size(), 1);
        // Each part names the field with its range, then the typed value and the value used,
        // joined by an arrow.
        QVERIFY2(f.notices[0].contains(QStringLiteral("休眠时间(0-250 分钟)： 300 → 250")), qPrintable(f.notices[0]));
        QVERIFY(f.notices[0].contains(QStringLiteral("音量(0-5)： 9 → 5")));
        QVERIFY(f.notices[0].contains(QStringLiteral("记录报警阈值(0-5000)： 6000 → 5000")));
        QCOMPARE(f.terminals[0]->config().basicParameters.mid(3, 2), bytes("FA 05"));
        QCOMPARE(f.config().advanced.mid(8, 3), bytes("00 13 88"));
        ParameterValues saved;
        // The machine info file is read back to show that the clamped sleep was saved there as
        // well.
        f.file.readParameters(saved);
        QCOMPARE(saved.sleep, QStringLiteral("250"));
        // Clamping does not block acceptance.
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QCOMPARE(f.surface.lines.last(), QStringLiteral("1[T1]设置考勤机参数成功"));
    }

    // showDefaults fills the dialog for family 6 without any load.
    void parametersDefaults()
    {
        Fleet f;
        ParametersDialog d(*f.session, 6, QStringLiteral("R16+"), f.file);
        d.showDefaults();
        const ParameterValues v = d.values();
        QCOMPARE(v.sleep, QStringLiteral("10"));
        QCOMPARE(v.repeat, QStringLiteral("0"));
        QCOMPARE(v.wiegandMode, 1);
        QCOMPARE(v.verifyMode, QStringLiteral("252"));
        QCOMPARE(v.doorSensor, QStringLiteral("0"));
        // An empty request log shows that showing defaults made no request to the terminal.
        QVERIFY(f.terminals[0]->requestLog().isEmpty());
        QCOMPARE(qobject_cast<QLabel *>(d.findChild<QLabel *>(QStringLiteral("Label11")))->text(), QStringLiteral("继电器设置"));
    }

    // Starts from a file with one bell time and one empty slot, adds two more through the dialog
    // with a duplicate in between, and applies all three.
    void bellDialog()
    {
        Fleet f;
        QFile file(f.file.path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Slot 2 has no time, so the dialog skips it.
        file.write("[RingTime]\nRingTime1=07:30\nRingWeek1=62\nRingTime2=\nRingWeek2=0\n");
        file.close();
        BellDialog d(*f.session, f.file);
        QCOMPARE(d.entries().size(), 1);
        d.setTime(QTime(12, 0));
        d.setWeekdays(Saturday | Sunday);
        d.addEntry();
        // The second add of the same time and weekdays is refused with a single notice and adds
        // nothing.
        d.addEntry();
        QCOMPARE(f.notices, QStringList{"该打铃时间设置重复！"});
        d.setTime(QTime(17, 30));
        // 62 matches the weekdays of the file's first slot, but the time differs, so this is no
        // duplicate.
        d.setWeekdays(62);
        d.addEntry();
        d.select(0);
        shoot(d, QStringLiteral("bell_dialog"));
        d.apply();
        // Three entries survive the refused duplicate, so apply fills slots 1 to 3 in order.
        QCOMPARE(f.config().bellSlotOrder, (QList<int>{1, 2, 3}));
        QCOMPARE(f.config().bellSlots.value(2), bytes("0C 00 41"));
        QCOMPARE(f.file.readBells().entries.size(), 3);
        QCOMPARE(f.surface.lines.last(), QStringLiteral("1[T1]设置打铃时间成功"));
    }

    void doorZoneDialog()
    {
        Fleet f;
        DoorZone stored;
        stored.number = 5;
        stored.start[0] = QTime(8, 0);
        stored.end[0] = QTime(17, 30);
        // The zone is stored in the file first, so chooseZone has something to load.
        QVERIFY(f.file.writeZone(stored));
        DoorZoneDialog d(*f.session, f.file);
        d.chooseZone(5);
        // Loading must reproduce the stored zone byte for byte through encode.
        QCOMPARE(d.zone().encode(), stored.encode());
        d.setDay(6, QTime(9, 0), QTime(12, 0));
        shoot(d, QStringLiteral("door_zone_dialog"));
        d.applyZone();
        QCOMPARE(f.config().doorZones.value(5).right(4), bytes("09 00 0C 00"));
        d.showGroupPage();
        d.chooseGroup(3);
        d.setGroupZone(0, 1);
        d.setGroupZone(1, 7);
        shoot(d, QStringLiteral("door_group_dialog"));
        d.applyGroup();
        // Zones 1 and 7, set at positions 0 and 1, come out as the first two bytes, and the unset
        // positions come out as zeros.
        QCOMPARE(f.config().doorGroups.value(3), bytes("01 07 00 00"));
        // The file's form puts the group number in front of the same four bytes.
        QCOMPARE(f.file.readGroup(3).encode(), bytes("03 01 07 00 00"));
        // A new dialog on the same session and file must see the group as applied.
        DoorZoneDialog again(*f.session, f.file);
        again.chooseGroup(3);
        QCOMPARE(again.group().encode(), bytes("03 01 07 00 00"));
    }

    void statusSwitchDialog()
    {
        Fleet f;
        f.terminals[0]->config().model = "K4";
        StatusCache statuses;
        // Both dialogs share one status cache.
        StatusSwitchDialog d(*f.session, statuses);
        d.chooseSetting(2);
        d.chooseStatus(1);
        d.setDay(0, QTime(17, 5), QTime(23, 0));
        d.write();
        QCOMPARE(f.config().statusSwitches.value(2).left(4), bytes("11 05 17 00"));
        StatusSwitchDialog other(*f.session, statuses);
        other.chooseSetting(2);
        other.read();
        QCOMPARE(other.setting().encode(), d.setting().encode());
        // shoot shows the dialog and runs its events, so the geometries measured below are laid
        // out.
        shoot(other, QStringLiteral("status_switch_dialog"));
        // Each dash sits midway between its two times.
        for (int day = 1; day <= 7; ++day) {
            const QWidget *dash = other.findChild<QLabel *>(QStringLiteral("L_Dash%1").arg(day));
            const QWidget *start = other.findChild<QWidget *>(QStringLiteral("DTPStart%1").arg(day));
            const QWidget *end = other.findChild<QWidget *>(QStringLiteral("DTPEnd%1").arg(day));
            QVERIFY(dash && start && end);
            // Measures two gaps: from the start edit's right edge to the dash centre, and from the
            // dash centre to the end edit's left edge. A start ending at 100, a dash centred at
            // 121 and an end starting at 140 give gaps of 21 and 19, which pass.
            const int left = dash->geometry().center().x() - start->geometry().right();
            const int right = end->geometry().left() - dash->geometry().center().x();
            QVERIFY2(std::abs(left - right) <= 4, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
        }
    }

    void statusListDialog()
    {
        Fleet f;
        TDM dm;
        QVERIFY(dm.open(DbConnection::defaultFor(f.dir.path())));
        // The fresh database needs the schema before statuses can be seeded into it and into the
        // cache.
        UpgradeSchema(dm);
        StatusCache cache;
        QVERIFY(SeedStatus(dm, cache));
        // Status 7 is removed from the table but stays in the cache.
        QVERIFY(dm.run(QStringLiteral("Delete from Status where Statusid=7")).isActive());
        {
            // The dialog lives in its own scope, so it is destroyed before the terminal buffer is
            // checked.
            StatusListDialog d(*f.session, dm, cache);
            QVERIFY(d.setStatusText(0, QStringLiteral("上班")));
            QVERIFY(d.setStatusText(1, QStringLiteral("下班")));
            shoot(d, QStringLiteral("status_list_dialog"));
            d.send();
        }
        QCOMPARE(f.config().statusList.left(1), bytes("02"));
        // What the terminal keeps, beside the station's names; a control
        // character in a terminal's name is shown, not obeyed.
        f.config().statusList.replace(1 + 10, 10, QByteArray("\x1bX", 2) + QByteArray(8, '\0'));
        {
            MessageBoxRecorder boxes;
            StatusListDialog d(*f.session, dm, cache);
            d.readFromTerminal();
            QCOMPARE(boxes.texts.size(), 1);
            // Each line shows an index, the terminal's name and the station's name.
            QVERIFY2(boxes.texts.first().contains(QStringLiteral("0  上班 | 上班")), qPrintable(boxes.texts.first()));
            // The escape byte appears as the four characters \x1b, followed by X.
            QVERIFY2(boxes.texts.first().contains(QStringLiteral("1  \\x1bX | 下班")), qPrintable(boxes.texts.first()));
        }
        QCOMPARE(cache.at(0).StatusText, QStringLiteral("上班"));
        // Status 7, deleted from the table before the dialogs ran, reads back with its number as
        // its text and is present in the table again.
        QCOMPARE(cache.at(7).StatusText, QStringLiteral("7"));
        QVERIFY(dm.run(QStringLiteral("Select * from Status where Statusid=7")).next());
    }
};

// QTEST_MAIN builds a QApplication, which the widget dialogs need.
QTEST_MAIN(TestConfigurationDialogs)
#include "test_configuration_dialogs.moc"
