// The shell's side of the portal window: opening it for the active account, the hand-over
// address built on a worker thread, the action button, and following an account change.

#include <windows.h>

#include <fmt/format.h>

#include <exception>

#include "kern/anmeldung/anmeldung.hpp"
#include "kern/portal/fenster.hpp"
#include "kern/portal/runtime.hpp"
#include "kern/portal/uebergabe.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "win/app/app.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/portal.hpp"
#include "win/uhr.hpp"

namespace win::app {
namespace {

// The service of the active account, or the settings' one without an active account.
std::string dienst(const App& app) {
  if (const kern::konten::Konto* k = app.konten.aktives()) return k->server;
  return app.einstellungen.server;
}

}  // namespace

bool App::portal_offen() const { return portal::fenster() != nullptr; }

bool App::portal_verfuegbar() const { return portal::runtime().has_value(); }

void App::portal_oeffnen() {
  const auto offen = portal::oeffnen(haupt_fenster, dienst(*this), ablage->ordner());
  if (!offen) {
    if (offen.error().art == portal::Fehlerart::RuntimeFehlt) {
      kern::protokoll::schreibe(fmt::format("WebView2 fehlt: {}", offen.error().text));
      const std::wstring frage = text::breit(kern::texte::t(kern::texte::T::WebViewFehlt));
      if (MessageBoxW(nullptr, frage.c_str(), HAUPT_TITEL, MB_SETFOREGROUND | MB_ICONINFORMATION | MB_YESNO) == IDYES)
        oeffnen(kern::portal::DOWNLOADSEITE);
    } else {
      kern::protokoll::schreibe(fmt::format("Fenster Tandorel: {}", offen.error().text));
      const std::wstring meldung = text::breit(fmt::format("Tandorel: {}", offen.error().text));
      MessageBoxW(nullptr, meldung.c_str(), HAUPT_TITEL, MB_ICONERROR);
    }
    return;
  }
  portal_kopf();
  if (*offen) portal_laden("/", false);
}

void App::portal_oeffnen_beim_start() {
  if (const auto version = portal::runtime(); !version) {
    kern::protokoll::schreibe(fmt::format("Fenster Tandorel beim Start nicht geöffnet: {}", version.error()));
    return;
  }
  portal_oeffnen();
}

void App::portal_laden(std::string_view ziel, bool draussen) {
  const kern::konten::Konto* konto = konten.aktives();
  std::optional<std::string> token = konto ? tokens->lies(kern::anmeldung::konto_name(konto->id)) : std::nullopt;
  auto klient = std::make_shared<kern::schnittstelle::Schnittstelle>(
      kern::schnittstelle::Schnittstelle::neu(dienst(*this), std::move(token), netz));
  std::optional<std::string> fuer = konto ? std::optional(konto->id) : std::nullopt;
  const std::uint64_t nr = draussen ? 0 : ++portal_nr;
  auto faden = faeden::starten(L"portal-uebergabe", [klient, ziel = std::string(ziel), draussen, fuer, nr] {
    senden(nachricht::Portal{kern::portal::portal_adresse(*klient, ziel), draussen, nachricht::Portal::Uebergabe{fuer, nr}});
  });
  if (!faden) {
    kern::protokoll::schreibe(fmt::format("Übergabe an das Portal: Faden nicht gestartet: {}", faden.error()));
    std::terminate();
  }
}

void App::portal_angekommen(const nachricht::Portal& n) {
  const kern::konten::Konto* aktiv = konten.aktives();
  const std::optional<std::string> jetzt = aktiv ? std::optional(aktiv->id) : std::nullopt;
  // A slow answer for the account active before would sign the web app in as that one; a load
  // overtaken by a later one would undo it. Pages for the browser are each the user's own click.
  if (const auto& u = n.uebergabe) {
    const bool fremd = u->konto != jetzt;
    const bool ueberholt = !n.draussen && u->nr != portal_nr;
    if (fremd || ueberholt) {
      kern::protokoll::schreibe(fmt::format(
          "Übergabe an das Portal verworfen: {}", fremd ? fmt::format("für Konto {}", u->konto.value_or("-")) : "eine neuere folgt"));
      return;
    }
  }
  if (n.draussen)
    oeffnen(n.ziel);
  else
    portal_zeigen(n.ziel);
}

void App::portal_zeigen(const std::string& ziel) { portal::laden(ziel); }

void App::portal_kopf() {
  if (!portal_offen()) return;
  double sekunden = 0;
  if (const auto& r = laufend().rekorder) sekunden = r->sitzung()->aktiv_sekunden(uhr::jetzt());
  portal::aktion_setzen(kern::portal::aktionsknopf(aufnahmelage(), sekunden, angemeldet()));
}

void App::portal_konto_folgen() {
  if (!portal_offen()) return;
  // Brings the window up and makes the new account's web app its home; it is open, so this
  // cannot fail.
  (void)portal::oeffnen(haupt_fenster, dienst(*this), ablage->ordner());
  portal_laden("/", false);
}

}  // namespace win::app
