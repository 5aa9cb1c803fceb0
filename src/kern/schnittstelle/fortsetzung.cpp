#include "kern/schnittstelle/fortsetzung.hpp"

#include "kern/schnittstelle/pfade.hpp"
#include "kern/utf8.hpp"

namespace kern::schnittstelle {

Fortsetzung Fortsetzung::aus_json(const json::Wert& wert) {
  Fortsetzung f;
  f.naechstes_stueck = json::zaehler(wert, "naechstesStueck");
  if (const json::Wert* luecken = json::feld(wert, "luecken"); luecken && luecken->is_array()) {
    for (const json::Wert& l : *luecken) f.luecken.push_back(ablage::Luecke::aus_json(l));
  }
  f.dauer_ms = json::u64(wert, "durationMs").value_or(0);
  return f;
}

std::expected<Fortsetzung, Fehler> fortsetzen(const Schnittstelle& zugang, std::string_view server_id) {
  const auto antwort = zugang.json_anfrage("POST", pfad::fortsetzen(server_id), json::Wert::object(), Token::mit);
  if (!antwort) return std::unexpected(antwort.error());
  if (antwort->status != 200) return std::unexpected(Fehler::http(antwort->status, meldung(antwort->koerper)));
  return Fortsetzung::aus_json(json::lies(utf8::als_text(antwort->koerper)));
}

}  // namespace kern::schnittstelle
