/*
 * Checks how the station downloads attendance records from simulated terminals into Checkinout. It
 * covers reading page by page over each transport and through damaged, short or silent replies, a
 * fleet spread over workers in parallel, and a stop partway through. Each test builds a
 * RecordStation, gives its simulated terminals records and reply rules, and runs a plan, either
 * through st.run (BatchRun) or through downloadToEnd (a WorkerBatch). It then compares the
 * requests each terminal logged as hex, the rows stored, the records still new on each terminal,
 * and the lines and status left on the recording surface. InstantLink stands in for the TCP
 * transport in one test so the database can be observed at the moment each request goes out.
 * Further tests cover clearing after a download, retiming for the older time format, monitoring
 * mode, and the clear, test and restore commands.
 */
#include "common/event_pump.h"
#include "link/command_codes.h"
#include "record_station.h"
#include "records/worker_batch.h"
#include "records/record_batches.h"
#include "records/record_maintenance.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>
#include <functional>

using namespace velora;
using namespace velora::sim;
using namespace velora::test;

namespace {

// The fleet's workers on the test station's database, links and server.
RecordWorkerSetup workersOf(RecordStation &st)
{
    RecordWorkerSetup setup;
    // The workers open their own connection to the station's database, located through the folder
    // of its file. They share its timeouts, port map and dial-in server, so they reach the same
    // simulated terminals.
    setup.database = DbConnection::defaultFor(QFileInfo(st.dm.database().databaseName()).path());
    setup.timeouts = &st.timeouts;
    setup.ports = &st.ports;
    setup.server = &st.server;
    return setup;
}

// Starts the download and serves this thread's events until it ended.
bool downloadToEnd(TerminalSession &session, const WorkerBatchPlan &plan)
{
    // download lives until the callback reports the end. qWaitFor serves events for up to 120 s,
    // so the result is false if start refuses the plan or the end never comes.
    WorkerBatch download(session);
    bool ended = false;
    if (!download.start(plan, [&](bool) { ended = true; }))
        return false;
    return QTest::qWaitFor([&] { return ended; }, 120000);
}

const QString Reading = QStringLiteral("读取考勤记录...");

// total is the record count the terminal announced and read the count stored, as the short-page
// test shows with 26 and 25.
QString completed(int total, int read)
{
    return QStringLiteral("读取考勤记录完成，记录总数：%1 ，读取成功：%2 ").arg(total).arg(read);
}

// A link that keeps requests in flight and answers them from a simulated
// terminal at once; it tells what was stored when each request went out.
class InstantLink final : public LinkTransport {
public:
    InstantLink(SimTerminal &terminal, std::function<void(const QByteArray &)> sent)
        : m_terminal(terminal), m_sent(std::move(sent))
    {
    }
    bool open(TerminalEndpoint &) override { return true; }
    bool exchange(const QByteArray &request, ResponseBuffer &response) override
    {
        return send(request) && receive(response);
    }
    // Answers synchronously. The callback runs before the simulated terminal handles the request,
    // so it sees the database as it stood when the request went out, and all chunks of the reply
    // are joined into one answer.
    bool send(const QByteArray &request) override
    {
        // m_inFlight belongs to the base class; receive checks the answer against it.
        m_inFlight = request;
        m_sent(request);
        m_answer.clear();
        for (const SimReply::Chunk &chunk : m_terminal.handle(request).chunks)
            m_answer += chunk.bytes;
        return true;
    }
    bool receive(ResponseBuffer &response) override
    {
        response.clear();
        // No answer (a silent terminal) or one larger than the buffer fails the receive. The
        // answer is cleared once taken, so a second receive without a send fails too.
        if (m_answer.isEmpty() || m_answer.size() > int(response.bytes.size()))
            return false;
        std::copy(m_answer.cbegin(), m_answer.cend(), response.bytes.begin());
        response.length = static_cast<int>(m_answer.size());
        m_answer.clear();
        // The copied reply passes only if answersRequest accepts it for the request in flight.
        return answersRequest(response, m_inFlight);
    }
    // Declares that requests stay in flight, the mode in which the test below sees the next page
    // asked for before a page is stored.
    bool keepsRequestInFlight() const override { return true; }
    void close() override {}

private:
    SimTerminal &m_terminal;
    std::function<void(const QByteArray &)> m_sent;
    QByteArray m_answer;
};

// Keeps fields 1 and 2 of each stored row, the date and the time, for example "2011-03-01
// 08:00:00".
QStringList times(const QStringList &storedRows)
{
    QStringList out;
    for (const QString &row : storedRows)
        out << row.section(QLatin1Char(' '), 1, 2);
    return out;
}

} // namespace

// Registers SimLink as a metatype so it can serve as a data column read with QFETCH.
Q_DECLARE_METATYPE(velora::test::SimLink)

class TestRecordDownload : public QObject {
    Q_OBJECT
private slots:
    // Clears any pump hook after every test, so the hook stopBetweenPages installs cannot reach
    // later tests.
    void cleanup() { setPumpHook({}); }

    void newRecordsPageByPage_data()
    {
        QTest::addColumn<SimLink>("link");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<QString>("marked");
        // Pages hold up to 25 records (hex 19). 26 records take a page of 25 and one of 1, and the
        // mark covers all 26 (hex 1A); 25 records take a single page. The first new-records page
        // request starts with 02, later ones with 00.
        QTest::newRow("tcp, 26") << SimLink::Tcp << 26 << QStringList{"02 19", "00 01"} << "02 00 00 1A";
        QTest::newRow("tcp, 25") << SimLink::Tcp << 25 << QStringList{"02 19"} << "02 00 00 19";
        QTest::newRow("rs485 on a pseudo-terminal, 26") << SimLink::Rs485Pty << 26 << QStringList{"02 19", "00 01"}
                                                        << "02 00 00 1A";
        QTest::newRow("dialed in, 26") << SimLink::DialIn << 26 << QStringList{"02 19", "00 01"} << "02 00 00 1A";
    }

    void newRecordsPageByPage()
    {
        QFETCH(SimLink, link);
        QFETCH(int, records);
        QFETCH(QStringList, pages);
        QFETCH(QString, marked);
        RecordStation st;
        SimTerminal *t = st.addTerminal(link);
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        t->generateRecords(records, at("2025-03-01 08:00:00"));

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.requests(1, Cmd::ReadRecords), pages);
        QCOMPARE(st.requests(1, Cmd::ClearRecords), QStringList{marked});
        QCOMPARE(st.count(QStringLiteral("Checkinout")), records);
        // The first stored row comes from terminal 1, whose number is its Sensorid, at the first
        // generated time.
        QCOMPARE(st.stored().first(), QStringLiteral("1 2025-03-01 08:00:00 I 1 0 1"));
        QCOMPARE(t->newRecordCount(), 0);
        // Exactly two lines appear: the reading line and the completion with every record read.
        // Progress runs up to the record count.
        QCOMPARE(st.surface.lines, (QStringList{"1[T1]" + Reading, "1[T1]" + completed(records, records)}));
        QCOMPARE(st.surface.status, QStringLiteral("读取考勤记录完成"));
        QCOMPARE(st.surface.progressMaximum, records);
        QCOMPARE(st.surface.progressPosition, records);
        QCOMPARE(st.list.row(0).connected, QStringLiteral("1"));
    }

    void damagedPage_data()
    {
        QTest::addColumn<QList<FaultRule>>("faults");
        QTest::addColumn<QStringList>("pages");
        QTest::addColumn<bool>("complete");
        // Builds a rule on ReadRecords at the given occurrence, by default the second request,
        // which is the second page.
        auto second = [](FaultKind kind, int occurrence = 2) { return FaultRule{kind, Cmd::ReadRecords, occurrence, 0}; };
        // A bad checksum on the second page makes the station ask for that page again with data 10
        // 01, and the download completes.
        QTest::newRow("damaged, then good") << QList<FaultRule>{second(FaultKind::BadChecksum)}
                                            << QStringList{"02 19", "00 01", "10 01"} << true;
        // With the second page damaged four times over, the station asks three times more (10 01)
        // and then gives up.
        QTest::newRow("damaged four times")
            << QList<FaultRule>{second(FaultKind::BadChecksum), second(FaultKind::BadChecksum, 3),
                                second(FaultKind::BadChecksum, 4), second(FaultKind::BadChecksum, 5)}
            << QStringList{"02 19", "00 01", "10 01", "10 01", "10 01"} << false;
        // A silent or wrongly coded second page is not asked for again, so only two requests are
        // made.
        QTest::newRow("no answer") << QList<FaultRule>{second(FaultKind::Silence)} << QStringList{"02 19", "00 01"}
                                   << false;
        QTest::newRow("another reply code") << QList<FaultRule>{second(FaultKind::WrongCode)}
                                            << QStringList{"02 19", "00 01"} << false;
    }

    void damagedPage()
    {
        QFETCH(QList<FaultRule>, faults);
        QFETCH(QStringList, pages);
        QFETCH(bool, complete);
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->generateRecords(26, at("2025-03-01 08:00:00"));
        for (const FaultRule &f : faults)
            t->addFault(f);

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.requests(1, Cmd::ReadRecords), pages);
        // On failure, the first page's 25 records stay stored but nothing is marked, so all 26
        // remain new and the row shows not connected.
        QCOMPARE(st.count(QStringLiteral("Checkinout")), complete ? 26 : 25);
        QCOMPARE(t->newRecordCount(), complete ? 0 : 26);
        QCOMPARE(st.surface.lines.last(), complete ? "1[T1]" + completed(26, 26) : QStringLiteral("1[T1]读取考勤记录失败"));
        // The status carries the count of unfinished terminals only when this terminal failed.
        QCOMPARE(st.surface.status.startsWith(QStringLiteral("读取考勤记录完成，1 台")), !complete);
        QCOMPARE(st.list.row(0).connected, complete ? QStringLiteral("1") : QStringLiteral("0"));
    }

    // The completion line counts what was stored, not what was asked for.
    void shortLastPageIsCounted()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->generateRecords(26, at("2025-03-01 08:00:00"));
        // With a short second page, the completion reports 26 announced and 25 stored, and the
        // mark covers only 25 (hex 19).
        t->addFault({FaultKind::ShortPage, Cmd::ReadRecords, 2, 1});

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.surface.lines.last(), "1[T1]" + completed(26, 25));
        QCOMPARE(st.requests(1, Cmd::ClearRecords), QStringList{"02 00 00 19"});
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 25);
    }

    void threeTerminalsSecondUnreachable()
    {
        RecordStation st;
        st.addTerminal()->generateRecords(3, at("2025-03-01 08:00:00"));
        // Terminal 2 has a row but nothing listening. Its failure line follows its reading line,
        // and the batch goes on to terminal 3.
        st.addTerminal(SimLink::Tcp, false);
        st.addTerminal()->generateRecords(3, at("2025-03-02 08:00:00"));

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.surface.lines, (QStringList{"1[T1]" + Reading, "1[T1]" + completed(3, 3), "2[T2]" + Reading,
                                                "2[T2]连接不到机器", "3[T3]" + Reading, "3[T3]" + completed(3, 3)}));
        QCOMPARE(st.list.row(1).connected, QStringLiteral("0"));
        QCOMPARE(st.list.row(1).icon, int(TerminalRow::Unreachable));
        QCOMPARE(st.list.row(2).connected, QStringLiteral("1"));
        // One terminal failed: the end text says so instead of reading as success.
        QCOMPARE(st.surface.status, QStringLiteral("读取考勤记录完成，1 台考勤机未能完成，详见信息栏"));
        // Terminal 3's records carry Sensorid 3; together with terminal 1's three they make 6
        // rows.
        QCOMPARE(st.stored(QStringLiteral("Sensorid=:s"), {QStringLiteral("3")}).size(), 3);
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 6);
    }

    // Several terminals at once: network terminals on workers of their own
    // (a silent one costs only its own time-out), the serial one here; every
    // terminal stored, marked and told as a batch does it.
    void fleetDownload()
    {
        RecordStation st;
        // Uses five terminals over all three transports, with terminal 2 silent. With three jobs,
        // the fleet should store 60 + 30 + 40 + 26 = 156 rows and leave only terminal 2 not
        // connected.
        st.addTerminal()->generateRecords(60, at("2025-03-01 08:00:00"));
        st.addTerminal()->addFault({FaultKind::Silence, 0, 0, 0});
        st.addTerminal(SimLink::DialIn)->generateRecords(30, at("2025-03-02 08:00:00"));
        st.addTerminal(SimLink::Rs485Pty)->generateRecords(40, at("2025-03-03 08:00:00"));
        st.addTerminal()->generateRecords(26, at("2025-03-04 08:00:00"));
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));

        WorkerBatchPlan plan = RecordDownloadBatch(RecordRead::New, false);
        plan.jobs = 3;
        plan.batch.endText = QStringLiteral("读取考勤记录完成");
        plan.workers = workersOf(st);
        QVERIFY(downloadToEnd(*st.session, plan));

        // On failure the surface's lines are printed to show which terminal fell short.
        QVERIFY2(st.count(QStringLiteral("Checkinout")) == 60 + 30 + 40 + 26, qPrintable(st.surface.lines.join('\n')));
        for (int n : {1, 3, 4, 5}) {
            QCOMPARE(st.sim(n).newRecordCount(), 0);
            QCOMPARE(st.list.row(n - 1).connected, QStringLiteral("1"));
        }
        QCOMPARE(st.list.row(1).connected, QStringLiteral("0"));
        QVERIFY(!st.list.row(0).model.isEmpty());  // what the worker's terminal told reaches the list
        QVERIFY(st.surface.lines.contains("1[T1]" + completed(60, 60)));
        QVERIFY(st.surface.lines.contains("4[T4]" + completed(40, 40)));
        QCOMPARE(st.surface.status, QStringLiteral("读取考勤记录完成，1 台考勤机未能完成，详见信息栏"));
        // No operation is left running once the download has ended.
        QVERIFY(!st.session->operationRunning);
    }

    // Terminals on different RS485 ports are read side by side: each port's
    // reads overlap the other's in time, and every record is stored once.
    void fleetDownloadReadsPortsSideBySide()
    {
        RecordStation st;
        for (int n = 1; n <= 2; ++n) {
            SimTerminal *t = st.addTerminal(SimLink::Rs485Pty);
            t->generateRecords(40, at(n == 1 ? "2025-03-01 08:00:00" : "2025-03-02 08:00:00"));
            t->addFault({FaultKind::Trickle, 0, 0, 1});
        }
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));

        WorkerBatchPlan plan = RecordDownloadBatch(RecordRead::New, false);
        plan.jobs = 2;
        plan.batch.endText = QStringLiteral("读取考勤记录完成");
        plan.workers = workersOf(st);
        QVERIFY(downloadToEnd(*st.session, plan));

        QVERIFY2(st.count(QStringLiteral("Checkinout")) == 80, qPrintable(st.surface.lines.join(QLatin1Char('\n'))));
        QCOMPARE(st.surface.status, plan.batch.endText);
        const QList<qint64> &first = st.sim(1).requestTimesMs();
        const QList<qint64> &second = st.sim(2).requestTimesMs();
        QVERIFY(!first.isEmpty() && !second.isEmpty());
        // Each port's first request came before the other port's last, so the two spans of
        // requests overlap. If one port were read only after the other ended, one of the two
        // comparisons would fail.
        QVERIFY2(first.first() < second.last() && second.first() < first.last(), "the two ports took turns");
    }

    // Stop during a fleet download: the read under way ends before its next
    // page and marks nothing on its terminal, the terminals still waiting for
    // a worker are not visited, and the end says it stopped.
    void fleetDownloadStops()
    {
        RecordStation st;
        st.addTerminal()->generateRecords(20, at("2025-03-01 08:00:00"));
        st.addTerminal()->addFault({FaultKind::Silence, 0, 0, 0});
        // Four large terminals ensure that, with two jobs, some are still waiting for a worker
        // when Stop comes.
        for (int n = 3; n <= 6; ++n) {
            SimTerminal *slow = st.addTerminal();
            slow->generateRecords(300, at("2025-03-02 08:00:00"));
            slow->addFault({FaultKind::Trickle, 0, 0, 2});
        }
        QVERIFY2(st.error().isEmpty(), qPrintable(st.error()));
        // The operator presses Stop as soon as the first terminal is done.
        st.surface.onProgress = [&](int, int position) {
            // Position 1 means the first terminal has finished; clearing operationRunning is how
            // Stop is pressed here.
            if (position == 1)
                st.session->operationRunning = false;
        };

        WorkerBatchPlan plan = RecordDownloadBatch(RecordRead::New, false);
        plan.jobs = 2;
        plan.batch.endText = QStringLiteral("读取考勤记录完成");
        plan.workers = workersOf(st);
        QVERIFY(downloadToEnd(*st.session, plan));

        QCOMPARE(st.surface.status, MessageText(Msg::OperationStopped));
        // Terminal 1 finished before the stop, so its records are marked read.
        QCOMPARE(st.sim(1).newRecordCount(), 0);
        for (int n = 3; n <= 6; ++n)
            QCOMPARE(st.sim(n).newRecordCount(), 300);  // nothing marked read where the read was cut short
        for (int n = 4; n <= 6; ++n) {
            const QString prefix = QStringLiteral("%1[T%1]").arg(n);
            for (const QString &line : st.surface.lines)
                QVERIFY2(!line.startsWith(prefix), qPrintable(line));  // never visited
        }
        QVERIFY(!st.session->operationRunning);
        // After the stop, the commands are enabled again.
        QVERIFY(st.surface.commandsEnabled);
    }

    // Reading all records again tells how many of them were new.
    void repeatedFullDownloadTellsWhatWasNew()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->generateRecords(30, at("2025-03-01 08:00:00"));
        // The first read stores 30 records and marks them read. Four more are then generated, and
        // reading all returns 34, of which 4 are new.
        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        t->generateRecords(4, at("2025-03-02 08:00:00"));
        QVERIFY(st.run(ReadAllRecordsBatch(*st.store, false)));
        QCOMPARE(st.surface.lines.mid(st.surface.lines.size() - 2),
                 (QStringList{"1[T1]" + completed(34, 34), QStringLiteral("1[T1]其中新记录 4 条，其余 30 条此前已保存")}));
        // The 30 already stored are not stored again, which leaves 34 rows in all.
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 34);
    }

    // The next page is asked for before a page is stored, so that the terminal
    // answers while the station stores; records are marked read only when all
    // are stored.
    void nextPageAskedBeforeAPageIsStored()
    {
        RecordStation st;
        // Row 1 (id 101) has no simulated terminal behind it. Its TCP link is replaced below by an
        // InstantLink over terminal, whose id matches the row.
        st.addTerminal(SimLink::Tcp, false);
        SimTerminal terminal;
        terminal.config().terminalId = 101;
        terminal.generateRecords(60, at("2025-03-01 08:00:00"));
        QStringList order;  // request data, and the records stored when it went out
        const auto synchronous = [&] {
            // Reads the SQLite sync level of the station's connection, or -1 if no row comes back.
            QSqlQuery q = st.dm.run(QStringLiteral("PRAGMA synchronous"));
            return q.next() ? q.value(0).toInt() : -1;
        };
        LinkSet links;
        links.tcp = std::make_unique<InstantLink>(terminal, [&](const QByteArray &request) {
            const QByteArray data = request.mid(TerminalFrame::RequestHeaderSize,
                                                request.size() - TerminalFrame::RequestHeaderSize - TerminalFrame::ChecksumSize);
            // Only page requests (40) and the mark (4e) are logged, each with its command, data,
            // stored row count and sync level, for example "40 02 19 @0 sync 1".
            if (static_cast<std::uint8_t>(request.at(5)) == Cmd::ReadRecords || static_cast<std::uint8_t>(request.at(5)) == Cmd::ClearRecords)
                order << QStringLiteral("%1 %2 @%3 sync %4")
                             .arg(static_cast<std::uint8_t>(request.at(5)), 2, 16, QLatin1Char('0'))
                             .arg(QString::fromLatin1(data.toHex(' ').toUpper()))
                             .arg(st.count(QStringLiteral("Checkinout")))
                             .arg(synchronous());
        });
        // This session is built over the replacement link set instead of the station's own links.
        TerminalSession session(st.list, st.surface, st.timeouts, std::move(links));
        // The level is FULL before the download starts.
        QCOMPARE(synchronous(), 2);
        QVERIFY(BatchRun(session, ReadNewRecordsBatch(*st.store, false)));
        // The commits within the download are not synced (1, NORMAL); the last
        // one is, before the records are marked read (2, FULL). The pages are
        // stored beside the wire: when a page is asked for, at most the pages
        // before it are in the database, and all 60 when they are marked read.
        QCOMPARE(order.size(), 4);
        // 60 records are asked for as 25, 25 and 10 (hex 0A).
        const QStringList asked{"40 02 19", "40 00 19", "40 00 0A"};
        for (int page = 0; page < 3; ++page) {
            const QStringList parts = order[page].split(u' ');
            QCOMPARE(parts.mid(0, 3).join(u' '), asked[page]);
            // parts[3] is "@n": page 0 sees 0 rows, page 1 at most 25 and page 2 at most 50.
            QVERIFY2(parts[3].mid(1).toInt() <= 25 * page, qPrintable(order[page]));
            QCOMPARE(parts.mid(4).join(u' '), QStringLiteral("sync 1"));
        }
        QCOMPARE(order[3], QStringLiteral("4e 02 00 00 3C @60 sync 2"));
        QCOMPARE(terminal.newRecordCount(), 0);
    }

    void stopBetweenPages()
    {
        RecordStation st;
        for (int n = 1; n <= 3; ++n)
            st.addTerminal()->generateRecords(60, at("2025-03-01 08:00:00").addDays(n));
        bool stopped = false;
        // The hook pumps events. Once the session is on row 1 (terminal 2) and terminal 2 has
        // logged one page request, it stops the operation, exactly once.
        setPumpHook([&] {
            QCoreApplication::processEvents();
            if (!stopped && st.session->current.row == 1 && st.requests(2, Cmd::ReadRecords).size() == 1) {
                stopped = true;
                StopOperation(*st.session);
            }
        });

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        // Terminal 2 got one page request and no mark, so all 60 stay new even though 25 were
        // stored; terminal 3 was never contacted.
        QCOMPARE(st.requests(2, Cmd::ReadRecords), QStringList{"02 19"});
        QVERIFY(st.requests(2, Cmd::ClearRecords).isEmpty());
        QCOMPARE(st.sim(2).newRecordCount(), 60);
        QVERIFY(st.sim(3).requestLog().isEmpty());
        QCOMPARE(st.stored(QStringLiteral("Sensorid=:s"), {QStringLiteral("2")}).size(), 25);
        QCOMPARE(st.surface.lines.last(), QStringLiteral("结束当前操作"));
        // Stop tells how many records of the terminal were stored.
        QCOMPARE(st.surface.lines.value(st.surface.lines.size() - 2),
                 QStringLiteral("2[T2]读取已停止：已保存 25 条记录，其余仍为新记录，下次下载时读取"));
        QCOMPARE(st.surface.status, QStringLiteral("结束当前操作"));
        // A stopped terminal still shows as connected.
        QCOMPARE(st.list.row(1).connected, QStringLiteral("1"));

        setPumpHook({});
        // Without the hook, a second run finishes. 180 rows (3 × 60) shows terminal 2's first 25
        // were not stored twice.
        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 180);
        for (int n = 1; n <= 3; ++n)
            QCOMPARE(st.sim(n).newRecordCount(), 0);
    }

    void autoDelRec_data()
    {
        QTest::addColumn<bool>("punch");
        QTest::addColumn<bool>("recountFails");
        QTest::addColumn<QStringList>("cleared");
        QTest::addColumn<int>("recordsLeft");
        QTest::addColumn<int>("newLeft");
        QTest::addColumn<QString>("lastLine");
        // The fetched records are marked read before the recount, so a clear that
        // never comes leaves none of them to be fetched again.
        QTest::newRow("nothing meanwhile") << false << false << QStringList{"02 00 00 1E", "00 00 00 00"} << 0 << 0
                                           << "1[T1]清除考勤记录成功";
        // A punch during the download shows at the recount. Only the mark is sent, the terminal
        // keeps 31 records with 1 new, and the last line is the completion.
        QTest::newRow("a punch during the download") << true << false << QStringList{"02 00 00 1E"} << 31 << 1
                                                     << "1[T1]" + completed(30, 30);
        // When the second ReadCounts gets a wrong code, only the mark is sent, and the last line
        // reports that the count could not be read.
        QTest::newRow("recount fails") << false << true << QStringList{"02 00 00 1E"} << 30 << 0
                                       << "1[T1]读取考勤机上的记录数信息失败";
    }

    void autoDelRec()
    {
        QFETCH(bool, punch);
        QFETCH(bool, recountFails);
        QFETCH(QStringList, cleared);
        QFETCH(int, recordsLeft);
        QFETCH(int, newLeft);
        QFETCH(QString, lastLine);
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->generateRecords(30, at("2025-03-01 08:00:00"));
        // Requests: model, version, counts, then the first page.
        if (punch)
            t->punchAfter(4, SimRecord{77, SimTerminal::newFormatSeconds(at("2025-03-05 09:00:00")), 1, 0, 0, true});
        if (recountFails)
            t->addFault({FaultKind::WrongCode, Cmd::ReadCounts, 2, 0});

        // true asks for the clear after the download; in every row, Checkinout gets the 30
        // generated records.
        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, true)));
        QCOMPARE(st.requests(1, Cmd::ClearRecords), cleared);
        QCOMPARE(t->records().size(), recordsLeft);
        QCOMPARE(t->newRecordCount(), newLeft);
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 30);
        QCOMPARE(st.surface.lines.last(), lastLine);
    }

    // Terminals with the older time format are read in full once, their
    // 2011–2012 records held aside meanwhile and restored afterwards.
    void retimingCycle_data()
    {
        QTest::addColumn<bool>("terminalKeptThem");
        QTest::addColumn<int>("storedDayLate");  // how the older station stored them
        QTest::addColumn<QString>("counted");
        QTest::newRow("held rows come back as they were") << true << 0 << completed(5, 5);
        QTest::newRow("stored a day late before") << true << 1 << completed(5, 5);
        QTest::newRow("terminal emptied since") << false << 1 << QStringLiteral("没有记录");
    }

    void retimingCycle()
    {
        QFETCH(bool, terminalKeptThem);
        QFETCH(int, storedDayLate);
        QFETCH(QString, counted);
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        // Firmware V1.00.79 makes this a terminal with the older time format.
        t->config().firmware = "V1.00.79";
        const QStringList old{"2011-03-01 08:00:00", "2012-02-29 09:00:00", "2012-11-30 10:00:00"};
        for (const QString &time : old) {
            const QDateTime dt = at(time.toLatin1().constData());
            // Each old time is stored for user 1, one day later when storedDayLate is 1.
            QVERIFY(st.dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,"
                                             "AttFlag) values(:a,:b,:c,:d,:e,:f)"),
                              {QStringLiteral("1"), dt.addDays(storedDayLate), QStringLiteral("I"), QStringLiteral("1"),
                               0, 1})
                        .isActive());
            if (terminalKeptThem) {
                t->addRecord(1, dt);
                // The terminal keeps the old records, marked as already read.
                t->records().last().isNew = false;
            }
        }
        if (terminalKeptThem) {
            t->addRecord(2, at("2025-03-01 08:00:00"));
            t->addRecord(2, at("2025-03-01 17:00:00"));
        }

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        // A terminal that kept them is read in full once: 5 records (data 01 05), three old and
        // two new. An emptied terminal gets no page request at all.
        QCOMPARE(st.requests(1, Cmd::ReadRecords).value(0), terminalKeptThem ? QStringLiteral("01 05") : QString());
        QCOMPARE(st.surface.lines, (QStringList{"1[T1]" + Reading, "1[T1]" + counted, "..."}));
        // Whatever form the old rows had, user 1 ends with exactly the three old times, and
        // T_Checkinout is empty again.
        QCOMPARE(times(st.stored(QStringLiteral("Userid='1'"))), old);
        QCOMPARE(st.count(QStringLiteral("T_Checkinout")), 0);
        QCOMPARE(st.count(QStringLiteral("T_UpdateClient")), 1);
        // Only the two new records are marked (hex 02).
        QCOMPARE(st.requests(1, Cmd::ClearRecords), terminalKeptThem ? QStringList{"02 00 00 02"} : QStringList{});

        // Done for good: the next read asks for new records only.
        t->addRecord(3, at("2025-03-02 08:00:00"));
        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        // One new record is then asked for as a new-records page (02 01).
        QCOMPARE(st.requests(1, Cmd::ReadRecords).last(), QStringLiteral("02 01"));
    }

    void recordTimeFormats_data()
    {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QByteArray>("firmware");
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("stored");
        const int fromFirmware = int(TimeEncoding::FromFirmware);
        // On R16+ with V1.00.79, only the first day of 2013 is stored one day earlier. The leap
        // day and the last days of 2012 and 2016 stay as sent, and V1.00.80 or a model with the
        // newer encoding leaves the time unchanged.
        QTest::newRow("older, leap day") << QByteArray("R16+") << QByteArray("V1.00.79") << fromFirmware
                                         << "2012-02-29 12:00:00" << "2012-02-29 12:00:00";
        QTest::newRow("older, last day of 2012") << QByteArray("R16+") << QByteArray("V1.00.79") << fromFirmware
                                                 << "2012-12-31 10:00:00" << "2012-12-31 10:00:00";
        QTest::newRow("older, last day of 2016") << QByteArray("R16+") << QByteArray("V1.00.79") << fromFirmware
                                                 << "2016-12-31 23:59:59" << "2016-12-31 23:59:59";
        QTest::newRow("older, first day of 2013") << QByteArray("R16+") << QByteArray("V1.00.79") << fromFirmware
                                                  << "2013-01-01 08:00:00" << "2012-12-31 08:00:00";
        QTest::newRow("older, second day of 2013") << QByteArray("R16+") << QByteArray("V1.00.79") << fromFirmware
                                                   << "2013-01-02 08:00:00" << "2013-01-02 08:00:00";
        QTest::newRow("newer, first day of 2013") << QByteArray("R16+") << QByteArray("V1.00.80") << fromFirmware
                                                  << "2013-01-01 08:00:00" << "2013-01-01 08:00:00";
        QTest::newRow("model with the newer format") << QByteArray("K4") << QByteArray("V1.00.79")
                                                     << int(TimeEncoding::Newer) << "2013-01-01 08:00:00"
                                                     << "2013-01-01 08:00:00";
    }

    void recordTimeFormats()
    {
        QFETCH(QByteArray, model);
        QFETCH(QByteArray, firmware);
        QFETCH(int, encoding);
        QFETCH(QString, sent);
        QFETCH(QString, stored);
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->config().model = model;
        t->config().firmware = firmware;
        t->config().timeEncoding = static_cast<TimeEncoding>(encoding);
        // addRecord(9, time, 1, 5, 42) comes back stored as check type O, Sensorid 1, WorkType 42
        // and AttFlag 5.
        t->addRecord(9, at(sent.toLatin1().constData()), 1, 5, 42);

        QVERIFY(st.run(ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.stored(), QStringList{QStringLiteral("9 %1 O 1 42 5").arg(stored)});
        QCOMPARE(t->newRecordCount(), 0);
    }

    void monitoringLines_data()
    {
        QTest::addColumn<bool>("monitoring");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("records");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("announced");
        const QString reading = "1[T1]" + Reading;
        // With monitoring on, a new-records read prints only the reading line and announces each
        // record through the hook. A read of all records still prints its completion, and with no
        // records at all it prints the no-records line.
        QTest::newRow("off, nothing new") << false << false << 0 << QStringList{reading, "1[T1]没有新记录"} << 0;
        QTest::newRow("on, nothing new") << true << false << 0 << QStringList{reading} << 0;
        QTest::newRow("off, three new") << false << false << 3 << QStringList{reading, "1[T1]" + completed(3, 3)} << 0;
        QTest::newRow("on, three new") << true << false << 3 << QStringList{reading} << 3;
        QTest::newRow("on, all records") << true << true << 3 << QStringList{reading, "1[T1]" + completed(3, 3)} << 3;
        QTest::newRow("on, no records at all") << true << true << 0 << QStringList{reading, "1[T1]没有记录"} << 0;
    }

    void monitoringLines()
    {
        QFETCH(bool, monitoring);
        QFETCH(bool, all);
        QFETCH(int, records);
        QFETCH(QStringList, lines);
        QFETCH(int, announced);
        RecordStation st;
        st.addTerminal()->generateRecords(records, at("2025-03-01 08:00:00"));
        int calls = 0;
        // Called once per announced record; asked must be 3, the record count in every row that
        // announces.
        st.store->setMonitoringHook([&](const StoredRecord &, int asked) {
            QCOMPARE(asked, 3);
            ++calls;
        });
        st.session->monitoring = monitoring;
        QVERIFY(st.run(all ? ReadAllRecordsBatch(*st.store, false) : ReadNewRecordsBatch(*st.store, false)));
        QCOMPARE(st.surface.lines, lines);
        QCOMPARE(calls, announced);
        // In every row the generated records end up marked read.
        QCOMPARE(st.sim(1).newRecordCount(), 0);
    }

    // A terminal whose link opens but which does not answer is marked, not
    // announced at every polling tick.
    void silentTerminalQuietWhileMonitoring_data()
    {
        QTest::addColumn<std::uint8_t>("command");
        QTest::newRow("model") << std::uint8_t(Cmd::ReadModel);
        QTest::newRow("firmware version") << std::uint8_t(Cmd::ReadBasicParameters);
    }

    void silentTerminalQuietWhileMonitoring()
    {
        QFETCH(std::uint8_t, command);
        RecordStation st;
        SimTerminal *t = st.addTerminal(SimLink::Rs485Pty);
        t->config().model = "R16+";
        st.list.setModel(0, QString());
        t->addFault({FaultKind::WrongCode, command, 0, 0});
        st.session->monitoring = true;
        BatchPlan plan = ReadNewRecordsBatch(*st.store, false);
        // The plan is quiet and asks no confirmation, as a polling tick would run it. The surface
        // stays empty while the row is marked not connected.
        plan.quiet = true;
        plan.askConfirmation = false;
        QVERIFY(st.run(plan));
        QCOMPARE(st.surface.lines, QStringList{});
        QCOMPARE(st.list.row(0).connected, QStringLiteral("0"));
    }

    void clearRecords()
    {
        RecordStation st;
        st.addTerminal()->generateRecords(5, at("2025-03-01 08:00:00"));
        SimTerminal *second = st.addTerminal();
        second->generateRecords(5, at("2025-03-01 08:00:00"));
        // Terminal 2's first clear gets a wrong reply code.
        second->addFault({FaultKind::WrongCode, Cmd::ClearRecords, 1, 0});

        QVERIFY(st.run(ClearRecordsBatch()));
        // The confirmation asked before clearing defaults to cancel.
        QVERIFY(st.surface.lastCancelDefault);
        QCOMPARE(st.surface.lines,
                 (QStringList{"清除考勤记录...", "1[T1]清除考勤记录成功", "2[T2]清除考勤记录失败"}));
        QCOMPARE(st.surface.status, QStringLiteral("清除考勤记录完成，1 台考勤机未能完成，详见信息栏"));
        QCOMPARE(st.surface.progressPosition, 2);
        QVERIFY(st.sim(1).records().isEmpty());
        // Clearing does not ask terminal 1 for its model first.
        QVERIFY(st.requests(1, Cmd::ReadModel).isEmpty());
        QCOMPARE(st.list.row(1).connected, QStringLiteral("0"));
    }

    void testRecordsButton()
    {
        RecordStation st;
        SimTerminal *t = st.addTerminal();
        t->generateRecords(30, at("2025-03-01 08:00:00"));
        // The row is unticked, yet TestRecords still reads terminal 1.
        st.list.setTicked(0, false);

        QVERIFY(TestRecords(*st.session, *st.store));
        QVERIFY(TestRecords(*st.session, *st.store));
        // Each call reads one page of up to 25 and marks what it stored: 25 (hex 19) first, then
        // the remaining 5 (hex 05). A third call finds nothing new.
        QCOMPARE(st.requests(1, Cmd::ReadRecords), (QStringList{"02 19", "02 19"}));
        QCOMPARE(st.requests(1, Cmd::ClearRecords), (QStringList{"02 00 00 19", "02 00 00 05"}));
        QCOMPARE(st.count(QStringLiteral("Checkinout")), 30);
        QVERIFY(TestRecords(*st.session, *st.store));
        QCOMPARE(st.surface.lines, QStringList{"1[T1]没有新记录"});
        QCOMPARE(st.list.row(0).connected, QStringLiteral("1"));
        // The link is released after each call.
        QVERIFY(!st.session->linkInUse);
    }

    void restoreRecordsButton()
    {
        RecordStation st;
        st.addTerminal();
        SimTerminal *second = st.addTerminal();
        // Terminal 2's second record write gets a wrong code, so it receives only two of the
        // three.
        second->addFault({FaultKind::WrongCode, Cmd::WriteRecord, 2, 0});
        for (const char *time : {"2012-05-01 08:00:00", "2012-05-02 17:30:00", "2012-05-03 08:00:00"})
            QVERIFY(st.dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid) "
                                             "values(:a,:b,:c,:d)"),
                              {QStringLiteral("1001"), at(time), QStringLiteral("O"), QStringLiteral("9")})
                        .isActive());

        // Each of the three stored rows is written to each terminal as one WriteRecord.
        QVERIFY(st.run(RestoreRecordsBatch(st.dm)));
        QCOMPARE(st.surface.lines, (QStringList{"恢复记录...", "恢复记录：1[T1]", "恢复记录：2[T2]"}));
        QCOMPARE(st.surface.status, QStringLiteral("恢复记录完成，1 台考勤机未能完成，详见信息栏"));
        const QStringList sent = st.requests(1, Cmd::WriteRecord);
        QCOMPARE(sent.size(), 3);
        // Each write's data begins 00 00 00 03 E9, which carries user 1001 (hex 3E9).
        QCOMPARE(sent.at(0), QStringLiteral("00 00 00 03 E9 17 31 03 00 01 00 00 00 00"));
        QCOMPARE(sent.at(1), QStringLiteral("00 00 00 03 E9 17 32 DA 18 01 00 00 00 00"));
        QCOMPARE(st.requests(2, Cmd::WriteRecord).size(), 2);
        QCOMPARE(st.list.row(0).connected, QStringLiteral("1"));
        QCOMPARE(st.list.row(1).connected, QStringLiteral("0"));
    }
};

QTEST_GUILESS_MAIN(TestRecordDownload)
#include "test_record_download.moc"
