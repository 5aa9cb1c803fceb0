#pragma once
// What the tray menu and the settings dialog both offer, labelled the same way in both: the
// microphone choices and the accounts.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "kern/konten/konten.hpp"
#include "kern/warteschlange/warteschlange.hpp"

namespace kern::oberflaeche {

// The start at Windows sign-in: off, on, or set up for the whole machine by an administrator.
enum class Autostartlage : std::uint8_t { Aus, An, Verwaltet };

struct Mikrofonlage {
  // The setting "mikrofon": "kommunikation", "standard" or a device id.
  std::string wahl;
  // Names of the current default devices, when known.
  std::optional<std::string> kommunikation;
  std::optional<std::string> standard;
  struct Geraet {
    std::string id;
    std::string name;
  };
  // The active capture devices in their order.
  std::vector<Geraet> geraete;
};

// At most this many devices are offered.
inline constexpr std::size_t MIKROFONE_HOECHSTENS = 50;

struct Wahl {
  // The setting's value.
  std::string wert;
  std::string text;
  bool operator==(const Wahl&) const = default;
};

// The communications device, the default device, then the devices (their name, else their id),
// each with the value the setting takes.
std::vector<Wahl> mikrofon_wahlen(const Mikrofonlage& lage);

// The account's display text, marked when the service refused its sign-in.
std::string konto_text(const konten::Konto& konto, const warteschlange::Stand& stand);

}  // namespace kern::oberflaeche
