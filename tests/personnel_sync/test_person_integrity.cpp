// A fingerprint is never filed under another person and a backup never ends
// short of persons without saying so: the person transfers against terminals
// that answer twice, late, short or with pages they never held, over every
// transport.

#include "link/command_codes.h"
#include "person_station.h"
#include "sim_persons.h"

#include <QDir>
#include <QFile>
#include <QTest>

using namespace velora;
using namespace velora::test;
using sim::FaultKind;
using sim::FaultRule;
using sim::SimPersons;

Q_DECLARE_METATYPE(velora::test::SimLink)
Q_DECLARE_METATYPE(velora::sim::FaultRule)

namespace {

constexpr int kPersons = 30;  // pages of 12, 12 and 6
const QList<int> kSlots{1, 2};

// Template files whose bytes are not the template of the person and slot they are named for.
QStringList misfiled(const PersonStation &s)
{
    QStringList out;
    const QDir folder(QDir(s.folder.path()).filePath(QStringLiteral("Template")));
    for (const QString &name : folder.entryList({QStringLiteral("*.tmr")}, QDir::Files)) {
        const QString base = name.section(QLatin1Char('.'), 0, 0);
        const QString person = base.section(QLatin1Char('_'), 0, 0);
        const int slot = base.section(QLatin1Char('_'), 1, 1).toInt() + 1;
        if (s.templateFile(person, slot) != SimPersons::templateFor(person.toULongLong(), slot))
            out << name;
    }
    return out;
}

// Persons in the database the terminal does not hold.
QStringList strangers(const PersonStation &s)
{
    QStringList out;
    for (const QString &row : s.userinfo()) {
        const QString userid = row.section(QLatin1Char('|'), 0, 0);
        const qulonglong number = userid.toULongLong();
        if (number < 1 || number > kPersons)
            out << userid;
    }
    return out;
}

QStringList missingTemplates(const PersonStation &s)
{
    QStringList out;
    for (int person = 1; person <= kPersons; ++person)
        for (const int slot : kSlots)
            if (s.templateFile(QString::number(person), slot) != SimPersons::templateFor(person, slot))
                out << QStringLiteral("%1/%2").arg(person).arg(slot);
    return out;
}

} // namespace

class TestPersonIntegrity : public QObject {
    Q_OBJECT
private slots:
    void backupFromAMisbehavingTerminal_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::addColumn<FaultRule>("fault");
        QTest::addColumn<QString>("why");  // the line a refused backup ends with; empty: it completes; *: either
        const QString shortPage = QStringLiteral("终端送来的人员少于所请求的数量，备份已中止，数据库未改动，请重新备份");
        const QString outOfStep =
            QStringLiteral("终端对同一请求多送了回答，无法确认各页对应所请求的人员，备份已中止，数据库未改动，请重新备份");
        for (const NamedSimLink &l : EverySimLink) {
            auto row = [&](const char *what) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(l.name, what)));
            };
            // A serial line may bring an answer and a copy or a forgery as one
            // reading, longer than announced: that template is refused there
            // (with a line), and read again by the next backup.
            const QString whole = l.link == SimLink::Rs485Pty ? QStringLiteral("*") : QString();
            row("template answered twice at once") << l.link << FaultRule{FaultKind::Duplicate, Cmd::ReadTemplate, 9, 0}
                                                   << whole;
            for (const int delay : {20, 300})
                row(qPrintable(QStringLiteral("template answered again %1 ms later").arg(delay)))
                    << l.link << FaultRule{FaultKind::Duplicate, Cmd::ReadTemplate, 9, delay} << whole;
            row("forged template before the answer") << l.link << FaultRule{FaultKind::ForgedFirst, Cmd::ReadTemplate, 5, 0}
                                                     << whole;
            row("person page answered again later")
                << l.link << FaultRule{FaultKind::Duplicate, Cmd::ReadPersonsLayout72, 2, 20} << QStringLiteral("*");
            row("short person page") << l.link << FaultRule{FaultKind::ShortPage, Cmd::ReadPersonsLayout72, 2, 9}
                                     << shortPage;
            row("forged person page before the answer")
                << l.link << FaultRule{FaultKind::ForgedFirst, Cmd::ReadPersonsLayout72, 2, 0}
                << (l.link == SimLink::Rs485Pty ? QStringLiteral("*") : outOfStep);
        }
    }

    // Whatever the wire does, every template file holds the template of the
    // person and slot it is named for, no person the terminal does not hold is
    // stored, a refused backup says why and changes nothing, and the next
    // backup stores everything.
    void backupFromAMisbehavingTerminal()
    {
        QFETCH(SimLink, link);
        QFETCH(FaultRule, fault);
        QFETCH(QString, why);
        PersonStation s;
        QVERIFY2(s.error().isEmpty(), qPrintable(s.error()));
        s.addPersonTerminal(SimPersons::Size::Record30, link);
        s.persons(1).enrolMany(kPersons, 1, kSlots);
        s.sim(1).addFault(fault);
        if (link == SimLink::DialIn)
            QTRY_VERIFY(s.server.findByTerminalId(QStringLiteral("101")));

        bool stepOk = false;
        BatchPlan plan = PersonCommandBatch(PersonCommand::Backup, s.context);
        plan.step = [&stepOk, step = plan.step](TerminalSession &session) { return stepOk = step(session); };
        QVERIFY(s.run(plan));
        const QString lines = s.surface.lines.join(QLatin1Char('\n'));
        QCOMPARE(misfiled(s), QStringList{});
        QCOMPARE(strangers(s), QStringList{});
        if (why.isEmpty()) {
            QVERIFY2(stepOk, qPrintable(lines));
            QCOMPARE(s.count(QStringLiteral("Userinfo")), kPersons);
            QCOMPARE(missingTemplates(s), QStringList{});
        } else if (why != QLatin1String("*")) {
            QVERIFY2(!stepOk, qPrintable(lines));
            QCOMPARE(s.surface.lines.last(), "1[T1]" + why);
            QCOMPARE(s.count(QStringLiteral("Userinfo")), 0);
        }

        s.sim(1).clearFaults();
        if (link == SimLink::DialIn)
            QTRY_VERIFY(s.server.findByTerminalId(QStringLiteral("101")));
        QVERIFY(s.run(plan));
        QVERIFY2(stepOk, qPrintable(s.surface.lines.join(QLatin1Char('\n'))));
        QCOMPARE(s.count(QStringLiteral("Userinfo")), kPersons);
        QCOMPARE(missingTemplates(s), QStringList{});
        QCOMPARE(misfiled(s), QStringList{});
    }

    // Fingerprints downloaded for persons chosen at the station: a late copy of
    // one answer costs a second reading, never a finger under another person.
    void downloadTemplatesWithALateCopy()
    {
        PersonStation s;
        s.addPersonTerminal(SimPersons::Size::Record30);
        s.persons(1).enrolMany(kPersons, 1, kSlots);
        QStringList userids;
        for (int person = 1; person <= kPersons; ++person) {
            QVERIFY(s.addPerson(QString::number(person), QStringLiteral("P%1").arg(person), {}, {QStringLiteral("1")}));
            userids << QString::number(person);
        }
        s.select(userids);
        s.sim(1).addFault({FaultKind::Duplicate, Cmd::ReadTemplate, 9, 50});
        QVERIFY(s.runCommand(PersonCommand::DownloadTemplates));
        QCOMPARE(misfiled(s), QStringList{});
        QCOMPARE(missingTemplates(s), QStringList{});
        // The run with the copy in it was read twice.
        QVERIFY(s.requests(1, Cmd::ReadTemplate).size() > kPersons * 2);
    }
};

QTEST_GUILESS_MAIN(TestPersonIntegrity)
#include "test_person_integrity.moc"
