#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace velora {

class TDM;

// A CSV file as records of fields: RFC 4180 quoting (a field in double quotes
// may hold commas, line breaks and doubled quotes), CRLF or LF line ends, an
// optional UTF-8 byte-order mark. Files that are not UTF-8 are read in the
// station's ANSI code page (as spreadsheets save them). Blank lines are left
// out; each record carries the line it starts on.
struct CsvRecord {
    int line = 0;
    QStringList fields;
};
QList<CsvRecord> ParseCsv(const QByteArray &bytes, QString *error = nullptr);

// Persons from a CSV file whose header row names the columns number, name,
// card, password and department (in any order; department by name, empty for
// the top department). Every row that breaks a rule of the person editor is
// refused with its line and why; the others are added as new persons,
// permitted on the given terminals.
struct PersonImportResult {
    struct Refusal {
        int line = 0;
        QString reason;
    };
    int added = 0;
    QList<Refusal> refused;
    QString error;  // the whole file was refused (unreadable header, no database)
};
PersonImportResult ImportPersons(const TDM &dm, const QByteArray &csv, int family, const QString &topDeptName,
                                 const QStringList &terminalNumbers);

} // namespace velora
