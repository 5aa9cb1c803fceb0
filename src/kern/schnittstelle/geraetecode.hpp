#pragma once
// The service's reply to a device code request (OAuth 2.0 device authorization grant).
// `device_code` is a secret like a token: it goes back to the service and nowhere else.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kern/json.hpp"

namespace kern::schnittstelle {

inline constexpr std::uint64_t STANDARD_GUELTIG_S = 600;
inline constexpr std::uint64_t STANDARD_INTERVALL_S = 5;

struct Geraetecode {
  std::string device_code;
  // Shown to the user, who types or confirms it in the browser.
  std::string user_code;
  // The confirmation page "{basis}/geraet", and the same with "?user_code=" and the encoded code.
  std::string adresse;
  std::string adresse_komplett;
  std::uint64_t gueltig_s = STANDARD_GUELTIG_S;
  // Never 0: a service asking for 0 is polled every second.
  std::uint64_t intervall_s = STANDARD_INTERVALL_S;

  // None unless both "device_code" and "user_code" are strings. `basis` is the client's address.
  static std::optional<Geraetecode> aus_antwort(const json::Wert& wert, std::string_view basis);
  bool operator==(const Geraetecode&) const = default;
};

}  // namespace kern::schnittstelle
