// velora-cli: adding, changing, showing and removing persons in the station's
// database, and adding them from a CSV file, by the person editor's rules.
#include "app/cli/cli_context.h"

#include "common/event_pump.h"
#include "personnel/departments.h"
#include "personnel/finger_enrollment.h"
#include "personnel/match_cache.h"
#include "personnel/person_changes.h"
#include "personnel/person_editor_rules.h"
#include "personnel/person_import.h"
#include "personnel/person_record.h"
#include "personnel/personnel_messages.h"
#include "personnel/template_path.h"
#include "platform/fingerprint_scanner.h"
#include "text/lang_text.h"
#include "text/resources.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QJsonObject>
#include <QTemporaryDir>

namespace velora::cli {

namespace {

// The top department's name is the company name from the resources, and BuildDeptTree is given it
// as the root's name.
QString topDeptName()
{
    return ResourceText(Res::CompanyName);
}

// An empty text counts as digits only, which is what lets an empty --card or --password get
// through to clear the field.
bool digitsOnly(const QString &text)
{
    for (QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// A photo from any image file: the whole picture at the photo's width of 100
// pixels, as the bytes of a bitmap file.
bool readPhoto(const QString &path, QByteArray *bitmap, QString *why)
{
    QImageReader reader(path);
    // setAutoTransform applies the orientation stored in the image file, so a photo taken upright
    // is saved upright.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull()) {
        *why = QStringLiteral("--photo: cannot read %1 as a picture (%2)").arg(path, reader.errorString());
        return false;
    }
    QBuffer buffer(bitmap);
    buffer.open(QIODevice::WriteOnly);
    // scaledToWidth keeps the aspect ratio: a 400x300 picture becomes 100x75. It is converted to
    // 24-bit RGB before being written as BMP into bitmap, which replaces its contents.
    image.scaledToWidth(100, Qt::SmoothTransformation).convertToFormat(QImage::Format_RGB888).save(&buffer, "BMP");
    return true;
}

// --verify as a number: 0-3 by their English words or the window's Chinese
// ones, or the number itself (a mask 0-255 for the families that keep one).
int verifyValue(const QString &text, bool byName, bool *ok)
{
    // The position in this list is the value: "card+finger" or 卡+指纹 gives 1.
    static const QList<QStringList> names{
        {QStringLiteral("alone"), QStringLiteral("独立")},
        {QStringLiteral("card+finger"), QStringLiteral("卡+指纹")},
        {QStringLiteral("password+finger"), QStringLiteral("密码+指纹")},
        {QStringLiteral("card+password"), QStringLiteral("卡+密码")},
    };
    // Trimming and lowercasing let " Card+Finger " match "card+finger"; the Chinese words are
    // unchanged by toLower.
    const QString t = text.trimmed().toLower();
    // When byName is false the loop never runs, so mask families take only numbers.
    for (int i = 0; byName && i < names.size(); ++i) {
        if (names[i].contains(t)) {
            *ok = true;
            return i;
        }
    }
    // Text that is not a name falls back to a number: "6" gives 6 with ok true, and "x" gives 0
    // with ok false.
    return t.toInt(ok);
}

// The options given on the command line, applied to a person. Each refusal is
// written as the operator's next step; ExitOk, or the exit code of the refusal:
// a value the option does not take is a wrong command line (ExitUsage), what
// the station or its database refuses is failed work (ExitFailed).
int applyOptions(const Context &c, PersonRecord *p, bool adding, int family)
{
    // The layout of the station's device family decides which fields may be set and what range
    // --verify has.
    const EditorLayout layout = EditorLayoutOf(family);
    auto refuse = [&c](const QString &why) {
        c.err << why << Qt::endl;
        return ExitFailed;
    };
    auto wrongValue = [&c](const QString &why) {
        c.err << why << Qt::endl;
        return ExitUsage;
    };
    // Only an option that was given overwrites its field, and an option given with an empty value
    // clears it.
    auto text = [&c](const char *option, QString *field) {
        if (c.isSet(option))
            *field = c.value(option);
    };
    // A field the station's device family hides: which setting hides it, and how it is set.
    auto refuseForFamily = [&](const char *option, const char *what) {
        return refuse(QStringLiteral("--%1: this station is set to device family %2 (DeviceType in %3), whose terminals "
                                     "keep no %4. When your terminals keep them, set their clocks once (velora-cli "
                                     "sync-time): the station then takes the family from their models.")
                          .arg(QLatin1String(option))
                          .arg(family)
                          .arg(c.station.appDir.settingsFile(), QLatin1String(what)));
    };
    // The length check runs whether or not --name was given, so a stored name over 50 characters
    // also stops an edit.
    text("name", &p->name);
    if (p->name.size() > 50)
        return wrongValue(QStringLiteral("--name: at most 50 characters"));
    if (c.isSet("card")) {
        const QString card = c.value("card");
        // The format is checked first, then whether the family keeps cards, then whether the
        // number is taken; an empty card passes all three and removes the card.
        if (!digitsOnly(card) || card.size() > 10)
            return wrongValue(QStringLiteral("--card: up to 10 digits (empty to remove the card)"));
        if (!card.isEmpty() && !layout.cardEnabled)
            return refuseForFamily("card", "card numbers");
        // p->userid is already set by the caller when this runs, on add as well as on edit.
        if (!card.isEmpty() && CardNumberTaken(c.station.tdm, p->userid, card))
            return refuse(MessageText(Msg::CardNumberTaken));
        p->cardnum = card;
    }
    if (c.isSet("password")) {
        const QString pwd = c.value("password");
        if (!digitsOnly(pwd) || pwd.size() > 6)
            return wrongValue(QStringLiteral("--password: up to 6 digits (empty to remove the password)"));
        if (!pwd.isEmpty() && !layout.passwordEnabled)
            return refuseForFamily("password", "passwords");
        p->pwd = pwd;
    }
    if (c.isSet("sex")) {
        // The window stores 男 and 女; the English words are taken for them.
        const QString sex = c.value("sex").trimmed().toLower();
        // Any other value is stored trimmed and in the case it was typed, so the window's own 男
        // and 女 also pass unchanged.
        p->sex = sex == QLatin1String("male") ? QStringLiteral("男") : sex == QLatin1String("female") ? QStringLiteral("女") : c.value("sex").trimmed();
    }
    if (c.isSet("dept")) {
        DeptTree tree;
        QString error;
        if (!BuildDeptTree(c.station.tdm, topDeptName(), &tree, &error))
            return refuse(error);
        QList<int> named;
        // Names are compared exactly across the whole tree, so a name found under two parents is
        // ambiguous and refused.
        for (int i = 0; i < tree.nodes.size(); ++i)
            if (tree.nodes[i].name == c.value("dept"))
                named << tree.nodes[i].deptId;
        if (named.size() != 1)
            return refuse(named.isEmpty() ? QStringLiteral("no department is named \"%1\"; \"departments list\" shows them").arg(c.value("dept"))
                                          : QStringLiteral("several departments are named \"%1\"; rename one of them first").arg(c.value("dept")));
        p->deptid = named.first();
    } else if (adding) {
        DeptTree tree;
        if (BuildDeptTree(c.station.tdm, topDeptName(), &tree) && !tree.nodes.isEmpty())
            p->deptid = tree.nodes[tree.roots().value(0)].deptId;
    }
    if (c.isSet("group")) {
        bool ok = false;
        const int group = c.value("group").toInt(&ok);
        // Both ends are allowed: 0 and 16 pass and 17 is refused.
        if (!ok || group < 0 || group > 16)
            return wrongValue(QStringLiteral("--group: a group number 0-16"));
        p->groupid = group;
    }
    if (c.isSet("user-type")) {
        const QString type = c.value("user-type").trimmed().toLower();
        if (type != QLatin1String("user") && type != QLatin1String("admin"))
            return wrongValue(QStringLiteral("--user-type: user or admin"));
        p->administrator = type == QLatin1String("admin");
    }
    if (c.isSet("verify")) {
        if (!layout.verifyListEnabled && !layout.verifyMaskEnabled)
            return refuse(QStringLiteral("--verify: the terminals of this station's family keep no verification mode"));
        bool ok = false;
        // Names are allowed only when the family shows a list rather than a mask.
        const int value = verifyValue(c.value("verify"), !layout.verifyMaskShown, &ok);
        // The upper bound is 255 for a mask, 1 for a two-item list and 3 otherwise; for example,
        // password+finger (2) is refused on a two-item family.
        const int most = layout.verifyMaskShown ? 255 : layout.verifyListTwoItems ? 1 : 3;
        if (!ok || value < 0 || value > most)
            return wrongValue(layout.verifyMaskShown
                                  ? QStringLiteral("--verify: the verification mask 0-255 (6: the terminal's default)")
                                  : QStringLiteral("--verify: alone, card+finger, password+finger or card+password (0-3, "
                                                   "or 独立, 卡+指纹, 密码+指纹, 卡+密码; families 8 and 9: alone or card+finger)"));
        p->userFlag = StoredUserFlag(family, adding, value, QString::number(value));
    } else if (adding || (family == 11 && p->userFlag)) {
        p->userFlag = StoredUserFlag(family, adding, 0, QString());
    } else if (p->userFlag && !layout.verifyMaskShown) {
        // Saved again as it is shown: the family's mapping of the item.
        p->userFlag = StoredUserFlag(family, false, ShowUserFlag(family, *p->userFlag).item, QString());
    }
    text("id-card", &p->idCard);
    text("nation", &p->nation);
    // Both date options are handled in the same way; each is checked and stored separately, so the
    // first bad date stops before later fields are set.
    for (const auto &[option, field] : {std::pair{"birthday", &p->birthday}, std::pair{"employ-date", &p->employDate}}) {
        if (!c.isSet(option))
            continue;
        const QString value = c.value(option);
        // isValid also refuses text in the right shape that names no real day; an empty value
        // passes and clears the date.
        if (!value.isEmpty() && !QDate::fromString(value, QStringLiteral("yyyy-MM-dd")).isValid())
            return wrongValue(QStringLiteral("--%1: a date yyyy-MM-dd (empty for none)").arg(QLatin1String(option)));
        *field = value;
    }
    text("duty", &p->duty);
    text("polity", &p->polity);
    text("education", &p->educated);
    text("specialty", &p->specialty);
    text("telephone", &p->telephone);
    text("mobile", &p->mobile);
    text("native-place", &p->nativePlace);
    text("address", &p->address);
    if (c.isSet("photo")) {
        // The picture is cleared before reading, so --photo with an empty value removes it; on a
        // read failure the refusal returns before anything is saved.
        p->picture.clear();
        QString why;
        if (!c.value("photo").isEmpty() && !readPhoto(c.value("photo"), &p->picture, &why))
            return refuse(why);
    }
    return ExitOk;
}

// The result of CheckPersonNumber becomes an exit code: an empty number goes through usage(), and
// the other failures are printed and give ExitUsage.
int checkNumber(const Context &c, const QString &number, int family)
{
    switch (CheckPersonNumber(number, PersonNumberLimit(family))) {
    case NumberCheck::Ok:
        return ExitOk;
    case NumberCheck::Empty:
        return c.usage(QStringLiteral("--person: the person number is required"));
    // A number no person can have is a wrong command line.
    case NumberCheck::LeadingZero:
        c.err << MessageText(Msg::PersonNumberLeadingZero) << Qt::endl;
        return ExitUsage;
    case NumberCheck::NotDigits:
        c.err << "--person: digits only" << Qt::endl;
        return ExitUsage;
    case NumberCheck::TooLong:
        c.err << "--person: at most " << PersonNumberLimit(family) << " digits for the terminals of this station's family"
              << Qt::endl;
        return ExitUsage;
    }
    // This is reached only for a result outside the listed cases.
    return ExitUsage;
}

// Without --terminals the list is empty and ok stays true. Empty items are skipped, so "1,,2"
// gives 1 and 2. Every unknown number is collected and reported together, and the list is returned
// even when ok is false.
QStringList terminalsOption(const Context &c, bool *ok)
{
    *ok = true;
    QStringList numbers;
    if (!c.isSet("terminals"))
        return numbers;
    for (const QString &n : c.value("terminals").split(QLatin1Char(','), Qt::SkipEmptyParts))
        numbers << n.trimmed();
    QStringList unknown;
    for (const QString &n : numbers)
        if (c.station.rowOfNumber(n) < 0)
            unknown << n;
    if (!unknown.isEmpty()) {
        c.err << "not registered: " << unknown.join(QLatin1Char(',')) << "; \"terminal list\" shows the terminals" << Qt::endl;
        *ok = false;
    }
    return numbers;
}

} // namespace

// The number is checked against the family's limits before the database is opened, so a bad number
// fails without touching it.
int personsAdd(const Context &c)
{
    const QString number = c.value("person");
    const int family = c.station.settings.DeviceType;
    if (const int code = checkNumber(c, number, family))
        return code;
    if (!c.openDatabase())
        return ExitFailed;
    // This early check gives a hint toward "persons edit"; AddPerson can still report NumberTaken
    // if the number is taken between the check and the save.
    if (PersonNumberTaken(c.station.tdm, number)) {
        c.err << MessageText(Msg::PersonNumberTaken) << " (\"persons edit\" changes person " << number << ")" << Qt::endl;
        return ExitFailed;
    }
    bool known = true;
    const QStringList terminals = terminalsOption(c, &known);
    if (!known)
        return ExitFailed;
    PersonRecord p;
    // userid is set before the options are applied because the card check uses it.
    p.userid = number;
    if (const int code = applyOptions(c, &p, true, family))
        return code;
    QString error;
    switch (AddPerson(c.station.tdm, p, terminals, &error)) {
    case SaveResult::Saved:
        return ExitOk;
    case SaveResult::NumberTaken:
        c.err << MessageText(Msg::PersonNumberTaken) << Qt::endl;
        return ExitFailed;
    default:
        c.err << error << Qt::endl;
        return ExitFailed;
    }
}

int personsEdit(const Context &c)
{
    const QString number = c.value("person");
    if (number.isEmpty())
        return c.usage(QStringLiteral("persons edit: --person ID is required"));
    // Only field options are accepted here; permissions are changed by other commands.
    if (c.isSet("terminals"))
        return c.usage(QStringLiteral("persons edit: the terminals of a person are changed with \"persons grant\" and \"persons revoke\""));
    if (!c.openDatabase())
        return ExitFailed;
    QString error;
    std::optional<PersonRecord> p = LoadPersonRecord(c.station.tdm, number, &error);
    if (!p) {
        // An empty error together with no record means the person does not exist, and a message
        // naming the number is built for that case.
        c.err << (error.isEmpty() ? MessageText(Msg::NoSuchPerson) + QStringLiteral(" (%1)").arg(number) : error) << Qt::endl;
        return ExitFailed;
    }
    // The loaded record is changed in place, so fields without an option keep their stored values.
    if (const int code = applyOptions(c, &*p, false, c.station.settings.DeviceType))
        return code;
    if (UpdatePerson(c.station.tdm, *p, &error) != SaveResult::Saved) {
        c.err << error << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

int personsShow(const Context &c)
{
    const QString number = c.value("person");
    if (number.isEmpty())
        return c.usage(QStringLiteral("persons show: --person ID is required"));
    if (!c.openDatabase())
        return ExitFailed;
    QString error;
    const std::optional<PersonRecord> p = LoadPersonRecord(c.station.tdm, number, &error);
    if (!p) {
        c.err << (error.isEmpty() ? MessageText(Msg::NoSuchPerson) + QStringLiteral(" (%1)").arg(number) : error) << Qt::endl;
        return ExitFailed;
    }
    // The same list of fields serves text and JSON output; the password is never printed, only
    // whether one is set.
    const QList<std::pair<const char *, QString>> fields{
        {"person", p->userid},
        {"name", p->name},
        {"card", p->cardnum},
        {"password", p->pwd.isEmpty() ? QString() : QStringLiteral("set")},
        {"sex", p->sex},
        {"deptid", QString::number(p->deptid)},
        {"group", QString::number(p->groupid)},
        {"user-type", p->administrator ? QStringLiteral("admin") : QStringLiteral("user")},
        {"userflag", p->userFlag ? QString::number(*p->userFlag) : QString()},
        {"id-card", p->idCard},
        {"nation", p->nation},
        {"birthday", p->birthday},
        {"employ-date", p->employDate},
        {"duty", p->duty},
        {"polity", p->polity},
        {"education", p->educated},
        {"specialty", p->specialty},
        {"telephone", p->telephone},
        {"mobile", p->mobile},
        {"native-place", p->nativePlace},
        {"address", p->address},
        {"photo", p->picture.isEmpty() ? QString()
                                       : QStringLiteral("%1x%2 bitmap")
                                             .arg(QImage::fromData(p->picture).width())
                                             .arg(QImage::fromData(p->picture).height())},
    };
    if (c.isSet("json")) {
        QJsonObject object;
        for (const auto &[key, value] : fields) {
            // Dashes become underscores in JSON keys, so "employ-date" becomes "employ_date",
            // which the date check below compares against.
            const QString name = QString::fromLatin1(key).replace(QLatin1Char('-'), QLatin1Char('_'));
            const bool number = name == QLatin1String("person") || name == QLatin1String("deptid") ||
                                name == QLatin1String("group") || name == QLatin1String("userflag");
            const bool date = name == QLatin1String("birthday") || name == QLatin1String("employ_date");
            // An empty value becomes null, whatever the field's kind; otherwise numbers and dates
            // are converted and the rest stay strings.
            object.insert(name, value.isEmpty() ? QJsonValue(QJsonValue::Null)
                                : number        ? jsonNumber(value)
                                : date          ? jsonTime(value)
                                                : QJsonValue(value));
        }
        // This replaces the "set" or empty string put in by the loop with a boolean.
        object.insert(QStringLiteral("password"), !p->pwd.isEmpty());
        writeJson(c, object);
        return ExitOk;
    }
    // Text output keeps the dashed option names as keys.
    for (const auto &[key, value] : fields)
        c.out << key << '\t' << value << Qt::endl;
    return ExitOk;
}

int personsRemove(const Context &c)
{
    QStringList ids;
    for (const QString &id : c.value("persons").split(QLatin1Char(','), Qt::SkipEmptyParts))
        ids << id.trimmed();
    if (ids.isEmpty())
        return c.usage(QStringLiteral("persons remove: --persons ID,... is required"));
    // Without --yes nothing is opened or deleted, and the exit is a usage error.
    if (!c.isSet("yes"))
        return c.usage(QStringLiteral("persons remove deletes the persons with their records, permissions and fingerprints "
                                      "from the station (terminals keep them; \"persons delete\" removes them there): add --yes"));
    if (!c.openDatabase())
        return ExitFailed;
    QStringList unknown;
    // Every id is checked before anything is deleted, so one unknown id stops the whole removal.
    for (const QString &id : ids)
        if (!PersonNumberTaken(c.station.tdm, id))
            unknown << id;
    if (!unknown.isEmpty()) {
        c.err << "no such person: " << unknown.join(QLatin1Char(',')) << "; \"persons list\" shows them" << Qt::endl;
        return ExitFailed;
    }
    QString error;
    // DeletePersons returns the ids it could not remove; an empty list means all of them were
    // removed.
    const QStringList kept = DeletePersons(c.station.tdm, c.station.appDir.path(), ids, {}, &error);
    if (!kept.isEmpty()) {
        c.err << "not removed: " << kept.join(QLatin1Char(',')) << " (" << error << ")" << Qt::endl;
        return ExitFailed;
    }
    return ExitOk;
}

int personsScan(const Context &c)
{
    const QString number = c.value("person");
    const int family = c.station.settings.DeviceType;
    if (const int code = checkNumber(c, number, family))
        return code;
    bool ok = false;
    const int finger = c.value("finger").toInt(&ok);
    const EditorLayout layout = EditorLayoutOf(family);
    // The upper bound is 10 for families that have ten fingers and 2 otherwise, so --finger 3 is
    // refused on a two-finger family.
    if (!ok || finger < 1 || finger > (layout.tenFingers ? 10 : 2))
        return c.usage(QStringLiteral("persons scan: --finger 1-%1 (fingers 3-10 only in families 5, 6, 10 and 11)")
                           .arg(layout.tenFingers ? 10 : 2));
    // The family is checked after the finger option but before the database is opened.
    if (!layout.enrollPageShown) {
        c.err << "the terminals of this station's family keep no fingerprints" << Qt::endl;
        return ExitFailed;
    }
    if (!c.openDatabase())
        return ExitFailed;
    // Only a person of the database: a finger enrolled for nobody would be lost.
    if (!PersonNumberTaken(c.station.tdm, number)) {
        c.err << MessageText(Msg::NoSuchPerson) << " (" << number << "; \"persons add\" adds it first)" << Qt::endl;
        return ExitFailed;
    }
    QString why;
    std::unique_ptr<FingerprintScanner> scanner = LoadScannerLibrary(c.station.appDir.path(), &why);
    // The conditions are checked in order: a missing library, no device, then a failed open; the
    // reason from loading is added only when no scanner object exists.
    if (!scanner || scanner->findDevices() <= 0 || !scanner->openDevice(0)) {
        c.err << MessageText(Msg::ScannerMissing) << (scanner ? QString() : QStringLiteral(" (%1)").arg(why)) << Qt::endl;
        return ExitFailed;
    }
    // From here on, every exit closes device 0, which was opened above.
    const std::optional<QString> identity = scanner->identity(0);
    if (!identity) {
        c.err << "FskGetID fail" << Qt::endl;
        scanner->closeDevice(0);
        return ExitFailed;
    }
    MatchCache cache;
    // Templates are loaded only when 1:N matching is on; otherwise the cache stays empty.
    if (c.station.settings.Enable1N) {
        c.err << MessageText(Msg::LoadingTemplates) << Qt::endl;
        cache.load(*scanner, TemplateFolder(c.station.appDir.path()), {}, {});
        c.err << MessageText(Msg::TemplatesLoaded) << " (" << cache.size() << ")" << Qt::endl;
    }
    // The scanner is polled in real time, whatever clock the command line runs on.
    const Clock &clock = Clock::system();
    FingerEnrollment::Hooks hooks;
    hooks.prompt = [&c](const MessageKey &message, FingerEnrollment::Tone) { c.err << MessageText(message) << Qt::endl; };
    // The scanned images are not shown on the command line, so the image hook does nothing.
    hooks.image = [](int, const QByteArray &) {};
    hooks.pause = [](int ms) { sleepMs(ms); };
    FingerEnrollment enrollment(*scanner, cache, clock, hooks);
    // Nobody at a keyboard may be there to give up: three refused presses end it.
    enrollment.setAttemptLimit(3);
    // The temporary folder and the images written to it are removed when images goes out of scope
    // at the end of the function.
    QTemporaryDir images;
    QString error;
    const FingerEnrollment::Outcome outcome = enrollment.enroll(c.station.appDir.path(), number, finger,
                                                                c.station.settings.Enable1N, ScannerSensorParameter(*identity),
                                                                images.path(), &error);
    // The device is closed before the outcome is reported, whatever the outcome is.
    scanner->closeDevice(0);
    if (outcome == FingerEnrollment::Outcome::NotSaved)
        c.err << MessageText(Msg::EnrollNotSaved).replace(QStringLiteral("%s"), error) << Qt::endl;
    // Any outcome other than Enrolled, including running out of the three attempts, gives
    // ExitFailed.
    return outcome == FingerEnrollment::Outcome::Enrolled ? ExitOk : ExitFailed;
}

int personsImport(const Context &c)
{
    const QString path = c.value("file");
    if (path.isEmpty())
        return c.usage(QStringLiteral("persons import: --file F.csv is required (columns number,name,card,password,department)"));
    // Read as it is imported, never whole: a device such as /dev/zero or a file
    // that is no list of persons ends at the first line that is too long or not text.
    QFile file(path);
    // The file is opened before the database, so an unreadable path fails without touching the
    // database.
    if (!file.open(QIODevice::ReadOnly)) {
        c.err << "cannot read " << path << ": " << file.errorString() << Qt::endl;
        return ExitFailed;
    }
    if (!c.openDatabase())
        return ExitFailed;
    bool known = true;
    const QStringList terminals = terminalsOption(c, &known);
    if (!known)
        return ExitFailed;
    const PersonImportResult r = ImportPersons(c.station.tdm, file, c.station.settings.DeviceType, topDeptName(), terminals);
    for (const PersonImportResult::Refusal &refusal : r.refused)
        c.err << path << ':' << refusal.line << ": " << refusal.reason << Qt::endl;
    if (!r.error.isEmpty()) {
        c.err << path;
        // The line number is printed only when it is positive, for an error that belongs to no
        // line.
        if (r.errorLine > 0)
            c.err << ':' << r.errorLine;
        c.err << ": " << r.error << Qt::endl;
    }
    // Rows before a line that stopped the reading are added: said, so the file can be fixed and imported again.
    if (r.error.isEmpty() || r.added > 0 || !r.refused.isEmpty())
        c.out << r.added << " added, " << r.refused.size() << " refused" << Qt::endl;
    // A single refused row or a stopped read makes the exit ExitFailed, even though the other rows
    // were added.
    return r.refused.isEmpty() && r.error.isEmpty() ? ExitOk : ExitFailed;
}

} // namespace velora::cli
