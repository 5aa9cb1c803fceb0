/*
 * Asks the service to reopen a recording and reads from the reply where it goes on. fortsetzen
 * sends the request and hands a 200 body to Fortsetzung::aus_json, which reads each member by
 * itself. The track numbers it returns are still unfiltered: eigene_spuren is the separate step
 * that narrows them to the recording's own tracks.
 */
#include "kern/schnittstelle/fortsetzung.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/utf8.hpp"

namespace kern::schnittstelle {
namespace {

// Unlike json::zaehler, a number beyond 32 bits is no number here: its low bits would restart the
// track at a number it has used already.
std::map<std::string, std::uint32_t> stuecknummern(const json::Wert& wert) {
  std::map<std::string, std::uint32_t> karte;
  const json::Wert* w = json::feld(wert, "naechstesStueck");
  if (!w || !w->is_object()) return karte;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint32_t>::max();
  for (const auto& [name, nr] : w->items()) {
    // Integers only, as for json::zaehler; a negative one is held as a signed integer.
    if (!nr.is_number_integer() || (!nr.is_number_unsigned() && nr.get<std::int64_t>() < 0)) continue;
    // Fetched as 64 bits so that the range check sees the whole number: 4294967295 is kept,
    // 4294967296 is skipped, where a direct cast would turn it into 0.
    if (const auto v = nr.get<std::uint64_t>(); v <= MAX) karte[name] = static_cast<std::uint32_t>(v);
  }
  return karte;
}

}  // namespace

Fortsetzung Fortsetzung::aus_json(const json::Wert& wert) {
  Fortsetzung f;
  f.naechstes_stueck = stuecknummern(wert);
  if (const json::Wert* luecken = json::feld(wert, "luecken"); luecken && luecken->is_array()) {
    // Each element adds one gap; unlike the track numbers, none is filtered out here.
    for (const json::Wert& l : *luecken) f.luecken.push_back(ablage::Luecke::aus_json(l));
  }
  f.dauer_ms = json::u64(wert, "durationMs").value_or(0);
  return f;
}

std::map<std::string, std::uint32_t> eigene_spuren(const Fortsetzung& antwort, std::span<const std::string> spuren,
                                                   std::string_view aufnahme_id) {
  // An own track the reply does not name is absent from the result rather than set to 0, so a
  // lookup must allow for a missing key.
  std::map<std::string, std::uint32_t> eigene;
  std::size_t fremde = 0;
  for (const auto& [spur, nr] : antwort.naechstes_stueck) {
    if (std::find(spuren.begin(), spuren.end(), spur) != spuren.end()) {
      eigene.emplace(spur, nr);
    } else {
      ++fremde;
    }
  }
  if (fremde > 0)
    protokoll::schreibe(fmt::format("Fortsetzung {}: fremde Spuren übergangen: {}", aufnahme_id, fremde));
  return eigene;
}

std::expected<Fortsetzung, Fehler> fortsetzen(const Schnittstelle& zugang, std::string_view server_id) {
  const auto antwort = zugang.json_anfrage("POST", pfad::fortsetzen(server_id), json::Wert::object(), Token::mit);
  if (!antwort) return std::unexpected(antwort.error());
  // A 401 does not get this far: the request carries the token, so anfrage has already made it
  // NichtAngemeldet.
  if (antwort->status != 200) return std::unexpected(Fehler::http(antwort->status, meldung(antwort->koerper)));
  return Fortsetzung::aus_json(json::lies(utf8::als_text(antwort->koerper)));
}

}  // namespace kern::schnittstelle
