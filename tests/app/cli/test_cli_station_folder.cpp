// The station folder keeps personal data private, and person files that are
// no lists of persons end the import at once: velora-cli run as a program
// (the umask it sets, the memory it may take), and in process where the
// station's own core is enough.
#include "cli_station.h"
#include "usb_disk/usb_disk_files.h"

#include <QDirIterator>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>
#include <sys/stat.h>

using namespace velora;

namespace {

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// velora-cli as a child process, held to 1 GiB of address space: reading a
// file without end into memory fails there instead of taking the machine.
Run runProgram(const QStringList &arguments)
{
    QProcess p;
#if !defined(__SANITIZE_ADDRESS__)
    p.setChildProcessModifier([] {
        const rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    });
#endif
    p.start(QStringLiteral(VELORA_CLI_PATH), arguments);
    Run run;
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = p.exitCode();
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    run.err = QString::fromUtf8(p.readAllStandardError());
    return run;
}

int modeOf(const QString &path)
{
    struct stat s {};
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 ? int(s.st_mode & 07777) : -1;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Sets the umask a caller of the programs might have, for one test.
class Umask {
public:
    explicit Umask(mode_t mask) : m_before(::umask(mask)) {}
    ~Umask() { ::umask(m_before); }

private:
    mode_t m_before;
};

} // namespace

class TestCliStationFolder : public QObject {
    Q_OBJECT
private slots:
    // Started by a user whose umask lets everyone read, velora-cli still makes
    // the station folder, its subfolders and every file in them the user's
    // alone: settings, database, MachineInfo.dat, the communication log, a
    // template file and the language files.
    void newStationFolderIsPrivate()
    {
        const Umask everyoneReads(022);
        QTemporaryDir base;
        const QString station = base.filePath(QStringLiteral("station"));
        const QStringList appDir{QStringLiteral("--app-dir"), station};
        QTcpServer silentTerminal;
        QVERIFY(silentTerminal.listen(QHostAddress::LocalHost));

        QCOMPARE(runProgram(appDir + QStringList{"settings", "set", "NET_RespTimeout=1"}).exitCode, 0);
        QCOMPARE(runProgram(appDir + QStringList{"persons", "add", "--person", "1", "--name", "Ann"}).exitCode, 0);
        QCOMPARE(runProgram(appDir + QStringList{"terminal", "add", "--number", "1", "--id", "1", "--name", "T", "--link", "1",
                                                  "--address", QStringLiteral("127.0.0.1:%1").arg(silentTerminal.serverPort())})
                     .exitCode,
                 0);
        // The terminal takes the request and never answers: logged, and the bells are remembered.
        QCOMPARE(runProgram(appDir + QStringList{"bells", "set", "07:30/62"}).exitCode, 1);
        const QString drive = base.filePath(QStringLiteral("drive"));
        QVERIFY(QDir().mkpath(drive));
        UsbPerson ann;
        ann.personId = 1;
        ann.name = QStringLiteral("Ann");
        const UsbTemplateRecord finger{1, 1, QByteArray(UsbFingerTemplateSize, '\x5A')};
        QVERIFY(writeFile(drive + QStringLiteral("/bak.yg2"),
                          UsbFileHeader(UsbFileKind::PersonsYg2, 1) + ann.encode(UsbFileKind::PersonsYg2)));
        QVERIFY(writeFile(drive + QStringLiteral("/bak.zw"), UsbFileHeader(UsbFileKind::Templates, 1) + finger.encode()));
        QCOMPARE(runProgram(appDir + QStringList{"usb", "import-persons", drive}).exitCode, 0);

        QCOMPARE(modeOf(station), 0700);
        QStringList files;
        QDirIterator it(station, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString name = path.mid(station.size() + 1);
            QCOMPARE(modeOf(path), it.fileInfo().isDir() ? 0700 : 0600);
            if (!it.fileInfo().isDir())
                files << (name.contains(QLatin1Char('/')) ? name.section(QLatin1Char('/'), 0, 0) + QStringLiteral("/*") : name);
        }
        for (const char *expected : {"ZADeriz.dat", "velora.sqlite3", "MachineInfo.dat", "English.ini", "Log/*", "Template/*"})
            QVERIFY2(files.contains(QLatin1String(expected)), qPrintable(expected + QStringLiteral(" missing: ") + files.join(' ')));
        for (const char *folder : {"Log", "Template", "AttPic"})
            QCOMPARE(modeOf(station + QLatin1Char('/') + QLatin1String(folder)), 0700);
    }

    // A station folder made before, with a database and Template folder
    // others can read, keeps its modes; the operator is told once a run what
    // others can read and how to make it private.
    void readableStationFolderIsTold()
    {
        const Umask everyoneReads(022);
        test::CliStationFolder st;
        const QString folder = QDir::cleanPath(st.dir.path());
        const QString database = st.dir.filePath(QStringLiteral("velora.sqlite3"));
        const QString templates = st.dir.filePath(QStringLiteral("Template"));
        test::CliOutcome o = st.run({"persons", "list"});
        QCOMPARE(o.exitCode, 0);
        QVERIFY2(!o.errText.contains(QStringLiteral("chmod")), qPrintable(o.errText));
        // Made by the station's core, whatever the umask.
        QCOMPARE(modeOf(database), 0600);
        QCOMPARE(modeOf(templates), 0700);

        QVERIFY(QFile::setPermissions(database, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QVERIFY(QFile::setPermissions(templates, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                                     | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther));
        o = st.run({"persons", "list"});
        QCOMPARE(o.exitCode, 0);
        QCOMPARE(o.err.filter(QStringLiteral("chmod")).size(), 1);
        const QString told = o.err.filter(QStringLiteral("chmod")).first();
        QVERIFY2(told.contains(database + QStringLiteral(" (0644)")) && told.contains(templates + QStringLiteral(" (0755)"))
                     && told.contains(QStringLiteral("chmod -R go-rwx ") + folder),
                 qPrintable(told));
        QCOMPARE(modeOf(database), 0644);
        QCOMPARE(modeOf(templates), 0755);
    }

    // A person file that is no text, or has a line no person needs, ends the
    // import at that line with FILE:LINE and exit code 1, having read no more
    // than the limit: the program ends within its memory bound and says where.
    void importEndsAtALineThatIsNoListOfPersons_data()
    {
        QTest::addColumn<QByteArray>("content");  // empty: /dev/zero
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("why");
        QTest::addColumn<QString>("summary");
        QTest::newRow("/dev/zero") << QByteArray() << 1 << "the line holds a NUL byte" << "";
        QTest::newRow("3 MB without a line end") << QByteArray(3 << 20, 'a') << 1 << "the line is longer than 64 KiB" << "";
        QTest::newRow("a long line after a good one")
            << QByteArray("number,name\r\n1,Ann\r\n") + QByteArray(100 << 10, 'b') << 3 << "the line is longer than 64 KiB"
            << "1 added, 0 refused\n";
        QTest::newRow("UTF-16") << QByteArray("\xFF\xFEn\0u\0m\0", 8) << 1 << "the file is UTF-16 text" << "";
    }
    void importEndsAtALineThatIsNoListOfPersons()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, line);
        QFETCH(QString, why);
        QFETCH(QString, summary);
        QTemporaryDir dir;
        QString file = QStringLiteral("/dev/zero");
        if (!content.isEmpty()) {
            file = dir.filePath(QStringLiteral("persons.csv"));
            QVERIFY(writeFile(file, content));
        }
        const Run run = runProgram({"--app-dir", dir.filePath(QStringLiteral("station")), "persons", "import", "--file", file});
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.err.contains(QStringLiteral("%1:%2: %3").arg(file).arg(line).arg(why)), qPrintable(run.err));
        QCOMPARE(run.out, summary);
    }
};

QTEST_GUILESS_MAIN(TestCliStationFolder)
#include "test_cli_station_folder.moc"
