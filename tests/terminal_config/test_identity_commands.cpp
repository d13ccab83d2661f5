// The identity, network, message, photo and log commands against simulated
// terminals over TCP loopback and a pseudo-terminal, with the faults a real
// line brings.

#include "link/command_codes.h"
#include "record_station.h"
#include "sim_identity.h"
#include "sim_terminal.h"
#include "store/db/db_values.h"
#include "store/db/mem_record_sets.h"
#include "terminal_config/attendance_photos.h"
#include "terminal_config/held_terminal.h"
#include "terminal_config/machine_number.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/short_messages.h"
#include "terminal_config/unit_info.h"
#include "test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;
using namespace velora::test;
using velora::sim::FaultKind;
using velora::sim::SimIdentity;
using velora::sim::SimTerminal;

// Registers SimLink with Qt's metatype system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(velora::test::SimLink)

namespace {

// Shorthand for the terminal's SimIdentity group. The tests seed its fields before a command and
// inspect them afterwards to see what the command wrote or deleted.
SimIdentity &identity(SimTerminal &t)
{
    return t.group<SimIdentity>();
}

// Runs the step on row 0 with the link open and OperationRunning set, as the dialogs do.
bool withDialog(RecordStation &st, const std::function<bool(TerminalSession &)> &step)
{
    // ok stays false if RunDialogOnTerminal never calls the step, so a link that fails to open
    // counts as a failed step.
    bool ok = false;
    // The first callable always returns true, so once the link is open the step's own return value
    // alone decides the result.
    RunDialogOnTerminal(*st.session, 0, [](TerminalSession &) { return true; },
                        [&](TerminalSession &s) { ok = step(s); });
    return ok;
}

QStringList filesIn(const QString &folder)
{
    // Hidden files are listed too, so no leftover file can slip past a check that expects the
    // folder to be empty.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden);
}

} // namespace

// Each test builds its own RecordStation with simulated terminals. It drives a command against row
// 0, then checks the requests the terminal received, the terminal's stored state, the station's
// list row and the lines, notices and questions shown on the surface.
class TestIdentityCommands : public QObject {
    Q_OBJECT
private slots:
    // written holds the data of each expected write request as hex text. An empty list means no
    // write may go out, and connected is the value the list row's connected column must hold
    // afterwards.
    void machineNumberByModel_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("readCommand");
        QTest::addColumn<QStringList>("written");  // data of the write requests
        QTest::addColumn<QString>("connected");
        // R16+ uses the ReadMachineNumber/WriteMachineNumber pair. An empty field is written as 1,
        // which is 00 00 00 01 in four big-endian bytes.
        QTest::newRow("R16+, empty field sends 1") << QByteArray("R16+") << "" << int(Cmd::ReadMachineNumber)
                                                   << QStringList{"00 00 00 01"} << "1";
        // The other models use the old command pair. A typed 300 is 0x12C, so the request data is
        // 00 00 01 2C.
        QTest::newRow("K4, 300") << QByteArray("K4") << "300" << int(Cmd::ReadMachineNumberOld)
                                 << QStringList{"00 00 01 2C"} << "1";
        // IM7666 refuses the same 300. No write request is sent and the row's connected column
        // reads 0, while IM9666 below accepts 255 (00 00 00 FF).
        QTest::newRow("IM7666, 300 refused") << QByteArray("IM7666") << "300" << int(Cmd::ReadMachineNumberOld)
                                             << QStringList{} << "0";
        QTest::newRow("IM9666, 255") << QByteArray("IM9666") << "255" << int(Cmd::ReadMachineNumberOld)
                                     << QStringList{"00 00 00 FF"} << "1";
    }

    void machineNumberByModel()
    {
        QFETCH(QByteArray, model);
        QFETCH(QString, typed);
        QFETCH(int, readCommand);
        QFETCH(QStringList, written);
        QFETCH(QString, connected);
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        // The two stored numbers differ (42 and 43), so reading.number shows which read command
        // the model led to.
        t->config().model = model;
        identity(*t).machineNumber = 42;
        identity(*t).machineNumberOld = 43;
        // A stale cached model in the list proves that the command asks the terminal for its model
        // instead of using the cache.
        st.list.setModel(0, QStringLiteral("CACHED"));

        const MachineNumberReading reading = ReadMachineNumberCommand(*st.session, 0);
        QVERIFY(reading.dialogOpens && reading.numberRead);
        QCOMPARE(reading.model, QString::fromLatin1(model));
        QCOMPARE(reading.number, readCommand == Cmd::ReadMachineNumber ? 42u : 43u);
        QCOMPARE(st.requests(1, Cmd::ReadModel).size(), 1);  // never the cache
        QCOMPARE(st.list.row(0).model, QStringLiteral("CACHED"));  // and leaves it alone
        QCOMPARE(st.requests(1, std::uint8_t(readCommand)).size(), 1);

        bool opened = false;
        // The write returns true exactly for the rows that expect a write request.
        QCOMPARE(WriteMachineNumberCommand(*st.session, 0, reading.model, typed, &opened), !written.isEmpty());
        // opened is set even for the refused IM7666 row. In the unreachable test it stays false.
        QVERIFY(opened);
        const std::uint8_t write = readCommand == Cmd::ReadMachineNumber ? Cmd::WriteMachineNumber : Cmd::WriteMachineNumberOld;
        QCOMPARE(st.requests(1, write), written);
        QCOMPARE(st.list.row(0).connected, connected);
        QCOMPARE(st.surface.lines.last(), written.isEmpty() ? QStringLiteral("1[T1]设置机器号失败！")
                                                            : QStringLiteral("1[T1]设置机器号成功！"));
        // The link must be released after the write so that later commands can open it.
        QVERIFY(!st.session->linkInUse);
    }

    void machineNumberUnreachable()
    {
        RecordStation st;
        // The false argument gives a terminal that never answers: the read reports no dialog and a
        // single "cannot reach" line.
        st.addTerminal(SimLink::Tcp, false);
        QVERIFY(!ReadMachineNumberCommand(*st.session, 0).dialogOpens);
        QCOMPARE(st.surface.lines, QStringList{"1[T1]连接不到机器"});
        // opened starts as true so the check below proves the write clears it.
        bool opened = true;
        QVERIFY(!WriteMachineNumberCommand(*st.session, 0, QStringLiteral("R16+"), QStringLiteral("5"), &opened));
        QVERIFY(!opened);  // the dialog stays
    }

    void unitInfo_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<QString>("serial");
        // With firmware V1.00.01 the serial field is filled from machineNumberOld (77, set below).
        // With version 02, and with 80 over RS485, it comes from the serial-number read.
        QTest::newRow("tcp, version 01: machine number") << SimLink::Tcp << QByteArray("V1.00.01") << "77";
        QTest::newRow("tcp, version 02: serial number") << SimLink::Tcp << QByteArray("V1.00.02") << "SIM0000000000001";
        QTest::newRow("rs485, version 80") << SimLink::Rs485Pty << QByteArray("V1.00.80") << "SIM0000000000001";
    }

    void unitInfo()
    {
        QFETCH(SimLink, link);
        QFETCH(QByteArray, firmware);
        QFETCH(QString, serial);
        RecordStation st;
        SimTerminal *t = st.addTerminal(link);
        // QVERIFY2 stops the row if the station could not set up the link, and prints st.error().
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        t->config().firmware = firmware;
        t->config().persons = 5;
        t->config().fingerprints = 9;
        // The three generated records appear in both the new-record and the all-record counts.
        t->generateRecords(3, QDateTime(QDate(2026, 1, 5), QTime(8, 0)));
        identity(*t).machineNumberOld = 77;
        UnitInfo info;
        bool runningInside = false;
        // The callback records whether both session flags are set while it runs. Both must be
        // cleared again once UnitInfoCommand returns.
        QVERIFY(UnitInfoCommand(*st.session, 0, [&](TerminalSession &s) {
            runningInside = s.operationRunning && s.linkInUse;
            QVERIFY(ReadUnitInfo(s, &info));
        }));
        QVERIFY(runningInside);
        QVERIFY(!st.session->operationRunning && !st.session->linkInUse);
        QCOMPARE(info.persons, QStringLiteral("5"));
        QCOMPARE(info.fingerprints, QStringLiteral("9"));
        QCOMPARE(info.newRecords, QStringLiteral("3"));
        QCOMPARE(info.allRecords, QStringLiteral("3"));
        // The version with its two suffix digits, as the terminal list shows it.
        QCOMPARE(info.firmware, QString::fromLatin1(firmware) + QStringLiteral("00"));
        QCOMPARE(info.serial, serial);
        QVERIFY(st.surface.notices.isEmpty());
    }

    void unitInfoRefusedSerial()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        // A WrongCode answer to ReadSerialNumber makes the serial read fail after the firmware
        // read has already succeeded.
        t->addFault({FaultKind::WrongCode, Cmd::ReadSerialNumber, 0, 0});
        UnitInfo info;
        QVERIFY(UnitInfoCommand(*st.session, 0, [&](TerminalSession &s) { QVERIFY(!ReadUnitInfo(s, &info)); }));
        // Fields read before the failure stay filled in: the default firmware V1.00.80 gets its 00
        // suffix, and the serial stays empty.
        QCOMPARE(info.firmware, QStringLiteral("V1.00.8000"));
        QVERIFY(info.serial.isEmpty());
        QCOMPARE(st.surface.notices, QStringList{"获取终端信息失败！"});
        // A refused answer marks the terminal's list row as disconnected.
        QCOMPARE(st.list.row(0).connected, QStringLiteral("0"));
    }

    void networkWrite_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::addColumn<QString>("storedAddress");
        QTest::newRow("tcp: the registry follows") << SimLink::Tcp << "10.0.0.7";
        QTest::newRow("rs485: the registry keeps its port") << SimLink::Rs485Pty << "1";
    }

    void networkWrite()
    {
        QFETCH(SimLink, link);
        QFETCH(QString, storedAddress);
        RecordStation st;
        SimTerminal *t = st.addTerminal(link);
        // The registry row for the terminal (Clientid 101) is given the address the link really
        // uses: loopback for TCP, "1" for the serial port. The test can then see whether the write
        // changes it.
        QVERIFY(st.registerTerminal(1, 0));
        QVERIFY(st.dm.run(QStringLiteral("Update FingerClient set IPaddress=:a where Clientid=101"),
                          {link == SimLink::Tcp ? QStringLiteral("127.0.0.1") : QStringLiteral("1")})
                    .isActive());
        identity(*t).network = bytes("C0 A8 01 C9 FF FF FF 00 00 1A 2B 3C 4D 5E C0 A8 01 01 C0 A8 01 0A 22 00 00 01 26");

        const auto read = ReadNetworkCommand(*st.session, 0);
        QVERIFY(read);
        QCOMPARE(st.list.row(0).connected, QStringLiteral("1"));

        NetworkEdit edit;
        edit.ip = QStringLiteral("10.0.0.7");
        // Only ip is set in the edit. Every other field is written back as it was read.
        QCOMPARE(WriteNetworkCommand(*st.session, 0, *read, edit, &st.dm), NetworkWrite::Written);
        QCOMPARE(identity(*t).network,
                 bytes("0A 00 00 07 FF FF FF 00 00 1A 2B 3C 4D 5E C0 A8 01 01 C0 A8 01 0A 22 13 92 01 26"));
        QSqlQuery q = st.dm.run(QStringLiteral("Select IPaddress from FingerClient where Clientid=101"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), storedAddress);
        QCOMPARE(st.surface.notices.last(), QStringLiteral("设置网络参数成功，需要重新启动考勤机！"));
        // A new address for a terminal the station dials is said in one line.
        const bool dialed = link == SimLink::Tcp;
        // Over TCP the success line is second to last, followed by the address-change line. Over
        // RS485 it is the last line.
        QCOMPARE(st.surface.lines.value(st.surface.lines.size() - (dialed ? 2 : 1)), QStringLiteral("1[T1]设置网络参数成功"));
        if (dialed)
            QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]终端的IP地址已更改，登记的地址改为 10.0.0.7"));
    }

    void networkRefusals()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        const auto read = ReadNetworkCommand(*st.session, 0);
        QVERIFY(read);
        NetworkEdit edit;
        // An edit with no field set is refused as NothingTicked before anything is sent.
        QCOMPARE(WriteNetworkCommand(*st.session, 0, *read, edit, &st.dm), NetworkWrite::NothingTicked);
        edit.ip = QStringLiteral("10.0.0.7");
        edit.serverIp = QStringLiteral("1.2.3");
        // invalid is preset to Ip, so the check below proves it is overwritten with the first bad
        // field, ServerIp ("1.2.3" has only three parts).
        NetworkField invalid = NetworkField::Ip;
        QCOMPARE(WriteNetworkCommand(*st.session, 0, *read, edit, &st.dm, &invalid), NetworkWrite::Invalid);
        QCOMPARE(invalid, NetworkField::ServerIp);
        // Neither refusal sent a WriteNetworkSettings request.
        QVERIFY(st.requests(1, Cmd::WriteNetworkSettings).isEmpty());

        // With the bad server address cleared, the edit is valid. The WrongCode fault then makes
        // the terminal refuse the write, and the write reports Failed.
        edit.serverIp.reset();
        t->addFault({FaultKind::WrongCode, Cmd::WriteNetworkSettings, 0, 0});
        QCOMPARE(WriteNetworkCommand(*st.session, 0, *read, edit, &st.dm), NetworkWrite::Failed);
        QCOMPARE(st.surface.notices.last(), QStringLiteral("设置网络参数失败！"));
        QCOMPARE(st.list.row(0).connected, QStringLiteral("0"));

        t->config().model = "RK-X";
        // Clearing the cached model makes the next command read RK-X from the terminal.
        st.list.setModel(0, QString());
        QVERIFY(!ReadNetworkCommand(*st.session, 0));
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]该机型无此功能RK-X"));
        // The count still includes only the read at the start of this test, so the model check
        // ends the command before any settings request is sent.
        QCOMPARE(st.requests(1, Cmd::ReadNetworkSettings).size(), 1);
    }

    void messages()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "RK866";
        // ReadMessages fills Uname and Udept for the user a message names, which these two rows
        // provide.
        QVERIFY(st.dm.run(QStringLiteral("Insert into Dept(DeptName) values(:a)"), {QStringLiteral("财务部")}).isActive());
        QVERIFY(st.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Deptid) values('123',:n,1)"),
                          {QStringLiteral("张三")})
                    .isActive());
        auto &stored = identity(*t).messages;
        // A 59-byte record: 11 header bytes, "Pay day" (7) and 41 zero bytes. Its 0x7B byte is
        // 123, matching Userid '123', and 0B 0C 1F gives the start date 2011-12-31.
        stored[3] = bytes("00 00 00 00 7B 0B 0C 1F 0C 01 01") + QByteArray("Pay day") + QByteArray(41, '\0');
        // A 107-byte record (11 + 4 + 92) with a zero user byte, so it is listed as a public
        // message. Its text bytes 4E 0A 73 ED come back as 上班.
        stored[5] = bytes("00 00 00 00 00 1A 01 01 1A 0C 1F") + bytes("4E 0A 73 ED") + QByteArray(92, '\0');

        auto memMessage = createMemMessage();
        QVERIFY(MessageCommand(*st.session, 0, [&](TerminalSession &s) {
            QVERIFY(ReadMessages(s, &st.dm, *memMessage));
            QCOMPARE(memMessage->rowCount(), 2);
            // Rows follow message index order, so message 3 comes before message 5.
            QCOMPARE(memMessage->value(0, "Message_id").toInt(), 3);
            QCOMPARE(memMessage->value(0, "Message_Flag").toString(), QStringLiteral("私人消息"));
            QCOMPARE(memMessage->value(0, "Uname").toString(), QStringLiteral("张三"));
            QCOMPARE(memMessage->value(0, "Udept").toString(), QStringLiteral("财务部"));
            QCOMPARE(memMessage->value(0, "Message_SDate").toString(), QStringLiteral("2011-12-31"));
            QCOMPARE(memMessage->value(0, "Message_Text").toString(), QStringLiteral("Pay day"));
            QCOMPARE(memMessage->value(1, "Message_Flag").toString(), QStringLiteral("公共消息"));
            QCOMPARE(memMessage->value(1, "Message_Text").toString(), QStringLiteral("上班"));

            QVERIFY(AddMessage(s, 0, QDate(2026, 3, 1), QDate(2026, 3, 31), QString(48, QLatin1Char('M'))));
            // The dates 2026-03-01 to 2026-03-31 are encoded as 1A 03 01 1A 03 1F (0x1A = 26, 0x1F
            // = 31). The 48 characters follow as single bytes, 59 bytes in all.
            QCOMPARE(stored[0], bytes("00 00 00 00 00 1A 03 01 1A 03 1F") + QByteArray(48, 'M'));

            // A refused delete-all still empties the list.
            t->addFault({FaultKind::WrongCode, Cmd::DeleteMessage, 1, 0});
            QVERIFY(!DeleteAllMessages(s, *memMessage));
            QCOMPARE(memMessage->rowCount(), 0);
            // The terminal still records the delete-all request, sent with index 255, even though
            // its answer was refused.
            QCOMPARE(identity(*t).deletedMessages, QList<int>{255});
            QCOMPARE(st.surface.notices.last(), QStringLiteral("删除消息失败！"));
        }));
        // The first surface line reports that the message index was read.
        QCOMPARE(st.surface.lines.first(), QStringLiteral("1[T1]读取消息索引完成"));
        QVERIFY(!st.session->operationRunning);
    }

    void wideMessagesAndModels()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "RK866";
        t->config().firmware = "V2.00.80";
        QVERIFY(MessageCommand(*st.session, 0, [&](TerminalSession &s) {
            // With firmware V2.00.80 the text is stored two bytes per character (上A becomes 4E 0A
            // 00 41). The record takes the same 107 bytes as the wide record above.
            QVERIFY(AddMessage(s, 0, QDate(2011, 12, 31), QDate(2012, 1, 1), QStringLiteral("上A")));
        }));
        QCOMPARE(identity(*t).messages[0].size(), 107);
        QCOMPARE(identity(*t).messages[0].left(15), bytes("00 00 00 00 00 0B 0C 1F 0C 01 01 4E 0A 00 41"));

        t->config().model = "RK-X";
        st.list.setModel(0, QString());
        bool shown = false;
        // For an unsupported model MessageCommand returns false without calling the callback.
        QVERIFY(!MessageCommand(*st.session, 0, [&](TerminalSession &) { shown = true; }));
        QVERIFY(!shown);
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]该机型无此功能RK-X"));
    }

    void photoListing()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "K4";
        identity(*t).generatePhotos(120, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 20);
        // The second ReadPhotoList answer arrives damaged and must be asked for again.
        t->addFault({FaultKind::BadChecksum, Cmd::ReadPhotoList, 2, 0});
        auto memAttPic = createMemAttPic();
        QVERIFY(PhotoCommand(*st.session, 0, [&](TerminalSession &s) { QVERIFY(ListPhotos(s, &st.dm, *memAttPic)); }));
        // Pages hold 0x32 = 50 entries: 50 + 50 + 20 = 120, and the last request asks for 0x14 =
        // 20. The damaged second page is repeated with first byte 10, and the first request
        // carries 01.
        QCOMPARE(st.requests(1, Cmd::ReadPhotoList), (QStringList{"01 32", "00 32", "10 32", "00 14"}));
        QCOMPARE(memAttPic->rowCount(), 120);
        QCOMPARE(memAttPic->value(119, "Ucode").toString(), QStringLiteral("120"));
        QCOMPARE(memAttPic->value(0, "Utime").toString(), QStringLiteral("2026-03-02 08:00:00"));
        // USecond holds eight characters per row.
        QCOMPARE(memAttPic->value(0, "USecond").toString().size(), 8);
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]读取比对图像信息完成，记录总数：120 ，读取成功：120 "));

        // A terminal that stays silent is not asked again.
        t->addFault({FaultKind::Silence, Cmd::ReadPhotoList, 5, 0});
        QVERIFY(PhotoCommand(*st.session, 0, [&](TerminalSession &s) { QVERIFY(!ListPhotos(s, &st.dm, *memAttPic)); }));
        // Four requests came from the listing above, so the single silent fifth request ends the
        // listing without a retry.
        QCOMPARE(st.requests(1, Cmd::ReadPhotoList).size(), 5);
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]获取比对图像信息失败"));
        QCOMPARE(st.surface.notices.last(), QStringLiteral("获取比对图像信息失败"));

        t->config().model = "R16+";
        st.list.setModel(0, QString());
        // QFAIL inside the callback fails the test if the dialog callback is ever run for R16+.
        QVERIFY(!PhotoCommand(*st.session, 0, [&](TerminalSession &) { QFAIL("no dialog for this model"); }));
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]该机型无此功能R16+"));
    }

    void photoFetch_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::newRow("tcp") << SimLink::Tcp;
        QTest::newRow("rs485 on a pseudo-terminal") << SimLink::Rs485Pty;
    }

    // Three blocks into one file; a drop midway leaves nothing, the next fetch completes.
    void photoFetch()
    {
        QFETCH(SimLink, link);
        RecordStation st;
        SimTerminal *t = st.addTerminal(link);
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        t->config().model = "K4";
        // The key pairs user 123 with the photo's seconds, and the saved file is named
        // 123_20120503081530.jpg.
        const PhotoKey key{123, SimIdentity::secondsOf(QDateTime(QDate(2012, 5, 3), QTime(8, 15, 30)))};
        SimIdentity::Photo photo{123, key.seconds, QByteArray()};
        // 1000 bytes cycling through 0 to 250. With a block size of 400 they arrive as three
        // blocks: 400, 400 and 200.
        for (int i = 0; i < 1000; ++i)
            photo.image.append(static_cast<char>(i % 251));
        identity(*t).photos = {photo};
        identity(*t).photoBlockSize = 400;
        QTemporaryDir attPic;

        // A serial line cannot hang up: there the terminal falls silent.
        t->addFault({FaultKind::DropConnection, Cmd::ReadPhoto, 2, 0});
        QVERIFY(!withDialog(st, [&](TerminalSession &s) { return FetchPhoto(s, key, attPic.path()); }));
        // The fetch cut off midway leaves no partial file behind.
        QCOMPARE(filesIn(attPic.path()), QStringList{});
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]读取图像失败"));

        // A damaged block is asked for again; a doubled answer does no harm.
        t->clearFaults();
        t->addFault({FaultKind::BadChecksum, Cmd::ReadPhoto, 4, 0});
        t->addFault({FaultKind::Duplicate, Cmd::ReadPhoto, 6, 0});
        QVERIFY(withDialog(st, [&](TerminalSession &s) { return FetchPhoto(s, key, attPic.path()); }));
        QCOMPARE(filesIn(attPic.path()), QStringList{"123_20120503081530.jpg"});
        QFile file(attPic.filePath(QStringLiteral("123_20120503081530.jpg")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), photo.image);
        const QStringList blocks = st.requests(1, Cmd::ReadPhoto);
        // The first two requests belong to the failed fetch. Index 2 is the second fetch's first
        // block, marked 01, and index 4 repeats the damaged block at index 3, marked 10.
        QCOMPARE(blocks.at(2).left(2), QStringLiteral("01"));
        QCOMPARE(blocks.at(4).left(2), QStringLiteral("10"));
        // A serial line cannot tell a doubled answer from a damaged one: the last block is asked for once more.
        if (link == SimLink::Rs485Pty && blocks.size() == 7)
            QCOMPARE(blocks.last().left(2), QStringLiteral("10"));
        else
            QCOMPARE(blocks.size(), 2 + 4);
    }

    void photoDeletes()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "K4";
        identity(*t).generatePhotos(3, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 10);
        // The key the terminal should receive when the second listed row (user 2) is deleted.
        const QByteArray secondKey = SimIdentity::keyOf(2, identity(*t).photos[1].seconds);
        auto memAttPic = createMemAttPic();
        QTemporaryDir attPic;
        QVERIFY(PhotoCommand(*st.session, 0, [&](TerminalSession &s) {
            QVERIFY(ListPhotos(s, &st.dm, *memAttPic));
            // Only rows 0 and 2 are fetched, so exactly two files are written.
            QVERIFY(FetchPhotos(s, *memAttPic, {0, 2}, attPic.path()));
            QCOMPARE(filesIn(attPic.path()).size(), 2);
            // A row's file path is the folder plus user_yyyyMMddhhmmss.jpg.
            QCOMPARE(PhotoFilePathOfRow(attPic.path(), *memAttPic, 0), attPic.filePath(QStringLiteral("1_20260302080000.jpg")));
            QVERIFY(DeleteSelectedPhotos(s, *memAttPic, {1}));
            QCOMPARE(identity(*t).deletedPhotoKeys, QList<QByteArray>{secondKey});
            QCOMPARE(memAttPic->rowCount(), 2);
            QVERIFY(DeleteEveryPhoto(s, *memAttPic));
            // Deleting every photo sends a key of nine FF bytes.
            QCOMPARE(identity(*t).deletedPhotoKeys.last(), bytes("FF FF FF FF FF FF FF FF FF"));
            QCOMPARE(memAttPic->rowCount(), 0);
        }));
        // Each fetch and delete asks one confirming question and ends with a notice, in call
        // order.
        QCOMPARE(st.surface.questions,
                 (QStringList{" 确定要读取选中记录的图像吗？", " 确定要删除选中的图像吗？", " 确定要删除所有的图像吗？"}));
        QCOMPARE(st.surface.notices, (QStringList{"读取图像完成！", "删除图像完成！", "删除图像完成！"}));
        QVERIFY(identity(*t).photos.isEmpty());
    }

    void operationLogs()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "K8";
        // The current date is used so the viewer query below can bound the logs to today.
        const QDate today = QDate::currentDate();
        auto &logs = identity(*t).logs;
        for (int i = 0; i < 7; ++i)
            logs.append({std::uint64_t(i), SimIdentity::secondsOf(QDateTime(today, QTime(8, i))), "op"});
        // An OverTheLink entry with a 64-byte text at the last second of the day, newer than the
        // seven above.
        logs.append({OperationLog::OverTheLink, SimIdentity::secondsOf(QDateTime(today, QTime(23, 59, 59))),
                     QByteArray(64, 'L')});
        t->addFault({FaultKind::BadChecksum, Cmd::ReadOperationLogs, 1, 0});

        QVERIFY(DownloadLogsCommand(*st.session, 0, st.dm));
        // The damaged first page is asked for again with first byte 10, and a request starting 00
        // follows.
        QCOMPARE(st.requests(1, Cmd::ReadOperationLogs), (QStringList{"01 08", "10 08", "00 08"}));
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]下载日志记录完成，记录总数：8 ，读取成功：8 "));
        QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), 8);
        QVERIFY(!st.session->operationRunning);

        // Only entries newer than the newest stored: one as old as it is not stored again.
        logs.append({5, SimIdentity::secondsOf(QDateTime(today, QTime(23, 59, 59))), "same second"});
        // The terminal now reports 9 entries, but the new one is no newer than the stored 23:59:59
        // entry, so the table keeps 8.
        QVERIFY(DownloadLogsCommand(*st.session, 0, st.dm));
        QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), 8);
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]下载日志记录完成，记录总数：9 ，读取成功：9 "));

        // The viewer's bounds are exclusive: 23:59:59 is not within today 00:00:00 - 23:59:59.
        QSqlQuery q = QueryOperationLogs(st.dm, 101, QDateTime(today, QTime(0, 0)), QDateTime(today, QTime(23, 59, 59)));
        QStringList seen;
        while (q.next())
            seen << q.value(QStringLiteral("Userid")).toString();
        // The rows come newest first, from 08:06 down to 08:00. The 23:59:59 entry sits on the
        // excluded upper bound.
        QCOMPARE(seen, (QStringList{"6", "5", "4", "3", "2", "1", "0"}));
        // A window from 23:00 to the next midnight holds only the 23:59:59 entry.
        q = QueryOperationLogs(st.dm, 101, QDateTime(today, QTime(23, 0)), QDateTime(today.addDays(1), QTime(0, 0)));
        QVERIFY(q.next());
        // The Userid under which the OverTheLink entry is stored.
        QCOMPARE(q.value(QStringLiteral("Userid")).toString(), QStringLiteral("1099511627774"));
        QCOMPARE(q.value(QStringLiteral("ULog")).toString(), QString(64, QLatin1Char('L')));
        QCOMPARE(dateTimeFromDb(q.value(QStringLiteral("CheckTime"))), QDateTime(today, QTime(23, 59, 59)));
    }

    // Pages of logs and photo entries answered twice or short, on every link:
    // nothing is kept twice, a short page before the last fails the list, and
    // the next download stores every log entry once.
    void pagesOutOfStep_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("param");
        // Each link in EverySimLink gets the same four rows, named "link, case".
        for (const NamedSimLink &l : EverySimLink) {
            auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(l.name, what)));
            };
            row("log page again later") << l.link << int(Cmd::ReadOperationLogs) << int(FaultKind::Duplicate) << 20;
            row("log page again at once") << l.link << int(Cmd::ReadOperationLogs) << int(FaultKind::Duplicate) << 0;
            row("photo entries again later") << l.link << int(Cmd::ReadPhotoList) << int(FaultKind::Duplicate) << 20;
            row("short page of photo entries") << l.link << int(Cmd::ReadPhotoList) << int(FaultKind::ShortPage) << 10;
        }
    }
    void pagesOutOfStep()
    {
        QFETCH(SimLink, link);
        QFETCH(int, command);
        QFETCH(int, kind);
        QFETCH(int, param);
        RecordStation st;
        SimTerminal *t = st.addTerminal(link);
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        t->config().model = "K4";
        identity(*t).generateLogs(16, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        identity(*t).generatePhotos(120, QDateTime(QDate(2026, 3, 2), QTime(8, 0)), 20);
        // The fault from the row hits the named command, with the row's param.
        t->addFault({static_cast<FaultKind>(kind), static_cast<std::uint8_t>(command), 1, param});
        // Over dial-in, commands wait until the server has registered terminal 101.
        if (link == SimLink::DialIn)
            QTRY_VERIFY(st.server.findByTerminalId(QStringLiteral("101")));

        if (command == Cmd::ReadOperationLogs) {
            const bool ok = DownloadLogsCommand(*st.session, 0, st.dm);
            // If the count of distinct (Userid, Checktime) pairs equals the table count, no entry
            // was stored twice.
            QSqlQuery distinct = st.dm.run(QStringLiteral("Select count(*) from (Select distinct Userid, Checktime from UserCtrlLog) d"));
            QVERIFY(distinct.next());
            QCOMPARE(distinct.value(0).toInt(), st.count(QStringLiteral("UserCtrlLog")));
            // A failed download leaves the table empty, and a successful one stores all 16
            // entries.
            QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), ok ? 16 : 0);
            t->clearFaults();
            // Waits for the dial-in terminal to be registered again before the second download.
            if (link == SimLink::DialIn)
                QTRY_VERIFY(st.server.findByTerminalId(QStringLiteral("101")));
            // With faults cleared, the next download brings the table to 16 whether the first one
            // stored all or none.
            QVERIFY(DownloadLogsCommand(*st.session, 0, st.dm));
            QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), 16);
            return;
        }
        auto memAttPic = createMemAttPic();
        bool listed = false;
        QVERIFY(PhotoCommand(*st.session, 0, [&](TerminalSession &s) { listed = ListPhotos(s, &st.dm, *memAttPic); }));
        QSet<QString> keys;
        for (int row = 0; row < memAttPic->rowCount(); ++row)
            keys.insert(memAttPic->value(row, "Ucode").toString() + memAttPic->value(row, "USecond").toString());
        QCOMPARE(keys.size(), memAttPic->rowCount());
        // A short page must fail the listing. A doubled page may pass or fail, but a passing
        // listing must hold exactly 120 rows.
        if (kind == int(FaultKind::ShortPage)) {
            QVERIFY(!listed);
            QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]获取比对图像信息失败"));
        } else if (listed) {
            QCOMPARE(memAttPic->rowCount(), 120);
        }
    }

    void operationLogFailures()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = "K9";
        identity(*t).generateLogs(8, QDateTime(QDate(2026, 3, 2), QTime(8, 0)));
        // The second ReadOperationLogs request gets no answer.
        t->addFault({FaultKind::Silence, Cmd::ReadOperationLogs, 2, 0});
        QVERIFY(!DownloadLogsCommand(*st.session, 0, st.dm));
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]下载日志失败"));
        QCOMPARE(st.count(QStringLiteral("UserCtrlLog")), 8);  // the first page stays stored
        // The unanswered request marks the terminal's list row as disconnected.
        QCOMPARE(st.list.row(0).connected, QStringLiteral("0"));

        t->clearFaults();
        t->config().model = "R16+";
        st.list.setModel(0, QString());
        // R16+ has no log download, so the command stops before sending anything and shows the
        // model on the surface line.
        QVERIFY(!DownloadLogsCommand(*st.session, 0, st.dm));
        QCOMPARE(st.surface.lines.last(), QStringLiteral("1[T1]该机型无此功能R16+"));
    }
};

// Runs the tests without a GUI application. The .moc include supplies the Q_OBJECT code for a
// class declared in this .cpp.
QTEST_GUILESS_MAIN(TestIdentityCommands)
#include "test_identity_commands.moc"
