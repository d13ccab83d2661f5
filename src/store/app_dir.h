#pragma once

#include <QString>
#include <QStringList>

namespace velora {

// The station folder: settings, language files, the database, Log/, Template/
// and AttPic/ all live in it. By default it is the user's own folder in the
// XDG data home, the same for the desktop program and velora-cli, so both see
// the same terminals and records; every entry point takes --app-dir DIR (tests
// and several stations on one machine need it).
class AppDir {
public:
    AppDir() = default;
    explicit AppDir(QString path);

    // --app-dir DIR or --app-dir=DIR from the arguments, else defaultDir.
    static AppDir fromArguments(const QStringList &arguments, const QString &defaultDir = defaultPath());
    // $XDG_DATA_HOME/velora-station, ~/.local/share/velora-station without it.
    static QString defaultPath();

    // The folder, always ending in '/'.
    QString path() const { return m_path; }
    QString filePath(const QString &name) const { return m_path + name; }
    QString settingsFile() const { return filePath(QStringLiteral("ZADeriz.dat")); }
    QString logDir() const { return filePath(QStringLiteral("Log")); }

    // Creates the folder and its Template/, Log/ and AttPic/ when missing, each
    // the user's alone (0700); folders already there keep their modes. False
    // (with the reason) when one of them cannot be made.
    bool prepare(QString *error = nullptr) const;

private:
    QString m_path;
};

// The station keeps personal data (names, fingerprints, photos, clock-ins):
// every file and folder it creates is its user's alone, 0600 and 0700. Called
// first in each program's main; it sets the process's umask, which the
// libraries that create files (SQLite, libxlsxwriter, Qt's save files) follow.
void KeepNewFilesPrivate();

// What to tell the operator when other users can read the database file
// (sqliteFile; empty for a database server) or the Template folder of a
// station folder made before: which of them, and the command that makes them
// private. Empty when neither is readable by others. The modes are left as
// they are: the operator may have meant them.
QString StationFilesExposure(const AppDir &dir, const QString &sqliteFile);

} // namespace velora
