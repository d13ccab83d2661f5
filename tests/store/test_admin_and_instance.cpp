/*
 * Checks two station-level guards: the administrator password store and the per-folder
 * single-instance lock. The password store hashes in the salted argon2id form, treats an empty
 * stored value as no password, and still verifies the older scrambled form when given the matching
 * scrambler. The lock lets one SingleInstance per folder acquire it and frees it when the holder
 * is destroyed. A later start that is refused can call tellHolder to reach the listener on the
 * holder. Each slot makes its own temporary folders, so the lock tests do not depend on one
 * another.
 */
#include "store/admin_password.h"
#include "store/single_instance.h"

#include <QTemporaryDir>
#include <QTest>

using namespace velora;

class TestAdminAndInstance : public QObject {
    Q_OBJECT
private slots:
    void passwordHash_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("six characters") << "abc123";
        // The password is filled up to AdminPassword::MaxLength, so this row tests hashing at that
        // length.
        QTest::newRow("fifty characters") << QString(AdminPassword::MaxLength, QLatin1Char('x'));
        QTest::newRow("chinese") << "管理员密码";
    }

    void passwordHash()
    {
        QFETCH(QString, password);
        const QString stored = AdminPassword::hash(password);
        QVERIFY(stored.startsWith("$argon2id$"));
        // The stored text must not carry the plain password anywhere inside it.
        QVERIFY(!stored.contains(password));
        QVERIFY(AdminPassword::verify(stored, password));
        QVERIFY(!AdminPassword::verify(stored, password + "1"));
        // The case change must really differ. "abc123".toUpper() is "ABC123", so that is used, but
        // "管理员密码".toUpper() is the same text, so the lower form plus "A" is tried instead.
        QVERIFY(!AdminPassword::verify(stored, password.toUpper() == password ? password.toLower() + "A" : password.toUpper()));
        QVERIFY(!AdminPassword::verify(stored, QString()));
        // Salted: the same password never gives the same stored text twice.
        QVERIFY(AdminPassword::hash(password) != stored);
    }

    void emptyPasswordMeansNoLogin()
    {
        QCOMPARE(AdminPassword::hash(QString()), QString());
        QVERIFY(!AdminPassword::isSet(QString()));
        // An empty stored value accepts only an empty password and refuses anything typed.
        QVERIFY(AdminPassword::verify(QString(), QString()));
        QVERIFY(!AdminPassword::verify(QString(), QStringLiteral("x")));
        // Text that is neither empty nor a hash does not verify, even against itself.
        QVERIFY(!AdminPassword::verify(QStringLiteral("not a hash"), QStringLiteral("not a hash")));
    }

    // An older station's scrambled AdminPwd still lets its operator in.
    void olderScrambledForm_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("six characters") << "abc123";
        QTest::newRow("fifty characters") << QString(AdminPassword::MaxLength, QLatin1Char('x'));
        QTest::newRow("chinese") << "管理员";
    }

    void olderScrambledForm()
    {
        QFETCH(QString, password);
        // The scrambler numbers are used as they stand; changing only the first one, as the last
        // negative check does, is enough to make verification fail.
        const AdminPassword::LegacyScrambler legacy{0x1234, 52845, 22719};
        const QString stored = AdminPassword::scramble(password, legacy);
        QVERIFY(AdminPassword::isScrambled(stored));
        QCOMPARE(AdminPassword::unscramble(stored, legacy), password);
        QVERIFY(AdminPassword::verify(stored, password, legacy));
        QVERIFY(!AdminPassword::verify(stored, password + "1", legacy));
        QVERIFY(!AdminPassword::verify(stored, password, AdminPassword::LegacyScrambler{0x4321, 52845, 22719}));
        // isScrambled must reject argon2id text, so the two stored forms can be told apart.
        QVERIFY(!AdminPassword::isScrambled(AdminPassword::hash(password)));
        // The first byte depends on the key's high byte only: 'a' (0x61) XOR 0x12 = 0x73 = 4 * 26 + 11.
        QCOMPARE(AdminPassword::scramble("a", legacy), QStringLiteral("EL"));
        // Six characters become twelve, two output characters per input character, even with a
        // default-built scrambler.
        QCOMPARE(AdminPassword::scramble("abc123", {}).size(), 12);
    }

    void oneStationPerFolder()
    {
        QTemporaryDir dir;
        QTemporaryDir other;
        // Held in a unique_ptr so the first holder can be destroyed partway through the slot to
        // release its lock.
        auto first = std::make_unique<SingleInstance>(dir.path());
        QVERIFY(first->acquire());
        SingleInstance second(dir.path());
        QVERIFY(!second.acquire());
        SingleInstance elsewhere(other.path());
        QVERIFY(elsewhere.acquire());
        first.reset();  // the lock goes with its holder
        // The same object that was refused earlier succeeds on a retry once the holder is gone.
        QVERIFY(second.acquire());
    }

    // A later start on the same folder reaches the running station (which brings
    // its window to the front); nobody hears it on another folder.
    void laterStartReachesTheHolder()
    {
        QTemporaryDir dir;
        QTemporaryDir other;
        SingleInstance running(dir.path());
        QVERIFY(running.acquire());
        int heard = 0;
        // The listener must be registered successfully before a later start can be heard.
        QVERIFY(running.listenForLaterStarts([&heard] { ++heard; }));

        SingleInstance later(dir.path());
        QVERIFY(!later.acquire());
        QVERIFY(later.tellHolder());
        // QTRY_COMPARE keeps processing events until the callback has run or the timeout expires.
        QTRY_COMPARE(heard, 1);
        // A folder with no holder has no one to tell, so tellHolder fails and the counter stays at
        // one.
        QVERIFY(!SingleInstance(other.path()).tellHolder());
        QCOMPARE(heard, 1);
    }
};

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestAdminAndInstance)
#include "test_admin_and_instance.moc"
