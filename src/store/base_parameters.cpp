/*
 * Moves the base parameters between the settings, the dialog's typed fields and KEY=VALUE text,
 * then writes them back. of copies the current settings. readFields and set check input and change
 * only the fields they are given. StoreBaseParameters copies everything into Settings, notes which
 * changes others must follow, and saves the seven keys. set sends the three number keys through
 * readFields, so command-line values obey the dialog's rules.
 */
#include "store/base_parameters.h"

#include "store/app_dir.h"
#include "store/settings.h"

#include <QRegularExpression>

#include <optional>

namespace velora {

namespace {

constexpr int kDefaultComTimeout = 2;
constexpr int kDefaultNetTimeout = 5;
constexpr int kDefaultPort = 5010;

// Digits only, as the dialog's fields take them; empty is allowed (the default).
bool digitsOnly(const QString &text)
{
    static const QRegularExpression digits(QStringLiteral("^[0-9]*$"));
    return digits.match(text).hasMatch();
}

int readComTimeout(const QString &text)
{
    if (text.isEmpty())
        return kDefaultComTimeout;
    // The text is already known to be digits. More than four digits becomes 10000 so that toInt
    // cannot overflow, and the clamp then gives 10. So "99999" gives 10, "0" gives 1 and "7" gives
    // 7.
    const int n = text.length() > 4 ? 10000 : text.toInt();
    return n > 10 ? 10 : (n == 0 ? 1 : n);
}

int readNetTimeout(const QString &text)
{
    if (text.isEmpty())
        return kDefaultNetTimeout;
    // Reads like the COM time-out with a ceiling of 20, so "30" gives 20.
    const int n = text.length() > 4 ? 10000 : text.toInt();
    return n > 20 ? 20 : (n == 0 ? 1 : n);
}

std::optional<bool> readSwitch(const QString &text)
{
    // Trimmed and case-insensitive, so " ON " is true; any other text, empty included, is no
    // switch.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("1") || t == QLatin1String("on") || t == QLatin1String("true") || t == QLatin1String("yes"))
        return true;
    if (t == QLatin1String("0") || t == QLatin1String("off") || t == QLatin1String("false") || t == QLatin1String("no"))
        return false;
    return std::nullopt;
}

} // namespace

BaseParameters BaseParameters::of(const Settings &settings)
{
    BaseParameters p;
    p.comRespTimeout = settings.COM_RespTimeout;
    p.netRespTimeout = settings.NET_RespTimeout;
    p.netPort = settings.NETPort;
    p.autoDisconnect = settings.AutoDisconnect;
    p.enableTTS = settings.EnableTTS;
    p.autoDelRec = settings.AutoDelRec;
    p.terminalsAtOnce = settings.TerminalsAtOnce;
    return p;
}

bool BaseParameters::readFields(const QString &com, const QString &net, const QString &port, QString *error)
{
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // All three fields are checked before any member changes, so a false return leaves the object
    // as it was.
    const QString c = com.trimmed(), n = net.trimmed(), p = port.trimmed();
    if (!digitsOnly(c))
        return fail(QStringLiteral("COM_RespTimeout: \"%1\" is not a number of seconds; type 1 to 10.").arg(com));
    if (!digitsOnly(n))
        return fail(QStringLiteral("NET_RespTimeout: \"%1\" is not a number of seconds; type 1 to 20.").arg(net));
    if (!digitsOnly(p))
        return fail(QStringLiteral("NETPort: \"%1\" is not a port number; type 1 to 65535.").arg(port));
    // A port is checked before anything changes: the station's server could not listen on it.
    int portNumber = kDefaultPort;
    if (!p.isEmpty()) {
        // More than five digits becomes 0, so it fails the range check instead of overflowing.
        // "65536" and "0" fail; "08080" reads as 8080.
        portNumber = p.length() > 5 ? 0 : p.toInt();
        if (portNumber < 1 || portNumber > 65535)
            return fail(QStringLiteral("NETPort: %1 is not a port number; type 1 to 65535 (empty: 5010).").arg(p));
    }
    comRespTimeout = readComTimeout(c);
    netRespTimeout = readNetTimeout(n);
    netPort = portNumber;
    return true;
}

bool BaseParameters::readTerminalsAtOnce(const QString &text, QString *error)
{
    const QString t = text.trimmed();
    bool numeric = false;
    // Empty text means 1 and leaves numeric false, which is why the test below demands a number
    // only for non-empty text.
    const int n = t.isEmpty() ? 1 : t.toInt(&numeric);
    if ((!t.isEmpty() && !numeric) || n < 1 || n > Settings::MaxTerminalsAtOnce) {
        if (error)
            *error = QStringLiteral("TerminalsAtOnce: %1 is not a number of terminals; type 1 to %2 (empty: 1).")
                         .arg(t)
                         .arg(Settings::MaxTerminalsAtOnce);
        return false;
    }
    terminalsAtOnce = n;
    return true;
}

QStringList BaseParameters::keyNames()
{
    return {QStringLiteral("COM_RespTimeout"), QStringLiteral("NET_RespTimeout"), QStringLiteral("AutoDisconnect"),
            QStringLiteral("EnableTTS"),       QStringLiteral("NETPort"),         QStringLiteral("AutoDelRec"),
            QStringLiteral("TerminalsAtOnce")};
}

QString BaseParameters::valueOf(const QString &key) const
{
    // Case-insensitive but not trimmed; an unknown key gives an empty string.
    const QString k = key.toLower();
    if (k == QLatin1String("com_resptimeout"))
        return QString::number(comRespTimeout);
    if (k == QLatin1String("net_resptimeout"))
        return QString::number(netRespTimeout);
    if (k == QLatin1String("netport"))
        return QString::number(netPort);
    if (k == QLatin1String("autodisconnect"))
        return QString::number(int(autoDisconnect));
    if (k == QLatin1String("enabletts"))
        return QString::number(int(enableTTS));
    if (k == QLatin1String("autodelrec"))
        return QString::number(int(autoDelRec));
    if (k == QLatin1String("terminalsatonce"))
        return QString::number(terminalsAtOnce);
    return {};
}

bool BaseParameters::set(const QString &key, const QString &value, QString *error)
{
    const QString k = key.trimmed().toLower();
    auto fail = [error](const QString &message) {
        if (error)
            *error = message;
        return false;
    };
    // The other two fields are passed as their current numbers, which read back to the same values
    // while they are in range, so only the named field changes or fails.
    if (k == QLatin1String("com_resptimeout"))
        return readFields(value, QString::number(netRespTimeout), QString::number(netPort), error);
    if (k == QLatin1String("net_resptimeout"))
        return readFields(QString::number(comRespTimeout), value, QString::number(netPort), error);
    if (k == QLatin1String("netport"))
        return readFields(QString::number(comRespTimeout), QString::number(netRespTimeout), value, error);
    if (k == QLatin1String("terminalsatonce"))
        return readTerminalsAtOnce(value, error);
    // Any key not matched so far must be one of the three switches; otherwise the error lists
    // every valid key.
    bool *flag = k == QLatin1String("autodisconnect") ? &autoDisconnect
                 : k == QLatin1String("enabletts")    ? &enableTTS
                 : k == QLatin1String("autodelrec")   ? &autoDelRec
                                                      : nullptr;
    if (!flag)
        return fail(QStringLiteral("%1 is no base parameter; the base parameters are %2.")
                        .arg(key, keyNames().join(QStringLiteral(", "))));
    const std::optional<bool> on = readSwitch(value);
    if (!on)
        return fail(QStringLiteral("%1: \"%2\" is no switch value; give 1 or 0 (on/off).").arg(key, value));
    *flag = *on;
    return true;
}

bool StoreBaseParameters(Settings &settings, const AppDir &appDir, const BaseParameters &p,
                         BaseParameterChanges *changes, QString *error)
{
    BaseParameterChanges changed;
    // The two time-outs move together: when either differs, both are copied and timeouts is set,
    // so the links are told once.
    if (p.comRespTimeout != settings.COM_RespTimeout || p.netRespTimeout != settings.NET_RespTimeout) {
        settings.COM_RespTimeout = p.comRespTimeout;
        settings.NET_RespTimeout = p.netRespTimeout;
        changed.timeouts = true;
    }
    // speech and port are compared before the new values overwrite the settings.
    changed.speech = p.enableTTS != settings.EnableTTS;
    settings.AutoDisconnect = p.autoDisconnect;
    settings.EnableTTS = p.enableTTS;
    settings.AutoDelRec = p.autoDelRec;
    settings.TerminalsAtOnce = p.terminalsAtOnce;
    changed.port = p.netPort != settings.NETPort;
    settings.NETPort = p.netPort;
    // changes is filled before saving, so the caller learns what changed in memory even when the
    // write fails.
    if (changes)
        *changes = changed;
    using Key = Settings::Key;
    return settings.save(appDir,
                         {Key::COM_RespTimeout, Key::NET_RespTimeout, Key::AutoDisconnect, Key::EnableTTS, Key::NETPort,
                          Key::AutoDelRec, Key::TerminalsAtOnce},
                         error);
}

} // namespace velora
