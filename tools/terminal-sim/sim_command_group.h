#pragma once

#include <QByteArray>
#include <cstdint>

namespace velora::sim {

class SimTerminal;

// A group of commands the simulated terminal answers beside its records
// (persons, parameters, messages, …), each with the state it keeps.
// Each group lives in its own file; sim_command_groups.cpp lists them.
class SimCommandGroup {
public:
    virtual ~SimCommandGroup() = default;
    // Answers one request of this group: fills `out` with the reply's data and
    // `returnCode` (0: done) and returns true; false when the command is not
    // one of this group's.
    virtual bool answer(SimTerminal &terminal, std::uint8_t command, const QByteArray &data, QByteArray &out,
                        std::uint8_t &returnCode) = 0;
    // Before the terminal answers its counts (0x3C): a group that holds persons,
    // fingerprints or cards sets them in the terminal's configuration.
    virtual void beforeCounts(SimTerminal &terminal) { (void)terminal; }
};

} // namespace velora::sim
