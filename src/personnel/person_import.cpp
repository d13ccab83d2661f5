#include "personnel/person_import.h"

#include "common/code_page.h"
#include "personnel/departments.h"
#include "personnel/person_editor_rules.h"
#include "personnel/person_record.h"

#include <QDate>
#include <QHash>

namespace velora {

QList<CsvRecord> ParseCsv(const QByteArray &bytes, QString *error)
{
    QByteArray raw = bytes;
    if (raw.startsWith("\xEF\xBB\xBF"))
        raw.remove(0, 3);
    const QString text = CodePage::isValidUtf8(raw) ? QString::fromUtf8(raw) : CodePage::decode(raw, CodePage::systemAnsi());
    QList<CsvRecord> records;
    CsvRecord record;
    QString field;
    bool quoted = false;
    bool fieldStarted = false;
    int line = 1;
    record.line = 1;
    auto endField = [&] {
        record.fields << field;
        field.clear();
        fieldStarted = false;
    };
    auto endRecord = [&] {
        endField();
        const bool blank = record.fields.size() == 1 && record.fields.first().trimmed().isEmpty();
        if (!blank)
            records << record;
        record = CsvRecord{};
        record.line = line;
    };
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"')) {
                if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                    field += QLatin1Char('"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == QLatin1Char('\n'))
                    ++line;
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"') && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
        } else if (c == QLatin1Char(',')) {
            endField();
        } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
            continue;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted && error)
        *error = QStringLiteral("line %1: a quoted field is not closed").arg(record.line);
    if (quoted)
        return {};
    if (!field.isEmpty() || !record.fields.isEmpty())
        endRecord();
    return records;
}

namespace {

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
    PersonImportResult result;
    QList<CsvRecord> records = ParseCsv(csv, &result.error);
    if (!result.error.isEmpty())
        return result;
    if (records.isEmpty()) {
        result.error = QStringLiteral("the file is empty: its first line names the columns number,name,card,password,department");
        return result;
    }
    const QStringList wanted{QStringLiteral("number"), QStringLiteral("name"), QStringLiteral("card"),
                             QStringLiteral("password"), QStringLiteral("department")};
    QHash<QString, int> column;
    const CsvRecord header = records.takeFirst();
    for (int i = 0; i < header.fields.size(); ++i) {
        const QString name = header.fields[i].trimmed().toLower();
        if (!wanted.contains(name) || column.contains(name)) {
            result.error = QStringLiteral("line %1: column \"%2\" is %3; the columns are number,name,card,password,department")
                               .arg(header.line)
                               .arg(header.fields[i], column.contains(name) ? QStringLiteral("named twice")
                                                                            : QStringLiteral("unknown"));
            return result;
        }
        column.insert(name, i);
    }
    if (!column.contains(QStringLiteral("number"))) {
        result.error = QStringLiteral("line %1: the header names no column \"number\"").arg(header.line);
        return result;
    }

    DeptTree tree;
    if (!BuildDeptTree(dm, topDeptName, &tree, &result.error))
        return result;
    const int limit = PersonNumberLimit(family);
    const EditorLayout layout = EditorLayoutOf(family);
    QHash<QString, int> numbersSeen;
    QHash<QString, int> cardsSeen;
    for (const CsvRecord &r : records) {
        auto value = [&](const char *name) {
            const int i = column.value(QString::fromLatin1(name), -1);
            return i >= 0 ? r.fields.value(i).trimmed() : QString();
        };
        auto refuse = [&](const QString &reason) { result.refused << PersonImportResult::Refusal{r.line, reason}; };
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
        if (p.name.size() > 50) {
            refuse(QStringLiteral("the name has more than 50 characters"));
            continue;
        }
        if (!allDigits(p.cardnum) || p.cardnum.size() > 10) {
            refuse(QStringLiteral("the card number \"%1\" is not 1 to 10 digits").arg(p.cardnum));
            continue;
        }
        if (!p.cardnum.isEmpty() && !layout.cardEnabled) {
            refuse(QStringLiteral("the terminals of this station keep no card numbers; leave the card empty"));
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
        int node = tree.roots().value(0, -1);
        if (!dept.isEmpty()) {
            QList<int> named;
            for (int i = 0; i < tree.nodes.size(); ++i)
                if (tree.nodes[i].name == dept)
                    named << i;
            if (named.size() != 1) {
                refuse(named.isEmpty() ? QStringLiteral("no department is named \"%1\"; \"departments add\" adds it").arg(dept)
                                       : QStringLiteral("several departments are named \"%1\"; rename one of them first").arg(dept));
                continue;
            }
            node = named.first();
        }
        p.deptid = node >= 0 ? tree.nodes[node].deptId : 0;
        if (PersonNumberTaken(dm, p.userid)) {
            refuse(QStringLiteral("person %1 exists already; \"persons edit\" changes it").arg(p.userid));
            continue;
        }
        if (!p.cardnum.isEmpty() && CardNumberTaken(dm, p.userid, p.cardnum)) {
            refuse(QStringLiteral("card %1 belongs to another person").arg(p.cardnum));
            continue;
        }
        p.userFlag = StoredUserFlag(family, true, 0, QString());
        QString error;
        switch (AddPerson(dm, p, terminalNumbers, &error)) {
        case SaveResult::Saved:
            ++result.added;
            numbersSeen.insert(p.userid, r.line);
            if (!p.cardnum.isEmpty())
                cardsSeen.insert(p.cardnum, r.line);
            break;
        case SaveResult::NumberTaken:
            refuse(QStringLiteral("person %1 exists already; \"persons edit\" changes it").arg(p.userid));
            break;
        default:
            refuse(error);
            break;
        }
    }
    return result;
}

} // namespace velora
