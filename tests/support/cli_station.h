#pragma once

// velora-cli run in process on a station folder of its own, with a stopped
// clock, for the command-line tests.

#include "common/clock.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velora::test {

// What one run of velora-cli returned and printed.
struct CliOutcome {
    int exitCode = -1;
    QString outText;  // standard output as printed
    QString errText;  // standard error as printed
    QStringList out;  // the non-empty lines of standard output
    QStringList err;  // the non-empty lines of standard error
};

// Runs "velora-cli --app-dir APP_DIR ARGUMENTS..." in process; commands that
// read a password read the process's standard input.
CliOutcome runCli(const QString &appDir, const Clock &clock, const QStringList &arguments);
// The same, with commands reading `input` instead of standard input.
CliOutcome runCli(const QString &appDir, const Clock &clock, const QStringList &arguments, const QByteArray &input);

// A TCP port on the loopback address that was free when asked: the station's
// NETPort, on which the simulated terminals listen at their own addresses.
quint16 freeLocalPort();

// An empty station folder and the clock its commands see (2 March 2026, 09:30
// unless told otherwise).
struct CliStationFolder {
    QTemporaryDir dir;
    ManualClock clock;

    explicit CliStationFolder(const QDateTime &now = QDateTime(QDate(2026, 3, 2), QTime(9, 30, 0))) : clock(now) {}

    CliOutcome run(const QStringList &arguments) { return runCli(dir.path(), clock, arguments); }
    CliOutcome run(const QStringList &arguments, const QByteArray &input) { return runCli(dir.path(), clock, arguments, input); }

    // Writes the station's settings file, ZADeriz.dat, with the text given.
    bool writeSettings(const QString &text) const;
    // The settings of a station that reaches network terminals on `port`,
    // answers within a second, followed by `more`.
    bool writeNetworkSettings(quint16 port, const QString &more = {}) const;
    // "terminal add" of network terminal NUMBER (its id the same number) at
    // `address`: velora-cli's exit code.
    int addTerminal(const QString &number, const QString &name, const QString &address);
};

} // namespace velora::test
