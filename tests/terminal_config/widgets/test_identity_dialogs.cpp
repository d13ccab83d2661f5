// The identity, network, message, photo and log dialogs on simulated
// terminals, each grabbed into /tmp/shots-identity/ for a look.

#include "link/command_codes.h"
#include "record_station.h"
#include "sim_identity.h"
#include "sim_terminal.h"
#include "store/db/db_values.h"
#include "store/db/mem_record_sets.h"
#include "store/db/mem_table.h"
#include "terminal_config/attendance_photos.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/machine_number.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/short_messages.h"
#include "terminal_config/unit_info.h"
#include "terminal_config/widgets/machine_number_dialog.h"
#include "terminal_config/widgets/message_dialog.h"
#include "terminal_config/widgets/network_dialog.h"
#include "terminal_config/widgets/operation_log_dialog.h"
#include "terminal_config/widgets/photo_dialog.h"
#include "terminal_config/widgets/unit_info_dialog.h"
#include "test_support.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::test;
using velora::sim::SimIdentity;
using velora::sim::SimTerminal;

namespace {

// Each shoot call creates this directory if it is missing.
const QString kShots = QStringLiteral("/tmp/shots-identity");

// Saves a grab as "<name>.png" under kShots; callers show the widget first.
void shoot(QWidget *w, const char *name)
{
    QDir().mkpath(kShots);
    w->grab().save(kShots + QLatin1Char('/') + QString::fromLatin1(name) + QStringLiteral(".png"));
}

// A small photo as a camera would take it.
QByteArray photoBytes(int n)
{
    // Builds a 160×120 image whose hue changes with n, so the photos differ: n = 6 gives (6 × 70)
    // % 360 = 60.
    QImage image(160, 120, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 70) % 360, 120, 230));
    QPainter p(&image);
    p.setPen(Qt::black);
    p.drawEllipse(50, 20, 60, 75);
    // The number drawn on the image tells the photos apart in screenshots.
    p.drawText(8, 112, QStringLiteral("#%1").arg(n));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Falls back to PNG when saving as JPG fails, so the test still gets image bytes without a
    // JPEG writer.
    if (!image.save(&buffer, "JPG"))
        image.save(&buffer, "PNG");
    return bytes;
}

QString cell(QTableView *grid, int row, int column)
{
    // Reads the display text of one cell, addressed by logical column.
    return grid->model()->index(row, column).data().toString();
}

// The visible cells of a grid's row in the order shown.
QStringList shownRow(QTableView *grid, int row)
{
    QStringList cells;
    const QHeaderView *header = grid->horizontalHeader();
    // Walks the header's visual positions, maps each to its logical column and skips hidden ones.
    // The result matches what a user reads left to right, even when columns are moved or hidden.
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!grid->isColumnHidden(logical))
            cells << cell(grid, row, logical);
    }
    return cells;
}

} // namespace

class TestIdentityDialogs : public QObject {
    Q_OBJECT
private slots:
    // Runs after every test function and clears the message-box hook, whose lambdas capture
    // test-local lists by reference that no longer exist once the function returns.
    void cleanup() { SetMessageBoxHook({}); }

    void unitInfoDialog()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().persons = 120;
        t->config().fingerprints = 230;
        t->config().cards = 15;
        t->generateRecords(40, QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
        // The dialog is built inside the command's callback and lives only while it runs, so all
        // checks happen in there.
        QVERIFY(UnitInfoCommand(*st.session, 0, [&](TerminalSession &s) {
            UnitInfoDialog dialog(s, 0, nullptr);  // family 0: no cards
            dialog.show();
            // The fields fill only after the dialog is shown, so the test waits for field 8 to
            // have text before reading any field.
            QVERIFY(waitUntil([&] { return !dialog.field(8).isEmpty(); }));
            // The person count set on the terminal reaches field 1 as text.
            QCOMPARE(dialog.field(1), QStringLiteral("120"));
            QCOMPARE(dialog.field(7), QStringLiteral("V1.00.8000"));  // as the terminal list shows it
            QCOMPARE(dialog.field(8), QStringLiteral("SIM0000000000001"));
            QVERIFY(!dialog.findChild<QLineEdit *>(QStringLiteral("Edit4"))->isEnabled());
            shoot(&dialog, "unit_info");
        }));
    }

    void machineNumberDialog()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "IM7666";
        t->group<SimIdentity>().machineNumberOld = 12;
        // The number is read through the command first and handed to the dialog, which only shows
        // it.
        const MachineNumberReading reading = ReadMachineNumberCommand(*st.session, 0);
        QVERIFY(reading.numberRead);
        MachineNumberDialog dialog(*st.session, 0, reading.model, reading.number);
        dialog.show();
        QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("12"));
        shoot(&dialog, "machine_number");
        // Typed after the existing 12: the letters are dropped and the digit is appended, giving
        // 123.
        QTest::keyClicks(dialog.numberEdit(), QStringLiteral("a3x"));  // digits only
        QCOMPARE(dialog.numberEdit()->text(), QStringLiteral("123"));
        // setText puts 300 in directly, without key typing.
        dialog.numberEdit()->setText(QStringLiteral("300"));
        // The dialog is accepted, yet the check below requires that no WriteMachineNumberOld
        // request reached terminal 1.
        dialog.confirm();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(st.requests(1, Cmd::WriteMachineNumberOld).isEmpty());
        QCOMPARE(st.list.row(0).connected, QStringLiteral("0"));
    }

    void networkDialog()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        // The settings are read once through the command, and the result is passed to the dialog.
        const auto read = ReadNetworkCommand(*st.session, 0);
        QVERIFY(read);
        NetworkDialog dialog(*st.session, 0, *read, &st.dm);
        dialog.show();
        QCOMPARE(dialog.edit(1)->text(), QStringLiteral("192.168.1.201"));
        QCOMPARE(dialog.edit(4)->text(), QStringLiteral("00-1A-2B-3C-4D-5E"));
        QCOMPARE(dialog.workMode()->currentText(), QStringLiteral("服务器"));
        // Every edit starts disabled; each box enables only its own edit, as the next check shows
        // for boxes 1 and 4.
        for (int i = 1; i <= 5; ++i)
            QVERIFY(!dialog.edit(i)->isEnabled());
        dialog.box(1)->setChecked(true);
        dialog.box(4)->setChecked(true);
        QVERIFY(dialog.edit(1)->isEnabled() && dialog.edit(4)->isEnabled() && !dialog.edit(2)->isEnabled());
        // The MAC field is already at its length limit, so the extra character is refused.
        QTest::keyClicks(dialog.edit(4), QStringLiteral("x"));
        QCOMPARE(dialog.edit(4)->text(), QStringLiteral("00-1A-2B-3C-4D-5E"));  // at most 17
        shoot(&dialog, "network");

        QStringList told;
        // Records the dialog's notices from here on; cleanup removes this hook after the function.
        SetMessageBoxHook([&](MessageKind, const QString &, const QString &text) {
            told << text;
            return true;
        });
        // An address with only three parts fails validation.
        dialog.edit(1)->setText(QStringLiteral("1.2.3"));
        dialog.confirm();
        QCOMPARE(told, QStringList{"输入的IP不合法！"});
        // A failed check leaves the dialog open with OK still usable and sends nothing.
        QVERIFY(dialog.isVisible() && dialog.okButton()->isEnabled());
        QVERIFY(st.requests(1, Cmd::WriteNetworkSettings).isEmpty());
        dialog.edit(1)->setText(QStringLiteral("192.168.1.77"));
        // Colons and lower-case hex are accepted as well as the dashed upper-case form shown on
        // load.
        dialog.edit(4)->setText(QStringLiteral("00:1a:2b:3c:4d:60"));
        dialog.confirm();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // The stored bytes start with the typed IP (C0 A8 01 4D are 192, 168, 1 and 77) and the
        // checked range ends with the six MAC bytes as typed.
        QCOMPARE(t->group<SimIdentity>().network.left(14), bytes("C0 A8 01 4D FF FF FF 00 00 1A 2B 3C 4D 60"));
    }

    void messageDialog()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "RK866";
        // The department and person are put into the database so the grid can show the name and
        // department beside the message.
        QVERIFY(st.dm.run(QStringLiteral("Insert into Dept(DeptName) values(:a)"), {QStringLiteral("生产部")}).isActive());
        QVERIFY(st.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values('8',:n,1)"),
                          {QStringLiteral("李四")})
                    .isActive());
        auto &stored = t->group<SimIdentity>().messages;
        // Slot 1 is left empty, so the read finds two messages.
        stored[0] = bytes("00 00 00 00 00 1A 03 01 1A 03 1F") + QByteArray("Welcome back") + QByteArray(36, '\0');
        stored[2] = bytes("00 00 00 00 08 1A 03 02 1A 03 09") + QByteArray("See HR today") + QByteArray(36, '\0');
        auto messages = createMemMessage();
        QVERIFY(MessageCommand(*st.session, 0, [&](TerminalSession &s) {
            MessageDialog dialog(s, &st.dm, *messages);
            dialog.show();
            dialog.readMessages();
            QCOMPARE(dialog.grid()->model()->rowCount(), 2);
            // Row 1 is the message in slot 2, addressed to person 8, shown with the name and
            // department from the database.
            QCOMPARE(shownRow(dialog.grid(), 1),
                     (QStringList{"2", "私人消息", "8", "李四", "生产部", "2026-03-02", "2026-03-09", "See HR today"}));
            dialog.typeBox()->setCurrentIndex(1);
            // Type index 1 fixes the person to 0 and locks the field.
            QCOMPARE(dialog.personEdit()->text(), QStringLiteral("0"));
            QVERIFY(!dialog.personEdit()->isEnabled());
            QCOMPARE(dialog.textEdit()->maxLength(), 48);
            dialog.textEdit()->setText(QStringLiteral("Fire drill at 10:00"));
            // The widths and size are set only to make the screenshot readable.
            dialog.grid()->resizeColumnsToContents();
            dialog.resize(760, 460);
            shoot(&dialog, "messages");
            QStringList told;
            SetMessageBoxHook([&](MessageKind, const QString &, const QString &text) {
                told << text;
                return true;
            });
            dialog.addMessage();
            QCOMPARE(told, QStringList{"增加消息成功！"});
        }));
        // The new message was written to slot 1, the empty one between the two stored messages.
        QCOMPARE(t->group<SimIdentity>().messages[1].left(5), bytes("00 00 00 00 00"));
    }

    void photoDialog()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "K4";
        QVERIFY(st.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('2',:n)"), {QStringLiteral("王五")})
                    .isActive());
        auto &photos = t->group<SimIdentity>().photos;
        // Photo i has id i and is taken 3 × i minutes after 08:00, so photo 2 is at 08:06.
        for (int i = 1; i <= 6; ++i)
            photos.append({std::uint64_t(i), SimIdentity::secondsOf(QDateTime(QDate(2026, 3, 2), QTime(8, i * 3))),
                           photoBytes(i)});
        // Fetched photos are written as files to this temporary directory.
        QTemporaryDir attPic;
        auto memAttPic = createMemAttPic();
        QVERIFY(PhotoCommand(*st.session, 0, [&](TerminalSession &s) {
            PhotoDialog dialog(s, &st.dm, *memAttPic, attPic.path());
            dialog.show();
            dialog.listPhotos();
            QCOMPARE(dialog.grid()->model()->rowCount(), 6);
            // Row 1 is photo 2, with person 2 resolved to the name inserted above.
            QCOMPARE(shownRow(dialog.grid(), 1).mid(0, 4),
                     (QStringList{"2", "2", "王五", "2026-03-02 08:06:00"}));
            QItemSelectionModel *selection = dialog.grid()->selectionModel();
            for (int row : {1, 2, 4})
                selection->select(dialog.grid()->model()->index(row, 0),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
            dialog.fetchSelected();
            // One file and one thumbnail are made per selected row: rows 1, 2 and 4 give three.
            QCOMPARE(QDir(attPic.path()).entryList(QDir::Files).size(), 3);
            QCOMPARE(dialog.thumbnails()->count(), 3);
            dialog.grid()->selectRow(2);
            QVERIFY(!dialog.pictureBox()->pixmap().isNull());
            // The picture box shows the photo at 320×240, twice its 160×120.
            QCOMPARE(dialog.pictureBox()->size(), QSize(320, 240));
            shoot(&dialog, "photos");
            dialog.grid()->selectRow(0);  // not fetched
            // Selecting a row whose photo was never fetched clears the picture.
            QVERIFY(dialog.pictureBox()->pixmap().isNull());
        }));
        // The fetch asked one confirmation question and gave one notice, both recorded on the
        // station's surface.
        QCOMPARE(st.surface.questions, QStringList{" 确定要读取选中记录的图像吗？"});
        QCOMPARE(st.surface.notices, QStringList{"读取图像完成！"});
    }

    void operationLogDialog()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "K8";
        QVERIFY(st.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('15',:n)"), {QStringLiteral("赵六")})
                    .isActive());
        const QDate today(2026, 3, 2);
        auto &logs = t->group<SimIdentity>().logs;
        logs.append({0, SimIdentity::secondsOf(QDateTime(today, QTime(8, 0))), QStringLiteral("进入菜单").toUtf8()});
        logs.append({15, SimIdentity::secondsOf(QDateTime(today, QTime(9, 30))), QStringLiteral("登记指纹").toUtf8()});
        // This id lies outside any user; the grid shows it with the label 通讯 and an empty name.
        logs.append({sim::SimIdentity::LogEntry{0xFFFFFFFFFEull, SimIdentity::secondsOf(QDateTime(today, QTime(10, 5))),
                                                QStringLiteral("下载记录").toUtf8()}});
        logs.append({15, SimIdentity::secondsOf(QDateTime(today, QTime(23, 59, 59))), QStringLiteral("关机").toUtf8()});
        // The logs are first downloaded into the database; the dialog then only queries the
        // database.
        QVERIFY(DownloadLogsCommand(*st.session, 0, st.dm));
        // The 101 given here appears in the fourth visible column of every row.
        OperationLogDialog dialog(st.dm, 101, today);
        dialog.show();
        dialog.query();
        QCOMPARE(dialog.grid()->model()->rowCount(), 3);  // 23:59:59 lies on the bound
        // Rows come newest first.
        QCOMPARE(shownRow(dialog.grid(), 0), (QStringList{"通讯", "", "2026-03-02 10:05:00", "101", "下载记录"}));
        QCOMPARE(shownRow(dialog.grid(), 1), (QStringList{"15", "赵六", "2026-03-02 09:30:00", "101", "登记指纹"}));
        // Person 0 gets a fixed name, though no user 0 was inserted.
        QCOMPARE(shownRow(dialog.grid(), 2), (QStringList{"0", "系统管理员", "2026-03-02 08:00:00", "101", "进入菜单"}));
        shoot(&dialog, "operation_logs");
        // Moving the end date one day later brings in the 23:59:59 entry.
        dialog.endDate()->setDate(today.addDays(1));
        dialog.query();
        QCOMPARE(dialog.grid()->model()->rowCount(), 4);
    }
};

QTEST_MAIN(TestIdentityDialogs)
#include "test_identity_dialogs.moc"
