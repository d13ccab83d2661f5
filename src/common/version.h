#pragma once

namespace velora {

// The station's version: the window's caption, velora-station --version and
// velora-cli --version all show this one.
inline constexpr char StationVersion[] = "3.9.8";

} // namespace velora
