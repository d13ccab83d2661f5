/*
 * Finds the station folder from the command line, creates it and its subfolders with owner-only
 * modes, and reports station files that other users can read. AppDir cleans its path once in the
 * constructor, so path() and filePath() only need to append names. prepare makes the folder itself
 * before its subfolders. KeepNewFilesPrivate sets the umask for files made later.
 * StationFilesExposure only inspects modes and builds a message with chmod commands; it changes
 * nothing.
 */
#include "store/app_dir.h"

#include "text/messages.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <sys/stat.h>

namespace velora {

namespace {

constexpr QFile::Permissions PrivateFolder = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                                             | QFile::WriteUser | QFile::ExeUser;

} // namespace

AppDir::AppDir(QString path) : m_path(QDir::cleanPath(QFileInfo(path).absoluteFilePath()))
{
    // cleanPath strips any trailing slash, so one is put back for filePath's plain concatenation.
    if (!m_path.endsWith(QLatin1Char('/')))
        m_path.append(QLatin1Char('/'));
}

QString AppDir::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/velora-station");
}

AppDir AppDir::fromArguments(const QStringList &arguments, const QString &defaultDir)
{
    const QString option = QStringLiteral("--app-dir");
    // Index 0 is the program name. The first match wins, and a final --app-dir with no value falls
    // back to defaultDir.
    for (int i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == option && i + 1 < arguments.size())
            return AppDir(arguments[i + 1]);
        if (arguments[i].startsWith(option + QLatin1Char('=')))
            return AppDir(arguments[i].mid(option.size() + 1));
    }
    return AppDir(defaultDir);
}

bool AppDir::prepare(QString *error) const
{
    // The empty name is the station folder itself; it comes first so that the subfolders have a
    // parent.
    for (const QString &sub : {QString(), QStringLiteral("Template"), QStringLiteral("Log"), QStringLiteral("AttPic")}) {
        const QString dir = QDir::cleanPath(m_path + sub);
        if (QFileInfo(dir).isDir())
            continue;
        // The folders above are the user's own and made as the system makes them; the station's
        // are private from the start, whatever the umask, since they are made with these modes.
        const bool made = QDir().mkpath(QFileInfo(dir).absolutePath()) && QDir().mkdir(dir, PrivateFolder);
        // Another program of the station may have made it at the same moment.
        if (!made && !QFileInfo(dir).isDir()) {
            if (error)
                *error = QStringLiteral("cannot create the folder %1").arg(dir);
            return false;
        }
    }
    return true;
}

void KeepNewFilesPrivate()
{
    ::umask(S_IRWXG | S_IRWXO);
}

namespace {

bool readableByOthers(const QFileInfo &info)
{
    const QFile::Permissions others = QFile::ReadGroup | QFile::ReadOther | QFile::ExeGroup | QFile::ExeOther;
    // A folder counts as exposed when group or others may read or enter it; a file counts only
    // when they may read it.
    return info.exists() && (info.permissions() & (info.isDir() ? others : QFile::ReadGroup | QFile::ReadOther));
}

// The modes as chmod takes them, e.g. 0755.
QString modeText(const QString &path)
{
    struct stat s {};
    if (::stat(QFile::encodeName(path).constData(), &s) != 0)
        return {};
    // A st_mode of 0100644 masks to 0644, which prints in octal, padded to three digits, as
    // "0644".
    return QStringLiteral("0%1").arg(s.st_mode & 0777, 3, 8, QLatin1Char('0'));
}

QString shellQuoted(const QString &path)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+:-]+$"));
    // A path made only of these characters is used as is. Any other path is single-quoted, with
    // each ' turned into '\'', so it's becomes 'it'\''s'.
    if (plain.match(path).hasMatch())
        return path;
    QString quoted = path;
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

} // namespace

QString StationFilesExposure(const AppDir &dir, const QString &sqliteFile)
{
    const QString folder = QDir::cleanPath(dir.path());
    QStringList exposed;
    QStringList commands;
    QStringList paths;
    if (!sqliteFile.isEmpty())
        paths << QDir::cleanPath(QFileInfo(sqliteFile).absoluteFilePath());
    paths << QDir::cleanPath(dir.filePath(QStringLiteral("Template")));
    bool inFolder = false;
    for (const QString &path : paths) {
        if (!readableByOthers(QFileInfo(path)))
            continue;
        exposed << QStringLiteral("%1 (%2)").arg(path, modeText(path));
        // Paths inside the station folder are all covered by one recursive chmod of the folder,
        // put first; a path outside it gets its own command.
        if (path.startsWith(folder + QLatin1Char('/')))
            inFolder = true;
        else
            commands << QStringLiteral("chmod go-rwx ") + shellQuoted(path);
    }
    if (exposed.isEmpty())
        return {};
    if (inFolder)
        commands.prepend(QStringLiteral("chmod -R go-rwx ") + shellQuoted(folder));
    QString text = MessageText(Msg::StationFilesReadable);
    // The message has two %s slots: the first takes the exposed paths with their modes, the second
    // the commands.
    const qsizetype first = text.indexOf(QStringLiteral("%s"));
    if (first >= 0)
        text.replace(first, 2, exposed.join(QStringLiteral(", ")));
    const qsizetype second = text.indexOf(QStringLiteral("%s"));
    if (second >= 0)
        text.replace(second, 2, commands.join(QStringLiteral("; ")));
    return text;
}

} // namespace velora
