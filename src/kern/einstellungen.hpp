#pragma once
// The user's preferences: "einstellungen.json" in the data folder, read once at start-up and
// written whole after every change. Reading never fails: whatever is missing or of the wrong type
// takes its default, so a damaged file means default settings. Used on the UI thread only.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "kern/json.hpp"

namespace kern::einstellungen {

// The service's public base address, a setting of the build (the CMake cache variable of the name).
inline constexpr std::string_view STANDARD_SERVER = TANDOREL_STANDARD_SERVER;
inline constexpr std::string_view DATEINAME = "einstellungen.json";

// Top-left corner of the floating bar, in screen pixels.
struct LeisteOrt {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const LeisteOrt&) const = default;
};

struct Einstellungen {
  // "einstellungen.json" in the data folder, so that saving needs no argument.
  std::filesystem::path datei;

  std::string server{STANDARD_SERVER};
  bool leiste = true;
  // Absent: the bar's default position.
  std::optional<LeisteOrt> leiste_ort;
  // "kommunikation", "standard" or a device id.
  std::string mikrofon = "kommunikation";
  bool termin_fragen = true;
  // "de", "en" or "system".
  std::string sprache = "system";

  bool operator==(const Einstellungen&) const = default;

  static Einstellungen laden(const std::filesystem::path& datenordner);
  // The values of an already parsed file; `datei` stays empty.
  static Einstellungen aus_json(const json::Wert& wert);

  json::Wert als_json() const;
  // Through "einstellungen.tmp" and a flushed rename. A failure is dropped: the values in memory
  // stay, and the next change tries again.
  void sichern() const;
};

// A server address as the user typed it: trimmed, without trailing "/", and "https://" in front
// unless it starts with "http://" or "https://" (exactly these, lower case).
std::string server_bereinigen(std::string_view text);

}  // namespace kern::einstellungen
