#pragma once

#include <QByteArray>
#include <QString>

namespace velora {

class TerminalSession;

// Command 0x48: the model string (up to 8 characters, ending at a 0 byte).
// Failure writes Msg165.
bool ReadModel(TerminalSession &session, QString *model);

// The model of the current terminal from the list's "机型" cache, or read and
// cached. False when it cannot be read.
bool GetTerminalModel(TerminalSession &session);

// Command 0x30: 18 bytes (version characters, basic parameters, suffix). Sets
// the current terminal's ten-character firmware version and NewTimeFormatFlag.
// Failure writes Msg46.
bool ReadBasicParameters(TerminalSession &session, QByteArray *reply = nullptr);

// The firmware version from the list's "固件版本" cache, or read and cached.
bool EnsureFirmwareVersion(TerminalSession &session);

// Newer record times: models with CapNewRecordFormat, or characters 7 and 8 of
// the version at or above "80".
bool NewTimeFormatFlag(const QString &model, const QString &firmware);

// The ten-character version: eight characters, then the suffix byte in hex.
QString FirmwareVersionText(const QByteArray &reply18);

} // namespace velora
