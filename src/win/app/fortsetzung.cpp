// Continuing a recording the service has processed: the request from the consent dialog, the
// reply on the UI thread, and the old state reported again when the recording does not go on.

#include <fmt/format.h>

#include <thread>
#include <variant>

#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/warteschlange/fortsetzen.hpp"
#include "kern/zeit.hpp"
#include "win/app/app.hpp"
#include "win/fenster/fenster.hpp"
#include "win/uhr.hpp"

namespace win::app {

using kern::texte::T;
using kern::texte::V;

namespace id = fenster::id;

void App::fortsetzen_anfragen(HWND dialog, const std::string& aufnahme_id) {
  const auto a = ablage->hole(aufnahme_id);
  if (!a || !a->konto || !a->server_id) return;
  const kern::konten::Konto* konto = nullptr;
  for (const kern::konten::Konto& k : konten.konten)
    if (k.id == *a->konto) konto = &k;
  if (!konto) return;
  // Without a token the request fails as "nicht angemeldet", which the dialog then shows.
  auto zugang = kern::schnittstelle::Schnittstelle::neu(konto->server, tokens->lies(kern::anmeldung::konto_name(konto->id)), netz);
  fenster::aktiv_setzen(dialog, id::EINWILLIGUNG_START, false);
  fenster::text_setzen(dialog, id::EINWILLIGUNG_STATUS, kern::texte::t(T::AufnahmeWirdWiederGeoeffnet));
  std::thread([zugang = std::move(zugang), server_id = *a->server_id, aufnahme_id] {
    auto ergebnis = kern::warteschlange::wieder_oeffnen(zugang, server_id);
    senden(nachricht::Fortsetzung{aufnahme_id, std::move(ergebnis), kern::zeit::jetzt_ms()});
  }).detach();
}

bool App::fortsetzung_gezeigt(const std::string& aufnahme_id) const {
  return einwilligung_fenster && fortsetzen_id == aufnahme_id;
}

void App::fortsetzung_melden(const std::string& aufnahme_id, const std::string& text) {
  if (fortsetzung_gezeigt(aufnahme_id)) {
    fenster::text_setzen(einwilligung_fenster, id::EINWILLIGUNG_STATUS, text);
    fenster::aktiv_setzen(einwilligung_fenster, id::EINWILLIGUNG_START, true);
  } else {
    kern::protokoll::schreibe(fmt::format("Weiter aufnehmen {}: {}", aufnahme_id, text));
  }
}

void App::alter_stand(const std::string& aufnahme_id, const kern::schnittstelle::Fortsetzung& antwort,
                      std::string_view grund) {
  kern::warteschlange::alten_stand_melden(*ablage, *warteschlange, aufnahme_id, antwort);
  fortsetzung_melden(aufnahme_id, kern::texte::fuellen(V::StartFehler, grund));
}

void App::fortgesetzt(const std::string& aufnahme_id, const kern::schnittstelle::Fortsetzung& antwort,
                      std::uint64_t ankunft_ms) {
  auto sitzung = kern::spur::Sitzung::weiter_aufnehmen(ablage, kodierer_fabrik, aufnahme_id, antwort,
                                                       kern::zeit::jetzt_ms(), ankunft_ms, uhr::jetzt(),
                                                       [schlange = warteschlange] { schlange->wecken(); });
  if (!sitzung) {
    alter_stand(aufnahme_id, antwort, sitzung.error());
    return;
  }
  auto r = rekorder::Rekorder::mit(*sitzung);
  if (!r) {
    alter_stand(aufnahme_id, antwort, r.error());
    return;
  }
  laeuft(std::move(*r));
  form_zu(einwilligung_fenster);
}

void App::fortsetzung_angekommen(nachricht::Fortsetzung& n) {
  if (n.ergebnis) {
    if (fortsetzung_gezeigt(n.aufnahme) && !gesperrt())
      fortgesetzt(n.aufnahme, *n.ergebnis, n.ankunft_ms);
    else
      alter_stand(n.aufnahme, *n.ergebnis,
                  gesperrt() ? kern::texte::t(T::AufnahmeLaeuftSchon) : kern::texte::t(T::FensterGeschlossen));
    return;
  }
  const auto& nicht = n.ergebnis.error();
  const auto* http = std::get_if<kern::schnittstelle::Fehler::Http>(&nicht.fehler.art);
  std::string text;
  if (nicht.geloescht) {
    // Confirmed by the service itself: the recording is gone there, as in the upload queue.
    kern::warteschlange::im_portal_geloescht(*ablage, n.aufnahme);
    text = kern::texte::t(T::AufnahmeImPortalGeloescht);
  } else if (http && http->status == 409) {
    text = kern::texte::t(T::NichtFortsetzbar);
  } else {
    text = kern::texte::fuellen(V::StartFehler, nicht.fehler.text());
  }
  fortsetzung_melden(n.aufnahme, text);
}

}  // namespace win::app
