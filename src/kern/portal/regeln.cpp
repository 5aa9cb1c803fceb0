/*
 * Sorts addresses by comparing their host with the home and with fixed host lists. The only state
 * is the home and the start time of a sign-in flow; `navigation` starts, expires and ends that
 * flow, while `neues_fenster` and `gewaehren` look at the home alone. The order of the tests in
 * `navigation` decides the outcome.
 */
#include "kern/portal/regeln.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

namespace kern::portal {
namespace {

constexpr std::size_t SCHEMA_HOECHSTENS = 32;

// Compares whole strings, so a subdomain of a listed host does not match.
template <std::size_t N>
bool einer_von(const std::array<std::string_view, N>& liste, std::string_view wert) {
  return std::find(liste.begin(), liste.end(), wert) != liste.end();
}

// RFC 3986: a letter, then letters, digits, "+", "-" and ".".
bool schema_gueltig(std::string_view text) {
  if (text.empty() || text.size() > SCHEMA_HOECHSTENS) return false;
  // Lower case is enough, since `schema` has already lowered the text.
  const auto buchstabe = [](char c) { return c >= 'a' && c <= 'z'; };
  if (!buchstabe(text.front())) return false;
  return std::all_of(text.begin(), text.end(), [&](char c) {
    return buchstabe(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
  });
}

}  // namespace

// The two parts can fail separately: with port 99999 the host is set but the origin is none, so
// the pages load and no permission is granted.
Heimat Heimat::aus(std::string_view dienst_adresse) {
  return Heimat{rechner(dienst_adresse).value_or(std::string()), portal::ursprung(dienst_adresse)};
}

Regeln::Regeln(Heimat heimat) : heimat_(std::move(heimat)) {}

void Regeln::heimat_setzen(Heimat heimat) {
  heimat_ = std::move(heimat);
  anmeldung_seit_.reset();
}

bool Regeln::anmeldung_laeuft(double jetzt) const {
  // Written so that a clock reading of NaN ends the flow rather than keeping it.
  return anmeldung_seit_ && jetzt - *anmeldung_seit_ < ANMELDUNG_HOECHSTENS_S;
}

Weg Regeln::navigation(std::string_view adresse, double jetzt) {
  // An expired start must go first: left in place, it would let foreign hosts through below and
  // keep a new flow from starting.
  if (!anmeldung_laeuft(jetzt)) anmeldung_seit_.reset();
  const auto host = rechner(adresse);
  if (!host) return einer_von(OHNE_HOST_ERLAUBT, schema(adresse)) ? Weg::Erlaubt : Weg::Verworfen;
  if (!heimat_.host.empty() && *host == heimat_.host) {
    anmeldung_seit_.reset();
    return Weg::Erlaubt;
  }
  if (einer_von(MICROSOFT_ANMELDUNG, *host)) {
    // Passing through the sign-in hosts again does not lengthen a running flow.
    if (!anmeldung_seit_) anmeldung_seit_ = jetzt;
    return Weg::MicrosoftAnmeldung;
  }
  // Comes before the Google and browser cases, so during a flow those hosts stay in the window
  // too.
  if (anmeldung_seit_) return Weg::Erlaubt;
  if (*host == GOOGLE_ANMELDUNG) return Weg::GoogleAnmeldung;
  return webadresse(adresse) ? Weg::Browser : Weg::Verworfen;
}

NeuesFenster Regeln::neues_fenster(std::string_view adresse) const {
  const auto host = rechner(adresse);
  if (!host) return NeuesFenster::Verworfen;
  if (!heimat_.host.empty() && *host == heimat_.host) return NeuesFenster::Hier;
  return webadresse(adresse) ? NeuesFenster::Browser : NeuesFenster::Verworfen;
}

bool Regeln::gewaehren(Recht recht, std::string_view ursprung_text) const {
  if (recht != Recht::Mikrofon || !heimat_.ursprung) return false;
  const auto u = ursprung(ursprung_text);
  return u && *u == *heimat_.ursprung;
}

std::string verworfen_zeile(std::string_view adresse) {
  const std::string s = schema(adresse);
  if (!schema_gueltig(s)) return "Portal: Adresse ohne gültiges Schema verworfen";
  return fmt::format("Portal: Adresse mit Schema {} verworfen", s);
}

}  // namespace kern::portal
