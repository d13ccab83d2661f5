// Webhooks through the outbox: a receiver on loopback that refuses the first
// deliveries and is down for a while still gets every record, in Logid order,
// signed; a hook nobody answers holds no other; a station stopped in the middle
// of a delivery sends again what was never acknowledged.

#include "api_test_station.h"

#include "api/webhook_dispatcher.h"
#include "api/webhook_outbox.h"

#include <QHttpServer>
#include <QHttpServerResponse>
#include <QJsonArray>
#include <QMessageAuthenticationCode>
#include <QTcpServer>

using namespace velora;
using namespace velora::test;

namespace {

const QDateTime Start(QDate(2026, 3, 2), QTime(8, 0, 0));

// A receiver of hooks: answers each delivery with the status `answer` gives
// it and keeps what it took (2xx) in order.
class Receiver {
public:
    Receiver()
    {
        m_server.route(QStringLiteral("/hook"), QHttpServerRequest::Method::Post, [this](const QHttpServerRequest &request) {
            ++deliveries;
            const QByteArray body = request.body();
            if (request.value("X-Velora-Signature") !=
                "sha256=" + QMessageAuthenticationCode::hash(body, m_secret, QCryptographicHash::Sha256).toHex())
                ++badSignatures;
            const int status = answer ? answer(deliveries) : 200;
            if (status >= 200 && status < 300) {
                for (const QJsonValue &r : QJsonDocument::fromJson(body).object().value(QStringLiteral("records")).toArray()) {
                    const QJsonObject o = r.toObject();
                    taken << o.value(QStringLiteral("logid")).toInteger();
                    if (o.value(QStringLiteral("idempotencyKey")).toString() != QStringLiteral("record-%1").arg(taken.last()))
                        ++badKeys;
                }
            }
            return QHttpServerResponse(static_cast<QHttpServerResponder::StatusCode>(status));
        });
    }
    void setSecret(const QString &secret) { m_secret = secret.toUtf8(); }
    quint16 listen(quint16 port = 0) { return m_server.listen(QHostAddress::LocalHost, port); }
    void goDown()
    {
        for (QTcpServer *s : m_server.servers())
            s->close();
    }
    bool comeBack(quint16 port)
    {
        for (QTcpServer *s : m_server.servers())
            if (s->listen(QHostAddress::LocalHost, port))
                return true;
        return false;
    }

    std::function<int(int delivery)> answer;
    int deliveries = 0;
    int badSignatures = 0;
    int badKeys = 0;
    QList<qint64> taken;

private:
    QByteArray m_secret;
    QHttpServer m_server;
};

} // namespace

class TestWebhooks : public QObject {
    Q_OBJECT

    std::unique_ptr<EngineDatabase> m_db;
    std::unique_ptr<TDM> m_dm;      // the dispatcher's connection
    std::unique_ptr<TDM> m_writer;  // a download storing records
    int m_second = 0;

    QList<qint64> store(int count)
    {
        QList<qint64> logids;
        for (int i = 0; i < count; ++i)
            logids << storeRecord(*m_writer, QStringLiteral("1001"), Start.addSecs(m_second++));
        return logids;
    }

    static WebhookOptions quick()
    {
        WebhookOptions o;
        o.tickMs = 10;
        o.batchSize = 40;
        o.firstRetryMs = 10;
        o.maxRetryMs = 100;
        o.timeoutMs = 5000;
        return o;
    }

private slots:
    void initTestCase_data() { addEngineRows(); }

    void init()
    {
        m_db = std::make_unique<EngineDatabase>();
        if (!m_db->skipReason().isEmpty())
            QSKIP(qPrintable(m_db->skipReason()));
        QVERIFY2(m_db->error().isEmpty(), qPrintable(m_db->error()));
        QString error;
        m_dm = OpenStationDatabase(*m_db, true, &error);
        QVERIFY2(m_dm, qPrintable(error));
        m_writer = std::make_unique<TDM>();
        QVERIFY2(m_writer->open(m_db->connection(), &error), qPrintable(error));
        m_second = 0;
    }

    void cleanup()
    {
        m_writer.reset();
        m_dm.reset();
        m_db.reset();
    }

    void everyRecordInOrderThroughFailures()
    {
        const QList<qint64> before = store(5);  // stored before the hook: not sent
        const WebhookOutbox outbox(*m_dm);
        QString error;
        // A hook nobody answers, added first: it must not hold the other.
        QTcpServer nobody;
        QVERIFY(nobody.listen(QHostAddress::LocalHost));
        const quint16 deadPort = nobody.serverPort();
        nobody.close();
        QVERIFY2(outbox.add(QStringLiteral("http://127.0.0.1:%1/hook").arg(deadPort), QString(), &error), qPrintable(error));
        Receiver receiver;
        const quint16 port = receiver.listen();
        QVERIFY(port != 0);
        std::optional<WebhookRow> hook = outbox.add(QStringLiteral("http://127.0.0.1:%1/hook").arg(port), QString(), &error);
        QVERIFY2(hook, qPrintable(error));
        receiver.setSecret(hook->secret);
        receiver.answer = [](int delivery) { return delivery <= 3 ? 503 : 200; };
        QList<qint64> expected = store(150);

        WebhookDispatcher dispatcher(*m_dm, quick());
        QSignalSpy failures(&dispatcher, &WebhookDispatcher::deliveryFailed);
        dispatcher.start();
        QTRY_VERIFY_WITH_TIMEOUT(receiver.taken.size() >= 80, 60000);
        // Down for a while, while records keep coming.
        receiver.goDown();
        const int failedBefore = failures.size();
        expected += store(60);
        QTRY_VERIFY_WITH_TIMEOUT(failures.size() >= failedBefore + 6, 60000);
        QVERIFY(receiver.comeBack(port));
        expected += store(30);
        QTRY_COMPARE_WITH_TIMEOUT(receiver.taken.size(), expected.size(), 60000);

        QCOMPARE(receiver.taken, expected);
        QCOMPARE(receiver.badSignatures, 0);
        QCOMPARE(receiver.badKeys, 0);
        for (qint64 old : before)
            QVERIFY(!receiver.taken.contains(old));
        // Every acknowledged record left the outbox; the dead hook keeps all of its own.
        std::vector<qint64> left;
        QVERIFY(outbox.pending(hook->id, 1000, &left));
        QVERIFY(left.empty());
        QVERIFY(outbox.pending(hook->id - 1, 1000, &left));
        QCOMPARE(static_cast<int>(left.size()), expected.size());
    }

    // The station stops in the middle of a delivery (the receiver never
    // answered): after the restart those records go again, and nothing is lost.
    void restartSendsWhatWasNeverAcknowledged()
    {
        QTcpServer blackHole;  // takes the connection, never answers
        QVERIFY(blackHole.listen(QHostAddress::LocalHost));
        const quint16 port = blackHole.serverPort();
        const WebhookOutbox outbox(*m_dm);
        QString error;
        std::optional<WebhookRow> hook = outbox.add(QStringLiteral("http://127.0.0.1:%1/hook").arg(port), QString(), &error);
        QVERIFY2(hook, qPrintable(error));
        const QList<qint64> expected = store(90);
        {
            auto first = std::make_unique<WebhookDispatcher>(*m_dm, quick());
            first->start();
            QTRY_COMPARE_WITH_TIMEOUT(first->inFlight(), 1, 30000);
        }
        blackHole.close();
        std::vector<qint64> left;
        QVERIFY(outbox.pending(hook->id, 1000, &left));
        QCOMPARE(static_cast<int>(left.size()), expected.size());

        Receiver receiver;
        receiver.setSecret(hook->secret);
        QCOMPARE(receiver.listen(port), port);
        WebhookDispatcher second(*m_dm, quick());
        second.start();
        QTRY_COMPARE_WITH_TIMEOUT(receiver.taken.size(), expected.size(), 60000);
        QCOMPARE(receiver.taken, expected);
        QCOMPARE(receiver.badSignatures, 0);
    }

    void signatureIsHmacSha256OfTheBody()
    {
        // RFC 4231, test case 2.
        QCOMPARE(WebhookDispatcher::signature("Jefe", "what do ya want for nothing?"),
                 QByteArray("sha256=5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"));
    }
};

QTEST_MAIN(TestWebhooks)
#include "test_webhooks.moc"
