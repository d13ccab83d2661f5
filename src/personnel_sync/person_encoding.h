#pragma once

#include "personnel_sync/person_layout.h"

#include <QString>
#include <QVariantMap>
#include <optional>

namespace velora {

// How a terminal holds names.
enum class NameEncoding {
    Utf8,          // models with CapUtf8Names (Record27, Record30, Record84)
    GbBig5,        // GB2312 on the terminal, Big5 at a station whose system code page is 950
    StationBytes,  // the station's own bytes in the language's code page
    Utf16,         // Record40: ten big-endian UTF-16 code units
};

NameEncoding ChooseNameEncoding(PersonLayout layout, const QString &model);

// The name field's bytes for a text: converted, cut at the field's size (at a
// byte boundary, even inside a character) and zero-padded. codePage is the
// language's code page (CurrentLanguage().codePage).
QByteArray EncodeName(const QString &name, NameEncoding encoding, PersonLayout layout, int codePage);
// The text of a name field: up to its first zero byte (zero unit for UTF-16).
QString DecodeName(const QByteArray &field, NameEncoding encoding, int codePage);

// A person of the station as a command sends it: from the database (restore)
// or from a selected row of the person grid (upload), texts as they stand.
struct StationPerson {
    QString userid;
    QString name;
    QString password;
    QString cardNumber;
    QString groupId;   // not a number: 0
    QString userFlag;  // not a number: 0
    QString mgFlag;    // "3": administrator
};

// The record of a person, or nothing and why (a line that names the person):
// a person number, card number or password the wire cannot carry is refused,
// never sent cut short.
struct EncodedPerson {
    std::optional<TerminalPersonRecord> record;
    QString refusal;
};
EncodedPerson EncodePerson(const StationPerson &person, PersonLayout layout, const QString &model, int codePage);

// A MemUser row (Ucode, Uname, Upwd, UCardNo, UAuth, Udept, Ugroup, Uattmode,
// UFP1, UFP2) for a record read from the terminal.
QVariantMap MemUserRow(const TerminalPersonRecord &record, PersonLayout layout, const QString &model, int codePage);

} // namespace velora
