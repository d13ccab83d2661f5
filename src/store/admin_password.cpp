/*
 * Keeps the administrator password either as a libsodium Argon2id hash string or as the older
 * scrambled text, and checks typed text against either form. hash and hashInto make the hashed
 * form. verify tells the two forms apart with isScrambled before comparing, and scramble and
 * unscramble undo each other when given the same LegacyScrambler. libsodium is set up once, on
 * first use, through ready(), which hash and verify call before any pwhash call.
 */
#include "store/admin_password.h"

#include "common/code_page.h"

#include <sodium.h>

namespace velora::AdminPassword {

namespace {
// sodium_init returns 0 on success and 1 when it is already set up, so both count as ready; the
// function-local static runs it only on the first call.
bool ready()
{
    static const bool initialised = sodium_init() >= 0;
    return initialised;
}
} // namespace

bool hashInto(const QString &password, QString *stored)
{
    const QString hashed = hash(password);
    // An empty password rightly gives an empty result, which turns the login off; an empty result
    // for a nonempty password can only mean hashing failed.
    if (hashed.isEmpty() && !password.isEmpty())
        return false;
    *stored = hashed;
    return true;
}

bool isScrambled(const QString &stored)
{
    if (stored.isEmpty() || stored.size() % 2 != 0)
        return false;
    for (int i = 0; i < stored.size(); ++i) {
        const QChar c = stored.at(i);
        // Each scrambled byte e is at most 255, so e / 26 is at most 9: the first letter of a pair
        // lies in A to J, the second in A to Z.
        const QChar last = i % 2 == 0 ? QLatin1Char('J') : QLatin1Char('Z');
        if (c < QLatin1Char('A') || c > last)
            return false;
    }
    return true;
}

QString scramble(const QString &password, const LegacyScrambler &legacy)
{
    quint16 k = legacy.key;
    QString out;
    for (const char byte : CodePage::encode(password, CodePage::systemAnsi())) {
        const auto e = static_cast<quint8>(static_cast<quint8>(byte) ^ (k >> 8));
        k = static_cast<quint16>((k + e) * legacy.multiplier + legacy.increment);
        out += QChar(65 + e / 26);
        out += QChar(65 + e % 26);
    }
    return out;
}

QString unscramble(const QString &stored, const LegacyScrambler &legacy)
{
    quint16 k = legacy.key;
    QByteArray bytes;
    for (int i = 0; i + 1 < stored.size(); i += 2) {
        // Reverses 'A' + e / 26, 'A' + e % 26: 26 * (c1 - 65) + (c2 - 65) equals 26 * c1 + c2 -
        // 1755, and -1755 is 37 modulo 256. For e = 200 the pair is 'H' 'S', and 26 * 72 + 83 + 37
        // = 1992, which is 200 modulo 256.
        const auto e = static_cast<quint8>((26 * stored.at(i).unicode() + stored.at(i + 1).unicode() + 37) % 256);
        bytes.append(static_cast<char>(e ^ (k >> 8)));
        k = static_cast<quint16>((k + e) * legacy.multiplier + legacy.increment);
    }
    return CodePage::decode(bytes, CodePage::systemAnsi());
}

QString hash(const QString &password)
{
    if (password.isEmpty() || !ready())
        return {};
    const QByteArray utf8 = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QString::fromLatin1(out);
}

bool verify(const QString &stored, const QString &typed, const LegacyScrambler &legacy)
{
    if (stored.isEmpty())
        return typed.isEmpty();
    // An Argon2 hash string starts with '$', so it never passes isScrambled.
    if (isScrambled(stored))
        return unscramble(stored, legacy) == typed;
    if (!ready())
        return false;
    const QByteArray hashed = stored.toLatin1();
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hashed.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size())) == 0;
}

} // namespace velora::AdminPassword
