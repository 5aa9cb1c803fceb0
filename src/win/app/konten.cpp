// The shell's account operations: whether the user counts as signed in, the per-account clients
// of the upload queue, and signing an account out.

#include <fmt/format.h>

#include <algorithm>

#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::app {

// Tokens are read here, once per client, so the map goes stale with a sign-in or sign-out and has
// to be built again. An account without a stored token still gets an entry, with a client that has
// none.
kern::warteschlange::Zugaenge zugaenge(const kern::konten::Konten& konten, kern::anmeldung::Tokenablage& tokens,
                                       const std::shared_ptr<kern::netz::Netz>& netz) {
  kern::warteschlange::Zugaenge map;
  for (const kern::konten::Konto& k : konten.konten)
    map.insert_or_assign(k.id, kern::schnittstelle::Schnittstelle::neu(
                                   k.server, tokens.lies(kern::anmeldung::konto_name(k.id)), netz));
  return map;
}

bool App::angemeldet() const {
  const kern::konten::Konto* aktiv = konten.aktives();
  if (!aktiv) return false;
  // Only a rejection known to the queue counts against the account; whether a token is stored is
  // not looked up here.
  return !warteschlange->stand().abgewiesen.contains(kern::warteschlange::Konto(aktiv->id));
}

void App::konto_gewechselt() {
  portal_konto_folgen();
  einstellungen_neu();
}

// `id` is taken by value: a reference into `konten.konten` would no longer hold once the account
// is erased.
void App::konto_abmelden(std::string id) {
  const auto it = std::find_if(konten.konten.begin(), konten.konten.end(), [&](const auto& k) { return k.id == id; });
  if (it == konten.konten.end()) return;
  // The active account cannot be signed out while `gesperrt()` holds; another one can.
  if (konten.aktiv == id && gesperrt()) return;
  std::size_t offen = 0;
  for (const kern::ablage::Aufnahme& a : ablage->alle())
    if (a.konto == id && !a.fertig_gemeldet) ++offen;
  if (offen > 0) {
    const std::string anzeige = it->anzeige();
    const std::string frage = offen == 1 ? kern::texte::fuellen(kern::texte::V::AbmeldenEineAufnahmeOffen, anzeige)
                                         : kern::texte::fuellen(kern::texte::V::AbmeldenAufnahmenOffen, anzeige, offen);
    // No is the default button, so a stray Enter keeps the account.
    const int antwort = MessageBoxW(nullptr, text::breit(frage).c_str(), HAUPT_TITEL,
                                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2 | MB_SETFOREGROUND | MB_TOPMOST);
    if (antwort != IDYES) return;
  }
  // A credential that cannot be deleted stays behind; the account goes all the same.
  tokens->loesche(kern::anmeldung::konto_name(id));
  std::erase_if(konten.konten, [&](const kern::konten::Konto& k) { return k.id == id; });
  const bool aktiv_bleibt = konten.aktiv && std::any_of(konten.konten.begin(), konten.konten.end(),
                                                         [&](const auto& k) { return k.id == *konten.aktiv; });
  // With A and B signed in and A active, signing out A makes B active, and signing out B leaves A.
  // With none left, no account is active.
  if (!aktiv_bleibt)
    konten.aktiv = konten.konten.empty() ? std::nullopt : std::optional<std::string>(konten.konten.front().id);
  konten.sichern();
  // Has to follow the erase: the clients are built from the shortened list, so the queue gets none
  // for this account.
  zugaenge_setzen();
  kern::protokoll::schreibe(
      fmt::format("Konto abgemeldet: {}, {} Aufnahmen warten auf die nächste Anmeldung", id, offen));
  konto_gewechselt();
}

void App::zugaenge_setzen() { warteschlange->setze_zugaenge(zugaenge(konten, *tokens, netz)); }

}  // namespace win::app
