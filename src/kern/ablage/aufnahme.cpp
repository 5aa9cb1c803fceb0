/*
 * Converts recording records, with their gaps and notes, to and from JSON, and forms the names of
 * chunks. Reading is lenient: a field whose key is missing or unusable keeps its default, and only
 * the strings a record or note cannot do without make it unreadable. Writing uses the same keys,
 * so what als_datei produces can be read back by Aufnahme::aus_json. A new field has to be added
 * in both directions, or it is lost on the next save.
 */
#include "kern/ablage/aufnahme.hpp"

#include <fmt/format.h>

namespace kern::ablage {
namespace {

using json::Wert;

std::string text_oder_leer(const Wert& o, std::string_view k) { return json::text(o, k).value_or(""); }

Wert optional_json(const std::optional<std::string>& v) { return v ? Wert(*v) : Wert(nullptr); }

// A missing key and a value that is no array both give an empty list. Elements that are not
// strings are skipped and the rest keep their order: ["a", 3, "b"] reads as a, b.
std::vector<std::string> text_liste(const Wert& o, std::string_view k) {
  std::vector<std::string> liste;
  const Wert* w = json::feld(o, k);
  if (!w || !w->is_array()) return liste;
  for (const Wert& e : *w) {
    if (e.is_string()) liste.push_back(e.get<std::string>());
  }
  return liste;
}

// Starts from an explicit object so that an empty map is written as {} and not as null.
Wert zaehler_json(const std::map<std::string, std::uint32_t>& karte) {
  Wert o = Wert::object();
  for (const auto& [name, n] : karte) o[name] = n;
  return o;
}

}  // namespace

Luecke Luecke::aus_json(const Wert& w) {
  // Filled by position in the order of the struct's members. The two times share a type, so
  // swapping them would still compile.
  return {text_oder_leer(w, "spur"), json::u64(w, "beiMs").value_or(0), json::u64(w, "dauerMs").value_or(0),
          text_oder_leer(w, "grund")};
}

Wert Luecke::zu_json() const {
  return Wert::object({{"spur", spur}, {"beiMs", bei_ms}, {"dauerMs", dauer_ms}, {"grund", grund}});
}

std::optional<Notiz> Notiz::aus_json(const Wert& w) {
  auto id = json::text(w, "id");
  auto text = json::text(w, "text");
  // Both must be present before either is dereferenced below. A missing "beiMs" does not reject
  // the note, it reads as 0.
  if (!id || !text) return std::nullopt;
  return Notiz{std::move(*id), json::u64(w, "beiMs").value_or(0), std::move(*text)};
}

Wert Notiz::zu_json() const { return Wert::object({{"id", id}, {"beiMs", bei_ms}, {"text", text}}); }

std::string StueckId::text() const { return fmt::format("{}/{}", spur, nr); }

// Ablage::ausstehend reads this name back by splitting at the last "-", so a track name may itself
// contain hyphens: "mic-2-00007.enc" gives track "mic-2" and number 7.
std::string StueckId::dateiname() const { return fmt::format("{}-{:05}.enc", spur, nr); }

std::optional<Aufnahme> Aufnahme::aus_json(const Wert& w) {
  auto id = json::text(w, "id");
  if (!id) return std::nullopt;
  Aufnahme a;
  a.id = std::move(*id);
  a.server_id = json::text(w, "serverId");
  a.titel = text_oder_leer(w, "titel");
  a.beginn_ms = json::u64(w, "beginnMs").value_or(0);
  a.beginn = text_oder_leer(w, "beginn");
  a.spuren = text_liste(w, "spuren");
  a.stuecke = json::zaehler(w, "stuecke");
  if (const Wert* h = json::feld(w, "hashes"); h && h->is_object()) {
    for (const auto& [k, v] : h->items()) {
      // A hash that is not a string costs just its own entry, the others are kept.
      if (v.is_string()) a.hashes[k] = v.get<std::string>();
    }
  }
  a.bestaetigt = text_liste(w, "bestaetigt");
  if (const Wert* l = json::feld(w, "luecken"); l && l->is_array()) {
    for (const Wert& e : *l) a.luecken.push_back(Luecke::aus_json(e));
  }
  // Stays optional, so an unknown duration differs from one of 0 ms; dauer_offset_ms below has no
  // such distinction.
  a.dauer_ms = json::u64(w, "dauerMs");
  a.lokal_fertig = json::wahrheit(w, "lokalFertig").value_or(false);
  a.fertig_gemeldet = json::wahrheit(w, "fertigGemeldet").value_or(false);
  a.server_status = json::text(w, "serverStatus");
  a.fehler = json::text(w, "fehler");
  a.angehalten = json::wahrheit(w, "angehalten").value_or(false);
  a.geloescht = json::wahrheit(w, "geloescht").value_or(false);
  a.konto = json::text(w, "konto");
  a.stueck_offset = json::zaehler(w, "stueckOffset");
  a.dauer_offset_ms = json::u64(w, "dauerOffsetMs").value_or(0);
  a.termin = json::text(w, "termin");
  if (const Wert* n = json::feld(w, "notizen"); n && n->is_array()) {
    for (const Wert& e : *n) {
      // Unreadable notes are dropped, so the list can be shorter than the array. Gaps above are
      // kept one for one, since their reader cannot fail.
      if (auto notiz = Notiz::aus_json(e)) a.notizen.push_back(std::move(*notiz));
    }
  }
  a.notizen_gesendet = json::u64(w, "notizenGesendet").value_or(0);
  return a;
}

Wert Aufnahme::zu_json() const {
  Wert o = Wert::object();
  o["id"] = id;
  o["serverId"] = optional_json(server_id);
  o["titel"] = titel;
  o["beginnMs"] = beginn_ms;
  o["beginn"] = beginn;
  o["spuren"] = spuren;
  o["stuecke"] = zaehler_json(stuecke);
  Wert h = Wert::object();
  for (const auto& [k, v] : hashes) h[k] = v;
  o["hashes"] = std::move(h);
  o["bestaetigt"] = bestaetigt;
  // An explicit array, so that no gaps are written as [] and not as null.
  Wert l = Wert::array();
  for (const Luecke& e : luecken) l.push_back(e.zu_json());
  o["luecken"] = std::move(l);
  o["dauerMs"] = dauer_ms ? Wert(*dauer_ms) : Wert(nullptr);
  o["lokalFertig"] = lokal_fertig;
  o["fertigGemeldet"] = fertig_gemeldet;
  o["serverStatus"] = optional_json(server_status);
  o["fehler"] = optional_json(fehler);
  o["angehalten"] = angehalten;
  o["geloescht"] = geloescht;
  o["konto"] = optional_json(konto);
  o["stueckOffset"] = zaehler_json(stueck_offset);
  o["dauerOffsetMs"] = dauer_offset_ms;
  o["termin"] = optional_json(termin);
  Wert n = Wert::array();
  for (const Notiz& e : notizen) n.push_back(e.zu_json());
  o["notizen"] = std::move(n);
  o["notizenGesendet"] = notizen_gesendet;
  return o;
}

std::string Aufnahme::als_datei() const { return json::schoen(zu_json()); }

}  // namespace kern::ablage
