#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

class QIODevice;

namespace velora {

class TDM;

// The longest line a person file may have, and the longest record (a quoted
// field may hold line breaks): a person takes a few dozen bytes, so anything
// longer is no list of persons, and reading stops there.
inline constexpr qsizetype MaxCsvRecordBytes = 64 * 1024;

// A record of a CSV file: the line it starts on and its fields. A record the
// reader could not take as text says why in `problem` (its fields are empty).
struct CsvRecord {
    int line = 0;
    QStringList fields;
    QString problem;
};

// A CSV file as records of fields, one record at a time, so the memory used
// stays within a few records whatever the file holds: RFC 4180 quoting (a
// field in double quotes may hold commas, line breaks and doubled quotes),
// CRLF, LF or CR line ends, an optional UTF-8 byte-order mark. Blank lines are
// left out. The first record with bytes beyond ASCII decides the encoding:
// UTF-8 when it is well-formed UTF-8, else the station's ANSI code page (as
// spreadsheets save them); a later record that is not UTF-8 in a UTF-8 file
// has a problem. A line or record longer than MaxCsvRecordBytes, a NUL byte
// (the file is not text), UTF-16 text and an unclosed quote end the reading
// there: nothing past the limit is read.
class CsvReader {
public:
    explicit CsvReader(QIODevice &in);

    // The next record into *record; false at the end of the input, or when it
    // cannot be read on: error() then says why and errorLine() where.
    bool next(CsvRecord *record);
    QString error() const { return m_error; }
    int errorLine() const { return m_errorLine; }

private:
    enum class Encoding { Undecided, Utf8, Ansi };

    bool start();
    bool fill();
    // The next line into *line and its line end into *end; false at the end
    // of the input or on an error.
    bool readLine(QByteArray *line, QByteArray *end);
    bool fail(int line, const QString &why);
    QString decoded(const QByteArray &field) const;

    QIODevice &m_in;
    QByteArray m_buffer;
    qsizetype m_pos = 0;      // where the unread bytes start
    qsizetype m_scanned = 0;  // bytes from m_pos already searched for a line end
    bool m_ended = false;
    bool m_started = false;
    int m_line = 0;  // lines read so far
    Encoding m_encoding = Encoding::Undecided;
    QString m_error;
    int m_errorLine = 0;
};

// The records of CSV bytes at once (tests and small texts); on an error none,
// and *error says "line N: why".
QList<CsvRecord> ParseCsv(const QByteArray &bytes, QString *error = nullptr);

// Persons from a CSV file whose header row names the columns number, name,
// card, password and department (in any order; department by name, empty for
// the top department). Every row that breaks a rule of the person editor is
// refused with its line and why; the others are added as new persons,
// permitted on the given terminals. The file is read record by record; when
// it cannot be read on (see CsvReader), the rows before stay added and the
// error says where it stopped.
struct PersonImportResult {
    struct Refusal {
        int line = 0;
        QString reason;
    };
    int added = 0;
    QList<Refusal> refused;
    QString error;      // the file was refused from here on (unreadable header or line, no database)
    int errorLine = 0;  // the line the error is about; 0 for the file as a whole
};
PersonImportResult ImportPersons(const TDM &dm, QIODevice &csv, int family, const QString &topDeptName,
                                 const QStringList &terminalNumbers);
PersonImportResult ImportPersons(const TDM &dm, const QByteArray &csv, int family, const QString &topDeptName,
                                 const QStringList &terminalNumbers);

} // namespace velora
