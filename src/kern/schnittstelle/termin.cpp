/*
 * Fetches the account's calendar and turns the reply into typed events. termine_holen sends the
 * request and hands a 200 body to Termine::aus_json, which reads each list element through
 * Termin::aus_json and skips those that give none. One unreadable event therefore does not cost
 * the others.
 */
#include "kern/schnittstelle/termin.hpp"

#include "kern/schnittstelle/pfade.hpp"
#include "kern/utf8.hpp"
#include "kern/zeit.hpp"

namespace kern::schnittstelle {
namespace {

std::optional<std::uint64_t> zeitpunkt(const json::Wert& objekt, std::string_view schluessel) {
  const auto text = json::text(objekt, schluessel);
  // A missing member and a time that aus_iso does not take both end as none, and Termin::aus_json
  // drops the event for either.
  return text ? zeit::aus_iso(*text) : std::nullopt;
}

}  // namespace

std::optional<Termin> Termin::aus_json(const json::Wert& wert) {
  auto id = json::text(wert, "id");
  const auto start = zeitpunkt(wert, "start");
  const auto ende = zeitpunkt(wert, "end");
  if (!id || !start || !ende) return std::nullopt;

  Termin t;
  t.id = std::move(*id);
  t.titel = json::text(wert, "title").value_or("");
  t.start_ms = *start;
  t.ende_ms = *ende;
  t.ganztags = json::wahrheit(wert, "allDay").value_or(false);
  t.join_url = json::text(wert, "joinUrl");
  // A join_url that is set thus holds text. "recordingId" below gets no such step, because there
  // being present is what counts.
  if (t.join_url && t.join_url->empty()) t.join_url.reset();
  const json::Wert* teilnehmer = json::feld(wert, "attendees");
  // Only the number is kept; entries count whatever their type.
  t.teilnehmer = teilnehmer && teilnehmer->is_array() ? teilnehmer->size() : 0;
  t.aufnahme_id = json::text(wert, "recordingId");
  t.aufnahme = json::text(wert, "aufnahme");
  if (t.aufnahme && *t.aufnahme != "ja" && *t.aufnahme != "nein") t.aufnahme.reset();
  t.widerspruch = json::wahrheit(wert, "widerspruch").value_or(false);
  return t;
}

Termine Termine::aus_json(const json::Wert& wert) {
  // Read before the list is checked, so a reply without a list still keeps the service's reason.
  Termine termine{json::text(wert, "status").value_or(KALENDER_OK), {}};
  const json::Wert* liste = json::feld(wert, "termine");
  if (!liste || !liste->is_array()) return termine;
  for (const json::Wert& element : *liste) {
    if (auto t = Termin::aus_json(element)) termine.liste.push_back(std::move(*t));
  }
  return termine;
}

std::expected<Termine, Fehler> termine_holen(const Schnittstelle& zugang) {
  const auto antwort = zugang.anfrage("GET", pfad::termine(TERMIN_TAGE), {}, {}, Token::mit);
  if (!antwort) return std::unexpected(antwort.error());
  if (antwort->status != 200) return std::unexpected(Fehler::http(antwort->status, meldung(antwort->koerper)));
  return Termine::aus_json(json::lies(utf8::als_text(antwort->koerper)));
}

}  // namespace kern::schnittstelle
