// Continuing a recording the service has processed: the request from the consent dialog, the
// reply on the UI thread, and the old state reported again when the recording does not go on.

#include <fmt/format.h>

#include <exception>
#include <variant>

#include "kern/oberflaeche/fortsetzung.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/warteschlange/fortsetzen.hpp"
#include "kern/zeit.hpp"
#include "win/app/app.hpp"
#include "win/fenster/fenster.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/uhr.hpp"

namespace win::app {

using kern::texte::T;
using kern::texte::V;

namespace id = fenster::id;
namespace o = kern::oberflaeche;

// Asks the service to reopen a processed recording and acts on the reply. fortsetzen_anfragen
// sends the request from a worker thread, which posts a nachricht::Fortsetzung back;
// fortsetzung_angekommen matches it by number with fortsetzung_anfrage and lets
// o::fortsetzung_waehlen pick the step. A start runs through fortgesetzt, and when that fails,
// alter_stand reports the previous state. Texts for the user end in the consent dialog if it still
// shows this recording, otherwise in the log. A fortsetzung_anfrage of 0 means that no reply is
// awaited.
void App::fortsetzen_anfragen(HWND dialog, const std::string& aufnahme_id) {
  // The dialog waits for one answer at a time.
  if (dialog && dialog == einwilligung_fenster && fortsetzung_anfrage != 0) return;
  const auto a = ablage->hole(aufnahme_id);
  if (!a || !a->konto || !a->server_id) return;
  const kern::konten::Konto* konto = nullptr;
  // Server and token come from the account the recording belongs to, which need not be the active
  // one.
  for (const kern::konten::Konto& k : konten.konten)
    if (k.id == *a->konto) konto = &k;
  if (!konto) return;
  // Without a token the request fails as "nicht angemeldet", which the dialog then shows.
  auto zugang = kern::schnittstelle::Schnittstelle::neu(konto->server, tokens->lies(kern::anmeldung::konto_name(konto->id)), netz);
  // Each request gets a new number, so a late reply cannot pass for the current one: if request 4
  // lost its dialog and request 5 is waiting, reply 4 does not match.
  const std::uint64_t anfrage = ++fortsetzung_zaehler;
  if (dialog && dialog == einwilligung_fenster) fortsetzung_anfrage = anfrage;
  fenster::aktiv_setzen(dialog, id::EINWILLIGUNG_START, false);
  fenster::text_setzen(dialog, id::EINWILLIGUNG_STATUS, kern::texte::t(T::AufnahmeWirdWiederGeoeffnet));
  auto faden = faeden::starten(
      L"fortsetzung",
      [zugang = std::move(zugang), server_id = *a->server_id, aufnahme_id, anfrage] {
        auto ergebnis = kern::warteschlange::wieder_oeffnen(zugang, server_id);
        // The arrival time is taken here on the worker, because the UI thread may handle the
        // message noticeably later.
        senden(nachricht::Fortsetzung{anfrage, aufnahme_id, std::move(ergebnis), kern::zeit::jetzt_ms()});
      },
      // The dialog must not wait for ever.
      [aufnahme_id, anfrage](std::string fehler) {
        // Carries the same number and id as a normal reply, so a failed thread ends the wait too;
        // its error text is treated as a network error.
        senden(nachricht::Fortsetzung{anfrage, aufnahme_id,
                                      std::unexpected(kern::warteschlange::NichtFortgesetzt{
                                          kern::schnittstelle::Fehler::netz(std::move(fehler))}),
                                      kern::zeit::jetzt_ms()});
      });
  if (!faden) {
    kern::protokoll::schreibe(fmt::format("Fortsetzung: Faden nicht gestartet: {}", faden.error()));
    std::terminate();
  }
}

// An open dialog is not enough, as it may belong to another recording. With fortsetzen_id empty
// the comparison is false.
bool App::fortsetzung_gezeigt(const std::string& aufnahme_id) const {
  return einwilligung_fenster && fortsetzen_id == aufnahme_id;
}

void App::fortsetzung_melden(const std::string& aufnahme_id, const std::string& text, bool im_dialog) {
  if (im_dialog && fortsetzung_gezeigt(aufnahme_id)) {
    fenster::text_setzen(einwilligung_fenster, id::EINWILLIGUNG_STATUS, text);
    fenster::aktiv_setzen(einwilligung_fenster, id::EINWILLIGUNG_START, true);
  } else {
    kern::protokoll::schreibe(fmt::format("Weiter aufnehmen {}: {}", aufnahme_id, text));
  }
}

void App::alter_stand(const std::string& aufnahme_id, const kern::schnittstelle::Fortsetzung& antwort,
                      std::string_view grund, bool im_dialog) {
  kern::warteschlange::alten_stand_melden(*ablage, *warteschlange, aufnahme_id, antwort);
  fortsetzung_melden(aufnahme_id, kern::texte::fuellen(V::StartFehler, grund), im_dialog);
}

// The service has already reopened the recording here, so a failure of session or recorder has to
// report the old state back. The dialog closes only once the recorder has been handed to laeuft;
// until then it can show the reason.
void App::fortgesetzt(const std::string& aufnahme_id, const kern::schnittstelle::Fortsetzung& antwort,
                      std::uint64_t ankunft_ms) {
  auto sitzung = kern::spur::Sitzung::weiter_aufnehmen(ablage, kodierer_fabrik, aufnahme_id, antwort,
                                                       kern::zeit::jetzt_ms(), ankunft_ms, uhr::jetzt(),
                                                       [schlange = warteschlange] { schlange->wecken(); });
  if (!sitzung) {
    alter_stand(aufnahme_id, antwort, sitzung.error(), true);
    return;
  }
  auto r = rekorder::Rekorder::mit(*sitzung, faeden_starter);
  if (!r) {
    alter_stand(aufnahme_id, antwort, r.error(), true);
    return;
  }
  laeuft(std::move(*r));
  form_zu(einwilligung_fenster);
}

void App::fortsetzung_angekommen(nachricht::Fortsetzung& n) {
  using A = o::Fortsetzungslage::Antwort;
  using G = o::Fortsetzungswahl::Grund;
  const bool eigene = n.anfrage != 0 && n.anfrage == fortsetzung_anfrage && fortsetzung_gezeigt(n.aufnahme);
  // Cleared before the outcome is known, so that fortsetzen_anfragen accepts a new attempt after
  // an error.
  if (eigene) fortsetzung_anfrage = 0;
  const auto a = ablage->hole(n.aufnahme);
  const auto* nicht = n.ergebnis ? nullptr : &n.ergebnis.error();
  o::Fortsetzungslage lage;
  lage.antwort = n.ergebnis ? A::Wiedereroeffnet
                 : std::holds_alternative<kern::schnittstelle::Fehler::Netz>(nicht->fehler.art) ? A::Netzfehler
                                                                                                 : A::Abgelehnt;
  lage.eigene_anfrage = eigene;
  // The tick is read when the reply arrives, since it can change during the wait. Testing eigene
  // first ensures that the dialog exists.
  lage.bestaetigt = eigene && fenster::angehakt(einwilligung_fenster);
  lage.gesperrt = gesperrt();
  lage.nimmt_auf = a && !a->lokal_fertig;
  const o::Fortsetzungswahl wahl = o::fortsetzung_waehlen(lage);

  if (nicht && nicht->geloescht) {
    // Confirmed by the service itself: the recording is gone there, as in the upload queue.
    kern::warteschlange::im_portal_geloescht(*ablage, n.aufnahme);
  }
  std::string grund;
  switch (wahl.grund) {
    case G::AufnahmeLaeuftSchon:
      grund = kern::texte::t(T::AufnahmeLaeuftSchon);
      break;
    case G::FensterGeschlossen:
      grund = kern::texte::t(T::FensterGeschlossen);
      break;
    case G::NichtBestaetigt:
      grund = kern::texte::t(T::ZuerstBestaetigen);
      break;
    case G::Antwort:
      // After a success there is no error to quote, and grund stays empty.
      if (nicht) grund = nicht->fehler.text();
      break;
    case G::Keiner:
      break;
  }

  switch (wahl.schritt) {
    case o::Fortsetzungswahl::Schritt::Starten:
      fortgesetzt(n.aufnahme, *n.ergebnis, n.ankunft_ms);
      return;
    case o::Fortsetzungswahl::Schritt::AlterStand:
      if (n.ergebnis) {
        alter_stand(n.aufnahme, *n.ergebnis, grund, wahl.im_dialog);
      } else if (a) {
        // The answer was lost on the way: as far as this PC knows, the recording is as it was.
        kern::schnittstelle::Fortsetzung bisher;
        // The next piece is the stored count: with stuecke at 12, 12 is reported. An unknown
        // duration counts as 0.
        bisher.naechstes_stueck = a->stuecke;
        bisher.dauer_ms = a->dauer_ms.value_or(0);
        alter_stand(n.aufnahme, bisher, grund, wahl.im_dialog);
      }
      return;
    case o::Fortsetzungswahl::Schritt::Melden: {
      const auto* http = std::get_if<kern::schnittstelle::Fehler::Http>(&nicht->fehler.art);
      // Deletion comes first, whatever the status; then 409 gets its own text. A status of 500
      // ends in the general text with grund. http is null for a network error, hence the test
      // before status is read.
      const std::string text = nicht->geloescht             ? std::string(kern::texte::t(T::AufnahmeImPortalGeloescht))
                               : http && http->status == 409 ? std::string(kern::texte::t(T::NichtFortsetzbar))
                                                             : kern::texte::fuellen(V::StartFehler, grund);
      fortsetzung_melden(n.aufnahme, text, wahl.im_dialog);
      return;
    }
    case o::Fortsetzungswahl::Schritt::Uebergehen:
      kern::protokoll::schreibe(
          fmt::format("Weiter aufnehmen {}: Antwort übergangen, die Aufnahme läuft schon wieder", n.aufnahme));
      return;
  }
}

}  // namespace win::app
