/*
 * Answers the station's settings commands and keeps what was written in SimConfiguration's fields,
 * which the matching read commands hand back. Each case checks the request length first. A wrong
 * length sets return code 1 and leaves `out` empty, but the command still counts as handled.
 * Parameter blocks are merged into the kept bytes, so a written 0xFF leaves that byte unchanged.
 * Model settings on an R8M, status switches, the status list, door zones, door groups and bell
 * slots are replaced outright.
 */
#include "sim_configuration.h"

#include "sim_terminal.h"

#include "link/command_codes.h"

namespace velora::sim {

namespace {
// A written byte of 0xFF gives no value: the terminal keeps its own.
void merge(QByteArray &kept, const QByteArray &written)
{
    // Only the overlapping bytes are merged. For example, kept 01 02 03 and written FF 07 give 01
    // 07 03, and any written bytes past the kept length are ignored.
    for (int i = 0; i < kept.size() && i < written.size(); ++i)
        if (static_cast<std::uint8_t>(written.at(i)) != 0xFF)
            kept[i] = written.at(i);
}
} // namespace

SimConfiguration::SimConfiguration()
    : advanced(QByteArray::fromHex("01 00 00 00 00 01 00 05 0003E8 05 00")),
      restartTimes(QByteArray::fromHex("030000030000030000")),
      modelSettings(QByteArray(8, char(0xFF)))
{
}

bool SimConfiguration::answer(SimTerminal &terminal, std::uint8_t command, const QByteArray &data, QByteArray &out,
                              std::uint8_t &returnCode)
{
    // Any length other than `size` marks the request refused, and the caller then skips storing or
    // answering.
    auto expect = [&](int size) {
        if (data.size() == size)
            return true;
        returnCode = 1;
        return false;
    };
    switch (command) {
    case Cmd::WriteBasicParameters:
        // Ten bytes must arrive, but only the first 8 reach config.basicParameters. The last two
        // are not kept.
        if (expect(10))
            merge(terminal.config().basicParameters, data.left(8));
        return true;
    case Cmd::ReadAdvancedParameters:
        if (expect(0))
            out = advanced;
        return true;
    case Cmd::WriteAdvancedParameters:
        if (expect(15)) {
            // The family byte travels at 12 or 13; the terminal keeps one.
            QByteArray block = data.left(12);
            // Byte 12 wins unless it is 0xFF, and then byte 13 is used. For example, bytes 12 and
            // 13 of FF 05 append 05. If both are FF, the appended FF keeps the old byte, and byte
            // 14 is dropped.
            block.append(data.at(12) != char(0xFF) ? data.at(12) : data.at(13));
            merge(advanced, block);
        }
        return true;
    case Cmd::ReadRestartTimes:
        if (expect(0))
            out = restartTimes;
        return true;
    case Cmd::WriteRestartTimes:
        if (expect(9))
            merge(restartTimes, data);
        return true;
    case Cmd::ReadModelSettings:
        if (expect(0)) {
            out = modelSettings;
            // The read also answers modelSettingsReturnCode, which is 0 unless it has been set.
            returnCode = modelSettingsReturnCode;
        }
        return true;
    case Cmd::WriteModelSettings:
        if (expect(13)) {
            lastModelWrite = data;
            // An R8M replaces the card fields whole. For example, flag 1 sets bytes 0-3 to FF and
            // copies bytes 4-7 from the request. Other models merge the first 8 bytes, so FF keeps
            // the old values.
            if (terminal.config().model.contains("R8M")) {
                // Byte 12 tells which card fields are empty: bit 0 set, no card
                // to add (bytes 0-3); bit 1 set, none to delete (bytes 4-7).
                const auto flag = static_cast<std::uint8_t>(data.at(12));
                modelSettings.replace(0, 4, flag & 1 ? QByteArray(4, char(0xFF)) : data.left(4));
                modelSettings.replace(4, 4, flag & 2 ? QByteArray(4, char(0xFF)) : data.mid(4, 4));
            } else {
                merge(modelSettings, data.left(8));
            }
            returnCode = modelSettingsReturnCode;
        }
        return true;
    case Cmd::ReadStatusSwitch:
        if (expect(1)) {
            const int setting = static_cast<std::uint8_t>(data.at(0));
            // Only settings 1 to 16 are read. A setting that was never written answers 29 zero
            // bytes.
            if (setting < 1 || setting > 16)
                returnCode = 1;
            else
                out = statusSwitches.value(setting, QByteArray(29, '\0'));
        }
        return true;
    case Cmd::WriteStatusSwitch:
        if (expect(30))
            statusSwitches[static_cast<std::uint8_t>(data.at(0))] = data.mid(1);
        return true;
    case Cmd::ReadStatusList:
        if (expect(0))
            out = statusList.isEmpty() ? QByteArray(161, '\0') : statusList;
        return true;
    case Cmd::WriteStatusList:
        // Two lengths are accepted here, so this case cannot use `expect`.
        if (data.size() != 161 && data.size() != 321)
            returnCode = 1;
        else
            statusList = data;
        return true;
    case Cmd::WriteDoorZone:
        if (expect(29))
            doorZones[static_cast<std::uint8_t>(data.at(0))] = data.mid(1);
        return true;
    case Cmd::WriteDoorGroup:
        if (expect(5))
            doorGroups[static_cast<std::uint8_t>(data.at(0))] = data.mid(1);
        return true;
    case Cmd::WriteBellSlot:
        if (expect(4)) {
            const int slot = static_cast<std::uint8_t>(data.at(0));
            bellSlots[slot] = data.mid(1);
            // A slot written twice appears twice in bellSlotOrder, while bellSlots keeps only its
            // latest bytes.
            bellSlotOrder.append(slot);
        }
        return true;
    default:
        // Returning false lets the terminal offer the command to another group.
        return false;
    }
}

} // namespace velora::sim
