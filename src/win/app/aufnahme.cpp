// Starting and stopping a recording on the UI thread; the stop itself runs on a thread of its own.

#include <fmt/format.h>

#include <exception>

#include "kern/ablage/kennung.hpp"
#include "kern/protokoll.hpp"
#include "kern/spur/warnwache.hpp"
#include "kern/texte.hpp"
#include "kern/zeit.hpp"
#include "win/app/app.hpp"
#include "win/fenster/fenster.hpp"
#include "win/gemeinsam/com.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/uhr.hpp"

namespace win::app {

using kern::texte::T;

std::expected<void, std::string> App::aufnahme_starten(const std::string& titel) {
  if (gesperrt()) return std::unexpected(std::string(kern::texte::t(T::AufnahmeLaeuftSchon)));
  // Kept until the start succeeded: a retry from the same dialog keeps the meeting.
  const std::optional<std::string> termin = einwilligung_termin;

  const double jetzt = uhr::jetzt();
  kern::ablage::Aufnahme a;
  a.id = kern::ablage::neue_id();
  a.titel = titel;
  a.beginn_ms = kern::zeit::jetzt_ms();
  a.beginn = kern::zeit::zeitstempel(a.beginn_ms);
  a.spuren = {kern::ablage::SPUR_SYSTEM, kern::ablage::SPUR_MIC};
  if (const kern::konten::Konto* k = konten.aktives()) a.konto = k->id;
  if (!ablage->hinzufuegen(a)) return std::unexpected(fmt::format("Aufnahme {} nicht angelegt", a.id));
  kern::protokoll::schreibe(fmt::format("Aufnahme {} läuft: {}", a.id, titel));

  auto sitzung = kern::spur::Sitzung::bauen(
      ablage, kodierer_fabrik, a.id, jetzt, [schlange = warteschlange] { schlange->wecken(); }, std::nullopt, 0);
  if (termin) ablage->aendern(a.id, [&](kern::ablage::Aufnahme& x) { x.termin = termin; });

  auto r = rekorder::Rekorder::mit(sitzung, faeden_starter);
  if (!r) {
    // Nothing was captured: the record is closed now rather than taken for interrupted next time.
    ablage->aendern(a.id, [&](kern::ablage::Aufnahme& x) {
      x.lokal_fertig = true;
      x.dauer_ms = 0;
      x.fehler = r.error();
    });
    return std::unexpected(r.error());
  }
  einwilligung_termin.reset();
  laeuft(std::move(*r));
  return {};
}

void App::laeuft(rekorder::Rekorder r) {
  laufend().rekorder = std::move(r);
  if (einstellungen.leiste) leiste_zeigen();
  // The PC must not fall asleep by itself during a meeting; the display still may turn off.
  SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
  warteschlange->wecken();
  symbol_setzen(false);
  hinweis(kern::texte::t(T::TandorelNimmtAuf), kern::texte::t(T::SystemtonUndMikrofonGetrennt));
}

void App::warnungen_melden() {
  const auto& r = laufend().rekorder;
  if (!r) return;
  for (const kern::spur::Warnung& w : r->sitzung()->neue_warnungen(uhr::jetzt()))
    hinweis(kern::spur::hinweis_titel(), kern::spur::hinweistext(w));
}

void App::stillstand_pruefen() {
  const auto& r = laufend().rekorder;
  if (!r || !r->sitzung()->stillstand()) return;
  const std::string id = r->sitzung()->aufnahme_id();
  aufnahme_beenden();
  schlaf_hinweis(id);
}

void App::schlaf_hinweis(const std::string& aufnahme_id) {
  hinweis(kern::texte::t(T::SchlafBeendetTitel), kern::texte::t(T::SchlafBeendetText));
  hinweis_neustart = aufnahme_id;
}

void App::neustart_zeigen(const std::string& aufnahme_id) {
  const auto a = ablage->hole(aufnahme_id);
  if (!a || gesperrt()) return;
  einwilligung_zeigen(std::nullopt, std::nullopt);
  if (!einwilligung_fenster) return;
  fenster::text_setzen(einwilligung_fenster, fenster::id::EINWILLIGUNG_TITEL, a->titel);
  // The meeting goes with it even when the calendar no longer lists it.
  einwilligung_termin = a->termin;
}

void App::aufnahme_beenden() {
  Laufend& l = laufend();
  if (!l.rekorder) return;
  auto r = std::make_shared<rekorder::Rekorder>(std::move(*l.rekorder));
  l.rekorder.reset();
  leiste_verbergen();
  if (notiz_fenster) form_zu(notiz_fenster);
  abschluss_laeuft = true;
  auto faden = abschluss_starten(std::move(r));
  if (!faden) std::terminate();
  l.abschluss = std::move(*faden);
}

std::expected<Kerngriff, std::string> abschluss_starten(std::shared_ptr<rekorder::Rekorder> r) {
  const std::string id = r->sitzung()->aufnahme_id();
  auto faden = faeden::starten(
      L"aufnahme-ende",
      [r, id]() mutable {
        ComRaum com;
        kern::spur::Ende ende = rekorder::Rekorder::beenden(std::move(*r));
        senden(nachricht::AufnahmeEnde{std::move(ende.luecken), ende.dauer_ms, std::nullopt, id});
      },
      // The shell must hear of the end whatever happened, or it would stay locked.
      [id](std::string fehler) { senden(nachricht::AufnahmeEnde{{}, 0, std::move(fehler), id}); });
  if (!faden) kern::protokoll::schreibe(fmt::format("Aufnahme-Ende: Faden nicht gestartet: {}", faden.error()));
  return faden;
}

void App::app_beenden() {
  if (gesperrt()) {
    beenden_nach_abschluss = true;
    aufnahme_beenden();
    return;
  }
  PostMessageW(haupt_fenster, WM_CLOSE, 0, 0);
}

void App::pause_umschalten() {
  const auto& r = laufend().rekorder;
  if (!r) return;
  const double jetzt = uhr::jetzt();
  if (rekorder::Rekorder::pausiert(r->sitzung()))
    r->sitzung()->fortsetzen(jetzt);
  else
    r->sitzung()->pausieren(jetzt);
}

}  // namespace win::app
