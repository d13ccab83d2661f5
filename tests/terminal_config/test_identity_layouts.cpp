// The wire layouts of the identity, network, message, photo and log commands,
// byte by byte against literal vectors.

#include "terminal_config/attendance_photos.h"
#include "terminal_config/machine_number.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/short_messages.h"
#include "terminal_config/unit_info.h"
#include "test_support.h"

#include <QTest>

using namespace velora;
using velora::test::bytes;

namespace {
// The block a terminal answered: 192.168.1.201/255.255.255.0, MAC 00-1A-2B-3C-4D-5E,
// gateway 192.168.1.1, server 192.168.1.10, byte 22 = 0x22, port 0, client mode, byte 26 = 0x26.
const char *kReadBlock = "C0 A8 01 C9 FF FF FF 00 00 1A 2B 3C 4D 5E C0 A8 01 01 C0 A8 01 0A 22 00 00 01 26";
} // namespace

class TestIdentityLayouts : public QObject {
    Q_OBJECT
private slots:
    // Machine numbers go out as four big-endian bytes: 300 is 0x12C, giving 00 00 01 2C, and
    // 12345678 is 0xBC614E, giving 00 BC 61 4E.
    void machineNumber()
    {
        QCOMPARE(MachineNumberData(300), bytes("00 00 01 2C"));
        QCOMPARE(MachineNumberData(12345678), bytes("00 BC 61 4E"));
        // Empty or non-numeric text falls back to machine number 1, while an eight-digit number is
        // taken as it stands.
        QCOMPARE(MachineNumberFromText(QString()), 1u);
        QCOMPARE(MachineNumberFromText(QStringLiteral("12a")), 1u);
        QCOMPARE(MachineNumberFromText(QStringLiteral("99999999")), 99999999u);
        // Each row pairs a model and a number with whether the number may be sent: on the two IM
        // models 300 and 0 are held back while 255 and 1 go out, and K4 and R16+ take 300.
        const struct {
            const char *model;
            std::uint32_t number;
            bool sent;
        } cases[] = {{"IM7666", 300, false}, {"IM9666", 300, false}, {"IM7666", 255, true}, {"IM7666", 1, true},
                     {"IM9666", 0, false},   {"K4", 300, true},      {"R16+", 300, true}};
        for (const auto &c : cases)
            QVERIFY2(MachineNumberFits(QString::fromLatin1(c.model), c.number) == c.sent, c.model);
    }

    void serialNumberSource()
    {
        QVERIFY(SerialIsMachineNumber(QStringLiteral("V1.00.0100")));
        // An empty version still counts as a machine-number serial, so a terminal whose version
        // read failed is treated like V1.00.0100.
        QVERIFY(SerialIsMachineNumber(QString()));  // the version could not be read
        QVERIFY(!SerialIsMachineNumber(QStringLiteral("V1.00.0200")));
        QVERIFY(!SerialIsMachineNumber(QStringLiteral("V1.00.8000")));
        // The 18 bytes read as six 3-byte big-endian counts: 000005 is 5 persons, 00000A is 10
        // fingerprints, the third count (1) is not checked, then 000002 cards, 000100 (256)
        // records in all and 000003 new records.
        const TerminalCounts c = TerminalCounts::decode(
            reinterpret_cast<const std::uint8_t *>(bytes("00 00 05 00 00 0A 00 00 01 00 00 02 00 01 00 00 00 03").constData()));
        QCOMPARE(c.persons, 5u);
        QCOMPARE(c.fingerprints, 10u);
        QCOMPARE(c.cards, 2u);
        QCOMPARE(c.allRecords, 256u);
        QCOMPARE(c.newRecords, 3u);
    }

    void networkBlockRoundTrip()
    {
        // The 27-byte block decodes into addresses, MAC and work mode, and the rest of this test
        // checks that each field formats back to the text in the block's description.
        const auto read = NetworkSettings::decode(bytes(kReadBlock));
        QVERIFY(read);
        QCOMPARE(FormatIpv4(read->ip), QStringLiteral("192.168.1.201"));
        QCOMPARE(FormatIpv4(read->mask), QStringLiteral("255.255.255.0"));
        QCOMPARE(FormatIpv4(read->gateway), QStringLiteral("192.168.1.1"));
        QCOMPARE(FormatIpv4(read->serverIp), QStringLiteral("192.168.1.10"));
        QCOMPARE(FormatMac(read->mac), QStringLiteral("00-1A-2B-3C-4D-5E"));
        QCOMPARE(int(read->workMode), 1);
        // Encoding the decoded block reproduces all 27 bytes, including bytes 22 and 26 and the
        // zero bytes 23-24.
        QCOMPARE(read->encode(), bytes(kReadBlock));
        // A block one byte short (26 bytes) is refused instead of being read with missing fields.
        QVERIFY(!NetworkSettings::decode(bytes(kReadBlock).left(26)));
    }

    void addresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("parsed");  // empty: refused
        QTest::newRow("dotted") << "192.168.1.5" << bytes("C0 A8 01 05");
        QTest::newRow("zeros") << "0.0.0.0" << bytes("00 00 00 00");
        // Each part is read as decimal even with leading zeros, so 010 becomes 0x0A and not octal
        // 8.
        QTest::newRow("leading zeros are decimal") << "010.001.002.003" << bytes("0A 01 02 03");
        // The all-ones broadcast address is refused even though every part is within range.
        QTest::newRow("broadcast") << "255.255.255.255" << QByteArray();
        QTest::newRow("three parts") << "1.2.3" << QByteArray();
        QTest::newRow("five parts") << "1.2.3.4.5" << QByteArray();
        QTest::newRow("above 255") << "1.2.3.256" << QByteArray();
        QTest::newRow("hexadecimal") << "0x7f.0.0.1" << QByteArray();
        QTest::newRow("one number") << "3232235777" << QByteArray();
        QTest::newRow("empty part") << "1..2.3" << QByteArray();
        QTest::newRow("sign") << "+1.2.3.4" << QByteArray();
        QTest::newRow("blank inside") << "1.2. 3.4" << QByteArray();
        QTest::newRow("empty") << "" << QByteArray();
    }

    void addresses()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, parsed);
        const auto address = ParseIpv4(text);
        // A row with empty expected bytes means the parser must refuse the text. Otherwise the
        // four parsed bytes must match in network order.
        QCOMPARE(bool(address), !parsed.isEmpty());
        if (address)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(address->data()), 4), parsed);
    }

    void macAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        // Any one of the separators dash, colon, dot, blank, underscore or slash may sit between
        // the pairs, and they may be mixed, as the "mixed" row shows.
        QTest::newRow("dashes") << "00-1A-2B-3C-4D-5E" << true;
        QTest::newRow("colons, lower case") << "00:1a:2b:3c:4d:5e" << true;
        QTest::newRow("dots") << "00.1A.2B.3C.4D.5E" << true;
        QTest::newRow("blanks") << "00 1A 2B 3C 4D 5E" << true;
        QTest::newRow("mixed") << "00-1A:2B.3C_4D/5E" << true;
        // Twelve hex digits with no separators are refused, so every pair needs a separator after
        // it except the last.
        QTest::newRow("no separators") << "001A2B3C4D5E" << false;
        QTest::newRow("not hex") << "00-1A-2B-3C-4D-5G" << false;
        QTest::newRow("five pairs") << "00-1A-2B-3C-4D" << false;
        QTest::newRow("a digit for a separator") << "00-1A-2B-3C-4D05E" << false;
    }

    void macAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        const auto mac = ParseMac(text);
        QCOMPARE(bool(mac), valid);
        if (mac)
            QCOMPARE(QByteArray(reinterpret_cast<const char *>(mac->data()), 6), bytes("00 1A 2B 3C 4D 5E"));
    }

    // Only ticked fields change; bytes 22 and 26 go back as read, 23-24 always 0x13 0x92.
    void networkEdit()
    {
        // Only the IP is ticked: the first four bytes become 0A 00 00 07 and bytes 23-24 turn from
        // 00 00 into 13 92, while mask, MAC, gateway, server, byte 22, mode and byte 26 keep the
        // values read.
        const NetworkSettings read = *NetworkSettings::decode(bytes(kReadBlock));
        NetworkEdit ipOnly;
        ipOnly.ip = QStringLiteral("10.0.0.7");
        QCOMPARE(ApplyNetworkEdit(read, ipOnly)->encode(),
                 bytes("0A 00 00 07 FF FF FF 00 00 1A 2B 3C 4D 5E C0 A8 01 01 C0 A8 01 0A 22 13 92 01 26"));

        NetworkEdit all;
        all.ip = QStringLiteral("10.0.0.7");
        all.gateway = QStringLiteral("10.0.0.1");
        all.mask = QStringLiteral("255.0.0.0");
        all.mac = QStringLiteral("AA:BB:CC:DD:EE:FF");
        all.serverIp = QStringLiteral("10.0.0.2");
        // Work mode 0 lands in byte 25, replacing the 01 that was read.
        all.workMode = 0;
        QCOMPARE(ApplyNetworkEdit(read, all)->encode(),
                 bytes("0A 00 00 07 FF 00 00 00 AA BB CC DD EE FF 0A 00 00 01 0A 00 00 02 22 13 92 00 26"));

        // The first invalid field in the order IP, gateway, mask, MAC, server; no block at all.
        NetworkEdit bad = all;
        // The mask and the MAC are both bad here, so the reported field shows which one is checked
        // first.
        bad.mask = QStringLiteral("255.255.255.255");
        bad.mac = QStringLiteral("AABBCCDDEEFF");
        // Starting from Ip lets the test see that the out-parameter is overwritten with the
        // failing field.
        NetworkField invalid = NetworkField::Ip;
        QVERIFY(!ApplyNetworkEdit(read, bad, &invalid));
        QCOMPARE(invalid, NetworkField::Mask);
        bad.mask = QStringLiteral("255.0.0.0");
        QVERIFY(!ApplyNetworkEdit(read, bad, &invalid));
        QCOMPARE(invalid, NetworkField::Mac);
        // The MAC failure maps to the text key Msg133.
        QCOMPARE(QString::fromLatin1(InvalidFieldMessage(NetworkField::Mac).key), QStringLiteral("Msg133"));
    }

    void messageIndex()
    {
        QByteArray index;
        // Each index slot is 11 bytes: a 5-byte person, then start and end dates as
        // year-since-2000, month and day. Five FF bytes mark a free slot.
        index += bytes("FF FF FF FF FF 0B 01 01 0B 0C 1F");  // 0: free
        index += bytes("00 00 00 00 00 0B 0C 1F 0C 01 01");  // 1: public
        // Person 00 00 00 30 39 is 12345, and the end date 63 0C 1F is 2099-12-31 because 0x63 is
        // 99.
        index += bytes("00 00 00 30 39 19 02 03 63 0C 1F");  // 2: person 12345
        // The remaining 47 slots fill the index to 50 entries of 11 bytes, 550 bytes in all.
        for (int k = 3; k < 50; ++k)
            index += bytes("FF FF FF FF FF 00 00 00 00 00 00");
        const QList<MessageIndexEntry> entries = DecodeMessageIndex(index);
        // Free slots are skipped, and each entry keeps its slot index as its number, so the 50
        // slots give two entries numbered 1 and 2.
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].number, 1);
        QCOMPARE(entries[0].person, 0u);
        QCOMPARE(entries[0].startDate, QStringLiteral("2011-12-31"));
        QCOMPARE(entries[0].endDate, QStringLiteral("2012-01-01"));
        QCOMPARE(entries[1].number, 2);
        QCOMPARE(entries[1].person, 12345u);
        QCOMPARE(entries[1].endDate, QStringLiteral("2099-12-31"));
        // Encoding the date is the reverse: 2011-12-31 gives 0B 0C 1F.
        QCOMPARE(MessageDateBytes(QDate(2011, 12, 31)), bytes("0B 0C 1F"));
    }

    void messageForms()
    {
        const QDate start(2011, 12, 31);
        const QDate end(2012, 1, 2);
        const QByteArray text48(48, 'A');
        const QByteArray shortForm = EncodeShortMessage(0x0102030405ull, start, end, text48);
        // The short form is an 11-byte header (5-byte person, start date, end date) followed by 48
        // text bytes, 59 in all.
        QCOMPARE(shortForm.size(), 59);
        QCOMPARE(shortForm.left(11), bytes("01 02 03 04 05 0B 0C 1F 0C 01 02"));
        QCOMPARE(shortForm.mid(11), text48);  // no closing 0 byte
        // Shorter text is padded with zero bytes to the full 48, so "Hi" is 48 69 followed by 46
        // zeros.
        QCOMPARE(EncodeShortMessage(0, start, end, "Hi"), bytes("00 00 00 00 00 0B 0C 1F 0C 01 02 48 69") +
                                                               QByteArray(46, '\0'));
        const QByteArray wide = EncodeWideMessage(7, start, end, QStringLiteral("上A"));
        // The wide form has the same 11-byte header followed by 96 text bytes, 107 in all.
        QCOMPARE(wide.size(), 107);
        // Text goes out as big-endian UTF-16: U+4E0A gives 4E 0A and A gives 00 41, and the rest
        // of the 96 bytes are zero.
        QCOMPARE(wide.left(15), bytes("00 00 00 00 07 0B 0C 1F 0C 01 02 4E 0A 00 41"));
        QCOMPARE(wide.mid(15), QByteArray(92, '\0'));
        // A 60-character text needs more than 96 bytes, yet the form still comes out at 107 bytes.
        QCOMPARE(EncodeWideMessage(7, start, end, QString(60, QLatin1Char('x'))).size(), 107);

        // The wide form: a "2" as the firmware's second character, unless the model has the extended identity.
        QVERIFY(UsesWideMessageForm(QStringLiteral("RK866"), QStringLiteral("V2.00.0100")));
        QVERIFY(!UsesWideMessageForm(QStringLiteral("RK866"), QStringLiteral("V1.00.0100")));
        QVERIFY(!UsesWideMessageForm(QStringLiteral("K4"), QStringLiteral("V2.00.0100")));
        QVERIFY(!UsesWideMessageForm(QStringLiteral("IM7666"), QStringLiteral("V2.00.0100")));

        // R16+ reads both forms back, so the decoder tells them apart without being told which one
        // it has.
        QCOMPARE(DecodeMessageText(QStringLiteral("R16+"), shortForm), QString::fromLatin1(text48));
        QCOMPARE(DecodeMessageText(QStringLiteral("R16+"), EncodeShortMessage(0, start, end, "Hi")), QStringLiteral("Hi"));
        QCOMPARE(DecodeMessageText(QStringLiteral("R16+"), wide), QStringLiteral("上A"));
        // On K8 the short form carries UTF-8 bytes, and these decode back to the same Chinese
        // text.
        QCOMPARE(DecodeMessageText(QStringLiteral("K8"), EncodeShortMessage(0, start, end, QStringLiteral("上班").toUtf8())),
                 QStringLiteral("上班"));
    }

    void messageTextRules()
    {
        // Person "0" is checked without any database (nullptr), and 48 characters is exactly the
        // R16+ limit while 49 is one over.
        QCOMPARE(CheckMessage(QStringLiteral("R16+"), nullptr, QStringLiteral("0"), QString(48, QLatin1Char('a'))),
                 MessageCheck::Ok);
        QCOMPARE(CheckMessage(QStringLiteral("R16+"), nullptr, QStringLiteral("0"), QString(49, QLatin1Char('a'))),
                 MessageCheck::TooLong);
        // Seventeen Chinese characters are 51 bytes in UTF-8, 34 in GBK.
        QCOMPARE(CheckMessage(QStringLiteral("K8"), nullptr, QStringLiteral("0"), QString(17, QChar(0x4E0A))),
                 MessageCheck::TooLong);
        QCOMPARE(CheckMessage(QStringLiteral("R16+"), nullptr, QStringLiteral("0"), QString(17, QChar(0x4E0A))),
                 MessageCheck::Ok);
        // An empty person or an empty text makes the check Incomplete before any length is tested.
        QCOMPARE(CheckMessage(QStringLiteral("R16+"), nullptr, QString(), QStringLiteral("x")), MessageCheck::Incomplete);
        QCOMPARE(CheckMessage(QStringLiteral("R16+"), nullptr, QStringLiteral("5"), QString()), MessageCheck::Incomplete);
        // A non-zero person with no database to confirm it is reported as UnknownPerson.
        QCOMPARE(CheckMessage(QStringLiteral("R16+"), nullptr, QStringLiteral("5"), QStringLiteral("x")),
                 MessageCheck::UnknownPerson);
        // Only K8 lowers the limit for Chinese, to 32. English on K8 and Chinese on R16+ both keep
        // 48.
        QCOMPARE(MessageTextLimit(QStringLiteral("K8"), QStringLiteral("Chinese")), 32);
        QCOMPARE(MessageTextLimit(QStringLiteral("K8"), QStringLiteral("English")), 48);
        QCOMPARE(MessageTextLimit(QStringLiteral("R16+"), QStringLiteral("Chinese")), 48);
    }

    void photoKeys()
    {
        // The time value 0x1733A9A2 reads as 2012-05-03 08:15:30, and the key encodes as a 5-byte
        // person (123 is 0x7B) followed by the 4 time bytes.
        const PhotoKey key{123, 0x1733A9A2};
        QCOMPARE(key.time(), QDateTime(QDate(2012, 5, 3), QTime(8, 15, 30)));
        QCOMPARE(key.encode(), bytes("00 00 00 00 7B 17 33 A9 A2"));
        QCOMPARE(key.fileName(), QStringLiteral("123_20120503081530.jpg"));
        // A database row gives the person in decimal and the time in hex, and both parse to the
        // same 9-byte key.
        const auto fromRow = PhotoKey::fromRow(QStringLiteral("123"), QStringLiteral("1733A9A2"));
        QVERIFY(fromRow);
        QCOMPARE(fromRow->encode(), key.encode());
        // A person text with path characters is refused, as is 1099511627776 (2^40), which does
        // not fit in five bytes.
        QVERIFY(!PhotoKey::fromRow(QStringLiteral("../123"), QStringLiteral("1733A9A2")));
        QVERIFY(!PhotoKey::fromRow(QStringLiteral("1099511627776"), QStringLiteral("0")));
        // A block request is a one-byte code followed by the 9-byte key, and a list request is a
        // code followed by the count (50 is 0x32).
        QCOMPARE(PhotoBlockRequestData(0x10, key), bytes("10 00 00 00 00 7B 17 33 A9 A2"));
        QCOMPARE(PhotoListRequestData(0x01, 50), bytes("01 32"));
        // Deleting all photos sends a key of nine FF bytes.
        QCOMPARE(DeleteAllPhotosData(), bytes("FF FF FF FF FF FF FF FF FF"));
        // The largest person and time still name a file inside the folder.
        const PhotoKey largest{0xFFFFFFFFFFull, 0xFFFFFFFFu};
        // The largest 5-byte person (1099511627775) and 4-byte time (which reads as 2136-02-08
        // 06:28:15) still yield a plain file name joined to the folder.
        QCOMPARE(PhotoFilePath(QStringLiteral("/tmp/AttPic"), largest),
                 QStringLiteral("/tmp/AttPic/1099511627775_21360208062815.jpg"));
    }

    void photoListPages()
    {
        // A list page is one count byte followed by 9-byte keys: 1 + 2 × 9 = 19 bytes. The second
        // key is person 1 at 60 seconds.
        const auto page = DecodePhotoListPage(bytes("02 00 00 00 00 7B 17 33 A9 A2 00 00 00 00 01 00 00 00 3C"), 2);
        QVERIFY(page);
        QCOMPARE(page->size(), 2);
        QCOMPARE(page->at(1).person, 1u);
        QCOMPARE(page->at(1).seconds, 60u);
        QVERIFY(!DecodePhotoListPage(bytes("02 00 00 00 00 7B 17 33 A9 A2"), 2));  // claims more than it holds
        QVERIFY(!DecodePhotoListPage(bytes("02 00 00 00 00 7B 17 33 A9 A2 00 00 00 00 01 00 00 00 3C"), 1));  // surplus
        // An empty page has no count byte and is refused.
        QVERIFY(!DecodePhotoListPage(QByteArray(), 1));
    }

    void logPages()
    {
        // A log request is the given code followed by 08.
        QCOMPARE(OperationLogRequestData(0x01), bytes("01 08"));
        QCOMPARE(OperationLogRequestData(0x10), bytes("10 08"));
        QByteArray page = bytes("02");
        // Each log entry is 73 bytes: a 5-byte operator, a 4-byte time and 64 text bytes. Operator
        // FF FF FF FF FE is 1099511627774.
        page += bytes("FF FF FF FF FE 17 33 A9 A2") + QByteArray(64, 'x');  // 64 bytes, no closing 0
        // The Chinese text is 12 UTF-8 bytes, and the 52 zero bytes after it fill the 64-byte text
        // field.
        page += bytes("00 00 00 00 00 00 00 00 3C") + QStringLiteral("删除人员").toUtf8() + QByteArray(52, '\0');
        const auto entries = DecodeOperationLogPage(page);
        QVERIFY(entries);
        QCOMPARE(entries->size(), 2);
        QCOMPARE(entries->at(0).operatorNumber, OperationLog::OverTheLink);
        QCOMPARE(entries->at(0).operatorNumber, 1099511627774ull);
        QCOMPARE(entries->at(0).time, QDateTime(QDate(2012, 5, 3), QTime(8, 15, 30)));
        QCOMPARE(entries->at(0).text, QString(64, QLatin1Char('x')));
        QCOMPARE(entries->at(1).operatorNumber, 0u);
        // A time value of 60 reads as 2000-01-02 00:01.
        QCOMPARE(entries->at(1).time, QDateTime(QDate(2000, 1, 2), QTime(0, 1)));
        QCOMPARE(entries->at(1).text, QStringLiteral("删除人员"));
        // Dropping the last byte leaves the second entry short, and the whole page is refused.
        QVERIFY(!DecodeOperationLogPage(page.left(page.size() - 1)));
        // Nine entries of 73 bytes are present, but nine is more than a page may carry, so the
        // count byte alone refuses it.
        QVERIFY(!DecodeOperationLogPage(bytes("09") + QByteArray(9 * 73, '\0')));  // more than a page holds
    }

    void operatorRenderings()
    {
        // The over-the-link operator number is shown as a fixed label instead of its digits, while
        // ordinary numbers, 0 included, stay as digits.
        QCOMPARE(OperatorNumberText(QStringLiteral("1099511627774")), QStringLiteral("通讯"));
        QCOMPARE(OperatorNumberText(QStringLiteral("0")), QStringLiteral("0"));
        QCOMPARE(OperatorNumberText(QStringLiteral("17")), QStringLiteral("17"));
        // Operator 0 with no stored name gets a fixed administrator name, and the over-the-link
        // operator gets no name at all.
        QCOMPARE(OperatorNameText(QStringLiteral("0"), QString()), QStringLiteral("系统管理员"));
        QCOMPARE(OperatorNameText(QStringLiteral("17"), QStringLiteral("张三")), QStringLiteral("张三"));
        QCOMPARE(OperatorNameText(QStringLiteral("1099511627774"), QString()), QString());
    }
};

QTEST_GUILESS_MAIN(TestIdentityLayouts)
#include "test_identity_layouts.moc"
