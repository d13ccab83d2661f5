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

    // Creates the folder and its Template/, Log/ and AttPic/ when missing. False
    // (with the reason) when one of them cannot be made.
    bool prepare(QString *error = nullptr) const;

private:
    QString m_path;
};

} // namespace velora
