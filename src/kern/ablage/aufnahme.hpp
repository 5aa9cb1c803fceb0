#pragma once
// One recording's record, mirrored in "aufnahmen"/<id>/"aufnahme.json". The store holds the
// records; everybody else works on copies.

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "kern/json.hpp"

namespace kern::ablage {

inline constexpr const char* SPUR_SYSTEM = "system";
inline constexpr const char* SPUR_MIC = "mic";

struct Luecke {
  std::string spur;
  std::uint64_t bei_ms = 0;
  std::uint64_t dauer_ms = 0;
  std::string grund;

  // Any value reads: a non-object becomes a gap with all defaults.
  static Luecke aus_json(const json::Wert& wert);
  json::Wert zu_json() const;
  bool operator==(const Luecke&) const = default;
};

struct Notiz {
  std::string id;
  std::uint64_t bei_ms = 0;
  std::string text;

  // None without a string "id" and a string "text".
  static std::optional<Notiz> aus_json(const json::Wert& wert);
  json::Wert zu_json() const;
  bool operator==(const Notiz&) const = default;
};

// One chunk of one recording. Sorted by number first, so sorted lists interleave the tracks.
struct StueckId {
  std::uint32_t nr = 0;
  std::string spur;

  std::strong_ordering operator<=>(const StueckId& b) const {
    if (auto c = nr <=> b.nr; c != 0) return c;
    return spur.compare(b.spur) <=> 0;
  }
  bool operator==(const StueckId&) const = default;

  // "system/12": the key in "hashes" and "bestaetigt", and the form of log lines.
  std::string text() const;
  // "system-00012.enc", wider from 100000 on.
  std::string dateiname() const;
};

struct Aufnahme {
  std::string id;
  std::optional<std::string> server_id;
  std::string titel;
  std::uint64_t beginn_ms = 0;
  std::string beginn;
  std::vector<std::string> spuren;
  std::map<std::string, std::uint32_t> stuecke;
  std::map<std::string, std::string> hashes;
  std::vector<std::string> bestaetigt;
  std::vector<Luecke> luecken;
  std::optional<std::uint64_t> dauer_ms;
  bool lokal_fertig = false;
  bool fertig_gemeldet = false;
  std::optional<std::string> server_status;
  std::optional<std::string> fehler;
  bool angehalten = false;
  bool geloescht = false;
  std::optional<std::string> konto;
  std::map<std::string, std::uint32_t> stueck_offset;
  std::uint64_t dauer_offset_ms = 0;
  std::optional<std::string> termin;
  std::vector<Notiz> notizen;
  std::uint64_t notizen_gesendet = 0;

  // None without a string "id"; every other key falls back to its default by itself.
  static std::optional<Aufnahme> aus_json(const json::Wert& wert);
  // All 23 keys, absent values as null.
  json::Wert zu_json() const;
  // The file content of "aufnahme.json".
  std::string als_datei() const;

  bool operator==(const Aufnahme&) const = default;
};

}  // namespace kern::ablage
