#pragma once
// The user's choice of microphone and what the system says about capture devices.
// The device functions need COM on the calling thread.

#include <windows.h>
#include <mmdeviceapi.h>

#include <expected>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "win/gemeinsam/com.hpp"

namespace win::mikrofon {

// The two choices that follow a Windows default; any other choice is a device's endpoint id.
inline constexpr std::string_view KOMMUNIKATION = "kommunikation";
inline constexpr std::string_view STANDARD = "standard";

struct Wahl {
  std::mutex sperre;
  // Guarded by `sperre`, held only to copy. Empty counts as KOMMUNIKATION.
  std::string wert;
};
// The process-wide copy of the setting "mikrofon": start-up and the settings write it, the
// capture thread and the device notifications read it.
extern Wahl WAHL;

// The current choice; KOMMUNIKATION when none is set.
std::string wahl();
void setze_wahl(std::string text);

// The default-device role a choice follows: eCommunications for KOMMUNIKATION (and for an empty
// choice), eConsole for STANDARD, none for a fixed device. The comparison is exact.
std::optional<ERole> rolle(std::string_view wahl);

// A new device enumerator, or the system's error text.
std::expected<Com<IMMDeviceEnumerator>, std::string> aufzaehler();

// The device's friendly name; empty when it cannot be read.
std::string name_von(IMMDevice* geraet);

// The friendly name of the default capture device for the role, if there is one and it can be read.
std::optional<std::string> standard_name(ERole rolle);

struct Geraet {
  std::string id;  // empty when the system could not tell it
  std::string name;
};

// The active capture devices, ordered by name compared in lower case; empty on any failure of the
// enumeration.
std::vector<Geraet> geraete();

// The order of `geraete`: names compared in lower case, equal names in their given order.
void nach_namen_ordnen(std::vector<Geraet>& liste);

}  // namespace win::mikrofon
