#pragma once

#include <QString>
#include <QtGlobal>

namespace velora {

// The administrator password. Only a salted, deliberately slow hash
// (Argon2id through libsodium) is kept in AdminPwd; an empty value means no
// login is asked.
namespace AdminPassword {

// How older stations stored the password: every byte of it (in the system
// ANSI code page) scrambled into two capital letters. The three numbers are
// settings, so a site whose older station used others can name them.
struct LegacyScrambler {
    quint16 key = 0;
    quint16 multiplier = 52845;
    quint16 increment = 22719;
};

// The text to store for a password; empty for an empty password.
QString hash(const QString &password);
// Hashes a password into stored; false (stored untouched) when hashing failed,
// which must never silently switch the login off.
bool hashInto(const QString &password, QString *stored);
// True when the typed text is the password the stored value was made from,
// whether a salted hash or the older scrambled form.
bool verify(const QString &stored, const QString &typed, const LegacyScrambler &legacy = {});
// The older scrambled form: to be replaced by a salted hash once the operator
// has logged in with it.
bool isScrambled(const QString &stored);
QString scramble(const QString &password, const LegacyScrambler &legacy);
QString unscramble(const QString &stored, const LegacyScrambler &legacy);
// Whether a login is asked at all.
inline bool isSet(const QString &stored) { return !stored.isEmpty(); }

constexpr int MaxLength = 50;

} // namespace AdminPassword

} // namespace velora
