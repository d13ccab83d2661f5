// Walks every key the station looks up in a language file and holds the
// shipped English.ini against them. The keys come from two places:
//  - the built-in tables of the source: every MessageKey (section Message),
//    every ResourceKey (section Resource) and every LangText call written out
//    with literal section, key and default;
//  - the lookups the program makes while the main window and every dialog are
//    built and relabelled, written down by a LanguageLookupRecorder (keys made
//    of object names, item lists, grid columns, menus).
// A dialog section named in the source that the walk never opened fails the
// test too, so a new dialog cannot slip past it.

#include "app/cli/cli.h"
#include "app/window/about_dialog.h"
#include "app/window/download_schedule_dialog.h"
#include "app/window/login_dialog.h"
#include "app/window/main_window.h"
#include "app/window/password_dialog.h"
#include "app/window/persons_tab.h"
#include "app/window/real_time_tab.h"
#include "app/window/ribbon.h"
#include "app/window/terminal_band.h"
#include "app/window/terminals_tab.h"
#include "common/ini_file.h"
#include "export/export_messages.h"
#include "export/export_options.h"
#include "personnel/departments.h"
#include "personnel/match_cache.h"
#include "personnel/widgets/camera_dialog.h"
#include "personnel/widgets/copy_permissions_dialog.h"
#include "personnel/widgets/dept_name_dialog.h"
#include "personnel/widgets/move_persons_dialog.h"
#include "personnel/widgets/permission_dialog.h"
#include "personnel/widgets/person_editor_dialog.h"
#include "personnel/widgets/photo_edit_dialog.h"
#include "records/att_flag.h"
#include "records/record_query.h"
#include "store/base_parameters.h"
#include "store/terminal_registry.h"
#include "store/widgets/base_parameters_dialog.h"
#include "store/widgets/database_dialog.h"
#include "store/widgets/terminal_dialog.h"
#include "terminal_config/machine_info_file.h"
#include "terminal_config/network_settings.h"
#include "terminal_config/operation_logs.h"
#include "terminal_config/widgets/bell_dialog.h"
#include "terminal_config/widgets/door_zone_dialog.h"
#include "terminal_config/widgets/machine_number_dialog.h"
#include "terminal_config/widgets/message_dialog.h"
#include "terminal_config/widgets/network_dialog.h"
#include "terminal_config/widgets/operation_log_dialog.h"
#include "terminal_config/widgets/parameters_dialog.h"
#include "terminal_config/widgets/photo_dialog.h"
#include "terminal_config/widgets/status_list_dialog.h"
#include "terminal_config/widgets/status_switch_dialog.h"
#include "terminal_config/widgets/unit_info_dialog.h"
#include "text/lang_text.h"
#include "text/lang_value.h"
#include "text/resources.h"
#include "ui/localize_main_form.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QComboBox>
#include <QDirIterator>
#include <QHash>
#include <QMap>
#include <QMenu>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <memory>
#include <numeric>

using namespace velora;

namespace {

// Built from the VELORA_SOURCE_DIR compile definition, so the test reads the source tree and its
// lang/English.ini directly.
const QString SourceDir = QStringLiteral(VELORA_SOURCE_DIR);
const QString EnglishFile = SourceDir + QStringLiteral("/lang/English.ini");

// A key the station looks up, with the built-in text and where it was seen.
struct WantedKey {
    QString section;
    QString key;
    QString builtIn;
    QString seenIn;
};

// Keys are unique by section and key without regard to case, and the first sighting wins. Source
// keys are collected before the window walk, so a source default and file are kept over a
// walk-recorded one for the same key.
class WantedKeys {
public:
    void add(const QString &section, const QString &key, const QString &builtIn, const QString &seenIn)
    {
        // The newline keeps a section and a key apart, so that section "ab" with key "c" does not
        // collide with section "a" with key "bc".
        const QString id = section.toCaseFolded() + QLatin1Char('\n') + key.toCaseFolded();
        if (!m_keys.contains(id))
            m_keys.insert(id, {section, key, builtIn, seenIn});
    }
    // Returned in map order, that is by case-folded section, then key.
    QList<WantedKey> all() const { return m_keys.values(); }
    // A linear scan that compares sections case-insensitively, like the map ids do.
    bool hasSection(const QString &section) const
    {
        for (const WantedKey &k : m_keys)
            if (k.section.compare(section, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    }

private:
    QMap<QString, WantedKey> m_keys;  // sorted by section, then key
};

// A file that cannot be opened reads as an empty string, which matches no pattern and adds
// nothing.
QString ReadSource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every .h and .cpp under src, searched recursively. Sorting fixes the walk order, which decides
// the file recorded in seenIn when a key appears in several files.
QStringList SourceFiles()
{
    QStringList files;
    QDirIterator it(SourceDir + QStringLiteral("/src"), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

// The text of C++ string literals as written in the source: "a" "b" -> ab.
QString Unescape(const QString &literals)
{
    // Matches one string literal, optionally u-prefixed, and captures its body with escaped
    // characters left in place. Adjacent pieces are joined before escapes are read, so u"a\n" u"b"
    // becomes a, a newline, and b.
    static const QRegularExpression piece(QStringLiteral("u?\"((?:[^\"\\\\]|\\\\.)*)\""));
    QString joined;
    for (auto m = piece.globalMatch(literals); m.hasNext();)
        joined += m.next().captured(1);
    QString text;
    for (int i = 0; i < joined.size(); ++i) {
        // A lone backslash at the very end is kept as it is.
        if (joined[i] != QLatin1Char('\\') || i + 1 == joined.size()) {
            text += joined[i];
            continue;
        }
        const QChar next = joined[++i];
        if (next == QLatin1Char('n'))
            text += QLatin1Char('\n');
        else if (next == QLatin1Char('r'))
            text += QLatin1Char('\r');
        else if (next == QLatin1Char('t'))
            text += QLatin1Char('\t');
        else
            text += next;
    }
    return text;
}

// Every key of the built-in tables and every LangText call written out in full.
// Definitions the pattern cannot read are returned in unreadable.
void CollectSourceKeys(WantedKeys &keys, QStringList *unreadable, QStringList *dialogSections)
{
    // Reads definitions of the form MessageKey Name{"Key", u"..." u"..."}. Capture 1 is the kind,
    // 3 the key, and 4 the chain of u-prefixed literals holding the built-in text.
    static const QRegularExpression definition(
        QStringLiteral("(MessageKey|ResourceKey)\\s+(\\w+)\\s*\\{\\s*\"([^\"]+)\"\\s*,\\s*((?:u\"(?:[^\"\\\\]|\\\\.)*\"\\s*)+)\\}"));
    // Matches the start of every definition, whatever follows. Comparing this count with the
    // readable ones catches forms the full pattern misses: a file with three definitions of which
    // two parse is reported as "3 definitions, 2 readable".
    static const QRegularExpression anyDefinition(QStringLiteral("\\b(MessageKey|ResourceKey)\\s+\\w+\\s*\\{"));
    // The section written out, or named by a constant of the same file (kResource = QStringLiteral("Resource")).
    static const QRegularExpression literalCall(QStringLiteral(
        "LangText\\(\\s*(?:QStringLiteral\\(\"(\\w+)\"\\)|(\\w+))\\s*,\\s*QStringLiteral\\(\"([^\"]+)\"\\)\\s*,\\s*"
        "(QStringLiteral\\(\\s*\"(?:[^\"\\\\]|\\\\.)*\"\\s*\\))\\s*\\)"));
    // Matches both name = QStringLiteral("X") and name(QStringLiteral("X")). The table is built
    // per file, so a constant defined in another file stays unresolved.
    static const QRegularExpression sectionConstant(
        QStringLiteral("\\b(\\w+)\\s*(?:=\\s*|\\()QStringLiteral\\(\"(\\w+)\"\\)"));
    // A literal starting with Frm and letters, ended by a quote or a dot, so both "FrmSet" and a
    // key like "FrmSet.Caption" yield FrmSet.
    static const QRegularExpression dialogName(QStringLiteral("\"(Frm[A-Za-z]+)[\".]"));
    for (const QString &path : SourceFiles()) {
        const QString source = ReadSource(path);
        const QString where = QDir(SourceDir).relativeFilePath(path);
        int read = 0;
        for (auto m = definition.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            // MessageKey definitions belong to section Message; ResourceKey definitions belong to
            // section Resource.
            const QString section = match.captured(1) == QLatin1String("MessageKey") ? QStringLiteral("Message")
                                                                                      : QStringLiteral("Resource");
            keys.add(section, match.captured(3), Unescape(match.captured(4)), where);
            ++read;
        }
        int defined = 0;
        // The iterator is advanced in the loop step because only the number of matches is needed.
        for (auto m = anyDefinition.globalMatch(source); m.hasNext(); m.next())
            ++defined;
        if (defined != read)
            *unreadable << QStringLiteral("%1: %2 definitions, %3 readable").arg(where).arg(defined).arg(read);
        // Constants are rebuilt for each file, matching how sectionConstant is read.
        QHash<QString, QString> constants;
        for (auto m = sectionConstant.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            constants.insert(match.captured(1), match.captured(2));
        }
        for (auto m = literalCall.globalMatch(source); m.hasNext();) {
            const auto match = m.next();
            // hasCaptured(1) tells which alternative matched: a literal section, or an identifier
            // looked up in this file's constants.
            const QString section = match.hasCaptured(1) ? match.captured(1) : constants.value(match.captured(2));
            // An empty lookup result means the identifier names no constant in this file, so the
            // call's section cannot be known.
            if (section.isEmpty())
                *unreadable << QStringLiteral("%1: LangText with the section %2, which the file does not define")
                                   .arg(where, match.captured(2));
            else
                keys.add(section, match.captured(3), Unescape(match.captured(4)), where);
        }
        for (auto m = dialogName.globalMatch(source); m.hasNext();)
            dialogSections->append(m.next().captured(1));
    }
    // A dialog name appears in many keys and files; each section is kept once.
    dialogSections->removeDuplicates();
}

// A text as a language file writes it: line breaks as the escape \r\n.
QString AsFileValue(QString text)
{
    // \r\n is replaced first so the following bare-newline pass does not turn it into \r\r\n. For
    // example "a\r\nb\nc" becomes a\r\nb\r\nc with literal backslashes.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\\r\\n"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\r\\n"));
    return text;
}

// The placeholders a text carries for the program to fill in, sorted.
QStringList Placeholders(const QString &text)
{
    // Covers %1 to %9 and %s, %d, %r, %n. Sorting lets a translation reorder them: "%2 of %1"
    // yields [%1, %2], the same as "%1 of %2".
    static const QRegularExpression placeholder(QStringLiteral("%(?:\\d|[sdrn])"));
    QStringList found;
    for (auto m = placeholder.globalMatch(text); m.hasNext();)
        found << m.next().captured(0);
    found.sort();
    return found;
}

TerminalForm TerminalOfMode(int mode)
{
    TerminalForm f;
    f.number = QString::number(mode + 1);
    f.id = QString::number(mode + 101);
    f.name = QStringLiteral("门口%1").arg(mode + 1);
    f.linkMode = mode;
    f.ip = QStringLiteral("192.168.1.%1").arg(mode + 1);
    f.comIndex = 2;
    f.group = mode;
    return f;
}

// The walk: the main window, its menus, tables and every dialog, built and
// relabelled while the recorder listens.
void WalkWindows(const QString &appDir, LanguageLookupRecorder &recorder, WantedKeys &keys)
{
    MainWindow window{AppDir(appDir)};
    // QVERIFY and QCOMPARE in this void helper return only from the helper; the caller checks
    // currentTestFailed afterwards.
    QVERIFY(window.startUp());
    Station &station = window.station();
    TerminalRegistry registry(station.tdm.database());
    // One terminal for each link mode 0 to 4, so the texts that differ by mode are looked up too.
    for (int mode = 0; mode <= 4; ++mode)
        QCOMPARE(registry.add(TerminalOfMode(mode)), TerminalRegistry::Result::Saved);
    station.loadTerminalList();
    window.resize(1280, 800);
    window.show();

    LocalizeMainForm(&window);
    // Asking for every shown cell and every terminal hint makes the list look up the texts its
    // columns use.
    for (int row = 0; row < station.list.rowCount(); ++row) {
        for (int column = 0; column < station.list.columnCount(); ++column)
            station.list.row(row).shownCell(column);
        TerminalHint(station.list.row(row));
    }
    // Each menu is built and destroyed at once by the temporary unique_ptr; only the lookups made
    // while building it matter.
    std::unique_ptr<QMenu>(window.terminalsTab().makeTerminalMenu(&window));
    std::unique_ptr<QMenu>(window.personsTab().makeDeptMenu(&window));
    std::unique_ptr<QMenu>(window.personsTab().makePersonMenu(&window));
    // Header texts are asked column by column so each caption lookup is recorded.
    const QAbstractItemModel *realTime = window.realTimeTab().grid()->model();
    for (int column = 0; column < realTime->columnCount(); ++column)
        realTime->headerData(column, Qt::Horizontal, Qt::DisplayRole);
    // These calls are made only for the lookups they trigger; their results are discarded.
    RecordQueryModel::columnCaptions();
    ExportFieldDescriptions();
    for (ExportFormat format : {ExportFormat::Text, ExportFormat::Csv, ExportFormat::Xls, ExportFormat::Xlsx})
        ExportFileFilter(format);
    OperatorNumberText(QString::number(OperationLog::OverTheLink));
    OperatorNameText(QStringLiteral("0"), {});
    AttFlagNames();

    TerminalSession &session = station.session;
    TDM &tdm = station.tdm;
    MachineInfoFile machineInfo = MachineInfoFile::in(station.appDir);
    const QString model = QStringLiteral("X628");
    // Lives longer than the person editors below.
    MatchCache cache;
    PersonEditorSetup editor;
    editor.dm = &tdm;
    editor.appDir = appDir;
    editor.cache = &cache;
    QVERIFY(BuildDeptTree(tdm, ResourceText(Res::CompanyName), &editor.depts));
    // Declared after the window, so these dialogs are deleted before it. Deleting a child QObject
    // removes it from its parent, so the window does not delete them a second time.
    std::vector<std::unique_ptr<QDialog>> dialogs;
    dialogs.emplace_back(new TerminalDialog(TerminalDialog::Mode::Add, registry, &window));
    dialogs.emplace_back(new TerminalDialog(TerminalDialog::Mode::Modify, registry, &window));
    dialogs.emplace_back(new DeptNameDialog(QString(), &window));
    dialogs.emplace_back(new MovePersonsDialog(tdm, &window));
    dialogs.emplace_back(new PermissionDialog(tdm, {QStringLiteral("1")}, &window));
    dialogs.emplace_back(new CopyPermissionsDialog(tdm, {QStringLiteral("1")}, &window));
    dialogs.emplace_back(new BellDialog(session, machineInfo, &window));
    dialogs.emplace_back(new DoorZoneDialog(session, machineInfo, &window));
    dialogs.emplace_back(new MachineNumberDialog(session, 0, model, 1, &window));
    dialogs.emplace_back(new MessageDialog(session, &tdm, tdm.MemMessage(), &window));
    dialogs.emplace_back(new NetworkDialog(session, 0, NetworkSettings{}, &tdm, &window));
    dialogs.emplace_back(new OperationLogDialog(tdm, 101, QDate(2026, 3, 2), &window));
    dialogs.emplace_back(new PhotoDialog(session, &tdm, tdm.MemAttPic(), station.appDir.filePath("AttPic"), &window));
    dialogs.emplace_back(new StatusListDialog(session, tdm, station.statusCache, &window));
    dialogs.emplace_back(new StatusSwitchDialog(session, station.statusCache, &window));
    dialogs.emplace_back(new LoginDialog(QString(), Qt::white, Qt::black, &window));
    dialogs.emplace_back(new PasswordDialog(QString(), &window));
    dialogs.emplace_back(new DownloadScheduleDialog(tdm, &window));
    dialogs.emplace_back(new PictureDialog(QByteArray(), &window));
    dialogs.emplace_back(new CameraDialog(&window));
    dialogs.emplace_back(new BaseParametersDialog(BaseParameters::of(station.settings), {}, &window));
    dialogs.emplace_back(new DatabaseDialog(station.settings.dbConnection(station.appDir), {}, &window));
    dialogs.emplace_back(new AboutDialog(station.appDir.path(), QStringLiteral("SQLite"), &window));
    // The family decides some of the parameter, identity and person editor dialogs' texts.
    for (int family = 0; family <= 11; ++family) {
        dialogs.emplace_back(new ParametersDialog(session, family, model, machineInfo, &window));
        dialogs.emplace_back(new UnitInfoDialog(session, family, &window));
        editor.family = family;
        dialogs.emplace_back(new PersonEditorDialog(editor, PersonEditorDialog::Mode::Add, {}, &window));
    }
    // Every dialog relabels itself when shown.
    for (const auto &dialog : dialogs) {
        dialog->show();
        dialog->hide();
    }
    // Setting VELORA_LIST_LOOKUPS prints every recorded lookup as section|key|default, to show
    // what the walk reached.
    if (qEnvironmentVariableIsSet("VELORA_LIST_LOOKUPS"))
        for (const LanguageLookup &lookup : recorder.lookups())
            qInfo("%s|%s|%s", qPrintable(lookup.section), qPrintable(lookup.key), qPrintable(lookup.defaultText));
    // Added after the source keys, so a key already read from the source keeps its source default
    // and file.
    for (const LanguageLookup &lookup : recorder.lookups())
        keys.add(lookup.section, lookup.key, lookup.defaultText, QStringLiteral("the window walk"));
}

} // namespace

// Screenshots go next to the test program, for a person to look at.
void SaveShot(QWidget &widget, const QString &name)
{
    QVERIFY(widget.grab().save(QDir(QCoreApplication::applicationDirPath()).filePath(name + QStringLiteral(".png"))));
}

// The program's shipped language files, where a built station finds them.
struct ShippedLanguages {
    // Points the station at the source tree's language files. The destructor unsets the variable
    // so later tests do not inherit it.
    ShippedLanguages() { qputenv("VELORA_LANG_DIR", QFile::encodeName(SourceDir + QStringLiteral("/lang"))); }
    ~ShippedLanguages() { qunsetenv("VELORA_LANG_DIR"); }
};

struct DesktopLocale {
    // Sets the process default locale in place of the desktop's for the object's lifetime, then
    // restores the C locale.
    explicit DesktopLocale(const QString &name) { QLocale::setDefault(QLocale(name)); }
    ~DesktopLocale() { QLocale::setDefault(QLocale::c()); }
};

class TestEnglishLanguage : public QObject {
    Q_OBJECT
private slots:
    void englishFileHasEveryKey();
    void firstStartFollowsTheDesktop_data();
    void firstStartFollowsTheDesktop();
    void storedLanguageWins();
    void commandLineFollowsTheDesktop_data();
    void commandLineFollowsTheDesktop();
    void englishScreens();
};

// A French desktop falls back to English; a Chinese desktop starts in Chinese. The window title
// follows the language chosen.
void TestEnglishLanguage::firstStartFollowsTheDesktop_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("title");
    QTest::newRow("English desktop") << "en_US" << "English" << "Velora Station V3.9.8";
    QTest::newRow("French desktop") << "fr_FR" << "English" << "Velora Station V3.9.8";
    QTest::newRow("Chinese desktop") << "zh_CN" << "Chinese" << QString::fromUtf8("通讯软件 V3.9.8");
}

void TestEnglishLanguage::firstStartFollowsTheDesktop()
{
    QFETCH(QString, locale);
    QFETCH(QString, language);
    QFETCH(QString, title);
    // Created before the window so the language directory and locale are already in force when
    // startUp picks a language.
    const ShippedLanguages shipped;
    const DesktopLocale desktop(locale);
    QTemporaryDir dir;
    {
        MainWindow window{AppDir(dir.path())};
        QVERIFY(window.startUp());
        // The shipped file reached the new station, and the list offers it.
        QVERIFY(QFile::exists(QDir(dir.path()).filePath(QStringLiteral("English.ini"))));
        const auto *list = window.findChild<QComboBox *>(QStringLiteral("C_Language"));
        QVERIFY(list);
        QVERIFY(list->findText(QStringLiteral("English")) >= 0);
        QVERIFY(list->findText(QStringLiteral("Chinese")) >= 0);
        QCOMPARE(list->currentText(), language);
        QCOMPARE(window.windowTitle(), title);
        window.shutDown();
    }
    // The choice is stored at exit; the next start keeps it whatever the desktop says.
    const QString stored = IniFile(QDir(dir.path()).filePath(QStringLiteral("ZADeriz.dat"))).value(QStringLiteral("SYSCONTROL"), QStringLiteral("Language"), QString());
    QCOMPARE(stored, language);
}

void TestEnglishLanguage::storedLanguageWins()
{
    const ShippedLanguages shipped;
    const DesktopLocale desktop(QStringLiteral("en_US"));
    QTemporaryDir dir;
    // Chinese is stored beforehand, so an English desktop must not override it.
    IniFile(QDir(dir.path()).filePath(QStringLiteral("ZADeriz.dat")))
        .setValue(QStringLiteral("SYSCONTROL"), QStringLiteral("Language"), QStringLiteral("Chinese"));
    MainWindow window{AppDir(dir.path())};
    QVERIFY(window.startUp());
    QCOMPARE(window.windowTitle(), QString::fromUtf8("通讯软件 V3.9.8"));
}

void TestEnglishLanguage::commandLineFollowsTheDesktop_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("message");
    QTest::newRow("English desktop") << "en_US" << "The terminal no. or terminal ID already exists!";
    QTest::newRow("German desktop") << "de_DE" << "The terminal no. or terminal ID already exists!";
    QTest::newRow("Chinese desktop") << "zh_CN" << QString::fromUtf8("机器编号或机器序号已经存在！");
}

// velora-cli speaks the language the window would start in: its station
// messages come from the same language file (its own help is English).
void TestEnglishLanguage::commandLineFollowsTheDesktop()
{
    QFETCH(QString, locale);
    QFETCH(QString, message);
    const ShippedLanguages shipped;
    const DesktopLocale desktop(locale);
    QTemporaryDir dir;
    // Runs the command line against the temporary app directory. Standard output goes to a
    // throw-away string and standard error into err; the flush puts buffered text into err before
    // it is checked.
    auto run = [&dir](const QStringList &arguments, QString *err) {
        QString out;
        QTextStream outStream(&out);
        QTextStream errStream(err);
        const int code = cli::run(QStringList{QStringLiteral("velora-cli"), QStringLiteral("--app-dir"), dir.path()} + arguments,
                                  cli::Console{outStream, errStream, false, Clock::system()});
        errStream.flush();
        return code;
    };
    // The same number and id are added twice: the first call succeeds and the second fails with
    // the duplicate message in the desktop's language.
    const QStringList add{QStringLiteral("terminal"), QStringLiteral("add"),  QStringLiteral("--number"),
                          QStringLiteral("1"),        QStringLiteral("--id"), QStringLiteral("1"),
                          QStringLiteral("--name"),   QStringLiteral("Gate"), QStringLiteral("--link"),
                          QStringLiteral("1"),        QStringLiteral("--address"), QStringLiteral("192.168.1.20")};
    QString err;
    QCOMPARE(run(add, &err), 0);
    err.clear();
    QVERIFY(run(add, &err) != 0);
    QVERIFY2(err.contains(message), qPrintable(err));
}

void TestEnglishLanguage::englishScreens()
{
    const ShippedLanguages shipped;
    const DesktopLocale desktop(QStringLiteral("en_GB"));
    QTemporaryDir dir;
    MainWindow window{AppDir(dir.path())};
    QVERIFY(window.startUp());
    Station &station = window.station();
    TerminalRegistry registry(station.tdm.database());
    for (int mode = 0; mode <= 4; ++mode)
        QCOMPARE(registry.add(TerminalOfMode(mode)), TerminalRegistry::Result::Saved);
    station.loadTerminalList();
    window.show();
    // Each page is shot at both sizes, under names such as english_main_records_1024x600.
    // processEvents lets the page switch lay out and paint before the grab.
    for (const QSize size : {QSize(1280, 800), QSize(1024, 600)}) {
        window.resize(size);
        const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());
        const QList<QPair<int, QString>> pages = {{MainWindow::TerminalsPage, QStringLiteral("terminals")},
                                                  {MainWindow::RealTimePage, QStringLiteral("real_time")},
                                                  {MainWindow::PersonsPage, QStringLiteral("persons")},
                                                  {MainWindow::RecordsPage, QStringLiteral("records")},
                                                  {MainWindow::UsbDiskPage, QStringLiteral("usb_disk")}};
        for (const auto &[page, name] : pages) {
            window.ribbon().setCurrentIndex(page);
            QCoreApplication::processEvents();
            SaveShot(window, QStringLiteral("english_main_") + name + suffix);
        }
    }
    MachineInfoFile machineInfo = MachineInfoFile::in(station.appDir);
    MatchCache cache;
    PersonEditorSetup editor;
    editor.dm = &station.tdm;
    editor.appDir = dir.path();
    editor.cache = &cache;
    QVERIFY(BuildDeptTree(station.tdm, ResourceText(Res::CompanyName), &editor.depts));
    // Each dialog is paired with the name its screenshot is saved under.
    std::vector<std::pair<QString, std::unique_ptr<QDialog>>> dialogs;
    dialogs.emplace_back(QStringLiteral("english_person_editor"),
                         new PersonEditorDialog(editor, PersonEditorDialog::Mode::Add, {}, &window));
    dialogs.emplace_back(QStringLiteral("english_terminal_dialog"),
                         new TerminalDialog(TerminalDialog::Mode::Add, registry, &window));
    dialogs.emplace_back(QStringLiteral("english_parameters_dialog"),
                         new ParametersDialog(station.session, 0, QStringLiteral("X628"), machineInfo, &window));
    dialogs.emplace_back(QStringLiteral("english_message_dialog"),
                         new MessageDialog(station.session, &station.tdm, station.tdm.MemMessage(), &window));
    dialogs.emplace_back(QStringLiteral("english_network_dialog"),
                         new NetworkDialog(station.session, 0, NetworkSettings{}, &station.tdm, &window));
    dialogs.emplace_back(QStringLiteral("english_door_zone_dialog"), new DoorZoneDialog(station.session, machineInfo, &window));
    for (auto &[name, dialog] : dialogs) {
        dialog->show();
        QCoreApplication::processEvents();
        SaveShot(*dialog, name);
        dialog->hide();
    }
}

void TestEnglishLanguage::englishFileHasEveryKey()
{
    // Answers every message box raised during the walk without recording it.
    SetMessageBoxHook([](MessageKind, const QString &, const QString &) { return false; });
    WantedKeys keys;
    QStringList unreadable;
    QStringList dialogSections;
    CollectSourceKeys(keys, &unreadable, &dialogSections);
    // Source lookups the patterns cannot read must be rewritten first; otherwise their keys would
    // silently go unchecked.
    QVERIFY2(unreadable.isEmpty(),
             qPrintable(QStringLiteral("Write these lookups so the walk can read them (MessageKey or ResourceKey Name{\"Key\", u\"text\"}, "
                                       "or a section the file names):\n")
                        + unreadable.join(QLatin1Char('\n'))));
    {
        // The scope ends the temporary directory and the recorder before the checks. Any failure
        // inside WalkWindows is picked up here, because its QVERIFY only left the helper.
        QTemporaryDir dir;
        LanguageLookupRecorder recorder;
        WalkWindows(dir.path(), recorder, keys);
        if (QTest::currentTestFailed())
            return;
    }
    SetMessageBoxHook({});

    // Every Frm name found in the source must have at least one wanted key in its section. A
    // dialog named in the source but never built gives no such key and is listed.
    QStringList unwalked;
    for (const QString &section : dialogSections)
        if (!keys.hasSection(section))
            unwalked << section;
    QVERIFY2(unwalked.isEmpty(), qPrintable(QStringLiteral("Dialogs the walk never opened (build them in WalkWindows): ")
                                            + unwalked.join(QStringLiteral(", "))));

    // The file itself: the wide INI reader takes UTF-16 with a byte-order mark
    // or the ANSI code page, and English needs nothing beyond ASCII.
    QFile file(EnglishFile);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(EnglishFile));
    const QByteArray bytes = file.readAll();
    // Either byte-order mark counts as UTF-16. Otherwise every byte must be ASCII, and a failure
    // reports the byte offset and its line, counted as newlines before it plus one.
    const bool utf16 = bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF");
    if (!utf16)
        for (int i = 0; i < bytes.size(); ++i)
            QVERIFY2(static_cast<unsigned char>(bytes[i]) < 0x80,
                     qPrintable(QStringLiteral("English.ini is neither ASCII nor UTF-16 with a byte-order mark "
                                               "(byte %1, line %2)")
                                    .arg(i)
                                    .arg(bytes.left(i).count('\n') + 1)));
    const IniDocument english = IniFile(EnglishFile).load();

    // A QMap keeps the report grouped and ordered by section.
    QMap<QString, QStringList> missing;  // by section: ready-to-paste lines with the built-in texts
    QStringList wrong;
    int checked = 0;
    for (const WantedKey &wanted : keys.all()) {
        // An empty built-in text (a picture frame, a scroll arrow) shows nothing in any language.
        if (wanted.builtIn.trimmed().isEmpty())
            continue;
        const std::optional<QString> value = english.value(wanted.section, wanted.key);
        // An absent or empty value is missing. It is reported as Key=text with the built-in text
        // in the file's escape form, ready to paste.
        if (!value || value->isEmpty()) {
            missing[wanted.section] << wanted.key + QLatin1Char('=') + AsFileValue(wanted.builtIn);
            continue;
        }
        ++checked;
        const QString where = QStringLiteral("[%1] %2 (%3)").arg(wanted.section, wanted.key, wanted.seenIn);
        // The length limit applies to the raw value as written in the file, before escapes are
        // expanded.
        if (value->size() > LanguageValueLimit)
            wrong << where + QStringLiteral(": longer than %1 characters").arg(LanguageValueLimit);
        const QString text = ExpandLineBreakEscapes(*value);
        // The program fills in exactly what the built-in text leaves open.
        const QStringList own = Placeholders(text);
        const QStringList builtIn = Placeholders(wanted.builtIn);
        if (own != builtIn)
            wrong << where + QStringLiteral(": placeholders %1, the built-in text has %2")
                                 .arg(own.join(QLatin1Char(' ')), builtIn.join(QLatin1Char(' ')));
        // Item-list keys, matched case-insensitively on the suffix, must split into as many items
        // as the built-in list. Escapes are expanded on both sides before splitting.
        if (wanted.key.endsWith(QLatin1String(".Items.Text"), Qt::CaseInsensitive)
            || wanted.key.endsWith(QLatin1String(".Items.Text2"), Qt::CaseInsensitive)) {
            const qsizetype items = SplitItemText(text).size();
            const qsizetype builtInItems = SplitItemText(ExpandLineBreakEscapes(wanted.builtIn)).size();
            if (items != builtInItems)
                wrong << where + QStringLiteral(": %1 items, the program has %2").arg(items).arg(builtInItems);
        }
    }
    // Test output cuts long messages short: the missing lines go out one by one,
    // and into a file beside the test program, ready to paste and translate.
    QString report;
    // One block per section: a [Section] header followed by its Key=text lines.
    for (auto it = missing.cbegin(); it != missing.cend(); ++it)
        report += QStringLiteral("[%1]\n%2\n").arg(it.key(), it.value().join(QLatin1Char('\n')));
    if (!missing.isEmpty()) {
        const QString reportFile = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("English.missing.ini"));
        QFile out(reportFile);
        if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            out.write(report.toUtf8());
        for (const QString &line : report.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            qWarning("%s", qPrintable(line));
        // Total missing keys across all sections.
        const qsizetype count = std::accumulate(missing.cbegin(), missing.cend(), qsizetype(0),
                                                [](qsizetype n, const QStringList &l) { return n + l.size(); });
        QFAIL(qPrintable(QStringLiteral("lang/English.ini lacks %1 keys, listed above with their built-in texts "
                                        "and written to %2; add them with English texts")
                             .arg(count)
                             .arg(reportFile)));
    }
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QLatin1Char('\n'))));
    // A floor of 500 checked keys catches a walk or a pattern change that quietly finds far fewer
    // keys.
    QVERIFY(checked > 500);
    qInfo("%d keys checked", checked);
}

QTEST_MAIN(TestEnglishLanguage)
#include "test_english_language.moc"
