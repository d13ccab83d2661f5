// The base parameters as the dialog and velora-cli read and store them, and the
// PostgreSQL password file that keeps a database password out of the settings.

#include "common/ini_file.h"
#include "store/app_dir.h"
#include "store/base_parameters.h"
#include "store/pg_password_file.h"
#include "store/settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace velora;

class TestBaseParameters : public QObject {
    Q_OBJECT
private slots:
    // The three number fields as OK reads them; an impossible port changes nothing.
    void readFields_data()
    {
        QTest::addColumn<QString>("com");
        QTest::addColumn<QString>("net");
        QTest::addColumn<QString>("port");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QList<int>>("stored");  // COM, NET, port
        QTest::newRow("empty fields: defaults") << "" << "" << "" << true << QList<int>{2, 5, 5010};
        QTest::newRow("zeros become one") << "0" << "0" << "6000" << true << QList<int>{1, 1, 6000};
        // Over-limit time-outs are cut down to 10 (COM) and 20 (NET) rather than refused. The port
        // is refused outside 1..65535.
        QTest::newRow("above the limits") << "50" << "99" << "65535" << true << QList<int>{10, 20, 65535};
        QTest::newRow("in range") << "3" << "8" << "5011" << true << QList<int>{3, 8, 5011};
        // Each refused row expects the three prefilled sevens to survive, which shows readFields
        // changes no field when any one is refused.
        QTest::newRow("port above 65535") << "3" << "8" << "70000" << false << QList<int>{7, 7, 7};
        QTest::newRow("port 0") << "3" << "8" << "0" << false << QList<int>{7, 7, 7};
        QTest::newRow("letters") << "3x" << "8" << "5010" << false << QList<int>{7, 7, 7};
        QTest::newRow("negative") << "3" << "-3" << "5010" << false << QList<int>{7, 7, 7};
    }
    void readFields()
    {
        QFETCH(QString, com);
        QFETCH(QString, net);
        QFETCH(QString, port);
        QFETCH(bool, accepted);
        QFETCH(QList<int>, stored);
        BaseParameters p;
        // 7 is a value no accepted row produces, so an untouched field is easy to spot after a
        // refused read.
        p.comRespTimeout = p.netRespTimeout = p.netPort = 7;
        QString error;
        QCOMPARE(p.readFields(com, net, port, &error), accepted);
        // An error text is filled in exactly when the read is refused.
        QCOMPARE(error.isEmpty(), accepted);
        QCOMPARE((QList<int>{p.comRespTimeout, p.netRespTimeout, p.netPort}), stored);
    }

    void setByKey_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("shown");
        // Key lookup ignores case. The 99 is shown back as 20, the same cap readFields applies to
        // the NET time-out.
        QTest::newRow("time-out, any case") << "net_resptimeout" << "99" << true << "20";
        QTest::newRow("port") << "NETPort" << "5011" << true << "5011";
        // A switch accepts "on" and shows it back as "1"; a word it does not know, such as
        // "maybe", is refused with an error.
        QTest::newRow("switch on") << "EnableTTS" << "on" << true << "1";
        QTest::newRow("switch 0") << "AutoDelRec" << "0" << true << "0";
        QTest::newRow("switch nonsense") << "AutoDisconnect" << "maybe" << false << "";
        // DelayTime is a Settings key but not a base parameter, so set refuses it.
        QTest::newRow("no such key") << "DelayTime" << "100" << false << "";
    }
    void setByKey()
    {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        QFETCH(QString, shown);
        BaseParameters p;
        QString error;
        QCOMPARE(p.set(key, value, &error), accepted);
        if (accepted)
            QCOMPARE(p.valueOf(key), shown);
        else
            QVERIFY(!error.isEmpty());
    }

    // All six keys are written, and the changes that others must follow are told.
    void storeWritesTheSixKeys()
    {
        QTemporaryDir dir;
        const AppDir appDir(dir.path());
        Settings settings;
        // Starts from the values in a fresh Settings, then changes the NET time-out, the port and
        // two switches.
        BaseParameters p = BaseParameters::of(settings);
        p.netRespTimeout = 9;
        p.netPort = 5020;
        p.enableTTS = true;
        p.autoDelRec = true;
        BaseParameterChanges changes;
        QString error;
        // StoreBaseParameters updates the in-memory settings, writes the file under appDir and
        // reports through changes which groups moved.
        QVERIFY2(StoreBaseParameters(settings, appDir, p, &changes, &error), qPrintable(error));
        QVERIFY(changes.timeouts && changes.port && changes.speech);
        QCOMPARE(settings.NET_RespTimeout, 9);
        QCOMPARE(settings.NETPort, 5020);
        const IniFile file(appDir.settingsFile());
        // COM_RespTimeout and AutoDisconnect were never touched, but they are still written with
        // their defaults 2 and 0.
        QCOMPARE(file.intValue("SYSCONTROL", "COM_RespTimeout", -1), 2);
        QCOMPARE(file.intValue("SYSCONTROL", "NET_RespTimeout", -1), 9);
        QCOMPARE(file.intValue("SYSCONTROL", "NETPort", -1), 5020);
        QCOMPARE(file.intValue("SYSCONTROL", "EnableTTS", -1), 1);
        QCOMPARE(file.intValue("SYSCONTROL", "AutoDelRec", -1), 1);
        QCOMPARE(file.intValue("SYSCONTROL", "AutoDisconnect", -1), 0);
        // Read back, they are the same.
        QVERIFY(BaseParameters::of(Settings::load(appDir)) == p);
        // Storing them again changes nothing others must follow.
        QVERIFY(StoreBaseParameters(settings, appDir, p, &changes, &error));
        // The flags compare p against the values already in settings, which now equal p, so none
        // is set.
        QVERIFY(!changes.timeouts && !changes.port && !changes.speech);
    }

    // A password lands in the password file, private to its owner, its line replaced on a change.
    void passwordFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("pgpass");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // A comment line and an unrelated entry, both of which must survive every store
            // unchanged.
            f.write("# kept\nother:5432:db:someone:secret\n");
        }
        // The file starts out readable by group and others, so the test can see store tighten the
        // mode.
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                        QFileDevice::ReadOther);
        const PgPassFile file(path);
        // Port 0 stands for 5432, the default PostgreSQL port, as the lookups and the file text
        // below show.
        QVERIFY(!file.hasPasswordFor("db.example", 0, "velora", "clerk"));
        QString error;
        QVERIFY2(file.store("db.example", 0, "velora", "clerk", "pa:ss\\word", &error), qPrintable(error));
        // A second store for the same host, port, database and user replaces that entry's line
        // instead of adding one.
        QVERIFY(file.store("db.example", 0, "velora", "clerk", "second", &error));
        QVERIFY(file.hasPasswordFor("db.example", 5432, "velora", "clerk"));
        QVERIFY(!file.hasPasswordFor("db.example", 5433, "velora", "clerk"));
        // An empty host is written as localhost. A colon or backslash inside a field is escaped
        // with a backslash, as the expected text shows.
        QVERIFY(file.store("", 0, "velora", "c:lerk", "x\\y", &error));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), QStringLiteral("# kept\nother:5432:db:someone:secret\n"
                                                                "db.example:5432:velora:clerk:second\n"
                                                                "localhost:5432:velora:c\\:lerk:x\\\\y\n"));
        struct stat info {};
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
        // After a store, only the owner may read and write the file, whatever its mode was before.
        QCOMPARE(info.st_mode & 0777, mode_t(0600));
        // A password with a line break is refused, since each entry must fit on one line.
        QVERIFY(!file.store("h", 1, "d", "u", "two\nlines", &error));
        // A wildcard line answers for every server.
        const PgPassFile wild(dir.filePath("wild"));
        // The error pointer can be left out.
        QVERIFY(wild.store("*", 0, "velora", "clerk", "p"));
        QVERIFY(wild.hasPasswordFor("anywhere", 0, "velora", "clerk"));
        // The wildcard covers the host only; the database and user still have to match.
        QVERIFY(!wild.hasPasswordFor("anywhere", 0, "velora", "other"));
    }
};

QTEST_GUILESS_MAIN(TestBaseParameters)
#include "test_base_parameters.moc"
