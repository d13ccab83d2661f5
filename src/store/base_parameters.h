#pragma once

#include <QString>
#include <QStringList>

namespace velora {

class AppDir;
struct Settings;

// The six settings of the base-parameter dialog: the two response time-outs,
// the station's TCP port and three switches.
struct BaseParameters {
    int comRespTimeout = 2;   // seconds, 1 to 10 as the dialog stores it
    int netRespTimeout = 5;   // seconds, 1 to 20
    int netPort = 5010;       // 1 to 65535
    bool autoDisconnect = false;
    bool enableTTS = false;
    bool autoDelRec = false;
    int terminalsAtOnce = 1;  // 1 to Settings::MaxTerminalsAtOnce

    static BaseParameters of(const Settings &settings);

    // The three number fields as typed, read the way OK reads them: an empty
    // COM time-out is 2, one above 10 is 10, 0 is 1; an empty NET time-out is 5,
    // one above 20 is 20, 0 is 1; an empty port is 5010. The switches are kept.
    // False (error: what to type instead) for a text that is not digits or a
    // port outside 1 to 65535.
    bool readFields(const QString &com, const QString &net, const QString &port, QString *error);

    // How many network terminals record downloads read at once, as typed
    // (empty: 1). False (error: what to type instead) outside 1 to 64.
    bool readTerminalsAtOnce(const QString &text, QString *error);

    // The names velora-cli and the settings file use, in the order they are written.
    static QStringList keyNames();
    // "KEY=VALUE" for one of keyNames (case-insensitive); the value as the
    // number fields and switches read it (switches: 1/0, on/off, true/false, yes/no).
    bool set(const QString &key, const QString &value, QString *error);
    QString valueOf(const QString &key) const;

    friend bool operator==(const BaseParameters &a, const BaseParameters &b)
    {
        return a.comRespTimeout == b.comRespTimeout && a.netRespTimeout == b.netRespTimeout && a.netPort == b.netPort &&
               a.autoDisconnect == b.autoDisconnect && a.enableTTS == b.enableTTS && a.autoDelRec == b.autoDelRec &&
               a.terminalsAtOnce == b.terminalsAtOnce;
    }
    friend bool operator!=(const BaseParameters &a, const BaseParameters &b) { return !(a == b); }
};

// What storing base parameters changed, for those who must follow: the links'
// time-outs, the server's port, the speech worker.
struct BaseParameterChanges {
    bool timeouts = false;
    bool port = false;
    bool speech = false;
};

// Takes the parameters into the settings and writes COM_RespTimeout,
// NET_RespTimeout, AutoDisconnect, EnableTTS, NETPort, AutoDelRec and
// TerminalsAtOnce to ZADeriz.dat, in this order. The time-outs are taken only when one of them
// differs. A write that fails returns false with the file and why; the settings
// in memory have changed already.
bool StoreBaseParameters(Settings &settings, const AppDir &appDir, const BaseParameters &parameters,
                         BaseParameterChanges *changes, QString *error);

} // namespace velora
