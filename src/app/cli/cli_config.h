#pragma once

namespace velora::cli {

struct Context;

// The terminals' configuration on the command line: parameters, bells, door
// zones and groups, the status list and the status switch.
int paramsGet(const Context &c);
int paramsSet(const Context &c);
int bellsGet(const Context &c);
int bellsSet(const Context &c);
int doorZonesGet(const Context &c);
int doorZonesSet(const Context &c);
int statusListGet(const Context &c);
int statusListSet(const Context &c);
int statusSwitchGet(const Context &c);
int statusSwitchSet(const Context &c);

} // namespace velora::cli
