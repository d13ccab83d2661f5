#pragma once

#include <QString>

namespace velora {

// The administrator password. Only a salted, deliberately slow hash
// (Argon2id through libsodium) is kept in AdminPwd; an empty value means no
// login is asked.
namespace AdminPassword {

// The text to store for a password; empty for an empty password.
QString hash(const QString &password);
// True when the typed text is the password the stored value was made from.
bool verify(const QString &stored, const QString &typed);
// Whether a login is asked at all.
inline bool isSet(const QString &stored) { return !stored.isEmpty(); }

constexpr int MaxLength = 50;

} // namespace AdminPassword

} // namespace velora
