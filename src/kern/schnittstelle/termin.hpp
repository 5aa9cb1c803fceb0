#pragma once
// The active account's calendar as the service knows it: today's meetings, and the request that
// fetches them.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "kern/json.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"

namespace kern::schnittstelle {

// Days ahead the calendar is asked for: today's meetings only.
inline constexpr std::uint32_t TERMIN_TAGE = 1;
// The calendar's state when the service names none: connected.
inline constexpr const char* KALENDER_OK = "ok";

// One calendar event.
struct Termin {
  std::string id;
  std::string titel;
  std::uint64_t start_ms = 0;
  std::uint64_t ende_ms = 0;
  bool ganztags = false;
  // Only when not empty.
  std::optional<std::string> join_url;
  std::uint64_t teilnehmer = 0;
  // "recordingId": the service already has a recording of it (also when the text is empty).
  std::optional<std::string> aufnahme_id;
  // "aufnahme": exactly "ja" or "nein", anything else counts as not given.
  std::optional<std::string> aufnahme;
  // Someone objected to recording.
  bool widerspruch = false;

  // None for a non-object, or without a string "id" or a "start" and "end" the time reader takes;
  // every other member falls back to its default by itself.
  static std::optional<Termin> aus_json(const json::Wert& wert);
  bool operator==(const Termin&) const = default;
};

struct Termine {
  // "ok" when the calendar is connected; any other text is the service's reason it is not.
  std::string status;
  // In the reply's order, events that do not read left out.
  std::vector<Termin> liste;

  // Any value reads: a body that is no object gives an empty list and "ok".
  static Termine aus_json(const json::Wert& wert);
  bool operator==(const Termine&) const = default;
};

// GET "api/v1/termine?tage=1" with the token; blocks for the exchange. A status other than 200
// is Fehler::Http with the body's message.
std::expected<Termine, Fehler> termine_holen(const Schnittstelle& zugang);

}  // namespace kern::schnittstelle
