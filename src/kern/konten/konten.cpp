/*
 * Turns account data between the service's answer, the entries of the JSON file and the list in
 * memory. Start-up goes through laden, which builds on lesen and then brings the list into line
 * with the token store; later changes come through wechseln and eintragen, which both end in
 * sichern. The account id ties the parts together: entries are found by it, aktiv holds it and the
 * token's name is formed from it. Code that removes entries has to call aktiv_richten before
 * sichern, or the file could name an account that is gone.
 */
#include "kern/konten/konten.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <set>

#include "kern/ablage/datei.hpp"
#include "kern/protokoll.hpp"
#include "kern/utf8.hpp"

namespace kern::konten {
namespace {

// Removes the prefix as often as it repeats. The schema must not be empty: every string starts
// with the empty one, so the loop would not end.
std::string_view ohne_schema(std::string_view s, std::string_view schema) {
  while (s.starts_with(schema)) s.remove_prefix(schema.size());
  return s;
}

// Plain range checks do not depend on the locale, and bytes above ASCII fail them whether char is
// signed or not.
bool erlaubt(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_';
}

}  // namespace

std::string konto_id(std::string_view server, std::string_view nutzer_id) {
  const std::string roh =
      fmt::format("{}_{}", ohne_schema(ohne_schema(server, "https://"), "http://"), nutzer_id.empty() ? OHNE_ID : nutzer_id);
  std::string id;
  id.reserve(roh.size());
  for (std::size_t pos = 0; pos < roh.size();) {
    if (erlaubt(roh[pos])) {
      id += roh[pos++];
      continue;
    }
    id += '_';
    // A character of several bytes is one "_"; an ill-formed byte counts as one character.
    const auto zeichen = utf8::zeichen_bei(roh, pos);
    pos += zeichen ? zeichen->laenge : 1;
  }
  return id;
}

Konto Konto::aus_ich(std::string_view server, const std::optional<schnittstelle::Ich>& ich) {
  Konto k;
  k.server = std::string(server);
  if (ich) {
    k.nutzer_id = ich->nutzer_id;
    k.name = ich->name.value_or("");
    k.email = ich->email.value_or("");
    k.firma = ich->firma;
  }
  // Without an answer k.nutzer_id is still empty at this point, which makes konto_id use OHNE_ID
  // for the user part.
  k.id = konto_id(server, k.nutzer_id);
  return k;
}

std::optional<Konto> Konto::aus_json(const json::Wert& wert) {
  auto id = json::text(wert, "id");
  auto server = json::text(wert, "server");
  // The stored id is taken as it stands and not formed again, so it still leads to the token saved
  // under it.
  if (!id || !server) return std::nullopt;
  Konto k;
  k.id = std::move(*id);
  k.server = std::move(*server);
  k.nutzer_id = json::text(wert, "nutzerId").value_or("");
  k.name = json::text(wert, "name").value_or("");
  k.email = json::text(wert, "email").value_or("");
  k.firma = json::text(wert, "firma");
  return k;
}

json::Wert Konto::als_json() const {
  // The keys must match those in aus_json. An absent firma is written as null, while an empty name
  // or e-mail stays an empty string.
  return json::Wert{{"email", email},
                    {"firma", firma ? json::Wert(*firma) : json::Wert(nullptr)},
                    {"id", id},
                    {"name", name},
                    {"nutzerId", nutzer_id},
                    {"server", server}};
}

std::string Konto::anzeige() const {
  const std::string& wer = !name.empty() ? name : !email.empty() ? email : id;
  if (firma && !firma->empty()) return fmt::format("{}, {}", wer, *firma);
  return wer;
}

Konten Konten::lesen(const std::filesystem::path& datenordner) {
  Konten k;
  k.datei = datenordner / DATEINAME;
  const auto inhalt = ablage::ganz_lesen(k.datei);
  // Without content an empty value stands in, so a first start runs through the same code and ends
  // with an empty list.
  const json::Wert wert = inhalt ? json::lies(*inhalt) : json::Wert();
  if (const json::Wert* liste = json::feld(wert, "konten"); liste && liste->is_array()) {
    // A set, not a search of the list: the file may list many thousands.
    std::set<std::string, std::less<>> gesehen, doppelt;
    for (const json::Wert& eintrag : *liste) {
      auto konto = Konto::aus_json(eintrag);
      if (!konto) continue;
      // The first one counts; a later one of the same id would be saved back beside it.
      if (!gesehen.insert(konto->id).second) {
        // The second set limits the log to one line per id: three entries with the same id give
        // one line, not two.
        if (doppelt.insert(konto->id).second)
          protokoll::schreibe(fmt::format("konten.json: Konto {} doppelt, spätere Einträge verworfen", konto->id));
        continue;
      }
      k.konten.push_back(std::move(*konto));
    }
  }
  k.aktiv = json::text(wert, "aktiv");
  // Has to wait until the list is complete, as the stored id may name an entry that was skipped
  // above, or be absent.
  k.aktiv_richten();
  return k;
}

Konten Konten::laden(const std::filesystem::path& datenordner, const Umfeld& umfeld) {
  Konten k = lesen(datenordner);

  const auto vorher = k.konten.size();
  std::erase_if(k.konten, [&](const Konto& konto) { return !umfeld.tokens.lies(anmeldung::konto_name(konto.id)); });
  // The file is written again only if an account was dropped. That one may have been active, so
  // the choice is put right before saving.
  if (k.konten.size() != vorher) {
    k.aktiv_richten();
    k.sichern();
  }

  if (auto alt = umfeld.tokens.lies(umfeld.server)) {
    const auto klient = schnittstelle::Schnittstelle::neu(umfeld.server, *alt, umfeld.netz);
    // Stays empty if the service gives no answer; the token is then still taken over, under the
    // account with the "ohne-id" part.
    std::optional<schnittstelle::Ich> ich;
    if (auto antwort = klient.ich()) ich = std::move(*antwort);
    Konto konto = Konto::aus_ich(umfeld.server, ich);
    // The new entry is written before the old one is deleted. If writing fails, the old token
    // stays where it is and the next start tries again.
    if (auto gespeichert = umfeld.tokens.schreibe(anmeldung::konto_name(konto.id), *alt); !gespeichert) {
      protokoll::schreibe(fmt::format("Altes Token nicht übernommen: {}", gespeichert.error()));
    } else {
      umfeld.tokens.loesche(umfeld.server);
      protokoll::schreibe(fmt::format("Altes Token übernommen als Konto {}", konto.id));
      k.eintragen(std::move(konto));
    }
  }

  // Comes after the take-over, so an account that was just entered, and is therefore active,
  // receives these recordings.
  if (k.aktiv) umfeld.ablage.ohne_konto_zuordnen(*k.aktiv);
  return k;
}

json::Wert Konten::als_json() const {
  json::Wert liste = json::Wert::array();
  for (const Konto& konto : konten) liste.push_back(konto.als_json());
  return json::Wert{{"aktiv", aktiv ? json::Wert(*aktiv) : json::Wert(nullptr)}, {"konten", std::move(liste)}};
}

void Konten::sichern() const {
  if (datei.empty()) return;
  if (auto ok = ablage::atomar_schreiben(datei, json::schoen(als_json())); !ok)
    protokoll::schreibe(fmt::format("konten.json nicht geschrieben: {}", ok.error()));
}

// The pointer leads into the vector konten, so it must not be kept across a call that adds,
// replaces or removes accounts.
const Konto* Konten::aktives() const {
  if (!aktiv) return nullptr;
  const auto it = std::ranges::find(konten, *aktiv, &Konto::id);
  return it == konten.end() ? nullptr : &*it;
}

bool Konten::wechseln(std::string_view id) {
  if (std::ranges::find(konten, id, &Konto::id) == konten.end()) return false;
  // A new string is built before the assignment, so id may even be a view of aktiv itself.
  aktiv = std::string(id);
  sichern();
  return true;
}

void Konten::eintragen(Konto konto) {
  // Copied first, because konto is moved from below and its id can't be relied on afterwards.
  aktiv = konto.id;
  if (auto it = std::ranges::find(konten, konto.id, &Konto::id); it != konten.end()) {
    *it = std::move(konto);
  } else {
    konten.push_back(std::move(konto));
  }
  sichern();
}

// Keeps a valid choice and otherwise falls back to the first account: with A and B listed, an
// aktiv of C becomes A.
void Konten::aktiv_richten() {
  if (konten.empty()) {
    aktiv.reset();
  } else if (!aktiv || std::ranges::find(konten, *aktiv, &Konto::id) == konten.end()) {
    aktiv = konten.front().id;
  }
}

}  // namespace kern::konten
