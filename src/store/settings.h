#pragma once

#include "link/link_transport.h"
#include "platform/serial_port_map.h"
#include "store/attendance_rules.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <initializer_list>

namespace velora {

class AppDir;
class IniDocument;
class IniFile;
struct DbConnection;

// The station's settings, held in memory under their ZADeriz.dat key names.
struct Settings {
    // [System]
    QString Style = QStringLiteral("Blue");
    bool Enable1N = false;
    int FormWidth = 0;   // 0: the screen's width
    int FormHeight = 0;  // 0: the screen's height − 30
    int DeviceType = 0;
    // The code page standing for the system ANSI code page (names on terminals,
    // language files and settings files written by older stations).
    int AnsiCodePage = 936;
    QDateTime LastRunTime;  // when the window last closed
    QString LastSaveFolder; // where the operator last saved an export; empty: none yet
    // [SYSCONTROL]
    QString Language = QStringLiteral("Chinese");
    // False when the file holds no language: the station then follows the desktop's.
    bool LanguageStored = false;
    QString AdminPwd;
    // The scrambler of AdminPwd as older stations wrote it (read once at login).
    int LegacyPwdKey = 0;
    int LegacyPwdMul = 52845;
    int LegacyPwdAdd = 22719;
    int DelayTime = 200;
    bool AutoDisconnect = false;
    bool EnableTTS = false;
    bool AutoDelRec = false;
    int COM_RespTimeout = 2;
    int NET_RespTimeout = 5;
    int NETPort = 5010;
    // How many network terminals the window's record downloads read at once
    // (1 to 64); 1 keeps the one-terminal-at-a-time batch.
    int TerminalsAtOnce = 1;
    static constexpr int MaxTerminalsAtOnce = 64;
    QString DBConnection;
    // [SerialPorts]
    SerialPortMap serialPorts;
    // [Attendance]: the rules of the daily summary.
    AttendanceRules attendance;
    // [API] HttpListen: "[ADDRESS:]PORT" where velora-cli serve answers the HTTP
    // API (loopback when no address is given), so that a service enables it
    // without a command-line change; empty: off.
    QString HttpListen;
    // [Export] Encoding: the encoding text and CSV exports start with, one of
    // ExportEncodingNames() ("utf-8", "gb18030", "big5"), held in lower case.
    QString ExportEncoding = QStringLiteral("utf-8");
    static QStringList exportEncodingNames();
    // [API] MaxRequestBytes: the largest request, head and body together, the
    // API keeps (1 KiB to 64 MiB); larger ones are answered 413.
    int ApiMaxRequestBytes = 1 << 20;
    static constexpr int MinApiRequestBytes = 1024;
    static constexpr int MaxApiRequestBytes = 64 << 20;
    // [API] RequestsPerSecond and RequestBurst: what one token may ask, a
    // bucket of RequestBurst refilled at RequestsPerSecond (each 1 to 100000).
    int ApiRequestsPerSecond = 200;
    int ApiRequestBurst = 400;
    static constexpr int MaxApiRequestRate = 100000;

    // Reads every key; also makes AnsiCodePage the process's system ANSI code page.
    static Settings load(const IniDocument &file);
    static Settings load(const IniFile &file);
    // Reads ZADeriz.dat of the station folder. A database password found in
    // DBConnection is removed from the file at once (scrubbedDbPassword tells
    // the caller to say so).
    static Settings load(const AppDir &appDir);
    // The database to use: DBConnection, or SQLite in the station folder when empty.
    DbConnection dbConnection(const AppDir &appDir) const;

    bool scrubbedDbPassword = false;
    // What the operator should hear about the settings file: unreadable, a
    // value out of range, a password that could not be removed.
    QStringList problems;
    LinkTimeouts linkTimeouts() const;

    // The keys the station writes back while it runs.
    enum class Key {
        Style, FormWidth, FormHeight, DeviceType, LastRunTime, Language, AdminPwd,
        // the base parameters, in the order the base-parameter dialog writes them
        COM_RespTimeout, NET_RespTimeout, AutoDisconnect, EnableTTS, NETPort, AutoDelRec, TerminalsAtOnce,
        DBConnection, LastSaveFolder,
    };

    // Writes these keys of ZADeriz.dat from the members, one at a time, keeping
    // everything else. False (error: the file and why) at the first that fails.
    bool save(const AppDir &appDir, std::initializer_list<Key> keys, QString *error = nullptr) const;
    // A station folder without ZADeriz.dat gets one with the colour scheme and
    // the base parameters, so that the file the station's messages name can be
    // opened from the first start. True when the file exists afterwards.
    bool writeWhenMissing(const AppDir &appDir, QString *error = nullptr) const;
};

} // namespace velora
