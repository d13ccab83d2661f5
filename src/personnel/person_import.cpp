/*
 * Reads CSV person lists and adds the persons to the database. CsvReader pulls the input in pieces
 * into a buffer, splits it into lines, joins the lines a quoted field spans, decides once between
 * UTF-8 and the system ANSI code page, and reports the first fatal problem with its line, after
 * which it yields nothing. ParseCsv collects every record of a byte array. ImportPersons reads the
 * header, then checks each row in turn and calls AddPerson, collecting per-line refusals while the
 * rest of the file goes on.
 */
#include "personnel/person_import.h"

#include "common/code_page.h"
#include "personnel/departments.h"
#include "personnel/person_editor_rules.h"
#include "personnel/person_record.h"

#include <QBuffer>
#include <QDate>
#include <QHash>

namespace velora {

namespace {

// The input is read in pieces of this size: a line too long is found after
// at most this much more than the limit.
constexpr qint64 ReadPiece = 16 * 1024;

// True when every byte is below 0x80; such a field gives no hint about the encoding.
bool isAscii(const QByteArray &bytes)
{
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80)
            return false;
    return true;
}

} // namespace

CsvReader::CsvReader(QIODevice &in) : m_in(in)
{
}

// Records the fatal problem; next checks m_error first, so every later call returns false.
bool CsvReader::fail(int line, const QString &why)
{
    m_error = why;
    m_errorLine = line;
    return false;
}

bool CsvReader::fill()
{
    // Consumed bytes are dropped before growing, so the buffer holds only the unread part;
    // m_scanned counts from m_pos and stays valid after this.
    if (m_pos > 0) {
        m_buffer.remove(0, m_pos);
        m_pos = 0;
    }
    const qsizetype had = m_buffer.size();
    // The buffer grows by a whole piece, is read into directly, then is cut back to what was read;
    // a failed read is cut back too before it is reported.
    m_buffer.resize(had + ReadPiece);
    const qint64 got = m_in.read(m_buffer.data() + had, ReadPiece);
    m_buffer.resize(had + qMax<qint64>(got, 0));
    if (got < 0)
        return fail(m_line + 1, QStringLiteral("cannot be read: %1").arg(m_in.errorString()));
    // A read of zero bytes marks the end; readLine then returns the last line even without a line
    // break.
    if (got == 0)
        m_ended = true;
    return true;
}

bool CsvReader::start()
{
    m_started = true;
    // Waits for three bytes unless the input ends earlier, so a byte order mark split across reads
    // is still seen.
    while (!m_ended && m_buffer.size() - m_pos < 3)
        if (!fill())
            return false;
    const QByteArray head = m_buffer.mid(m_pos, 3);
    if (head.startsWith("\xFF\xFE") || head.startsWith("\xFE\xFF"))
        return fail(1, QStringLiteral("the file is UTF-16 text; save it as CSV in UTF-8 and import that"));
    // A UTF-8 mark is skipped and settles the encoding before any line is read, so a later
    // non-UTF-8 line gets a problem instead of switching the file to ANSI.
    if (head == "\xEF\xBB\xBF") {
        m_pos += 3;
        m_encoding = Encoding::Utf8;
    }
    return true;
}

bool CsvReader::readLine(QByteArray *line, QByteArray *end)
{
    for (;;) {
        const char *d = m_buffer.constData() + m_pos;
        const qsizetype n = m_buffer.size() - m_pos;
        // Scanning resumes where the previous pass stopped, so a line that needs several fills is
        // not rescanned from its start.
        qsizetype i = m_scanned;
        while (i < n && d[i] != '\n' && d[i] != '\r' && d[i] != '\0')
            ++i;
        // Checked before any line break is needed, so an overlong line fails once it passes the
        // limit, without the rest of the input being read.
        if (i > MaxCsvRecordBytes)
            return fail(m_line + 1, QStringLiteral("the line is longer than 64 KiB: a CSV file of persons has one person "
                                                   "per line, and this file is none"));
        if (i < n && d[i] == '\0')
            return fail(m_line + 1, QStringLiteral("the line holds a NUL byte: this is not a text file; save the list "
                                                   "of persons as CSV (UTF-8) and import that"));
        // Example: "12,Ann\r\n" gives line "12,Ann" and end "\r\n", and m_pos moves past all 8
        // bytes; a lone CR or LF is an end of length 1.
        if (i < n) {
            // A carriage return at the end of what is read may be the first half of CR LF.
            if (d[i] == '\r' && i + 1 == n && !m_ended) {
                // m_scanned points at the CR, so the next pass finds it again with the following
                // byte now in the buffer.
                m_scanned = i;
                if (!fill())
                    return false;
                continue;
            }
            const qsizetype endLength = d[i] == '\r' && i + 1 < n && d[i + 1] == '\n' ? 2 : 1;
            *line = QByteArray(d, i);
            *end = QByteArray(d + i, endLength);
            m_pos += i + endLength;
            m_scanned = 0;
            ++m_line;
            return true;
        }
        m_scanned = n;
        if (m_ended) {
            // Nothing left at the end: no line and no error, which next treats as the end of the
            // records.
            if (n == 0)
                return false;
            *line = QByteArray(d, n);
            end->clear();
            m_pos += n;
            m_scanned = 0;
            ++m_line;
            return true;
        }
        if (!fill())
            return false;
    }
}

QString CsvReader::decoded(const QByteArray &field) const
{
    // Ansi fields go through the system code page; every other state decodes as UTF-8, which gives
    // the same text for an all-ASCII field.
    return m_encoding == Encoding::Ansi ? CodePage::decode(field, CodePage::systemAnsi()) : QString::fromUtf8(field);
}

bool CsvReader::next(CsvRecord *record)
{
    // Errors are sticky: after one, no more records are returned.
    if (!m_error.isEmpty())
        return false;
    if (!m_started && !start())
        return false;
    QByteArray line;
    QByteArray end;
    for (;;) {
        if (!readLine(&line, &end))
            return false;
        // m_line already counts the line just read, so first is the 1-based line where the record
        // starts, also for a record that spans several lines.
        const int first = m_line;
        QList<QByteArray> fields;
        QByteArray field;
        bool quoted = false;
        bool fieldStarted = false;
        qsizetype size = 0;
        // The separators and quotes are ASCII, which no byte of a multi-byte
        // character is in UTF-8 or the ANSI code pages: the bytes split as the text would.
        for (;;) {
            // The limit applies to the whole record, line breaks included, across every line a
            // quoted field spans.
            size += line.size() + end.size();
            if (size > MaxCsvRecordBytes)
                return fail(first, QStringLiteral("a quoted field starting on this line runs on past 64 KiB; "
                                                  "close its quote (\")"));
            for (qsizetype k = 0; k < line.size(); ++k) {
                const char c = line.at(k);
                // Inside quotes a doubled quote adds one quote, and a single quote ends the
                // quoting; text after it joins the same field, so "ab"c reads as abc.
                if (quoted) {
                    if (c != '"')
                        field += c;
                    else if (k + 1 < line.size() && line.at(k + 1) == '"')
                        field += line.at(++k);
                    else
                        quoted = false;
                } else if (c == '"' && !fieldStarted) {
                    // A quote opens quoting only at the start of a field; a quote later in an
                    // unquoted field is kept as a character.
                    quoted = true;
                    fieldStarted = true;
                } else if (c == ',') {
                    fields << field;
                    field.clear();
                    fieldStarted = false;
                } else {
                    field += c;
                    fieldStarted = true;
                }
            }
            if (!quoted)
                break;
            // The line break belongs to the quoted field.
            field += end;
            // End of input inside quotes is fatal; an error already set by readLine is kept rather
            // than replaced.
            if (!readLine(&line, &end)) {
                if (m_error.isEmpty())
                    fail(first, QStringLiteral("a quoted field is not closed"));
                return false;
            }
        }
        fields << field;
        // A line holding only blanks is skipped but still counts in the line numbers; so is a line
        // of just "".
        if (fields.size() == 1 && fields.first().trimmed().isEmpty())
            continue;

        *record = CsvRecord{};
        record->line = first;
        bool ascii = true;
        bool utf8 = true;
        // Every field is checked, so the encoding is judged on the whole record.
        for (const QByteArray &f : fields) {
            ascii = ascii && isAscii(f);
            utf8 = utf8 && CodePage::isValidUtf8(f);
        }
        // The first record with a non-ASCII byte fixes the encoding for the rest of the file:
        // UTF-8 when it is valid UTF-8, otherwise ANSI.
        if (!ascii && m_encoding == Encoding::Undecided)
            m_encoding = utf8 ? Encoding::Utf8 : Encoding::Ansi;
        // Such a record comes back with a problem and no fields, so the caller can refuse just
        // that line; once Ansi is chosen no record gets this problem.
        if (!utf8 && m_encoding == Encoding::Utf8) {
            record->problem = QStringLiteral("the line is not UTF-8 text like the lines before it; save the whole file "
                                             "as CSV in UTF-8");
            return true;
        }
        for (const QByteArray &f : fields)
            record->fields << decoded(f);
        return true;
    }
}

QList<CsvRecord> ParseCsv(const QByteArray &bytes, QString *error)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    CsvReader reader(buffer);
    QList<CsvRecord> records;
    CsvRecord record;
    // Records with a problem are collected like the others; only a fatal error discards them.
    while (reader.next(&record))
        records << record;
    if (reader.error().isEmpty())
        return records;
    if (error)
        *error = QStringLiteral("line %1: %2").arg(reader.errorLine()).arg(reader.error());
    // On a fatal error nothing is returned, not even the records read before it.
    return {};
}

namespace {

// True for the empty string, so an empty card or password passes the digit checks below.
bool allDigits(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

} // namespace

PersonImportResult ImportPersons(const TDM &dm, const QByteArray &csv, int family, const QString &topDeptName,
                                 const QStringList &terminalNumbers)
{
    QBuffer buffer;
    buffer.setData(csv);
    buffer.open(QIODevice::ReadOnly);
    // The buffer is read through the QIODevice overload while it is still in scope.
    return ImportPersons(dm, buffer, family, topDeptName, terminalNumbers);
}

PersonImportResult ImportPersons(const TDM &dm, QIODevice &csv, int family, const QString &topDeptName,
                                 const QStringList &terminalNumbers)
{
    PersonImportResult result;
    CsvReader reader(csv);
    // Problems with the file as a whole: the result carries the error and its line, and any
    // persons added before stay added.
    auto refuseFile = [&](int line, const QString &why) {
        result.error = why;
        result.errorLine = line;
        return result;
    };
    CsvRecord header;
    if (!reader.next(&header)) {
        if (!reader.error().isEmpty())
            return refuseFile(reader.errorLine(), reader.error());
        return refuseFile(0, QStringLiteral("the file is empty: its first line names the columns number,name,card,password,department"));
    }
    if (!header.problem.isEmpty())
        return refuseFile(header.line, header.problem);
    const QStringList wanted{QStringLiteral("number"), QStringLiteral("name"), QStringLiteral("card"),
                             QStringLiteral("password"), QStringLiteral("department")};
    QHash<QString, int> column;
    for (int i = 0; i < header.fields.size(); ++i) {
        // Header names are trimmed and compared in lower case, so " Number" matches; each must be
        // one of the five and appear once.
        const QString name = header.fields[i].trimmed().toLower();
        if (!wanted.contains(name) || column.contains(name))
            return refuseFile(header.line, QStringLiteral("column \"%1\" is %2; the columns are number,name,card,password,department")
                                               .arg(header.fields[i], column.contains(name) ? QStringLiteral("named twice")
                                                                                            : QStringLiteral("unknown")));
        column.insert(name, i);
    }
    // Only number is required; any other column may be left out and then reads as empty.
    if (!column.contains(QStringLiteral("number")))
        return refuseFile(header.line, QStringLiteral("the header names no column \"number\""));

    DeptTree tree;
    // A department tree that cannot be built stops the import before any person is added, with the
    // error from BuildDeptTree.
    if (!BuildDeptTree(dm, topDeptName, &tree, &result.error))
        return result;
    const int limit = PersonNumberLimit(family);
    const EditorLayout layout = EditorLayoutOf(family);
    // The line of each person added from this file, so a repeat names the line that was added;
    // refused lines are not recorded.
    QHash<QString, int> numbersSeen;
    QHash<QString, int> cardsSeen;
    CsvRecord r;
    while (reader.next(&r)) {
        auto value = [&](const char *name) {
            const int i = column.value(QString::fromLatin1(name), -1);
            return i >= 0 ? r.fields.value(i).trimmed() : QString();
        };
        auto refuse = [&](const QString &reason) { result.refused << PersonImportResult::Refusal{r.line, reason}; };
        if (!r.problem.isEmpty()) {
            refuse(r.problem);
            continue;
        }
        // A row must have exactly as many fields as the header, trailing empty ones included.
        if (r.fields.size() != header.fields.size()) {
            refuse(QStringLiteral("%1 fields where the header has %2").arg(r.fields.size()).arg(header.fields.size()));
            continue;
        }
        PersonRecord p;
        p.userid = value("number");
        p.name = value("name");
        p.cardnum = value("card");
        p.pwd = value("password");
        const QString dept = value("department");
        // Same checks as the editor, with the family's limit: 6 digits for families 0 to 4 and 7,
        // otherwise 12.
        switch (CheckPersonNumber(p.userid, limit)) {
        case NumberCheck::Empty: refuse(QStringLiteral("the person number is empty")); continue;
        case NumberCheck::NotDigits: refuse(QStringLiteral("the person number \"%1\" is not digits only").arg(p.userid)); continue;
        case NumberCheck::LeadingZero: refuse(QStringLiteral("the person number %1 starts with 0").arg(p.userid)); continue;
        case NumberCheck::TooLong:
            refuse(QStringLiteral("the person number %1 has more than %2 digits, the most the terminals keep").arg(p.userid).arg(limit));
            continue;
        case NumberCheck::Ok: break;
        }
        if (numbersSeen.contains(p.userid)) {
            refuse(QStringLiteral("person %1 is on line %2 already").arg(p.userid).arg(numbersSeen.value(p.userid)));
            continue;
        }
        // The name is measured in UTF-16 code units.
        if (p.name.size() > 50) {
            refuse(QStringLiteral("the name has more than 50 characters"));
            continue;
        }
        // Empty is accepted; otherwise up to 10 ASCII digits.
        if (!allDigits(p.cardnum) || p.cardnum.size() > 10) {
            refuse(QStringLiteral("the card number \"%1\" is not 1 to 10 digits").arg(p.cardnum));
            continue;
        }
        // A card is refused, not dropped, when the family keeps none: families 0, 1, 8 and 9.
        if (!p.cardnum.isEmpty() && !layout.cardEnabled) {
            refuse(QStringLiteral("this station is set to device family %1 (the setting DeviceType), whose terminals "
                                  "keep no card numbers: leave the card empty, or set the family from the terminals' "
                                  "models by setting their clocks once (velora-cli sync-time)")
                       .arg(family));
            continue;
        }
        if (!p.cardnum.isEmpty() && cardsSeen.contains(p.cardnum)) {
            refuse(QStringLiteral("card %1 is on line %2 already").arg(p.cardnum).arg(cardsSeen.value(p.cardnum)));
            continue;
        }
        if (!allDigits(p.pwd) || p.pwd.size() > 6) {
            refuse(QStringLiteral("the password is not 1 to 6 digits"));
            continue;
        }
        // Without a department the person goes to the first root of the tree, or to department 0
        // when the tree has none.
        int node = tree.roots().value(0, -1);
        if (!dept.isEmpty()) {
            QList<int> named;
            for (int i = 0; i < tree.nodes.size(); ++i)
                if (tree.nodes[i].name == dept)
                    named << i;
            // The name must match exactly one node, case and spacing included.
            if (named.size() != 1) {
                refuse(named.isEmpty() ? QStringLiteral("no department is named \"%1\"; \"departments add\" adds it").arg(dept)
                                       : QStringLiteral("several departments are named \"%1\"; rename one of them first").arg(dept));
                continue;
            }
            node = named.first();
        }
        p.deptid = node >= 0 ? tree.nodes[node].deptId : 0;
        // The database checks come after every check that needs no query.
        if (PersonNumberTaken(dm, p.userid)) {
            refuse(QStringLiteral("person %1 exists already; \"persons edit\" changes it").arg(p.userid));
            continue;
        }
        if (!p.cardnum.isEmpty() && CardNumberTaken(dm, p.userid, p.cardnum)) {
            refuse(QStringLiteral("card %1 belongs to another person").arg(p.cardnum));
            continue;
        }
        // The family's flag for item 0 and no mask: 6 in families 5, 6, 10 and 11, none in 8 and
        // 9, 0 in the others.
        p.userFlag = StoredUserFlag(family, true, 0, QString());
        QString error;
        // Each person is added on its own, so a later refusal or error leaves earlier persons in
        // the database.
        switch (AddPerson(dm, p, terminalNumbers, &error)) {
        case SaveResult::Saved:
            ++result.added;
            numbersSeen.insert(p.userid, r.line);
            if (!p.cardnum.isEmpty())
                cardsSeen.insert(p.cardnum, r.line);
            break;
        // The number can still turn out to be taken at insert time; it gets the same message as
        // the earlier check.
        case SaveResult::NumberTaken:
            refuse(QStringLiteral("person %1 exists already; \"persons edit\" changes it").arg(p.userid));
            break;
        default:
            refuse(error);
            break;
        }
    }
    // A fatal reader error ends the loop; the lambda's return value is dropped, and result keeps
    // the count of persons added and the lines refused before it.
    if (!reader.error().isEmpty())
        refuseFile(reader.errorLine(), reader.error());
    return result;
}

} // namespace velora
