// The shell's account operations: whether the user counts as signed in, and the per-account
// clients of the upload queue.

#include "win/app/app.hpp"

namespace win::app {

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
  return !warteschlange->stand().abgewiesen.contains(kern::warteschlange::Konto(aktiv->id));
}

void App::konto_gewechselt() {
  portal_konto_folgen();
  einstellungen_neu();
}

void App::zugaenge_setzen() { warteschlange->setze_zugaenge(zugaenge(konten, *tokens, netz)); }

}  // namespace win::app
