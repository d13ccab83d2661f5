#pragma once

#include <cstdint>

namespace velora {

// Every command the station sends. A terminal answers command c with response
// code c + 0x80, with one exception (replyCodeOf).
namespace Cmd {
constexpr std::uint8_t ReadOperationLogs = 0x13;
constexpr std::uint8_t ReadRestartTimes = 0x14;
constexpr std::uint8_t WriteRestartTimes = 0x15;
constexpr std::uint8_t ReadModelSettings = 0x1C;
constexpr std::uint8_t WriteModelSettings = 0x1D;
constexpr std::uint8_t ReadStatusSwitch = 0x20;
constexpr std::uint8_t WriteStatusSwitch = 0x21;
constexpr std::uint8_t ReadPersonsLayout22 = 0x22;
constexpr std::uint8_t WritePersonsLayout22 = 0x23;
constexpr std::uint8_t ReadSerialNumber = 0x24;
constexpr std::uint8_t ReadPhotoCount = 0x2A;
constexpr std::uint8_t ReadPhotoList = 0x2B;
constexpr std::uint8_t ReadPhoto = 0x2C;
constexpr std::uint8_t DeletePhotos = 0x2D;
constexpr std::uint8_t PollStatus = 0x2F;
constexpr std::uint8_t ReadBasicParameters = 0x30;
constexpr std::uint8_t WriteBasicParameters = 0x31;
constexpr std::uint8_t ReadAdvancedParameters = 0x32;
constexpr std::uint8_t WriteAdvancedParameters = 0x33;
constexpr std::uint8_t Identify = 0x38;
constexpr std::uint8_t SetClock = 0x39;
constexpr std::uint8_t ReadNetworkSettings = 0x3A;
constexpr std::uint8_t WriteNetworkSettings = 0x3B;
constexpr std::uint8_t ReadCounts = 0x3C;
constexpr std::uint8_t ClearAdministrators = 0x3D;
constexpr std::uint8_t ReadRecords = 0x40;
constexpr std::uint8_t WriteRecord = 0x41;
constexpr std::uint8_t ReadPersonsLayout42 = 0x42;
constexpr std::uint8_t WritePersonsLayout42 = 0x43;
constexpr std::uint8_t ReadTemplate = 0x44;
constexpr std::uint8_t WriteTemplate = 0x45;
constexpr std::uint8_t ReadMachineNumberOld = 0x46;
constexpr std::uint8_t WriteMachineNumberOld = 0x47;
constexpr std::uint8_t ReadModel = 0x48;
constexpr std::uint8_t DeletePerson = 0x4C;
constexpr std::uint8_t ClearRecords = 0x4E;
constexpr std::uint8_t InitialiseTerminal = 0x4F;
constexpr std::uint8_t WriteDoorZone = 0x51;
constexpr std::uint8_t WriteDoorGroup = 0x53;
constexpr std::uint8_t WriteBellSlot = 0x55;
constexpr std::uint8_t ReadMessage = 0x56;
constexpr std::uint8_t AddMessage = 0x57;
constexpr std::uint8_t ReadMessageIndex = 0x58;
constexpr std::uint8_t DeleteMessage = 0x59;
constexpr std::uint8_t StartEnrollment = 0x5C;
constexpr std::uint8_t OpenDoor = 0x5E;
constexpr std::uint8_t ReadStatusList = 0x70;
constexpr std::uint8_t WriteStatusList = 0x71;
constexpr std::uint8_t ReadPersonsLayout72 = 0x72;
constexpr std::uint8_t WritePersonsLayout72 = 0x73;
constexpr std::uint8_t ReadMachineNumber = 0x74;
constexpr std::uint8_t WriteMachineNumber = 0x75;

// The response code that answers a command: the command + 0x80, except for a
// page of operation logs, which comes back under 0xC0 like a page of records.
// Every link and every command routine pairs a reply with its request by this.
constexpr std::uint8_t replyCodeOf(std::uint8_t command)
{
    return command == ReadOperationLogs ? std::uint8_t(0xC0) : static_cast<std::uint8_t>(command + 0x80);
}

// Response codes that never answer a request of the station.
constexpr std::uint8_t UnsolicitedEvent = 0xDF;
constexpr std::uint8_t UnsolicitedFF = 0xFF;
} // namespace Cmd

} // namespace velora
