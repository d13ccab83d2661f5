// The person transfers against simulated terminals over TCP loopback and a
// pseudo-terminal: backup, restore, upload, fingerprint download and delete,
// with the terminal's partial answers and faults.

#include "common/event_pump.h"
#include "link/command_codes.h"
#include "person_station.h"
#include "personnel_sync/person_transfer_store.h"
#include "sim_persons.h"

#include <QCoreApplication>
#include <QFile>
#include <QSqlQuery>
#include <QTest>

using namespace velora;
using namespace velora::test;
using sim::FaultKind;
using sim::SimPersons;

namespace {

// Drives each person command of PersonStation against simulated terminals reached over TCP
// loopback or a serial pseudo-terminal. It checks what reaches the terminal, the database and the
// template files. Each test builds its own station and enrols persons on the terminal or writes
// them to the database. It adds faults keyed by command and occurrence, runs one command, and
// reads back the request log, the surface's lines and status, and the stored rows. countOf and
// dump only read the surface's lines, counting those that hold a fragment or joining them for
// failure messages.
int countOf(const QStringList &lines, const QString &part)
{
    int n = 0;
    for (const QString &line : lines)
        n += line.contains(part) ? 1 : 0;
    return n;
}

// Joins with newlines so that QVERIFY2 shows every line when a count does not match.
QString dump(const QStringList &lines)
{
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// Each slot builds its own PersonStation, so the pump hook set in stopWhileReadingPages is the
// only state shared between tests.
class TestPersonTransfers : public QObject {
    Q_OBJECT
private slots:
    void backupReadsPagesThenStoresPersonsAndTemplates()
    {
        PersonStation s;
        QVERIFY2(s.error().isEmpty(), qPrintable(s.error()));
        s.addPersonTerminal(SimPersons::Size::Record30);
        SimPersons &terminal = s.persons(1);
        terminal.enrolMany(25, 1, {1});
        terminal.enrol(3, "P3", {1, 10}, 0xFFFFFFFFu, true);  // no card, an administrator, slot 10
        // Known before: keeps its name and, having no card on the terminal, its card.
        QVERIFY(s.addPerson(QStringLiteral("3"), QStringLiteral("Old name"), QStringLiteral("777")));

        QVERIFY(s.runCommand(PersonCommand::Backup));
        const QStringList &lines = s.surface.lines;
        // The 25 persons are read as pages of 12, 12 and 1; only the first request begins with 01.
        QCOMPARE(s.requests(1, Cmd::ReadPersonsLayout72), (QStringList{"01 0C", "00 0C", "00 01"}));
        QVERIFY2(countOf(lines, QStringLiteral("1[T1]备份人员资料完成，记录总数：25 ，读取成功：25 ")) == 1, qPrintable(dump(lines)));
        QCOMPARE(countOf(lines, QStringLiteral("1[T1]开始备份人员指纹...")), 1);
        QCOMPARE(countOf(lines, QStringLiteral("1[T1]备份人员完成")), 1);
        QCOMPARE(s.surface.status, QStringLiteral("备份人员完成"));
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 25);
        const QStringList info = s.userinfo();
        // Person 1's row comes from the terminal: name P1, card 100001, no password.
        QVERIFY(info.contains(QStringLiteral("1|P1|100001||0|1|0")));
        QVERIFY2(info.contains(QStringLiteral("3|Old name|777||0|3|0")), qPrintable(dump(info)));
        QCOMPARE(s.userPower().size(), 25);
        // Person 3, enrolled with the administrator flag, carries 3 in its permission row where
        // the others carry 1.
        QVERIFY(s.userPower().contains(QStringLiteral("3 1 3")));
        // One template per enrolled slot, byte for byte what the terminal holds.
        QCOMPARE(s.requests(1, Cmd::ReadTemplate).size(), 26);
        // The 26 template reads above are 24 persons with slot 1 plus person 3 with slots 1 and
        // 10.
        QCOMPARE(s.templateFile(QStringLiteral("25"), 1), SimPersons::templateFor(25, 1));
        QCOMPARE(s.templateFile(QStringLiteral("3"), 10), SimPersons::templateFor(3, 10));
        // Slot 2 was never enrolled, so no file exists for it.
        QVERIFY(!QFile::exists(s.templatePath(QStringLiteral("1"), 2)));
        QCOMPARE(s.dm.MemUser().rowCount(), 0);
    }

    // Stop between pages: the terminal stays marked reachable, the database unchanged.
    void stopWhileReadingPages()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(40);
        // The hook runs while the station waits; once the second page has been requested, it stops
        // the session.
        setPumpHook([&s] {
            QCoreApplication::processEvents();
            if (s.requests(1, Cmd::ReadPersonsLayout72).size() == 2)
                StopOperation(*s.session);
        });
        const bool ran = s.runCommand(PersonCommand::Backup);
        // Cleared before any check, since a failing QVERIFY returns at once and would leave the
        // hook in place for later tests.
        setPumpHook({});
        QVERIFY(ran);
        QCOMPARE(s.requests(1, Cmd::ReadPersonsLayout72).size(), 2);
        QCOMPARE(s.surface.status, QStringLiteral("结束当前操作"));
        // The page read before the stop is not stored.
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 0);
        QCOMPARE(s.list.row(0).connected, QStringLiteral("1"));
        QVERIFY(s.surface.commandsEnabled);
    }

    void damagedPageIsAskedAgainThenGivenUp()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(25);
        // The answer to the second page request carries a bad checksum.
        s.sim(1).addFault({FaultKind::BadChecksum, Cmd::ReadPersonsLayout72, 2, 0});
        QVERIFY(s.runCommand(PersonCommand::Backup));
        // The damaged second page is asked again with its first byte changed from 00 to 10, and
        // the retry lets all 25 persons through.
        QCOMPARE(s.requests(1, Cmd::ReadPersonsLayout72), (QStringList{"01 0C", "00 0C", "10 0C", "00 01"}));
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 25);

        PersonStation t;
        t.addPersonTerminal(SimPersons::Size::Record30);
        t.persons(1).enrolMany(25);
        // Every answer to the second page, from its first request through three repeats, is
        // damaged.
        for (int occurrence = 2; occurrence <= 5; ++occurrence)
            t.sim(1).addFault({FaultKind::BadChecksum, Cmd::ReadPersonsLayout72, occurrence, 0});
        QVERIFY(t.runCommand(PersonCommand::Backup));
        // One first page plus four requests for the second: after the fourth damaged answer the
        // backup gives up.
        QCOMPARE(t.requests(1, Cmd::ReadPersonsLayout72).size(), 5);
        QCOMPARE(countOf(t.surface.lines, QStringLiteral("1[T1]备份人员失败")), 1);
        QCOMPARE(t.count(QStringLiteral("Userinfo")), 0);
        // A backup that is given up marks the terminal unreachable, unlike a stop.
        QCOMPARE(t.list.row(0).connected, QStringLiteral("0"));
    }

    void shortAnswersAreToldAndStoredAsFar()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record84);
        s.persons(1).enrolMany(7);
        s.persons(1).phantomPersons = 2;  // counts 9, holds 7
        QVERIFY(s.runCommand(PersonCommand::Backup));
        // With 9 persons counted, the 84-byte layout asks for 6 and then 3; the answers bring 7 in
        // all.
        QCOMPARE(s.requests(1, Cmd::ReadPersonsLayout22), (QStringList{"01 06", "00 03"}));
        QVERIFY2(countOf(s.surface.lines, QStringLiteral("记录总数：9 ，读取成功：7 ")) == 1, qPrintable(dump(s.surface.lines)));
        // The 7 persons that arrived are stored, although 9 were counted.
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 7);
    }

    void refusedDatabaseWriteSkipsOnePersonWhole()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(4, 1, {1});
        // The database refuses person 2's permission row after its person row went in.
        QVERIFY(s.dm.run(QStringLiteral("CREATE TRIGGER refuse2 BEFORE INSERT ON UserPower WHEN NEW.Userid='2' "
                                        "BEGIN SELECT RAISE(ABORT, 'refused'); END"))
                    .isActive());
        QVERIFY(s.runCommand(PersonCommand::Backup));
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("人员 2 未能存入数据库")), 1);
        // Person 2's Userinfo row goes out again with its refused permission row, leaving 3 rows.
        QCOMPARE(s.userPower(), (QStringList{"1 1 1", "3 1 1", "4 1 1"}));
        QCOMPARE(s.userinfo().size(), 3);  // none half-stored
        // Only the refused person's templates are left unwritten.
        QVERIFY(!QFile::exists(s.templatePath(QStringLiteral("2"), 1)));
        QVERIFY(QFile::exists(s.templatePath(QStringLiteral("4"), 1)));
        QCOMPARE(s.context.personsNotStored, 1);
        // A refused write fails that one person, not the command, so the commands are enabled
        // again afterwards.
        QVERIFY(s.surface.commandsEnabled);
    }

    void droppedLinkKeepsDatabaseConsistentAndSecondBackupCompletes()
    {
        PersonStation s;
        // With autoDisconnect on, the dropped link ends the whole operation.
        s.context.autoDisconnect = true;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(250, 1, {1, 2});  // two groups
        // The link goes while the templates of person 16 are read.
        s.sim(1).addFault({FaultKind::DropConnection, Cmd::ReadTemplate, 31, 0});
        // The 31st template read is person 16's slot 1, coming after 15 persons × 2 slots = 30
        // reads.
        QVERIFY(s.runCommand(PersonCommand::Backup));
        QCOMPARE(s.surface.status, QStringLiteral("结束当前操作"));
        // Persons go in by groups; the group being read when the link went is whole
        // in the database, the next one not at all, and no person without its permission row.
        const int stored = s.count(QStringLiteral("Userinfo"));
        QVERIFY2(stored > 0 && stored < 250, qPrintable(QString::number(stored)));
        // Each stored person has exactly one UserPower row.
        QCOMPARE(s.userPower().size(), stored);
        // The templates that arrived before the link went are kept.
        QCOMPARE(s.templateFile(QStringLiteral("15"), 2), SimPersons::templateFor(15, 2));
        QVERIFY(!QFile::exists(s.templatePath(QStringLiteral("16"), 1)));

        // The second run starts from the rows and files the first one left, and it still ends with
        // 250 persons, 250 permission rows and 500 matching files.
        s.sim(1).clearFaults();
        s.surface.lines.clear();
        QVERIFY(s.runCommand(PersonCommand::Backup));
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 250);
        QCOMPARE(s.userPower().size(), 250);
        for (int person = 1; person <= 250; ++person)
            for (int slot = 1; slot <= 2; ++slot)
                QCOMPARE(s.templateFile(QString::number(person), slot), SimPersons::templateFor(person, slot));
    }

    void droppedLinkWhileReadingPagesChangesNothing()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(30);
        // The link goes on the second page request, so even the first page's persons are not
        // stored.
        s.sim(1).addFault({FaultKind::DropConnection, Cmd::ReadPersonsLayout72, 2, 0});
        QVERIFY(s.runCommand(PersonCommand::Backup));
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("1[T1]备份人员失败")), 1);
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 0);
    }

    void backupOverRs485WithDamagedTemplateAnswer()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record27, SimLink::Rs485Pty);
        QVERIFY2(s.error().isEmpty(), qPrintable(s.error()));
        // Persons 100 to 112, each with slots 1 and 2.
        s.persons(1).enrolMany(13, 100, {1, 2});
        // The third template read is person 101's slot 1, after person 100's slots 1 and 2.
        s.sim(1).addFault({FaultKind::BadChecksum, Cmd::ReadTemplate, 3, 0});
        QVERIFY(s.runCommand(PersonCommand::Backup));
        // The 13 persons come in the 42 layout as a page of 12, then one of 1.
        QCOMPARE(s.requests(1, Cmd::ReadPersonsLayout42), (QStringList{"01 0C", "00 01"}));
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 13);
        // The damaged answer failed its slot only: a line, and the next slot went on.
        QVERIFY2(countOf(s.surface.lines, QStringLiteral("101下载指纹 1 失败")) == 1, qPrintable(dump(s.surface.lines)));
        QCOMPARE(s.templateFile(QStringLiteral("101"), 2), SimPersons::templateFor(101, 2));
        QCOMPARE(s.templateFile(QStringLiteral("112"), 2), SimPersons::templateFor(112, 2));
    }

    // The terminal's faults on the person commands, over TCP and a serial line:
    // the backup still stores every person once with every template, or fails
    // before the database changes.
    void backupThroughFaults_data()
    {
        QTest::addColumn<int>("link");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("occurrence");
        QTest::addColumn<int>("param");
        QTest::addColumn<int>("outcome");  // 0 complete, 1 no page taken, 2 no template taken
        // Link, fault kind and command are carried as ints and cast back in backupThroughFaults;
        // the row names tie 0x72 to pages and 0x44 to templates.
        const int tcp = int(SimLink::Tcp);
        const int pty = int(SimLink::Rs485Pty);
        // The late copy of page 1 passes for page 2: refused, nothing stored.
        QTest::newRow("tcp: every page twice, late") << tcp << int(FaultKind::Duplicate) << 0x72 << 0 << 30 << 1;
        QTest::newRow("tcp: a page twice at once") << tcp << int(FaultKind::Duplicate) << 0x72 << 1 << 0 << 0;
        QTest::newRow("tcp: noise before a page") << tcp << int(FaultKind::NoiseFirst) << 0x72 << 2 << 7 << 0;
        QTest::newRow("tcp: event before a template") << tcp << int(FaultKind::UnsolicitedFirst) << 0x44 << 3 << 0 << 0;
        // A second, different answer to a page: no page can be trusted to be the one asked for.
        QTest::newRow("tcp: extra frame after a page") << tcp << int(FaultKind::ExtraAfter) << 0x72 << 1 << 0 << 1;
        QTest::newRow("tcp: silent page") << tcp << int(FaultKind::Silence) << 0x72 << 2 << 0 << 1;
        QTest::newRow("tcp: page of the wrong code") << tcp << int(FaultKind::WrongCode) << 0x72 << 2 << 0 << 1;
        QTest::newRow("pty: trickled page") << pty << int(FaultKind::Trickle) << 0x72 << 2 << 1 << 0;
        // A serial line that brings two answers at once is trusted with neither.
        QTest::newRow("pty: every template twice") << pty << int(FaultKind::Duplicate) << 0x44 << 0 << 0 << 2;
        QTest::newRow("pty: damaged page, resent") << pty << int(FaultKind::BadChecksum) << 0x72 << 2 << 0 << 0;
        QTest::newRow("pty: burst before a page") << pty << int(FaultKind::BurstFirst) << 0x72 << 1 << 0 << 0;
    }
    void backupThroughFaults()
    {
        QFETCH(int, link);
        QFETCH(int, kind);
        QFETCH(int, command);
        QFETCH(int, occurrence);
        QFETCH(int, param);
        QFETCH(int, outcome);
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30, static_cast<SimLink>(link));
        QVERIFY2(s.error().isEmpty(), qPrintable(s.error()));
        // Fourteen persons with only slot 2 give pages of 12 and 2 and 14 template reads.
        s.persons(1).enrolMany(14, 1, {2});
        s.sim(1).addFault({static_cast<FaultKind>(kind), static_cast<std::uint8_t>(command), occurrence, param});
        QVERIFY(s.runCommand(PersonCommand::Backup));
        // Outcome 1: the page read fails, the backup fails as a whole, and no Userinfo row is
        // written.
        if (outcome == 1) {
            QCOMPARE(countOf(s.surface.lines, QStringLiteral("1[T1]备份人员失败")), 1);
            QCOMPARE(s.count(QStringLiteral("Userinfo")), 0);
            return;
        }
        // Outcome 2: every person is stored, but each person's template read fails with one line,
        // and no file is written.
        if (outcome == 2) {
            QCOMPARE(countOf(s.surface.lines, QStringLiteral("下载指纹 2 失败")), 14);
            QCOMPARE(s.count(QStringLiteral("Userinfo")), 14);
            QVERIFY(!QFile::exists(s.templatePath(QStringLiteral("1"), 2)));
            return;
        }
        // Outcome 0: the fault is absorbed, and the result matches a run without faults.
        QVERIFY2(countOf(s.surface.lines, QStringLiteral("1[T1]备份人员完成")) == 1, qPrintable(dump(s.surface.lines)));
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 14);
        QCOMPARE(s.userPower().size(), 14);
        for (int person = 1; person <= 14; ++person)
            QCOMPARE(s.templateFile(QString::number(person), 2), SimPersons::templateFor(person, 2));
    }

    void restoreSendsBatchesOfTheLayout_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("persons");
        QTest::addColumn<QStringList>("batchCounts");
        // Thirteen persons in the 27 layout go as 12 + 1, nine in the 40 layout as 8 + 1, and
        // seven in the 84 layout as 6 + 1.
        QTest::newRow("PersonRecord27, 13") << 27 << 13 << QStringList{"0C", "01"};
        QTest::newRow("PersonRecord40, 9") << 40 << 9 << QStringList{"08", "01"};
        QTest::newRow("PersonRecord84, 7") << 84 << 7 << QStringList{"06", "01"};
    }
    void restoreSendsBatchesOfTheLayout()
    {
        QFETCH(int, size);
        QFETCH(int, persons);
        QFETCH(QStringList, batchCounts);
        PersonStation s;
        s.addPersonTerminal(static_cast<SimPersons::Size>(size));
        for (int i = 1; i <= persons; ++i)
            QVERIFY(s.addPerson(QString::number(i), QStringLiteral("名%1").arg(i), QString::number(5000 + i),
                                {QStringLiteral("1")}));
        // Person 99 holds permission only on terminal 2, so terminal 1 never receives it.
        QVERIFY(s.addPerson(QStringLiteral("99"), QStringLiteral("elsewhere"), {}, {QStringLiteral("2")}));
        QVERIFY(s.writeTemplate(QStringLiteral("1"), 2, SimPersons::templateFor(1, 2)));

        QVERIFY(s.runCommand(PersonCommand::Restore));
        // The write command follows the size: 27 uses layout 42, 84 uses layout 22, and the other
        // sizes use layout 72.
        const std::uint8_t write = size == 27 ? Cmd::WritePersonsLayout42 : size == 84 ? Cmd::WritePersonsLayout22
                                                                                        : Cmd::WritePersonsLayout72;
        QStringList counts;
        for (const QString &request : s.requests(1, write))
            counts << request.left(2);
        QCOMPARE(counts, batchCounts);
        SimPersons &terminal = s.persons(1);
        QCOMPARE(terminal.persons.size(), persons);
        QVERIFY(!terminal.find(99));
        // Only the file that exists is sent.
        QCOMPARE(s.requests(1, Cmd::WriteTemplate).size(), 1);
        QCOMPARE(terminal.find(1)->templates.value(2), SimPersons::templateFor(1, 2));
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("1[T1]恢复人员完成")), 1);
        QCOMPARE(s.surface.progressPosition, s.surface.progressMaximum);
        QCOMPARE(s.surface.status, QStringLiteral("恢复人员完成"));
    }

    void restoreCarriesGroupModeAndPrivilege()
    {
        PersonStation s;
        sim::SimTerminal *terminal = s.addPersonTerminal(SimPersons::Size::Record30);
        QVERIFY(s.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name,Cardnum,Pwd,Groupid,MgFlag,UserFlag) "
                                        "values('42','AB','','0012',7,3,5)"))
                    .isActive());
        // A person without MgFlag, Groupid and UserFlag is restored with zeros.
        QVERIFY(s.dm.run(QStringLiteral("Insert into Userinfo(Userid,Name) values('43','CD')")).isActive());
        QVERIFY(PersonTransferStore::GrantPermission(s.dm, QStringLiteral("42"), QStringLiteral("1"), 0));
        QVERIFY(PersonTransferStore::GrantPermission(s.dm, QStringLiteral("43"), QStringLiteral("1"), 0));
        QVERIFY(s.runCommand(PersonCommand::Restore));
        // One batch with count 02 holds ids 2A and 2B with their names in ASCII, and person 42's
        // Groupid 7 and UserFlag 5 appear as 07 05.
        QCOMPARE(s.requests(1, Cmd::WritePersonsLayout72),
                 QStringList{QStringLiteral("02 00 00 00 00 2A 40 00 0C FF FF FF FF 41 42 00 00 00 00 00 00 00 00 00 07 05 "
                                            "00 00 00 00 D0 00 00 00 00 2B FF FF FF FF FF FF FF 43 44 00 00 00 00 00 00 00 "
                                            "00 00 00 00 00 00 00 00 50")});
        // The terminal counts the password and the card it now holds.
        s.persons(1).beforeCounts(*terminal);
        // Only person 42 has a password, and neither person has a card.
        QCOMPARE(terminal->config().passwords, 1u);
        QCOMPARE(terminal->config().cards, 0u);
    }

    void restoreWithoutPersonsIsTold()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        // No person holds permission on terminal 1, so nothing is written, yet the command still
        // returns true.
        QVERIFY(s.runCommand(PersonCommand::Restore));
        QVERIFY(s.surface.lines.contains(QStringLiteral("1[T1] 数据库中没有该机器的人员，无法恢复！")));
        QCOMPARE(s.list.row(0).connected, QStringLiteral("1"));
    }

    void partialStoredMaskSendsTemplatesOfStoredPersonsOnly()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        for (int i = 1; i <= 3; ++i) {
            QVERIFY(s.addPerson(QString::number(i), QStringLiteral("N%1").arg(i), {}, {QStringLiteral("1")}));
            QVERIFY(s.writeTemplate(QString::number(i), 1, SimPersons::templateFor(i, 1)));
        }
        // The terminal refuses person 2 inside the batch.
        s.persons(1).refuseNumbers = {2};
        QVERIFY(s.runCommand(PersonCommand::Restore));
        QCOMPARE(countOf(s.surface.lines, QStringLiteral(" 恢复人员资料失败(2)")), 1);
        // Templates go only to persons 1 and 3, which makes two writes.
        QCOMPARE(s.requests(1, Cmd::WriteTemplate).size(), 2);
        QCOMPARE(s.persons(1).find(1)->templates.size(), 1);
        QCOMPARE(s.persons(1).find(3)->templates.size(), 1);
        QVERIFY(!s.persons(1).find(2));
    }

    void refusedBatchAndTemplateFailuresFollowAutoDisconnect_data()
    {
        QTest::addColumn<bool>("autoDisconnect");
        QTest::newRow("off") << false;
        QTest::newRow("on") << true;
    }
    void refusedBatchAndTemplateFailuresFollowAutoDisconnect()
    {
        QFETCH(bool, autoDisconnect);
        PersonStation s;
        s.context.autoDisconnect = autoDisconnect;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.addPersonTerminal(SimPersons::Size::Record30);
        for (int i = 1; i <= 2; ++i) {
            QVERIFY(s.addPerson(QString::number(i), QStringLiteral("N%1").arg(i), {},
                                {QStringLiteral("1"), QStringLiteral("2")}));
            for (int slot = 1; slot <= 2; ++slot)
                QVERIFY(s.writeTemplate(QString::number(i), slot, SimPersons::templateFor(i, slot)));
        }
        // Terminal 1 refuses every template for slot 1.
        s.persons(1).refuseTemplateSlots = {1};
        s.select({QStringLiteral("1"), QStringLiteral("2")});
        QVERIFY(s.runCommand(PersonCommand::Upload));
        const QStringList &lines = s.surface.lines;
        if (!autoDisconnect) {
            // Each failing slot 1 is followed by slot 2; the second terminal gets everything.
            QCOMPARE(countOf(lines, QStringLiteral(" 上传指纹 1 失败")), 2);
            // On terminal 1, 2 persons × 2 slots make 4 writes, and slot 1 is refused each time.
            QCOMPARE(s.requests(1, Cmd::WriteTemplate).size(), 4);
            QCOMPARE(s.persons(1).find(2)->templates.keys(), QList<int>{2});
            QCOMPARE(s.persons(2).find(2)->templates.size(), 2);
            QCOMPARE(s.surface.status, QStringLiteral("上传人员和指纹完成"));
        } else {
            QCOMPARE(countOf(lines, QStringLiteral(" 上传指纹 1 失败")), 1);
            // The first refused template ends the operation, before person 2 and before terminal
            // 2.
            QCOMPARE(s.requests(1, Cmd::WriteTemplate).size(), 1);
            QCOMPARE(s.requests(2, Cmd::WritePersonsLayout72).size(), 0);
            QCOMPARE(s.surface.status, QStringLiteral("结束当前操作"));
        }

        // A batch the terminal refuses as a whole: the failure line alone, no templates.
        PersonStation t;
        t.context.autoDisconnect = autoDisconnect;
        t.addPersonTerminal(SimPersons::Size::Record30);
        QVERIFY(t.addPerson(QStringLiteral("1"), QStringLiteral("N"), {}, {QStringLiteral("1")}));
        QVERIFY(t.writeTemplate(QStringLiteral("1"), 1, SimPersons::templateFor(1, 1)));
        // Every person write is answered with return code 1.
        t.persons(1).forcedWriteReturnCode = 1;
        QVERIFY(t.runCommand(PersonCommand::Restore));
        QVERIFY(t.surface.lines.contains(QStringLiteral(" 恢复人员资料失败")));
        QCOMPARE(t.requests(1, Cmd::WriteTemplate).size(), 0);
        // The status follows autoDisconnect: a stopped operation, or a restore that still
        // completes.
        QCOMPARE(t.surface.status, autoDisconnect ? QStringLiteral("结束当前操作") : QStringLiteral("恢复人员完成"));
    }

    void uploadSkipsPersonsWithoutPermissionAndRefusesUnfitValues()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record27);
        // Card 16777216 gets person 1 refused with a line that names the card.
        QVERIFY(s.addPerson(QStringLiteral("1"), QStringLiteral("A"), QStringLiteral("16777216"), {QStringLiteral("1")}));
        // Person 2 holds permission on no terminal.
        QVERIFY(s.addPerson(QStringLiteral("2"), QStringLiteral("B"), {}, {}));
        QVERIFY(s.addPerson(QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("12"), {QStringLiteral("1")}));
        // A damaged file is told and not sent; the person still arrives.
        QVERIFY(s.writeTemplate(QStringLiteral("3"), 1, SimPersons::templateFor(3, 1)));
        QFile damaged(s.templatePath(QStringLiteral("3"), 1));
        // Cut to 359 bytes, the file is reported as damaged and is not sent.
        QVERIFY(damaged.resize(359));
        s.select({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        QVERIFY(s.runCommand(PersonCommand::Upload));
        QCOMPARE(s.requests(1, Cmd::WritePersonsLayout42).size(), 1);
        // The only batch holds one person, id 3.
        QVERIFY(s.requests(1, Cmd::WritePersonsLayout42).first().startsWith(QLatin1String("01 00 00 00 00 03")));
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("人员 1 的卡号 16777216")), 1);
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("人员 3 指纹 1 的模板文件已损坏")), 1);
        // Person 2 is not mentioned in any line.
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("(2)")) + countOf(s.surface.lines, QStringLiteral("人员 2")), 0);
        QCOMPARE(s.requests(1, Cmd::WriteTemplate).size(), 0);
        QCOMPARE(s.context.personsRefused, 1);
        QCOMPARE(s.context.damagedTemplateFiles, 1);
    }

    void selectedPersonCommandsNeedTerminalsAndPersons()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        // Nothing is selected yet, so Upload returns false with a notice.
        QVERIFY(!s.runCommand(PersonCommand::Upload));
        QCOMPARE(s.surface.notices, QStringList{QStringLiteral("尚未选择人员！")});
        // Unticking the only terminal leaves Delete with no terminal.
        s.list.setTicked(0, false);
        s.select({});
        QVERIFY(!s.runCommand(PersonCommand::Delete));
        QCOMPARE(s.surface.notices.last(), QStringLiteral("尚未选择考勤机！"));
        QVERIFY(s.surface.questions.isEmpty());
        // Neither refusal sends anything to the terminal.
        QCOMPARE(s.sim(1).requestLog().size(), 0);
    }

    void downloadTemplatesKeepsFilesOfEmptySlots()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrol(5, "E", {1});
        QVERIFY(s.addPerson(QStringLiteral("5"), QStringLiteral("E"), {}, {QStringLiteral("1")}));
        QVERIFY(s.addPerson(QStringLiteral("6"), QStringLiteral("F"), {}, {}));
        // This slot 2 file already exists, while the terminal holds no slot 2 for person 5.
        const QByteArray kept = SimPersons::templateFor(77, 2);
        QVERIFY(s.writeTemplate(QStringLiteral("5"), 2, kept));
        s.select({QStringLiteral("5"), QStringLiteral("6")});
        QVERIFY(s.runCommand(PersonCommand::DownloadTemplates));
        // Person 5 is asked for both slots; person 6, without permission, is never asked.
        QCOMPARE(s.requests(1, Cmd::ReadTemplate), (QStringList{"00 00 00 00 05 01", "00 00 00 00 05 02"}));
        QCOMPARE(s.templateFile(QStringLiteral("5"), 1), SimPersons::templateFor(5, 1));
        // The empty slot leaves the existing file untouched.
        QCOMPARE(s.templateFile(QStringLiteral("5"), 2), kept);
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("1[T1]下载指纹完成")), 1);
    }

    void downloadTemplatesPassesOverModelsWithoutFingerprints()
    {
        PersonStation s;
        // With this model set, no template is read and the terminal ends marked unreachable.
        s.addPersonTerminal(SimPersons::Size::Record30)->config().model = "IK866";
        QVERIFY(s.addPerson(QStringLiteral("5"), QStringLiteral("E"), {}, {QStringLiteral("1")}));
        s.select({QStringLiteral("5")});
        QVERIFY(s.runCommand(PersonCommand::DownloadTemplates));
        QCOMPARE(s.requests(1, Cmd::ReadTemplate).size(), 0);
        QCOMPARE(s.list.row(0).connected, QStringLiteral("0"));
        QCOMPARE(s.list.row(0).icon, int(TerminalRow::Unreachable));
        QCOMPARE(countOf(s.surface.lines, QStringLiteral("下载指纹完成")), 0);
    }

    void deleteRemovesPermissionOnlyWhereTheTerminalDeleted()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(3);
        for (const char *id : {"1", "2"})
            QVERIFY(s.addPerson(QString::fromLatin1(id), QStringLiteral("X"), {}, {QStringLiteral("1")}));
        QVERIFY(s.addPerson(QStringLiteral("3"), QStringLiteral("Y"), {}, {}));
        QVERIFY(s.writeTemplate(QStringLiteral("1"), 1, SimPersons::templateFor(1, 1)));
        // The second delete is answered with the wrong code, so person 2 counts as not deleted.
        s.sim(1).addFault({FaultKind::WrongCode, Cmd::DeletePerson, 2, 0});
        s.select({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")});
        QVERIFY(s.runCommand(PersonCommand::Delete));
        // Person 3, without permission, is never asked.
        QCOMPARE(s.requests(1, Cmd::DeletePerson), (QStringList{"00 00 00 00 01 FF", "00 00 00 00 02 FF"}));
        QVERIFY(s.surface.lines.contains(QStringLiteral("2删除失败")));
        // Only person 1's permission row goes; the Userinfo rows and the template file stay.
        QCOMPARE(s.userPower(), QStringList{QStringLiteral("2 1 0")});
        QCOMPARE(s.count(QStringLiteral("Userinfo")), 3);
        QVERIFY(QFile::exists(s.templatePath(QStringLiteral("1"), 1)));
        QCOMPARE(s.surface.status, QStringLiteral("从设备删除人员完成"));
    }

    void startEnrollmentAsksTwice()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        // Although unticked, the terminal is still used for enrollment.
        s.list.setTicked(0, false);
        QVERIFY(StartEnrollmentOnFirstTerminal(*s.session));
        // Two requests are sent, differing only in their last byte, 00 then 01.
        QCOMPARE(s.requests(1, Cmd::StartEnrollment),
                 (QStringList{"00 00 00 00 01 01 00", "00 00 00 00 01 01 01"}));
        QCOMPARE(s.list.row(0).connected, QStringLiteral("1"));

        PersonStation absent;
        // A terminal that is added but does not answer fails the call with one line and is marked
        // unreachable.
        absent.addTerminal(SimLink::Tcp, false);
        QVERIFY(!StartEnrollmentOnFirstTerminal(*absent.session));
        QCOMPARE(absent.surface.lines, QStringList{QStringLiteral("1[T1]连接不到机器")});
        QCOMPARE(absent.list.row(0).connected, QStringLiteral("0"));

        PersonStation none;
        // With no terminal at all, the call returns false.
        QVERIFY(!StartEnrollmentOnFirstTerminal(*none.session));
    }

    void copyTerminalPersonsBacksUpGrantsAndUploads()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.addPersonTerminal(SimPersons::Size::Record40);
        s.addPersonTerminal(SimPersons::Size::Record84);
        s.persons(1).enrolMany(14, 1, {1, 2});
        s.persons(1).enrol(20, "Boss", {1}, 4242, true);
        // Copies from the terminal at index 0 to those at 1 and 2.
        QVERIFY(CopyTerminalPersons(*s.session, s.context, 0, {1, 2}));
        for (int n : {2, 3}) {
            // The 14 enrolled persons plus the boss make 15 on each target.
            QCOMPARE(s.persons(n).persons.size(), 15);
            QCOMPARE(s.persons(n).find(7)->templates.value(2), SimPersons::templateFor(7, 2));
        }
        QVERIFY(s.userPower().contains(QStringLiteral("20 3 3")));
        // Fifteen persons × 3 terminals = 45 permission rows.
        QCOMPARE(s.userPower().size(), 45);
        // The boss arrives as an administrator (a card whose first byte is 0 adds no 0x10).
        QCOMPARE(static_cast<std::uint8_t>(s.persons(3).recordOf(*s.persons(3).find(20)).at(83)), std::uint8_t(0xC0));
    }
};

QTEST_GUILESS_MAIN(TestPersonTransfers)
#include "test_person_transfers.moc"
