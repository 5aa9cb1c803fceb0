#pragma once
// Continuing a recording the service has already processed: the service reopens it and says
// where each track and the time line go on.

#include <cstdint>
#include <expected>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kern/ablage/aufnahme.hpp"
#include "kern/json.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::schnittstelle {

// The processing status of a recording from its continuation until it is reported finished again.
inline constexpr const char* STATUS_HOCHLADEN = "uploading";

// The reply of "api/v1/aufnahmen/{}/fortsetzen".
struct Fortsetzung {
  // "naechstesStueck": per track name the chunk number it continues at. Only non-negative integers
  // below 2^32 are read; a track with any other value is left out as if the reply had not named it.
  std::map<std::string, std::uint32_t> naechstes_stueck;
  // "luecken": the gaps the service knows of the recording so far.
  std::vector<ablage::Luecke> luecken;
  // "durationMs": the time recorded so far.
  std::uint64_t dauer_ms = 0;

  // Any value reads: missing or wrongly typed members take their defaults.
  static Fortsetzung aus_json(const json::Wert& wert);
  bool operator==(const Fortsetzung&) const = default;
};

// The reply's numbers of the recording's own tracks (`spuren`). Others are dropped with one log line
// for the reply, "Fortsetzung {aufnahme_id}: fremde Spuren übergangen: {count}": a reply may name
// any number of them, and the record is saved with every change.
std::map<std::string, std::uint32_t> eigene_spuren(const Fortsetzung& antwort, std::span<const std::string> spuren,
                                                   std::string_view aufnahme_id);

// POST "api/v1/aufnahmen/{server id}/fortsetzen" with {} and the token; blocks for the exchange.
// A status other than 200 is Fehler::Http with the body's message.
std::expected<Fortsetzung, Fehler> fortsetzen(const Schnittstelle& zugang, std::string_view server_id);

}  // namespace kern::schnittstelle
