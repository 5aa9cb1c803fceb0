/*
 * Trades the client's token for a one-time token and builds the address that opens the web app
 * with it. `einmal_token` reports each failure to its caller, whereas `portal_adresse` logs it and
 * goes on without a token, so it still returns an address.
 */
#include "kern/portal/uebergabe.hpp"

#include <fmt/format.h>

#include "kern/json.hpp"
#include "kern/portal/adresse.hpp"
#include "kern/protokoll.hpp"
#include "kern/schnittstelle/pfade.hpp"

namespace kern::portal {

using schnittstelle::Fehler;

std::expected<std::string, Fehler> einmal_token(const schnittstelle::Schnittstelle& klient) {
  auto antwort = klient.anfrage("GET", schnittstelle::pfad::EINMAL_TOKEN, {}, {}, schnittstelle::Token::mit);
  // No reply came at all; the client's own error is passed on unchanged.
  if (!antwort) return std::unexpected(std::move(antwort.error()));
  if (antwort->status != 200)
    return std::unexpected(Fehler::http(antwort->status, schnittstelle::meldung(antwort->koerper)));
  const std::string_view koerper(reinterpret_cast<const char*>(antwort->koerper.data()), antwort->koerper.size());
  auto token = json::text(json::lies(koerper), "token");
  if (!token || token->empty()) return std::unexpected(Fehler::http(200, "Antwort ohne Einmal-Token"));
  return std::move(*token);
}

std::string portal_adresse(const schnittstelle::Schnittstelle& klient, std::string_view ziel) {
  std::optional<std::string> token;
  // Without a client token no request is sent and nothing is logged.
  if (klient.token()) {
    if (auto t = einmal_token(klient)) {
      token = std::move(*t);
    } else {
      protokoll::schreibe(fmt::format("Einmal-Token für das Portal: {}", t.error().text()));
    }
  }
  return uebergabe_adresse(klient.basis(), token, ziel);
}

}  // namespace kern::portal
