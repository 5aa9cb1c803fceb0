/*
 * Sends one client's requests to the service and reads the replies. Each request goes through
 * anfrage, which adds the token, completes the address and turns transport and sign-in failures
 * into a Fehler; json_anfrage puts a JSON body in front of it. The statuses that remain are judged
 * by the calling method, with meldung supplying the text for a refusal. The members are filled in
 * by neu and only read by the const methods, so one call leaves no trace for the next.
 */
#include "kern/schnittstelle/schnittstelle.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/utf8.hpp"

namespace kern::schnittstelle {
namespace {

// The code points with Unicode's White_Space property, not just the ASCII ones: the no-break space
// U+00A0 counts, the zero width space U+200B does not.
bool leerraum(char32_t z) {
  return (z >= 0x09 && z <= 0x0D) || z == 0x20 || z == 0x85 || z == 0xA0 || z == 0x1680 ||
         (z >= 0x2000 && z <= 0x200A) || z == 0x2028 || z == 0x2029 || z == 0x202F || z == 0x205F || z == 0x3000;
}

// True for an empty text. A position where no character can be read counts as content and ends the
// loop.
bool nur_leerraum(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const auto z = utf8::zeichen_bei(text, pos);
    if (!z || !leerraum(z->wert)) return false;
    pos += z->laenge;
  }
  return true;
}

std::string_view als_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

Ich Ich::aus_json(const json::Wert& wert) {
  Ich ich;
  // Stands in for a missing "user" or "tenant", so the reads below need no null checks. It has to
  // live as long as the two pointers that may point to it.
  const json::Wert leer;
  const json::Wert* nutzer = json::feld(wert, "user");
  const json::Wert* firma = json::feld(wert, "tenant");
  if (!nutzer) nutzer = &leer;
  if (!firma) firma = &leer;
  ich.nutzer_id = json::text(*nutzer, "id").value_or("");
  ich.name = json::text(*nutzer, "name");
  ich.email = json::text(*nutzer, "email");
  ich.firma = json::text(*firma, "name");
  const json::Wert* wege = json::feld(*firma, "wege");
  const json::Wert* hinweis = wege ? json::feld(*wege, "hinweis") : nullptr;
  if (hinweis) {
    auto de = json::text(*hinweis, "de");
    auto en = json::text(*hinweis, "en");
    if (de && en && !nur_leerraum(*de) && !nur_leerraum(*en)) ich.hinweis.emplace(std::move(*de), std::move(*en));
  }
  return ich;
}

Schnittstelle Schnittstelle::neu(std::string_view adresse, std::optional<std::string> token,
                                 std::shared_ptr<netz::Netz> netz) {
  while (adresse.ends_with('/')) adresse.remove_suffix(1);
  Schnittstelle s;
  s.basis_ = std::string(adresse);
  s.token_ = std::move(token);
  s.netz_ = std::move(netz);
  return s;
}

std::string Schnittstelle::adresse(std::string_view pfad) const { return fmt::format("{}/{}", basis_, pfad); }

std::expected<Antwort, Fehler> Schnittstelle::anfrage(std::string_view methode, std::string_view pfad,
                                                      const netz::Kopfzeilen& kopf, std::span<const std::uint8_t> koerper,
                                                      Token token) const {
  netz::Kopfzeilen alle = kopf;
  if (token == Token::mit) {
    // Tested before the transport, so a client that has neither token nor transport reports
    // NichtAngemeldet.
    if (!token_) return std::unexpected(Fehler::nicht_angemeldet());
    alle.emplace_back("Authorization", fmt::format("Bearer {}", *token_));
  }
  if (!netz_) return std::unexpected(Fehler::netz("kein Transport"));
  auto antwort = netz_->senden(methode, adresse(pfad), alle, koerper);
  if (!antwort) return std::unexpected(Fehler::netz(std::move(antwort.error())));
  // A 401 to a request without the token goes back as a plain status, since it says nothing about
  // the account's sign-in.
  if (antwort->status == 401 && token == Token::mit) return std::unexpected(Fehler::nicht_angemeldet());
  return std::move(*antwort);
}

std::expected<Antwort, Fehler> Schnittstelle::json_anfrage(std::string_view methode, std::string_view pfad,
                                                           const json::Wert& wert, Token token) const {
  // Held in a variable because anfrage gets only a view of the bytes, which must stay alive until
  // the exchange is over.
  const std::string koerper = json::kompakt(wert);
  return anfrage(methode, pfad, {{"Content-Type", "application/json"}}, utf8::bytes(koerper), token);
}

std::expected<Ich, Fehler> Schnittstelle::ich() const {
  auto antwort = anfrage("GET", pfad::ICH, {}, {}, Token::mit);
  if (!antwort) return std::unexpected(std::move(antwort.error()));
  if (antwort->status != 200) return std::unexpected(Fehler::http(antwort->status, meldung(antwort->koerper)));
  return Ich::aus_json(json::lies(als_text(antwort->koerper)));
}

std::expected<bool, Fehler> Schnittstelle::notizen_senden(std::string_view server_id,
                                                          std::span<const ablage::Notiz> notizen) const {
  json::Wert liste = json::Wert::array();
  // std::span::first is undefined for a count above the size, hence the minimum: 700 notes send
  // 500, 3 send 3. With no notes an empty list is still sent.
  for (const ablage::Notiz& n : notizen.first(std::min(notizen.size(), MAX_NOTIZEN))) {
    liste.push_back({{"id", utf8::anfang(n.id, MAX_NOTIZ_ID_ZEICHEN)},
                     {"beiMs", n.bei_ms},
                     {"text", utf8::anfang(n.text, MAX_NOTIZ_TEXT_ZEICHEN)}});
  }
  auto antwort = json_anfrage("PUT", pfad::notizen(server_id), {{"notizen", std::move(liste)}}, Token::mit);
  if (!antwort) return std::unexpected(std::move(antwort.error()));
  if (antwort->status == 200) return true;
  const std::string text = meldung(antwort->koerper);
  // These two are the service's answer about the notes themselves, so they come back as a value
  // and not as a Fehler that a caller would pass to einstufen.
  if (antwort->status == 400 || antwort->status == 404) {
    protokoll::schreibe(fmt::format("Notizen für {} nicht angenommen ({}): {}", server_id, antwort->status, text));
    return false;
  }
  return std::unexpected(Fehler::http(antwort->status, text));
}

std::string Schnittstelle::notiz_adresse(std::string_view server_id) const {
  return adresse(pfad::aufnahme_seite(server_id));
}

std::string kodiere(std::string_view text) {
  std::string ergebnis;
  ergebnis.reserve(text.size());
  for (const char c : text) {
    // A plain char can be negative from 0x80 up and would then be formatted with a sign. As
    // unsigned bytes "ü" (C3 BC) becomes "%C3%BC".
    const auto b = static_cast<unsigned char>(c);
    const bool frei = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '_' || b == '~';
    if (frei) {
      ergebnis += c;
    } else {
      ergebnis += fmt::format("%{:02X}", b);
    }
  }
  return ergebnis;
}

std::optional<std::string> meldung_feld(std::span<const std::uint8_t> koerper) {
  const json::Wert wert = json::lies(als_text(koerper));
  // The order decides when several are present, and a member that is no string is passed over:
  // with an object under "error" and a string under "code", the code is the text. An empty string
  // still counts as found.
  for (const char* schluessel : {"fehler", "error_description", "message", "error", "code"}) {
    if (const auto s = json::text(wert, schluessel)) return utf8::gekappt(*s, MELDUNG_ZEICHEN);
  }
  return std::nullopt;
}

std::string meldung(std::span<const std::uint8_t> koerper) {
  if (auto feld = meldung_feld(koerper)) return std::move(*feld);
  // The cut counts bytes and may split a character, so the replacement has to come after it; the
  // other way round the text could end in half a character.
  return utf8::ersetzt(als_text(koerper).substr(0, MELDUNG_BYTES));
}

}  // namespace kern::schnittstelle
