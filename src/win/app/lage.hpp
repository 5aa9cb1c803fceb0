#pragma once
// What the tray menu and the settings dialog both read from the system: the microphones and the
// start at Windows sign-in.

#include <string>

#include "kern/oberflaeche/auswahl.hpp"

namespace win::app {

// The registry's Run values now.
kern::oberflaeche::Autostartlage autostartlage();
// The setting `wahl` with the default devices' names and the active capture devices.
kern::oberflaeche::Mikrofonlage mikrofonlage(const std::string& wahl);

}  // namespace win::app
