// USB flash-disk exchange: the disk files byte by byte, the search on a drive,
// and the record, person and backup passes against a SQLite database, on a
// folder standing for the drive.

#include "recording_surface.h"
#include "store/db/schema_upgrade.h"
#include "store/db/status_cache.h"
#include "store/db/tdm.h"
#include "store/db_connection.h"
#include "personnel/template_path.h"
#include "usb_disk/removable_drives.h"
#include "usb_disk/station_templates.h"
#include "usb_disk/usb_disk_files.h"
#include "usb_disk/usb_drive.h"
#include "usb_disk/usb_exchange.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

using namespace velora;

namespace {

// Writes the low `bytes` bytes of v, most significant first; for example be(0x010203, 3) gives 01
// 02 03. Higher bytes are dropped without warning.
QByteArray be(quint64 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(static_cast<char>((v >> (8 * i)) & 0xFF));
    return out;
}

// One 14-byte record: 5 bytes of person, 4 of seconds, one method byte, one status byte and 3
// bytes of work code. A record file is a 3-byte count followed by such records.
QByteArray recordBytes(quint64 person, quint32 seconds, int method, int status, quint32 work)
{
    return be(person, 5) + be(seconds, 4) + QByteArray(1, static_cast<char>(method)) + QByteArray(1, static_cast<char>(status))
           + be(work, 3);
}

// Creates missing parent folders first, so any drive path can be written. The result is true only
// if every byte was written.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A missing or unreadable file reads as empty, the same as an empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Fills a template of the exact size the exchange expects for one finger.
QByteArray templateBytes(char fill)
{
    return QByteArray(UsbFingerTemplateSize, fill);
}

} // namespace

class TestUsbDisk : public QObject {
    Q_OBJECT

    QTemporaryDir dbDir;
    // A fresh folder acts as the drive for each test; init replaces it.
    std::unique_ptr<QTemporaryDir> drive;
    TDM dm;
    StatusCache statuses;
    test::RecordingSurface surface;
    // In-memory template store keyed by person and slot. The exchange's write hook fills it and
    // its read hook reads it.
    QMap<QPair<quint64, int>, QByteArray> templates;
    // Counts calls to the last callback given to UsbExchange; each record pass is expected to call
    // it once.
    int clears = 0;

    // The write hook always reports success, so backup and restore failures can come only from the
    // disk files.
    UsbExchange exchange(int family)
    {
        UsbExchange x{dm, statuses, surface, family, {}, [this] { ++clears; }};
        x.templates.write = [this](std::uint64_t person, int slot, const QByteArray &t) {
            templates[{person, slot}] = t;
            return true;
        };
        x.templates.read = [this](std::uint64_t person, int slot) { return templates.value({person, slot}); };
        return x;
    }
    QString at(const QString &relative) const { return drive->filePath(relative); }
    // Each row's cells are converted with toString and joined with '|'. A NULL column therefore
    // shows as an empty cell.
    QStringList rows(const QString &sql)
    {
        QStringList out;
        QSqlQuery q = dm.run(sql);
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < q.record().count(); ++i)
                cells << q.value(i).toString();
            out << cells.join(QLatin1Char('|'));
        }
        return out;
    }
    void exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q = dm.run(sql, values);
        QVERIFY2(q.isActive(), qPrintable(q.lastError().text()));
    }

private slots:
    // Uses its own application folder and no database, so it does not depend on initTestCase,
    // which Qt Test runs first anyway.
    void stationTemplatesAreTheTemplateFiles()
    {
        // The disk passes read and write the station's own template files.
        QTemporaryDir appDir;
        const TemplateAccess access = StationTemplates(appDir.path());
        const QByteArray fingerTemplate(338, '\x5A');
        QVERIFY(access.write(1234, 3, fingerTemplate));
        QVERIFY(QFile::exists(TemplatePath(appDir.path(), 1234, 3)));
        QCOMPARE(access.read(1234, 3), fingerTemplate);
        // A slot with no file reads as an empty array.
        QVERIFY(access.read(1234, 4).isEmpty());
        // A damaged file holds no template: the backup leaves that finger out.
        QFile damaged(TemplatePath(appDir.path(), 1234, 5));
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        // A file far shorter than a template reads back empty rather than as a partial template.
        damaged.write(QByteArray(20, '\x01'));
        damaged.close();
        QVERIFY(access.read(1234, 5).isEmpty());
    }
    // One SQLite database in a temporary folder serves every test. The status seed is needed
    // before records can be stored.
    void initTestCase()
    {
        QString error;
        QVERIFY2(dm.open(DbConnection::defaultFor(dbDir.path()), &error), qPrintable(error));
        UpgradeSchema(dm);
        QVERIFY(SeedStatus(dm, statuses));
    }
    // Every test starts with an empty drive, empty recordings and exactly one person, 7, so only
    // records of person 7 can be stored.
    void init()
    {
        drive = std::make_unique<QTemporaryDir>();
        surface.lines.clear();
        surface.notices.clear();
        templates.clear();
        clears = 0;
        exec(QStringLiteral("Delete from Checkinout"));
        exec(QStringLiteral("Delete from Userinfo"));
        exec(QStringLiteral("Insert into Userinfo(Userid,Name) values('7','Seven')"));
    }

    // E:\3\bak.kq with one record of person 7 at 86400 seconds, status 1, work code 0, method 1.
    void recordFromNumberFolder_data()
    {
        QTest::addColumn<int>("family");
        QTest::addColumn<QString>("sensorid");
        QTest::newRow("family 0: the folder's number") << 0 << "3";
        QTest::newRow("family 5: terminal 0") << 5 << "0";
        QTest::newRow("family 10") << 10 << "0";
        QTest::newRow("family 11") << 11 << "0";
    }
    void recordFromNumberFolder()
    {
        QFETCH(int, family);
        QFETCH(QString, sensorid);
        const QString path = at(QStringLiteral("3/bak.kq"));
        QVERIFY(writeFile(path, be(1, 3) + recordBytes(7, 86400, 1, 1, 0)));
        UsbExchange x = exchange(family);
        const UsbOutcome outcome = ReadRecordsFromDisk(x, drive->path());
        QCOMPARE(outcome.stored, 1);
        QCOMPARE(rows(QStringLiteral("Select Userid,Checktime,Checktype,Sensorid,WorkType,AttFlag from Checkinout")),
                 QStringList{QStringLiteral("7|2000-01-03 00:00:00|O|%1|0|1").arg(sensorid)});
        // The file's path is printed first, then the start line, then the summary of total and
        // stored records.
        QCOMPARE(surface.lines, (QStringList{path, QStringLiteral("开始读取记录..."), QStringLiteral("考勤记录总数：1 ；读取成功：1")}));
        QCOMPARE(clears, 1);
    }

    // Each row gives the lines printed after the file's path and the number of records stored.
    void badRecordFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("stored");
        // 20 bytes minus the 3-byte count leaves 17, which is not a whole number of 14-byte
        // records, so the file is rejected as malformed.
        QTest::newRow("20 bytes") << "5/bak.kq" << QByteArray(20, '\0') << QStringList{"开始读取记录...", "文件内容不正确！"} << 0;
        // The upper-case name is still found, and a count of zero with no records is a valid,
        // empty file.
        QTest::newRow("count 0") << "5/BAK.KQ" << QByteArray(3, '\0')
                                 << QStringList{"开始读取记录...", "考勤记录总数：0 ；读取成功：0"} << 0;
        // A header that counts more records than the file holds would have the
        // import wait for them; fewer would leave records unread without a word.
        QTest::newRow("count beyond the file")
            << "5/bak.kq" << be(0xFFFFFF, 3) + recordBytes(7, 60, 1, 0, 0)
            << QStringList{"开始读取记录...", "文件头记录数为 16777215，但文件长度只能容纳 1 条记录，文件已跳过"} << 0;
        // 31 bytes hold two records against a count of one. The lengths must agree exactly, so
        // even the first record is not stored.
        QTest::newRow("count short of the file")
            << "5/bak.kq" << be(1, 3) + recordBytes(7, 60, 1, 0, 0) + recordBytes(7, 61, 1, 0, 0)
            << QStringList{"开始读取记录...", "文件头记录数为 1，但文件长度只能容纳 2 条记录，文件已跳过"} << 0;
        QTest::newRow("person not in the database")
            << "5/bak.kq" << be(1, 3) + recordBytes(8, 86400 + 3661, 1, 0, 0)
            << QStringList{"开始读取记录...", "人员编号不存在：1 条记录未保存（人员编号 8）；请先增加这些人员，再重新读取该文件",
                           "考勤记录总数：1 ；读取成功：0"}
            << 0;
        // Nine records, of which only person 7 exists. The eight others are summed up as the first
        // five distinct unknown numbers in file order, then "...", and the repeated 8 is listed
        // once.
        QByteArray strangers = be(9, 3);
        for (const quint64 person : {8, 9, 7, 10, 8, 11, 12, 13, 14})
            strangers += recordBytes(person, 60 + person, 1, 0, 0);
        QTest::newRow("persons not in the database, summed up")
            << "5/bak.kq" << strangers
            << QStringList{"开始读取记录...",
                           "人员编号不存在：8 条记录未保存（人员编号 8, 9, 10, 11, 12, ...）；请先增加这些人员，再重新读取该文件",
                           "考勤记录总数：9 ；读取成功：1"}
            << 1;
        // Under family 0 the terminal number comes from the folder name, so a TAMRO-C folder has
        // none to give.
        QTest::newRow("KQ in TAMRO-C under family 0")
            << "Tamro-c/x_kq.dat" << be(1, 3) + recordBytes(7, 60, 1, 0, 0) << QStringList{"该文件夹不包含机器号！"} << 0;
    }
    void badRecordFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, content);
        QFETCH(QStringList, after);
        QFETCH(int, stored);
        QVERIFY(writeFile(at(file), content));
        UsbExchange x = exchange(0);
        const UsbOutcome outcome = ReadRecordsFromDisk(x, drive->path());
        QCOMPARE(surface.lines, QStringList{at(file)} + after);
        QCOMPARE(outcome.stored, stored);
    }

    // Only number folders are searched, and nothing that leads off the drive.
    void foldersThatAreNotSearched()
    {
        // Each file below is valid, so any import would show up in outcome.files, in the lines
        // printed or in Checkinout.
        const QByteArray one = be(1, 3) + recordBytes(7, 60, 1, 0, 0);
        QVERIFY(writeFile(at(QStringLiteral("ABC/bak.kq")), one));
        QVERIFY(writeFile(at(QStringLiteral("12345678901/bak.kq")), one));  // eleven characters
        QVERIFY(writeFile(at(QStringLiteral("bak.kq")), one));              // the root is not searched
        QTemporaryDir elsewhere;
        QVERIFY(writeFile(elsewhere.filePath(QStringLiteral("bak.kq")), one));
        // Folder 4 is a symbolic link leading off the drive; folder 6 is real, but its bak.kq
        // links off the drive.
        QVERIFY(QFile::link(elsewhere.path(), at(QStringLiteral("4"))));
        QVERIFY(QDir().mkpath(at(QStringLiteral("6"))));
        QVERIFY(QFile::link(elsewhere.filePath(QStringLiteral("bak.kq")), at(QStringLiteral("6/bak.kq"))));
        UsbExchange x = exchange(0);
        const UsbOutcome outcome = ReadRecordsFromDisk(x, drive->path());
        QCOMPARE(outcome.files, 0);
        QVERIFY(surface.lines.isEmpty());
        QVERIFY(rows(QStringLiteral("Select Userid from Checkinout")).isEmpty());
    }

    // Folder and file names are found whatever their case.
    void namesWithoutRegardToCase()
    {
        // Under family 5, A1KQ.DAT in TAMRO-C and bak.kq in folder 09 are read, while bak.kq in
        // TAMRO-C is not. The stored times confirm this: 60 and 180 seconds, not 120.
        QVERIFY(writeFile(at(QStringLiteral("TAMRO-C/A1KQ.DAT")), be(1, 3) + recordBytes(7, 60, 1, 0, 0)));
        QVERIFY(writeFile(at(QStringLiteral("TAMRO-C/bak.kq")), be(1, 3) + recordBytes(7, 120, 1, 0, 0)));
        QVERIFY(writeFile(at(QStringLiteral("09/Bak.Kq")), be(1, 3) + recordBytes(7, 180, 1, 0, 0)));
        UsbExchange x = exchange(5);
        const UsbOutcome outcome = ReadRecordsFromDisk(x, drive->path());
        QCOMPARE(outcome.files, 2);
        QCOMPARE(rows(QStringLiteral("Select Checktime from Checkinout order by Checktime")),
                 (QStringList{"2000-01-02 00:01:00", "2000-01-02 00:03:00"}));
    }

    void duplicatesImportedTwice()
    {
        // The count of 2 matches the 28 bytes that follow it.
        QVERIFY(writeFile(at(QStringLiteral("3/bak.kq")), be(2, 3) + recordBytes(7, 60, 1, 0, 0) + recordBytes(7, 120, 1, 1, 0)));
        UsbExchange x = exchange(0);
        QCOMPARE(ReadRecordsFromDisk(x, drive->path()).stored, 2);
        surface.lines.clear();
        // Reading the same file again stores nothing. mid(2) skips the path and the start line,
        // leaving one line per duplicate and then the summary.
        QCOMPARE(ReadRecordsFromDisk(x, drive->path()).stored, 0);
        QCOMPARE(surface.lines.mid(2), (QStringList{"重复记录： 7 2000-01-02 00:01:00", "重复记录： 7 2000-01-02 00:02:00",
                                                   "考勤记录总数：2 ；读取成功：0"}));
    }

    // The three layouts differ in password width (3 or 4 bytes) and name field: 10 bytes, 20 bytes
    // as UTF-16 big-endian, or 64 bytes. That gives records of 28, 39 and 82 bytes, the sizes the
    // backup files use.
    void personRecords_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bak.yg2")
            << static_cast<int>(UsbFileKind::PersonsYg2)
            << be(1234, 5) + QByteArray("\x40\x00\x0C", 3) + be(20000000, 4) + QByteArray("Li\0\0\0\0\0\0\0\0", 10)
                   + QByteArray("\x00\x02\x07\x00\x00\xD0", 6);
        QTest::newRow("bak.yg5")
            << static_cast<int>(UsbFileKind::PersonsYg5)
            << be(1234, 5) + QByteArray("\x40\x00\x00\x0C", 4) + be(20000000, 4)
                   + QByteArray("\x00L\x00i", 4) + QByteArray(16, '\0') + QByteArray("\x00\x02\x07\x00\x00\xD0", 6);
        QTest::newRow("YG") << static_cast<int>(UsbFileKind::PersonsYg)
                            << be(1234, 5) + QByteArray("\x40\x00\x0C", 3) + be(20000000, 4) + QByteArray("Li") + QByteArray(62, '\0')
                                   + QByteArray("\x00\x02\x07\x00\x00\xD0", 6);
    }
    // An administrator with password 0012 and card 20000000: the bytes both ways.
    void personRecords()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        const auto k = static_cast<UsbFileKind>(kind);
        // Catches a wrong test row before decoding reads past it.
        QCOMPARE(bytes.size(), LayoutOf(k).record);
        const UsbPerson p = UsbPerson::decode(k, bytes.constData());
        QCOMPARE(p.personId, 1234u);
        QCOMPARE(p.password, QStringLiteral("0012"));
        QCOMPARE(p.card, 20000000u);
        QCOMPARE(p.name, QStringLiteral("Li"));
        QCOMPARE(p.doorGroup, 2);
        QCOMPARE(p.verifyMode, 7);
        QCOMPARE(p.privilege, 3);
        // Encoding the decoded person must reproduce the input byte for byte. Hex with spaces
        // makes a mismatch readable in the failure output.
        QCOMPARE(p.encode(k).toHex(' '), bytes.toHex(' '));
    }

    void yg5Passwords_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("code");
        QTest::newRow("12 with two leading zeros") << "0012" << QByteArray("\x40\x00\x00\x0C", 4);
        // An empty password and one that is not all digits both encode as four 0xFF bytes.
        // Decoding that pattern gives an empty password, which is why the "12a" row expects an
        // empty string back.
        QTest::newRow("none") << "" << QByteArray(4, '\xFF');
        QTest::newRow("nine digits") << "123456789" << QByteArray("\x97\x5B\xCD\x15", 4);
        QTest::newRow("not digits") << "12a" << QByteArray(4, '\xFF');
    }
    void yg5Passwords()
    {
        QFETCH(QString, password);
        QFETCH(QByteArray, code);
        QCOMPARE(Yg5PasswordCode(password).toHex(' '), code.toHex(' '));
        QCOMPARE(Yg5PasswordFromCode(code.constData()), password == QLatin1String("12a") ? QString() : password);
    }

    void flagBytes_data()
    {
        QTest::addColumn<int>("privilege");
        QTest::addColumn<uint>("card");
        QTest::addColumn<int>("flag");
        QTest::newRow("no card") << 1 << 0u << 0x40;
        QTest::newRow("administrator, no card") << 3 << 0u << 0xC0;
        QTest::newRow("card 20000000") << 1 << 20000000u << 0x50;
        QTest::newRow("administrator, card 20000000") << 3 << 20000000u << 0xD0;
        // Card 12345 gives the same flag as no card at all, unlike card 20000000.
        QTest::newRow("small card") << 1 << 12345u << 0x40;
    }
    void flagBytes()
    {
        QFETCH(int, privilege);
        QFETCH(uint, card);
        QFETCH(int, flag);
        QCOMPARE(UsbPersonFlagByte(privilege, card), flag);
    }

    void backup()
    {
        exec(QStringLiteral("Delete from Userinfo"));
        // The values bind positionally to :a to :g. Person 1 is an administrator with a password
        // and no card; person 2 has a card and no password.
        exec(QStringLiteral("Insert into Userinfo(Userid,Name,Pwd,Cardnum,MgFlag,UserFlag,Groupid) values(:a,:b,:c,:d,:e,:f,:g)"),
             {"1", "王小明", "0012", "", 3, 0, 2});
        exec(QStringLiteral("Insert into Userinfo(Userid,Name,Pwd,Cardnum,MgFlag,UserFlag,Groupid) values(:a,:b,:c,:d,:e,:f,:g)"),
             {"2", "Bo", "", "20000000", 1, 7, 3});
        // Person 1 has templates in slots 1 and 3 only; person 2 has none.
        templates[{1, 1}] = templateBytes('a');
        templates[{1, 3}] = templateBytes('c');
        // An old file is replaced.
        QVERIFY(writeFile(at(QStringLiteral("bak.yg2")), QByteArray("old")));
        UsbExchange x = exchange(0);
        const UsbOutcome outcome = BackupPersonsToDisk(x, drive->path());
        QVERIFY(!outcome.failed);
        QCOMPARE(surface.lines.first(), QStringLiteral("开始 备份人员信息到U盘..."));
        QCOMPARE(surface.lines.last(), QStringLiteral("备份人员信息到U盘 完成！"));

        // The YG file is a 6-byte header followed by one 82-byte record per person.
        const QByteArray yg = readFile(at(QStringLiteral("TAMRO-C/YG")));
        QCOMPARE(yg.size(), 6 + 2 * 82);
        QCOMPARE(yg.left(6).toHex(' '), QByteArray("a5 01 25 00 00 02"));
        const QByteArray yg1 = yg.mid(6, 82);
        QCOMPARE(yg1.mid(5, 3).toHex(' '), QByteArray("40 00 0c"));
        QCOMPARE(yg1.mid(8, 4).toHex(' '), QByteArray("ff ff ff ff"));
        QCOMPARE(yg1.mid(12, 9), QStringLiteral("王小明").toUtf8());
        QCOMPARE(yg1.mid(76).toHex(' '), QByteArray("00 01 06 00 00 c0"));  // door group 1, mode 0 becomes 6
        QCOMPARE(yg.mid(6 + 82 + 76).toHex(' '), QByteArray("00 01 07 00 00 50"));
        const QByteArray zw = readFile(at(QStringLiteral("TAMRO-C/ZW")));
        // Each ZW entry is 344 bytes: 5 bytes of person, one slot byte and the 338-byte template.
        // The file starts with a 3-byte count of 2.
        QCOMPARE(zw.size(), 3 + 2 * 344);
        QCOMPARE(zw.left(9).toHex(' '), QByteArray("00 00 02 00 00 00 00 01 01"));
        // The second entry's slot byte is 3, at offset 3 + 344 + 5.
        QCOMPARE(zw.mid(3 + 344 + 5, 1).toHex(), QByteArray("03"));

        const QByteArray yg2 = readFile(at(QStringLiteral("bak.yg2")));
        QCOMPARE(yg2.size(), 3 + 2 * 28);
        QCOMPARE(yg2.mid(3 + 28 + 22).toHex(' '), QByteArray("00 03 00 00 00 50"));  // mode 7 becomes 0
        const QByteArray yg5 = readFile(at(QStringLiteral("bak.yg5")));
        QCOMPARE(yg5.size(), 3 + 2 * 39);
        QCOMPARE(yg5.mid(3 + 5, 4).toHex(' '), QByteArray("40 00 00 0c"));
        QCOMPARE(yg5.mid(3 + 13, 6).toHex(' '), QByteArray("73 8b 5c 0f 66 0e"));
        QCOMPARE(yg5.mid(3 + 33, 6).toHex(' '), QByteArray("00 02 00 00 00 c0"));
        // Family 0: slots 1 and 2 only at the root.
        const QByteArray bakZw = readFile(at(QStringLiteral("bak.zw")));
        QCOMPARE(bakZw.size(), 3 + 344);
        // Only files are listed, so this shows that no stray or temporary file is left at the
        // root.
        QCOMPARE(QDir(drive->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"bak.yg2", "bak.yg5", "bak.zw"}));

        // Family 6 keeps mode 7 and all ten slots.
        UsbExchange six = exchange(6);
        QVERIFY(!BackupPersonsToDisk(six, drive->path()).failed);
        // Offset 3 + 28 + 24 is the same byte of person 2's record that family 0 wrote as 0.
        QCOMPARE(readFile(at(QStringLiteral("bak.yg2"))).mid(3 + 28 + 24, 1).toHex(), QByteArray("07"));
        QCOMPARE(readFile(at(QStringLiteral("bak.zw"))).size(), 3 + 2 * 344);

        // What was written reads back as the same persons.
        exec(QStringLiteral("Delete from Userinfo"));
        templates.clear();
        UsbExchange restore = exchange(0);
        const UsbOutcome read = ReadPersonsFromDisk(restore, drive->path());
        // Six entries in all, two from each root file: bak.yg2, bak.yg5 and bak.zw.
        QCOMPARE(read.stored, 2 + 2 + 2);
        QCOMPARE(rows(QStringLiteral("Select Userid,Name,Pwd,Cardnum,MgFlag,UserFlag,Groupid from Userinfo order by Userid")),
                 (QStringList{"1|王小明|0012||3|0|2", "2|Bo||20000000|1|7|3"}));
        QCOMPARE(templates.keys(), (QList<QPair<quint64, int>>{{1, 1}, {1, 3}}));
    }

    void backupWithoutPersons()
    {
        exec(QStringLiteral("Delete from Userinfo"));
        UsbExchange x = exchange(0);
        BackupPersonsToDisk(x, drive->path());
        QCOMPARE(surface.notices, QStringList{QStringLiteral("数据库中没有人员！")});
        // isEmpty also counts folders, so not even TAMRO-C may be created when there is no person.
        QVERIFY(QDir(drive->path()).isEmpty());
    }

    // A file the disk refuses: told, and no file that looks complete is left.
    void backupTheDiskRefuses()
    {
        QVERIFY(writeFile(at(QStringLiteral("bak.yg2")), QByteArray("old")));
        // A folder named like the file makes writing bak.yg5 fail.
        QVERIFY(QDir().mkpath(at(QStringLiteral("bak.yg5"))));  // stands in the way of the file
        UsbExchange x = exchange(0);
        const UsbOutcome outcome = BackupPersonsToDisk(x, drive->path());
        QVERIFY(outcome.failed);
        QCOMPARE(surface.notices.size(), 1);
        QVERIFY2(surface.notices.first().contains(QStringLiteral("bak.yg5")), qPrintable(surface.notices.first()));
        // The old bak.yg2 is untouched and is the only file at the root. The failure left neither
        // a half-written replacement nor a leftover temporary file.
        QCOMPARE(readFile(at(QStringLiteral("bak.yg2"))), QByteArray("old"));
        QCOMPARE(QDir(drive->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"bak.yg2"});
        QVERIFY(!surface.lines.contains(QStringLiteral("备份人员信息到U盘 完成！")));
    }

    // A person file without its template file; a template file without its person file.
    void personFilesAndTheirTemplates()
    {
        // One yg2 record whose password and card fields are all 0xFF; they are stored as an empty
        // Pwd and an empty Cardnum.
        const QByteArray person = be(1, 3) + be(55, 5) + QByteArray(3, '\xFF') + QByteArray(4, '\xFF') + QByteArray("Ann", 3)
                                  + QByteArray(7, '\0') + QByteArray("\x00\x01\x01\x00\x00\x40", 6);
        // One ZW entry for person 55 in slot 2.
        const QByteArray zw = be(1, 3) + be(55, 5) + QByteArray(1, 2) + templateBytes('t');
        QVERIFY(writeFile(at(QStringLiteral("bak.yg2")), person));
        QVERIFY(writeFile(at(QStringLiteral("8/bak.zw")), zw));  // no bak.yg2 beside it
        UsbExchange x = exchange(0);
        const UsbOutcome outcome = ReadPersonsFromDisk(x, drive->path());
        QCOMPARE(outcome.stored, 1);
        QVERIFY(templates.isEmpty());
        // Only the root bak.yg2 is reported, and the lone ZW in folder 8 produces no line at all.
        QCOMPARE(surface.lines, (QStringList{at("bak.yg2"), "开始读取人员资料...", "人员资料总数：1 ；读取成功：1"}));
        QCOMPARE(rows(QStringLiteral("Select Userid,Name,Pwd,Cardnum,MgFlag from Userinfo where Userid='55'")),
                 QStringList{"55|Ann|||1"});

        // With its person file, the template file is read.
        QVERIFY(writeFile(at(QStringLiteral("8/bak.yg2")), person));
        surface.lines.clear();
        ReadPersonsFromDisk(x, drive->path());
        QCOMPARE(templates.value({55, 2}), templateBytes('t'));
    }

    // Families 5, 10, 11 read TAMRO-C's YG files and the ZW beside each.
    void tamroPersons()
    {
        // The name field is 64 bytes: six bytes of UTF-8 for the name plus 58 zero bytes.
        const QByteArray yg = QByteArray("\xA5\x01\x25", 3) + be(1, 3) + be(9, 5) + QByteArray(3, '\xFF') + QByteArray(4, '\xFF')
                              + QStringLiteral("张三").toUtf8() + QByteArray(58, '\0') + QByteArray("\x00\x01\x06\x00\x00\x40", 6);
        QVERIFY(writeFile(at(QStringLiteral("tamro-c/yg")), yg));
        QVERIFY(writeFile(at(QStringLiteral("tamro-c/zw")), be(1, 3) + be(9, 5) + QByteArray(1, 1) + templateBytes('z')));
        // A count of zero at the root: for family 11 it must not be counted among the files read.
        QVERIFY(writeFile(at(QStringLiteral("bak.yg2")), QByteArray(3, '\0')));  // not for these families
        UsbExchange x = exchange(11);
        const UsbOutcome outcome = ReadPersonsFromDisk(x, drive->path());
        QCOMPARE(outcome.files, 2);
        // UserFlag 6 comes from the record's trailing bytes.
        QCOMPARE(rows(QStringLiteral("Select Name,UserFlag from Userinfo where Userid='9'")), QStringList{"张三|6"});
        QCOMPARE(templates.value({9, 1}), templateBytes('z'));
    }

    // Builds a small /sys/block tree and a mounts file in a temporary folder, so the search runs
    // without real devices.
    void removableDrives()
    {
        QTemporaryDir sys;
        auto put = [&](const QString &relative, const QByteArray &content) {
            QVERIFY(writeFile(sys.filePath(relative), content));
        };
        // sda is not removable, so its root mount is ignored. proc is no block device at all.
        put(QStringLiteral("block/sda/removable"), "0\n");
        put(QStringLiteral("block/sda/sda1/partition"), "1\n");
        put(QStringLiteral("block/sdb/removable"), "1\n");
        put(QStringLiteral("block/sdb/sdb1/partition"), "1\n");
        put(QStringLiteral("block/sdc/removable"), "1\n");
        put(QStringLiteral("mounts"), "/dev/sda1 / ext4 rw 0 0\n"
                                      "proc /proc proc rw 0 0\n"
                                      "/dev/sdb1 /media/op/MY\\040DISK vfat rw 0 0\n"
                                      "/dev/sdc /media/op/WHOLE vfat rw 0 0\n");
        QCOMPARE(RemovableDriveRoots(sys.filePath(QStringLiteral("mounts")), sys.filePath(QStringLiteral("block"))),
                 (QStringList{"/media/op/MY DISK", "/media/op/WHOLE"}));
    }
};

// No widgets are used here, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestUsbDisk)
#include "test_usb_disk.moc"
