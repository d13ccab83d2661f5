#include "store/single_instance.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Only against a hang: a start takes seconds, more under a sanitizer or on a
// busy machine, and nothing here depends on how many.
constexpr int kHangMs = 120000;

} // namespace

class TestSecondInstance : public QObject {
    Q_OBJECT
private slots:
    // A second start on the same station folder ends at once, after bringing the
    // running window to the front and saying so; the first keeps running.
    void secondStartEndsAndSaysSo()
    {
        QTemporaryDir dir;
        const QStringList arguments{QStringLiteral("--app-dir"), dir.path()};
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        QProcess first;
        first.setProcessEnvironment(env);
        first.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(first.waitForStarted());
        // The window is up once its holder hears of later starts: a start of
        // our own knocks until it does.
        const velora::SingleInstance knock(dir.path());
        QTRY_VERIFY_WITH_TIMEOUT(knock.tellHolder() || first.state() != QProcess::Running, kHangMs);
        QCOMPARE(first.state(), QProcess::Running);

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(second.waitForFinished(kHangMs));
        QCOMPARE(second.exitCode(), 0);
        QVERIFY(second.readAllStandardOutput().isEmpty());
        const QString said = QString::fromUtf8(second.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("already runs")) && said.contains(QStringLiteral("brought to the front")),
                 qPrintable(said));
        QCOMPARE(first.state(), QProcess::Running);

        first.kill();
        first.waitForFinished();
        // The lock went with the process that held it.
        QProcess third;
        third.setProcessEnvironment(env);
        third.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(third.waitForStarted());
        // It took the lock and listens (the first's channel went with it), and runs on.
        QTRY_VERIFY_WITH_TIMEOUT(knock.tellHolder() || third.state() != QProcess::Running, kHangMs);
        QCOMPARE(third.state(), QProcess::Running);
        third.kill();
        third.waitForFinished();
    }

    // --help and --version answer on standard output, without a display; without
    // one the program says so instead of aborting.
    void answersWithoutADisplay_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << QStringList{"--help"} << 0 << "--app-dir DIR" << "";
        QTest::newRow("version") << QStringList{"--version"} << 0 << "velora-station 3." << "";
        QTest::newRow("no display") << QStringList{} << 1 << "" << "needs a display";
    }

    void answersWithoutADisplay()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QTemporaryDir home;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // A station folder that would be made by a start must not be made by these.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        QProcess station;
        station.setProcessEnvironment(env);
        station.start(QStringLiteral(VELORA_STATION_PATH), arguments);
        QVERIFY(station.waitForFinished(kHangMs));
        QCOMPARE(station.exitStatus(), QProcess::NormalExit);
        QCOMPARE(station.exitCode(), exitCode);
        const QString stdOut = QString::fromUtf8(station.readAllStandardOutput());
        const QString stdErr = QString::fromUtf8(station.readAllStandardError());
        QVERIFY2(out.isEmpty() ? stdOut.isEmpty() : stdOut.contains(out), qPrintable(stdOut));
        QVERIFY2(err.isEmpty() ? stdErr.isEmpty() : stdErr.contains(err), qPrintable(stdErr));
        QVERIFY(QDir(home.path()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSecondInstance)
#include "test_second_instance.moc"
