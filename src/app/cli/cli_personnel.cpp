// velora-cli: departments, the persons of a department, and the terminals
// persons are enrolled on.
#include "app/cli/cli_context.h"

#include "personnel/departments.h"
#include "personnel/permissions.h"
#include "personnel/person_changes.h"
#include "personnel/person_query.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_index.h"
#include "text/lang_text.h"
#include "text/resources.h"

#include <QJsonArray>
#include <QJsonObject>

#include <functional>

namespace velora::cli {

namespace {

QString rootName()
{
    return ResourceText(Res::CompanyName);
}

// On failure the error is already printed, so callers only return ExitFailed.
bool loadTree(const Context &c, DeptTree *tree)
{
    QString error;
    if (BuildDeptTree(c.station.tdm, rootName(), tree, &error))
        return true;
    c.err << error << Qt::endl;
    return false;
}

// The node of the department named by an option; -1 (and told why) when there is none.
int namedNode(const Context &c, const DeptTree &tree, const char *option)
{
    const QString name = c.value(option);
    QList<int> matches;
    // Names are compared exactly, and the result is a node index, not a deptId.
    for (int i = 0; i < tree.nodes.size(); ++i)
        if (tree.nodes[i].name == name)
            matches << i;
    if (matches.size() == 1)
        return matches.first();
    c.err << (matches.isEmpty() ? QStringLiteral("no department is named \"%1\"; \"departments list\" shows them")
                                : QStringLiteral("several departments are named \"%1\"; rename one of them first"))
                 .arg(name)
          << Qt::endl;
    return -1;
}

// The walk follows parent indexes up to a root (parent -1), so a department Sales under a root Co
// gives "Co/Sales".
QString pathOf(const DeptTree &tree, int node)
{
    QStringList names;
    for (; node >= 0; node = tree.nodes[node].parent)
        names.prepend(tree.nodes[node].name);
    return names.join(QLatin1Char('/'));
}

// The tree is printed depth first, each department before its children; a top department shows 0
// as its parent.
void listDepth(const Context &c, const DeptTree &tree, int node)
{
    const DeptNode &d = tree.nodes[node];
    c.out << d.deptId << '\t' << (d.parent < 0 ? 0 : tree.nodes[d.parent].deptId) << '\t' << pathOf(tree, node) << Qt::endl;
    for (int child : d.children)
        listDepth(c, tree, child);
}

// Items are trimmed and empty ones dropped, so " 1, ,2" gives 1 and 2; an option that was not
// given gives an empty list.
QStringList listOption(const Context &c, const char *option)
{
    QStringList items;
    for (const QString &item : c.value(option).split(QLatin1Char(','), Qt::SkipEmptyParts))
        items << item.trimmed();
    return items;
}

// The persons and terminals of grant and revoke, all known; exit code otherwise.
int checkPersonsAndTerminals(const Context &c, QStringList *persons, QStringList *terminals)
{
    // The first two positional words, such as "persons grant", name the command in the usage
    // message.
    const QString words = c.options.positionalArguments().mid(0, 2).join(QLatin1Char(' '));
    *persons = listOption(c, "persons");
    *terminals = listOption(c, "terminals");
    if (persons->isEmpty() || terminals->isEmpty())
        return c.usage(words + QStringLiteral(": --persons ID,... and --terminals N,... are required"));
    if (!c.openDatabase())
        return ExitFailed;
    QStringList unknown;
    for (const QString &id : *persons)
        if (!PersonExists(c.station.tdm, id))
            unknown << id;
    if (!unknown.isEmpty()) {
        c.err << "no such person: " << unknown.join(QLatin1Char(',')) << "; \"persons list\" shows them" << Qt::endl;
        return ExitFailed;
    }
    // unknown is still empty here, because the check of the persons returns when it finds any.
    for (const QString &number : *terminals)
        if (c.station.rowOfNumber(number) < 0)
            unknown << number;
    if (!unknown.isEmpty()) {
        c.err << "not registered: " << unknown.join(QLatin1Char(',')) << "; \"terminal list\" shows the terminals"
              << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace

namespace {

// The persons of a filter, as lines or as JSON (persons list and persons find).
int printPersons(const Context &c, const PersonFilter &filter)
{
    std::vector<PersonRow> persons;
    QHash<QString, QString> terminals;
    QString error;
    if (!LoadPersons(c.station.tdm, filter, &persons, &error) ||
        !LoadPersonTerminals(c.station.tdm, &terminals, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    // The template folder is read fresh for each listing.
    TemplateIndex templates(c.station.appDir.path());
    templates.refresh();
    if (c.isSet("json")) {
        QJsonArray list;
        for (const PersonRow &p : persons) {
            QJsonArray fingers;
            // Template slots 0-9 are shown as fingers 1-10, matching --finger in persons scan.
            for (int slot = 0; slot < 10; ++slot)
                if (templates.has(p.userid, slot))
                    fingers.append(slot + 1);
            QJsonArray on;
            // A person's terminals come as a comma-separated string and are turned into a JSON
            // array of numbers.
            for (const QString &n : terminals.value(p.userid).split(QLatin1Char(','), Qt::SkipEmptyParts))
                on.append(jsonNumber(n));
            list.append(QJsonObject{{QStringLiteral("userid"), jsonNumber(p.userid)},
                                    {QStringLiteral("name"), p.name},
                                    {QStringLiteral("card"), p.cardnum.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(p.cardnum)},
                                    {QStringLiteral("deptid"), jsonNumber(p.deptid)},
                                    {QStringLiteral("administrator"), p.isAdministrator()},
                                    {QStringLiteral("terminals"), on},
                                    {QStringLiteral("fingerprints"), fingers},
                                    {QStringLiteral("password"), !p.pwd.isEmpty()}});
        }
        writeJson(c, list);
        return ExitOk;
    }
    // The text output has one header line followed by one line per person, in the columns of this
    // header.
    c.out << "userid\tname\tcardnum\tdeptid\tadministrator\tterminals\tfingerprints\tpassword" << Qt::endl;
    for (const PersonRow &p : persons) {
        QStringList fingers;
        for (int slot = 0; slot < 10; ++slot)
            if (templates.has(p.userid, slot))
                fingers << QString::number(slot + 1);
        c.out << p.userid << '\t' << p.name << '\t' << p.cardnum << '\t' << p.deptid << '\t'
              << (p.isAdministrator() ? "yes" : "no") << '\t' << terminals.value(p.userid) << '\t'
              << fingers.join(QLatin1Char(',')) << '\t' << (p.pwd.isEmpty() ? "no" : "yes") << Qt::endl;
    }
    return ExitOk;
}

} // namespace

int personsList(const Context &c)
{
    if (!c.openDatabase())
        return ExitFailed;
    // With no --dept the filter stays on everyone; a named department narrows it only when it is
    // not a top one.
    PersonFilter filter = PersonFilter::everyone();
    if (c.isSet("dept")) {
        DeptTree tree;
        if (!loadTree(c, &tree))
            return ExitFailed;
        const int node = namedNode(c, tree, "dept");
        if (node < 0)
            return ExitFailed;
        // A top department lists every person, as the window does.
        if (tree.nodes[node].parent >= 0)
            filter = PersonFilter::departments(tree.subtreeIds(node));
    }
    return printPersons(c, filter);
}

int personsFind(const Context &c)
{
    if (!c.isSet("number") && !c.isSet("name") && !c.isSet("terminal"))
        return c.usage(QStringLiteral("persons find: give --number, --name or --terminal (persons list lists everyone)"));
    if (!c.openDatabase())
        return ExitFailed;
    const QString terminal = c.value("terminal").trimmed();
    // An empty --terminal is not checked and is passed as an empty term.
    if (!terminal.isEmpty() && c.station.rowOfNumber(terminal) < 0) {
        c.err << "not registered: " << terminal << "; \"terminal list\" shows the terminals" << Qt::endl;
        return ExitFailed;
    }
    return printPersons(c, PersonFilter::search(c.value("number").trimmed(), c.value("name"), terminal));
}

int personsGrant(const Context &c)
{
    QStringList persons;
    QStringList terminals;
    if (const int code = checkPersonsAndTerminals(c, &persons, &terminals))
        return code;
    QString error;
    // With --replace the listed terminals take the place of the persons' current ones; without it
    // they are added.
    const bool granted = c.isSet("replace") ? SetPermissions(c.station.tdm, persons, terminals, &error)
                                            : GrantTerminals(c.station.tdm, persons, terminals, &error);
    if (!granted) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

int personsRevoke(const Context &c)
{
    QStringList persons;
    QStringList terminals;
    if (const int code = checkPersonsAndTerminals(c, &persons, &terminals))
        return code;
    QString error;
    if (!RevokeTerminals(c.station.tdm, persons, terminals, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

int personsCopyPermissions(const Context &c)
{
    const QString source = c.value("from").trimmed();
    const QStringList targets = listOption(c, "to");
    if (source.isEmpty() || targets.isEmpty())
        return c.usage(QStringLiteral("persons copy-permissions: --from ID (the person to copy) and --to ID,... are required"));
    // This is checked before the database is opened, since copying a person to itself is a wrong
    // command line.
    if (targets.contains(source))
        return c.usage(QStringLiteral("persons copy-permissions: the person --from cannot also be in --to"));
    if (!c.openDatabase())
        return ExitFailed;
    QStringList unknown;
    // The source and the targets are checked together, so all unknown ids are shown in one
    // message.
    for (const QString &id : QStringList{source} + targets)
        if (!PersonExists(c.station.tdm, id))
            unknown << id;
    if (!unknown.isEmpty()) {
        c.err << "no such person: " << unknown.join(QLatin1Char(',')) << "; \"persons list\" shows them" << Qt::endl;
        return ExitFailed;
    }
    QString error;
    switch (CopyPermissions(c.station.tdm, source, targets, {}, &error)) {
    case CopyResult::Done:
        c.out << "persons " << targets.join(QLatin1Char(',')) << " have the terminals, group and verification of person "
              << source << " (" << PersonTerminalNumbers(c.station.tdm, source).join(QLatin1Char(',')) << ")" << Qt::endl;
        return ExitOk;
    case CopyResult::NoSuchSource:
        c.err << "no such person: " << source << "; \"persons list\" shows them" << Qt::endl;
        return ExitFailed;
    case CopyResult::Failed:
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    // This is reached only for a result outside the three cases.
    return ExitFailed;
}

int personsMove(const Context &c)
{
    const QStringList persons = listOption(c, "persons");
    if (persons.isEmpty())
        return c.usage(QStringLiteral("persons move: --persons ID,... is required"));
    if (!c.openDatabase())
        return ExitFailed;
    DeptTree tree;
    if (!loadTree(c, &tree))
        return ExitFailed;
    // namedNode uses --dept; when it is absent the empty name matches no department unless one is
    // named "".
    const int node = namedNode(c, tree, "dept");
    if (node < 0)
        return ExitFailed;
    QStringList unknown;
    for (const QString &id : persons)
        if (!PersonExists(c.station.tdm, id))
            unknown << id;
    if (!unknown.isEmpty()) {
        c.err << "no such person: " << unknown.join(QLatin1Char(',')) << "; \"persons list\" shows them" << Qt::endl;
        return ExitFailed;
    }
    QString error;
    if (!MovePersons(c.station.tdm, persons, tree.nodes[node].deptId, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    // The printed count is the number of ids given, which were all checked to exist.
    c.out << persons.size() << " person(s) moved to " << pathOf(tree, node) << Qt::endl;
    return ExitOk;
}

int departmentsList(const Context &c)
{
    DeptTree tree;
    if (!c.openDatabase() || !loadTree(c, &tree))
        return ExitFailed;
    if (c.isSet("json")) {
        QJsonArray list;
        // The recursion goes through std::function because a lambda cannot call itself by name;
        // the order is the same depth-first order as the text output.
        std::function<void(int)> add = [&](int node) {
            const DeptNode &d = tree.nodes[node];
            list.append(QJsonObject{{QStringLiteral("deptid"), d.deptId},
                                    {QStringLiteral("parent"), d.parent < 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(tree.nodes[d.parent].deptId)},
                                    {QStringLiteral("name"), d.name},
                                    {QStringLiteral("path"), pathOf(tree, node)}});
            for (int child : d.children)
                add(child);
        };
        for (int root : tree.roots())
            add(root);
        writeJson(c, list);
        return ExitOk;
    }
    c.out << "deptid\tparent\tpath" << Qt::endl;
    for (int root : tree.roots())
        listDepth(c, tree, root);
    return ExitOk;
}

int departmentsAdd(const Context &c)
{
    if (c.value("name").trimmed().isEmpty())
        return c.usage(QStringLiteral("departments add: --name is required"));
    DeptTree tree;
    if (!c.openDatabase() || !loadTree(c, &tree))
        return ExitFailed;
    // Without --parent, the new department goes under the first top department.
    int parent = tree.roots().value(0, -1);
    // The assignment inside the condition replaces the default parent only when --parent is given,
    // and a name that matches nothing or several departments returns.
    if (c.isSet("parent") && (parent = namedNode(c, tree, "parent")) < 0)
        return ExitFailed;
    int id = -1;
    QString error;
    switch (AddDepartment(c.station.tdm, c.value("name"), tree.nodes[parent].deptId, &id, &error)) {
    case DeptChange::Done:
        // On success the new deptId is printed alone, so a script can read it.
        c.out << id << Qt::endl;
        return ExitOk;
    case DeptChange::NameTaken:
        c.err << MessageText(Msg::DepartmentNameTaken) << Qt::endl;
        return ExitFailed;
    default:
        c.err << error << Qt::endl;
        return ExitFailed;
    }
}

int departmentsRename(const Context &c)
{
    if (!c.isSet("dept") || c.value("name").trimmed().isEmpty())
        return c.usage(QStringLiteral("departments rename: --dept NAME and --name NEW are required"));
    DeptTree tree;
    if (!c.openDatabase() || !loadTree(c, &tree))
        return ExitFailed;
    const int node = namedNode(c, tree, "dept");
    if (node < 0)
        return ExitFailed;
    QString error;
    switch (RenameDepartment(c.station.tdm, tree.nodes[node].deptId, c.value("name"), &error)) {
    case DeptChange::Done:
        return ExitOk;
    case DeptChange::NameTaken:
        c.err << MessageText(Msg::DepartmentNameTaken) << Qt::endl;
        return ExitFailed;
    default:
        c.err << error << Qt::endl;
        return ExitFailed;
    }
}

int departmentsDelete(const Context &c)
{
    if (!c.isSet("dept"))
        return c.usage(QStringLiteral("departments delete: --dept NAME is required"));
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("departments delete moves the department's persons to the department above: add --yes"));
    DeptTree tree;
    if (!c.openDatabase() || !loadTree(c, &tree))
        return ExitFailed;
    const int node = namedNode(c, tree, "dept");
    if (node < 0)
        return ExitFailed;
    // canDelete refuses a top department and one that has departments below it; the parent test
    // picks which of the two messages to print.
    if (!tree.canDelete(node)) {
        c.err << (tree.nodes[node].parent < 0
                      ? QStringLiteral("a top department cannot be deleted")
                      : QStringLiteral("\"%1\" has departments below it: delete or move those first").arg(c.value("dept")))
              << Qt::endl;
        return ExitFailed;
    }
    QString error;
    // The parent's deptId is passed along with the deleted department's, as the department above
    // that the usage text says the persons move to.
    if (!DeleteDepartment(c.station.tdm, tree.nodes[node].deptId, tree.nodes[tree.nodes[node].parent].deptId, &error)) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

} // namespace velora::cli
