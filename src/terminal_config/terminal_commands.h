#pragma once

// Every command group at once, for callers that have not yet named the group they use.
#include "terminal_config/administrator_commands.h"
#include "terminal_config/clock_commands.h"
#include "terminal_config/door_commands.h"
#include "terminal_config/initialise_commands.h"
