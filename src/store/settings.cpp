#include "store/settings.h"

#include "common/ini_file.h"

#include "common/code_page.h"
#include "store/app_dir.h"
#include "store/db_connection.h"

namespace velora {

namespace {
const QString kSystem = QStringLiteral("System");
const QString kControl = QStringLiteral("SYSCONTROL");
} // namespace

Settings Settings::load(const IniFile &file)
{
    Settings s;
    // Read first: it decides how the rest of a file in a legacy code page reads.
    s.AnsiCodePage = file.intValue(kSystem, QStringLiteral("AnsiCodePage"), s.AnsiCodePage);
    if (!CodePage::isSupported(s.AnsiCodePage))
        s.AnsiCodePage = CodePage::DefaultSystemAnsi;
    CodePage::setSystemAnsi(s.AnsiCodePage);
    s.Style = file.value(kSystem, QStringLiteral("Style"), s.Style);
    s.Language = file.value(kControl, QStringLiteral("Language"), s.Language);
    s.Enable1N = file.boolValue(kSystem, QStringLiteral("Enable1N"), s.Enable1N);
    s.FormWidth = file.intValue(kSystem, QStringLiteral("FormWidth"), s.FormWidth);
    s.FormHeight = file.intValue(kSystem, QStringLiteral("FormHeight"), s.FormHeight);
    s.AdminPwd = file.value(kControl, QStringLiteral("AdminPwd"), QString());
    s.DelayTime = file.intValue(kControl, QStringLiteral("DelayTime"), s.DelayTime);
    s.AutoDisconnect = file.boolValue(kControl, QStringLiteral("AutoDisconnect"), s.AutoDisconnect);
    s.EnableTTS = file.boolValue(kControl, QStringLiteral("EnableTTS"), s.EnableTTS);
    s.AutoDelRec = file.boolValue(kControl, QStringLiteral("AutoDelRec"), s.AutoDelRec);
    s.COM_RespTimeout = clampComRespTimeout(file.intValue(kControl, QStringLiteral("COM_RespTimeout"), s.COM_RespTimeout));
    s.NET_RespTimeout = clampNetRespTimeout(file.intValue(kControl, QStringLiteral("NET_RespTimeout"), s.NET_RespTimeout));
    s.NETPort = file.intValue(kControl, QStringLiteral("NETPort"), s.NETPort);
    s.DeviceType = file.intValue(kSystem, QStringLiteral("DeviceType"), s.DeviceType);
    s.DBConnection = file.value(kControl, QStringLiteral("DBConnection"), QString());
    s.serialPorts = SerialPortMap::fromSection(file.section(QStringLiteral("SerialPorts")));
    return s;
}

Settings Settings::load(const AppDir &appDir)
{
    IniFile file(appDir.settingsFile());
    Settings s = load(file);
    const DbConnection db = DbConnection::parse(s.DBConnection, appDir.path());
    if (db.droppedPassword) {
        s.DBConnection = db.toString();
        file.setValue(kControl, QStringLiteral("DBConnection"), s.DBConnection);
        s.scrubbedDbPassword = true;
    }
    return s;
}

DbConnection Settings::dbConnection(const AppDir &appDir) const
{
    return DbConnection::parse(DBConnection, appDir.path());
}

LinkTimeouts Settings::linkTimeouts() const
{
    LinkTimeouts t;
    t.comRespTimeoutSec = COM_RespTimeout;
    t.netRespTimeoutSec = NET_RespTimeout;
    t.delayTimeMs = DelayTime;
    t.netPort = NETPort;
    return t;
}

} // namespace velora
