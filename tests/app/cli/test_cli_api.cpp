// velora-cli's api commands (tokens, webhooks) and serve delivering webhooks
// as a process of its own: killed with SIGKILL in the middle of a delivery and
// started again, it loses nothing and repeats only what was never acknowledged.

#include "cli_station.h"
#include "sim_terminal.h"
#include "sim_transports.h"

#include "store/app_dir.h"
#include "store/db/db_values.h"
#include "store/db/tdm.h"
#include "store/settings.h"

#include <QFile>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

using namespace velora;
using namespace velora::test;

class TestCliApi : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the arguments, the exit code expected and a piece of the error text. Rows
    // with malformed arguments expect 2. Rows that are well formed but name a token or webhook
    // that does not exist expect 1.
    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::newRow("token without name") << QStringList{"api", "token", "create", "--scope", "read"} << 2 << "--name is required";
        QTest::newRow("token with other scope") << QStringList{"api", "token", "create", "--name", "x", "--scope", "admin"} << 2
                                                << "--scope is read or write";
        // revoke takes a number, so the name payroll is refused with 2. In the next row, 99 is a
        // number that names no token, so it fails with 1 instead.
        QTest::newRow("revoke without number") << QStringList{"api", "token", "revoke", "payroll"} << 2 << "token's number";
        QTest::newRow("revoke unknown") << QStringList{"api", "token", "revoke", "99"} << 1 << "no token 99";
        QTest::newRow("hook not http") << QStringList{"api", "webhook", "add", "ftp://example.com/x"} << 2 << "http or https";
        QTest::newRow("hook without URL") << QStringList{"api", "webhook", "add"} << 2 << "receiver's URL";
        QTest::newRow("remove unknown hook") << QStringList{"api", "webhook", "remove", "7"} << 1 << "no webhook 7";
        // localhost:http has an address, but its port is not a number, so serve rejects it with 2.
        QTest::newRow("serve on no port") << QStringList{"serve", "--http", "localhost:http"} << 2 << "--http is [ADDRESS:]PORT";
    }

    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        CliStationFolder station;
        QVERIFY(station.writeNetworkSettings(freeLocalPort()));
        const CliOutcome o = station.run(arguments);
        QCOMPARE(o.exitCode, exitCode);
        // The error text is matched by substring and printed when the check fails, so each says
        // value need only be a distinctive part of the message.
        QVERIFY2(o.errText.contains(says), qPrintable(o.errText));
    }

    void tokenShownOnceKeptHashed()
    {
        CliStationFolder station;
        // Creating a token prints it as the only line of output. The list and the file scan below
        // check that it never appears again.
        CliOutcome o = station.run({"api", "token", "create", "--name", "payroll", "--scope", "read"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.out.size(), 1);
        const QString token = o.out.first();
        QVERIFY(token.startsWith(QLatin1String("vst_")) && token.size() > 40);
        o = station.run({"api", "token", "list"});
        // A list row holds number, name, scope, creation time and state, separated by tabs; the
        // token itself is not in the output.
        QCOMPARE(o.out, QStringList{"1\tpayroll\tread\t2026-03-02 09:30:00\tlive"});
        QVERIFY(!o.outText.contains(token));
        QCOMPARE(station.run({"api", "token", "revoke", "1"}).exitCode, 0);
        // Revoking keeps the row under the same number and changes only its state, from live to
        // revoked.
        QCOMPARE(station.run({"api", "token", "list"}).out, QStringList{"1\tpayroll\tread\t2026-03-02 09:30:00\trevoked"});
        // Nowhere in the station folder in the clear.
        for (const QString &name : QDir(station.dir.path()).entryList(QDir::Files)) {
            // Only plain files at the top of the station folder are scanned, not subfolders. The
            // token is searched for as its Latin-1 bytes.
            QFile f(station.dir.filePath(name));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY2(!f.readAll().contains(token.toLatin1()), qPrintable(name));
        }
    }

    // A service enables the API in the settings, without a command-line change.
    void serveAnswersWhereTheSettingsSay()
    {
        CliStationFolder station;
        const quint16 apiPort = freeLocalPort();
        // Only the [API] section tells serve where to listen; the command line below passes
        // nothing but the app dir and serve.
        QVERIFY(station.writeNetworkSettings(freeLocalPort(), QStringLiteral("[API]\nHttpListen=127.0.0.1:%1\n").arg(apiPort)));
        const CliOutcome created = station.run({"api", "token", "create", "--name", "payroll", "--scope", "read"});
        QCOMPARE(created.exitCode, 0);
        QProcess serve;
        // ForwardedErrorChannel sends serve's stderr to the test's own stderr, while its stdout
        // stays captured and unread.
        serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        serve.start(QStringLiteral(VELORA_CLI), {QStringLiteral("--app-dir"), station.dir.path(), QStringLiteral("serve")});
        QVERIFY(serve.waitForStarted(30000));
        QNetworkAccessManager manager;
        int status = 0;
        QByteArray body;
        // ask blocks on a QSignalSpy wait, which runs the event loop until the reply finishes or
        // 30 s pass. While serve is not yet listening there is no HTTP answer, the status
        // attribute is absent and status reads 0, so the retry below keeps asking.
        auto ask = [&](const QString &token) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/records?after=0").arg(apiPort)));
            // An empty token sends no Authorization header at all, which is what the 401 check
            // below relies on.
            if (!token.isEmpty())
                request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            QNetworkReply *reply = manager.get(request);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(30000);
            status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            body = reply->readAll();
            reply->deleteLater();
        };
        // serve needs a moment to listen; until then the connection is refused.
        QTRY_VERIFY_WITH_TIMEOUT((ask(created.out.value(0)), status == 200), 30000);
        // A fresh station holds no records, so the whole body is an empty list with next 0,
        // compared byte for byte.
        QCOMPARE(body, QByteArray(R"({"records":[],"next":0})"));
        ask(QString());
        QCOMPARE(status, 401);
        // serve never exits by itself, so it is killed and reaped before the station folder goes
        // away.
        serve.kill();
        serve.waitForFinished(30000);
    }

    // serve runs a download job on a terminal while its API goes on
    // answering: the simulated terminal answers from this process.
    void serveRunsDownloadJobs()
    {
        CliStationFolder station;
        sim::SimTerminal device;
        device.config().terminalId = 1;
        // Five records for terminal 1. The sim serves them over TCP from this process's event
        // loop, which runs only while the test waits.
        device.generateRecords(5, QDateTime(QDate(2026, 3, 1), QTime(8, 0)), 3);
        sim::SimTcpServer terminal{device};
        const quint16 terminalPort = freeLocalPort();
        // The sim listens on a loopback address of its own, the one terminal 1 is given below.
        QVERIFY(terminal.listen(terminalPort, QStringLiteral("127.0.0.2")));
        const quint16 apiPort = freeLocalPort();
        // DeviceType and the API address both come from the settings file; serve's command line
        // below carries neither.
        QVERIFY(station.writeNetworkSettings(freeLocalPort(), QStringLiteral("[System]\nDeviceType=3\n[API]\nHttpListen=127.0.0.1:%1\n").arg(apiPort)));
        QCOMPARE(station.addTerminal("1", QStringLiteral("Gate"), "127.0.0.2:" + QString::number(terminalPort)), 0);
        const QString token = station.run({"api", "token", "create", "--name", "hr", "--scope", "write"}).out.value(0);
        QProcess serve;
        serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        serve.start(QStringLiteral(VELORA_CLI), {QStringLiteral("--app-dir"), station.dir.path(), QStringLiteral("serve")});
        QVERIFY(serve.waitForStarted(30000));
        QNetworkAccessManager manager;
        // Unlike the ask of the previous test, this one takes any method through sendCustomRequest
        // and returns the status and the parsed body together.
        auto ask = [&](const QByteArray &method, const QString &path) {
            QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(apiPort).arg(path)));
            request.setRawHeader("Authorization", "Bearer " + token.toLatin1());
            QNetworkReply *reply = manager.sendCustomRequest(request, method);
            QSignalSpy finished(reply, &QNetworkReply::finished);
            finished.wait(30000);
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
            reply->deleteLater();
            return qMakePair(status, body);
        };
        // serve needs a moment to listen; the job is asked for once it does.
        QTRY_VERIFY_WITH_TIMEOUT(ask("GET", QStringLiteral("/api/v1/jobs/1")).first == 404, 30000);
        // 202 only queues the job; the href in the answer's body is where its state is polled.
        const QPair<int, QJsonObject> queued = ask("POST", QStringLiteral("/api/v1/records/download"));
        QCOMPARE(queued.first, 202);
        const QString href = queued.second.value(QStringLiteral("href")).toString();
        QJsonObject job;
        // The wait ends on either final state, so a failed job stops the polling early and the
        // next check prints the whole job. Each pause of QTRY runs this process's event loop,
        // which is what lets the in-process sim terminal answer serve.
        QTRY_VERIFY_WITH_TIMEOUT((job = ask("GET", href).second, job.value(QStringLiteral("state")).toString() == QLatin1String("done")
                                                                  || job.value(QStringLiteral("state")).toString() == QLatin1String("failed")),
                                 60000);
        QVERIFY2(job.value(QStringLiteral("state")).toString() == QLatin1String("done"), QJsonDocument(job).toJson().constData());
        // The count under the first terminal must equal the five records generated above.
        QVERIFY2(job.value(QStringLiteral("terminals")).toArray()[0].toObject().value(QStringLiteral("records")).toInt() == 5, QJsonDocument(job).toJson().constData());
        // The records the job downloaded are then served by the records endpoint: all five from
        // after=0.
        QCOMPARE(ask("GET", QStringLiteral("/api/v1/records?after=0")).second.value(QStringLiteral("records")).toArray().size(), 5);
        serve.kill();
        serve.waitForFinished(30000);
    }

    void serveKilledInTheMiddleOfADeliveryLosesNothing()
    {
        CliStationFolder station;
        QVERIFY(station.writeNetworkSettings(freeLocalPort()));
        // The receiver takes two batches, then refuses; while the station waits
        // to try again it is replaced by one that takes the connection and
        // never answers, and the station is killed with that delivery open.
        QHttpServer receiver;
        int deliveries = 0;
        bool refuse = true;
        // secret stays empty until webhook add prints it. serve starts only after that, so every
        // delivery is checked against the real secret.
        QByteArray secret;
        int badSignatures = 0;
        QList<qint64> taken;
        receiver.route(QStringLiteral("/hook"), QHttpServerRequest::Method::Post, [&](const QHttpServerRequest &request) {
            ++deliveries;
            // The header must be sha256= followed by the lowercase hex HMAC-SHA256 of the exact
            // body under the webhook's secret. Mismatches are counted, not refused, and must total
            // 0 at the end.
            if (request.value("X-Velora-Signature")
                != "sha256=" + QMessageAuthenticationCode::hash(request.body(), secret, QCryptographicHash::Sha256).toHex())
                ++badSignatures;
            // Each answer closes its connection, so that the next delivery
            // meets whoever listens on the port then.
            if (refuse && deliveries > 2) {
                QHttpServerResponse refused(QHttpServerResponder::StatusCode::ServiceUnavailable);
                refused.addHeader("Connection", "close");
                return refused;
            }
            // Each accepted batch appends its logid values in body order, so taken keeps delivery
            // order and would keep any record sent twice.
            for (const QJsonValue &r : QJsonDocument::fromJson(request.body()).object().value(QStringLiteral("records")).toArray())
                taken << r.toObject().value(QStringLiteral("logid")).toInteger();
            QHttpServerResponse ok(QHttpServerResponder::StatusCode::Ok);
            ok.addHeader("Connection", "close");
            return ok;
        });
        // With no port given, listen picks a free one and returns it, or 0 on failure.
        const quint16 port = receiver.listen(QHostAddress::LocalHost);
        QVERIFY(port != 0);
        const CliOutcome added = station.run({"api", "webhook", "add", QStringLiteral("http://127.0.0.1:%1/hook").arg(port)});
        QCOMPARE(added.exitCode, 0);
        // webhook add prints the signing secret as its first line of output.
        secret = added.out.value(0).toLatin1();

        TDM dm;
        QString error;
        // The test writes straight into the database named by the station folder's settings, the
        // one serve reads.
        QVERIFY2(dm.open(Settings().dbConnection(AppDir(station.dir.path())), &error), qPrintable(error));
        QList<qint64> stored;
        // 250 check-ins for one user, one second apart. The keys collected in stored are what
        // serve must deliver, in insert order.
        for (int i = 0; i < 250; ++i) {
            QVERIFY(dm.run(QStringLiteral("Insert into Checkinout(Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag) "
                                          "values(?,?,?,?,?,?)"),
                           {QStringLiteral("1001"), dateTimeParam(QDateTime(QDate(2026, 3, 2), QTime(8, 0)).addSecs(i)),
                            QStringLiteral("I"), QStringLiteral("1"), 0, 1})
                        .isActive());
            // lastInsertKey gives the Logid the database assigned to the row just inserted.
            stored << dm.lastInsertKey(QStringLiteral("Checkinout"), QStringLiteral("Logid")).toLongLong();
        }

        auto startServe = [&](QProcess &serve) {
            serve.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            serve.start(QStringLiteral(VELORA_CLI), {QStringLiteral("--app-dir"), station.dir.path(), QStringLiteral("serve")});
            return serve.waitForStarted(30000);
        };
        QProcess first;
        QVERIFY(startServe(first));
        // Two accepted batches and a refused third leave 200 of the 250 records taken and 50
        // unacknowledged.
        QTRY_VERIFY_WITH_TIMEOUT(deliveries >= 3, 60000);
        QCOMPARE(taken.size(), 200);
        // Closing the receiver's listeners frees the port. Since each answer closed its
        // connection, serve's retry has to open a new one.
        for (QTcpServer *s : receiver.servers())
            s->close();
        QTcpServer blackHole;
        // The black hole binds the same port and never accepts or answers, so serve's retry
        // connects and waits on a delivery that cannot complete.
        QVERIFY(blackHole.listen(QHostAddress::LocalHost, port));
        QTRY_VERIFY_WITH_TIMEOUT(blackHole.hasPendingConnections(), 60000);
        // On Unix kill sends SIGKILL, so serve ends with that delivery still open and no chance to
        // finish it.
        first.kill();
        QVERIFY(first.waitForFinished(30000));
        blackHole.close();

        // From here every delivery is taken, and the original receiver listens on the same port
        // again.
        refuse = false;
        for (QTcpServer *s : receiver.servers())
            QVERIFY(s->listen(QHostAddress::LocalHost, port));
        QProcess second;
        QVERIFY(startServe(second));
        // Waits until all 250 records have been taken, counting both processes.
        QTRY_COMPARE_WITH_TIMEOUT(taken.size(), stored.size(), 60000);
        second.kill();
        second.waitForFinished(30000);
        // Exact equality with stored shows each record arrived once and in order. The 200
        // acknowledged before the kill were not sent again; the 50 left open were.
        QCOMPARE(taken, stored);
        QCOMPARE(badSignatures, 0);
    }
};

QTEST_MAIN(TestCliApi)
#include "test_cli_api.moc"
