/*
 * Builds the station's settings from an INI document: each key is read with its member default as
 * fallback, then checked or clamped, and each rejected value becomes a sentence in problems.
 * Loading also makes the stored ANSI code page the process-wide one, so it happens before anything
 * else in the file is read. The AppDir overload reads the station file, then rewrites every
 * DBConnection value that still holds a password. save writes only the keys it is given, one write
 * each, and writeWhenMissing creates a file holding the colour scheme and base parameters.
 */
#include "store/settings.h"

#include "common/ini_file.h"

#include "common/code_page.h"
#include "store/app_dir.h"
#include "store/db_connection.h"

#include <QFileInfo>

#include <algorithm>

namespace velora {

namespace {
const QString kSystem = QStringLiteral("System");
const QString kControl = QStringLiteral("SYSCONTROL");
// The same pattern both reads and writes LastRunTime, so a saved time reads back unchanged.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");
} // namespace

// Any read error of the file stays out of problems here; only the AppDir overload reports one.
Settings Settings::load(const IniFile &file)
{
    return load(file.load());
}

Settings Settings::load(const IniDocument &file)
{
    // s starts with the member defaults, and every lookup below passes the current member as its
    // fallback, so an absent key keeps its default.
    Settings s;
    // Read first: it decides how the rest of a file in a legacy code page reads.
    s.AnsiCodePage = file.intValue(kSystem, QStringLiteral("AnsiCodePage"), s.AnsiCodePage);
    if (!CodePage::isSupported(s.AnsiCodePage))
        s.AnsiCodePage = CodePage::DefaultSystemAnsi;
    // This is a process-wide side effect: every later decoding of legacy text uses this code page,
    // not only this Settings.
    CodePage::setSystemAnsi(s.AnsiCodePage);
    s.Style = file.value(kSystem, QStringLiteral("Style"), s.Style);
    s.Language = file.value(kControl, QStringLiteral("Language"), s.Language);
    // This is looked up again with an empty fallback, so it is true only when the file holds a
    // non-empty Language; Language itself still falls back to its default.
    s.LanguageStored = !file.value(kControl, QStringLiteral("Language"), QString()).isEmpty();
    s.Enable1N = file.boolValue(kSystem, QStringLiteral("Enable1N"), s.Enable1N);
    s.FormWidth = file.intValue(kSystem, QStringLiteral("FormWidth"), s.FormWidth);
    s.FormHeight = file.intValue(kSystem, QStringLiteral("FormHeight"), s.FormHeight);
    // The fallback is empty, not the member, so a file without AdminPwd yields no password.
    s.AdminPwd = file.value(kControl, QStringLiteral("AdminPwd"), QString());
    // Only the low 16 bits are kept: 70000 becomes 4464 and -1 becomes 65535. The next two lines
    // do the same.
    s.LegacyPwdKey = file.intValue(kControl, QStringLiteral("LegacyPwdKey"), s.LegacyPwdKey) & 0xFFFF;
    s.LegacyPwdMul = file.intValue(kControl, QStringLiteral("LegacyPwdMul"), s.LegacyPwdMul) & 0xFFFF;
    s.LegacyPwdAdd = file.intValue(kControl, QStringLiteral("LegacyPwdAdd"), s.LegacyPwdAdd) & 0xFFFF;
    s.DelayTime = file.intValue(kControl, QStringLiteral("DelayTime"), s.DelayTime);
    s.AutoDisconnect = file.boolValue(kControl, QStringLiteral("AutoDisconnect"), s.AutoDisconnect);
    s.EnableTTS = file.boolValue(kControl, QStringLiteral("EnableTTS"), s.EnableTTS);
    s.AutoDelRec = file.boolValue(kControl, QStringLiteral("AutoDelRec"), s.AutoDelRec);
    // Out-of-range values are clamped without a message: 0 becomes 1 and 100 becomes
    // MaxTerminalsAtOnce (64).
    s.TerminalsAtOnce =
        std::clamp(file.intValue(kControl, QStringLiteral("TerminalsAtOnce"), s.TerminalsAtOnce), 1, MaxTerminalsAtOnce);
    s.COM_RespTimeout = clampComRespTimeout(file.intValue(kControl, QStringLiteral("COM_RespTimeout"), s.COM_RespTimeout));
    s.NET_RespTimeout = clampNetRespTimeout(file.intValue(kControl, QStringLiteral("NET_RespTimeout"), s.NET_RespTimeout));
    // The port is read as text, so both text that is not a number and a number out of range can be
    // reported. For example, "50a10" fails toInt and "70000" is above 65535; either way NETPort
    // keeps 5010 and a message names the stored text.
    const QString port = file.value(kControl, QStringLiteral("NETPort"), QString::number(s.NETPort));
    bool numeric = false;
    const int portNumber = port.toInt(&numeric);
    if (numeric && portNumber >= 1 && portNumber <= 65535)
        s.NETPort = portNumber;
    else
        s.problems << QStringLiteral("NETPort=%1 in the settings is not a port number (1 to 65535): the station uses %2.")
                          .arg(port)
                          .arg(s.NETPort);
    s.DeviceType = file.intValue(kSystem, QStringLiteral("DeviceType"), s.DeviceType);
    // A missing or differently formatted value yields an invalid QDateTime.
    s.LastRunTime = QDateTime::fromString(file.value(kSystem, QStringLiteral("LastRunTime"), QString()), kTimeFormat);
    s.LastSaveFolder = file.value(kSystem, QStringLiteral("LastSaveFolder"), QString());
    // The in-memory value never holds a password, whether or not the file is cleaned later.
    s.DBConnection = DbConnection::withoutPassword(file.value(kControl, QStringLiteral("DBConnection"), QString()));
    s.serialPorts = SerialPortMap::fromSection(file.section(QStringLiteral("SerialPorts")));
    // The attendance rules append their own messages to the same list.
    s.attendance = AttendanceRules::load(file, &s.problems);
    s.HttpListen = file.value(QStringLiteral("API"), QStringLiteral("HttpListen"), QString()).trimmed();
    // The name is matched case-insensitively and stored in lower case: "UTF-8" is kept as "utf-8".
    // A key that is present but unknown or empty keeps "utf-8" and adds a message. An absent key
    // falls back to the default, which is accepted without a message.
    const QString encoding = file.value(QStringLiteral("Export"), QStringLiteral("Encoding"), s.ExportEncoding).trimmed();
    if (exportEncodingNames().contains(encoding.toLower()))
        s.ExportEncoding = encoding.toLower();
    else
        s.problems << QStringLiteral("Encoding=%1 in the section [Export] of the settings is none of %2: exports are "
                                     "written in %3 unless the operator chooses another.")
                          .arg(encoding, exportEncodingNames().join(QStringLiteral(", ")), s.ExportEncoding);
    // Each entry pairs a key under [API] with the member it sets and its inclusive range, so one
    // loop checks all three.
    const struct {
        const char *key;
        int *value;
        int lowest;
        int highest;
    } apiLimits[] = {
        {"MaxRequestBytes", &s.ApiMaxRequestBytes, MinApiRequestBytes, MaxApiRequestBytes},
        {"RequestsPerSecond", &s.ApiRequestsPerSecond, 1, MaxApiRequestRate},
        {"RequestBurst", &s.ApiRequestBurst, 1, MaxApiRequestRate},
    };
    for (const auto &limit : apiLimits) {
        const QString text = file.value(QStringLiteral("API"), QLatin1String(limit.key), QString()).trimmed();
        // An absent or blank key keeps the member default and adds no message.
        if (text.isEmpty())
            continue;
        bool numeric = false;
        const int value = text.toInt(&numeric);
        // For example, RequestsPerSecond=0 is below 1, so the member stays 200 and the message
        // says the API uses 200.
        if (numeric && value >= limit.lowest && value <= limit.highest)
            *limit.value = value;
        else
            s.problems << QStringLiteral("%1=%2 under [API] in the settings is not a number from %3 to %4: the API uses %5.")
                              .arg(QLatin1String(limit.key), text)
                              .arg(limit.lowest)
                              .arg(limit.highest)
                              .arg(*limit.value);
    }
    return s;
}

Settings Settings::load(const AppDir &appDir)
{
    IniFile file(appDir.settingsFile());
    QString error;
    const IniDocument document = file.load(&error);
    // The settings are built from whatever document the read returned, even when it failed, so a
    // failed read still gives a usable Settings.
    Settings s = load(document);
    // The read failure is put first in problems. The method returns before the password scrub,
    // since a file that could not be read is not rewritten.
    if (!error.isEmpty()) {
        s.problems.prepend(QStringLiteral("The settings file %1 could not be read (%2): the station goes on with the "
                                          "default settings. Fix or remove the file.")
                               .arg(file.path(), error));
        return s;
    }
    // A password stays nowhere in the file: every DBConnection of every
    // [SYSCONTROL] section loses it, the rest of the text kept as written.
    bool found = false;
    // Each DBConnection key is matched case-insensitively. withoutPassword is called only for its
    // removed flag, and its result is discarded.
    for (const auto &[key, value] : document.section(kControl))
        if (key.compare(QLatin1String("DBConnection"), Qt::CaseInsensitive) == 0) {
            bool removed = false;
            DbConnection::withoutPassword(value, &removed);
            found = found || removed;
        }
    // A file without a password is left untouched.
    if (!found)
        return s;
    QString writeError;
    // Every DBConnection value in the section is rewritten through the same stripping. On success
    // the caller is told, through scrubbedDbPassword, to announce it.
    if (file.editValues(kControl, QStringLiteral("DBConnection"),
                        [](const QString &v) { return DbConnection::withoutPassword(v); }, &writeError))
        s.scrubbedDbPassword = true;
    else
        s.problems << QStringLiteral("DBConnection in %1 holds a database password that could not be removed (%2): "
                                     "remove it by hand; the database client reads it from ~/.pgpass or PGPASSWORD.")
                          .arg(file.path(), writeError);
    return s;
}

QStringList Settings::exportEncodingNames()
{
    // The export sits above the settings in the layers: its ExportEncodingNames()
    // are these same names (test_record_export compares them).
    return {QStringLiteral("utf-8"), QStringLiteral("gb18030"), QStringLiteral("big5")};
}

DbConnection Settings::dbConnection(const AppDir &appDir) const
{
    // The station folder path is passed so that an empty DBConnection can resolve to the folder's
    // SQLite database.
    return DbConnection::parse(DBConnection, appDir.path());
}

LinkTimeouts Settings::linkTimeouts() const
{
    // Copies the link-related members unchanged; nothing is clamped again here.
    LinkTimeouts t;
    t.comRespTimeoutSec = COM_RespTimeout;
    t.netRespTimeoutSec = NET_RespTimeout;
    t.delayTimeMs = DelayTime;
    t.netPort = NETPort;
    return t;
}

bool Settings::save(const AppDir &appDir, std::initializer_list<Key> keys, QString *error) const
{
    IniFile file(appDir.settingsFile());
    // Keys are written in the order given, each through its own setValue, so a failure part-way
    // leaves the earlier keys already written.
    for (Key key : keys) {
        QString why;
        bool written = false;
        switch (key) {
        case Key::Style:
            written = file.setValue(kSystem, QStringLiteral("Style"), Style, &why);
            break;
        case Key::FormWidth:
            written = file.setValue(kSystem, QStringLiteral("FormWidth"), QString::number(FormWidth), &why);
            break;
        case Key::FormHeight:
            written = file.setValue(kSystem, QStringLiteral("FormHeight"), QString::number(FormHeight), &why);
            break;
        case Key::DeviceType:
            written = file.setValue(kSystem, QStringLiteral("DeviceType"), QString::number(DeviceType), &why);
            break;
        case Key::LastRunTime:
            written = file.setValue(kSystem, QStringLiteral("LastRunTime"), LastRunTime.toString(kTimeFormat), &why);
            break;
        case Key::Language:
            written = file.setValue(kControl, QStringLiteral("Language"), Language, &why);
            break;
        case Key::AdminPwd:
            written = file.setValue(kControl, QStringLiteral("AdminPwd"), AdminPwd, &why);
            break;
        case Key::COM_RespTimeout:
            written = file.setValue(kControl, QStringLiteral("COM_RespTimeout"), QString::number(COM_RespTimeout), &why);
            break;
        case Key::NET_RespTimeout:
            written = file.setValue(kControl, QStringLiteral("NET_RespTimeout"), QString::number(NET_RespTimeout), &why);
            break;
        case Key::AutoDisconnect:
            written = file.setValue(kControl, QStringLiteral("AutoDisconnect"), QString::number(int(AutoDisconnect)), &why);
            break;
        case Key::EnableTTS:
            written = file.setValue(kControl, QStringLiteral("EnableTTS"), QString::number(int(EnableTTS)), &why);
            break;
        case Key::NETPort:
            written = file.setValue(kControl, QStringLiteral("NETPort"), QString::number(NETPort), &why);
            break;
        case Key::AutoDelRec:
            written = file.setValue(kControl, QStringLiteral("AutoDelRec"), QString::number(int(AutoDelRec)), &why);
            break;
        case Key::TerminalsAtOnce:
            written = file.setValue(kControl, QStringLiteral("TerminalsAtOnce"), QString::number(TerminalsAtOnce), &why);
            break;
        case Key::LastSaveFolder:
            written = file.setValue(kSystem, QStringLiteral("LastSaveFolder"), LastSaveFolder, &why);
            break;
        case Key::DBConnection:
            // Never a password, whatever the member holds.
            written = file.setValue(kControl, QStringLiteral("DBConnection"), DbConnection::withoutPassword(DBConnection), &why);
            break;
        }
        // error receives "path: reason" when the caller supplied a pointer.
        if (!written) {
            if (error)
                *error = QStringLiteral("%1: %2").arg(file.path(), why);
            return false;
        }
    }
    return true;
}

bool Settings::writeWhenMissing(const AppDir &appDir, QString *error) const
{
    // An existing file counts as success and is not touched, even if it lacks these keys.
    if (QFileInfo::exists(appDir.settingsFile()))
        return true;
    return save(appDir,
                {Key::Style, Key::COM_RespTimeout, Key::NET_RespTimeout, Key::AutoDisconnect, Key::EnableTTS,
                 Key::NETPort, Key::AutoDelRec},
                error);
}

} // namespace velora
