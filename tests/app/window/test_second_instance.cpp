#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestSecondInstance : public QObject {
    Q_OBJECT
private slots:
    // A second start on the same station folder ends at once and silently; the
    // first keeps running.
    void secondStartEndsSilently()
    {
        QTemporaryDir dir;
        const QStringList arguments{QStringLiteral("--app-dir"), dir.path()};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(first.waitForStarted());
        QTest::qWait(1500);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardOutput().isEmpty());
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        first.waitForFinished();
        // The lock went with the process that held it.
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(third.waitForStarted());
        QVERIFY(!third.waitForFinished(1500));
        third.kill();
        third.waitForFinished();
    }
};

QTEST_GUILESS_MAIN(TestSecondInstance)
#include "test_second_instance.moc"
