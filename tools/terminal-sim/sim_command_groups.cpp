#include "sim_command_group.h"
#include "sim_configuration.h"
#include "sim_terminal.h"

namespace velora::sim {

// Every command group of the simulated terminal, in the order they are asked.
// A new group adds one line here.
void SimTerminal::addCommandGroups()
{
    m_groups.push_back(std::make_unique<SimConfiguration>());
}

} // namespace velora::sim
