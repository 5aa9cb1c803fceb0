// The worker loop with its back-off, one pass over all recordings, and the status snapshot.

#include "kern/warteschlange/warteschlange.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "kern/ablage/kennung.hpp"
#include "kern/plattform.hpp"
#include "kern/schnittstelle/pfade.hpp"
#include "kern/protokoll.hpp"
#include "kern/texte.hpp"
#include "kern/utf8.hpp"

namespace kern::warteschlange {
namespace {

using schnittstelle::Einstufung;
using schnittstelle::Fehler;

}  // namespace

// Quotes and escapes a text for the log: a"b becomes "a\"b", and a line break inside it becomes
// \n, so the entry stays on one line.
std::string zitat(std::string_view s) {
  // Appended piece by piece: g++ 12 warns falsely (-Wrestrict) about "…" + std::string.
  std::string z(1, '"');
  z += utf8::maskiert(s, "\"\\");
  z += '"';
  return z;
}

namespace {

bool hat_token(const Zugaenge& zugaenge) {
  return std::any_of(zugaenge.begin(), zugaenge.end(), [](const auto& paar) { return paar.second.token().has_value(); });
}

}  // namespace

// No account and an account that happens to be called None stay distinguishable: the first gives
// None, the second Some("None").
std::string konto_text(const Konto& konto) { return konto ? fmt::format("Some({})", zitat(*konto)) : "None"; }

// Whole milliseconds below one second, then seconds without trailing zeros: 250 gives 250ms, 1500
// gives 1.5s and 2000 gives 2s. Zero and negative durations give 0ns.
std::string dauer_text(Dauer dauer) {
  const auto ms = dauer.count();
  if (ms <= 0) return "0ns";
  if (ms < 1000) return fmt::format("{}ms", ms);
  // The fraction is padded to three digits, or 1050 would read 1.50 instead of 1.050, which ends
  // as 1.05s.
  std::string s = fmt::format("{}.{:03}", ms / 1000, ms % 1000);
  while (s.back() == '0') s.pop_back();
  // The removal of zeros stops at the point, so those of the whole seconds survive: 10.000 becomes
  // 10. and then 10s.
  if (s.back() == '.') s.pop_back();
  return s + "s";
}

// Keeps a stored error within MAX_FEHLER_ZEICHEN characters, the ellipsis included. With a limit
// of 10, a text of 10 stays whole and one of 11 becomes its first 9 and the ellipsis.
std::string als_fehler(std::string text) {
  if (utf8::anfang(text, MAX_FEHLER_ZEICHEN).size() == text.size()) return text;
  return utf8::gekappt(text, MAX_FEHLER_ZEICHEN - 1);
}

std::string Stand::text() const {
  std::string menge;
  for (const Konto& k : abgewiesen) menge += (menge.empty() ? "" : ", ") + konto_text(k);
  std::string codes;
  for (const auto& [id, code] : fertig_codes) codes += fmt::format("{}{}: {}", codes.empty() ? "" : ", ", zitat(id), code);
  return fmt::format(
      "Stand {{ ausstehend: {}, letzter_fehler: {}, naechster_versuch_in: {}, angemeldet: {}, abgewiesen: {{{}}}, "
      "ohne_anmeldung: {}, fertig_codes: {{{}}} }}",
      ausstehend, letzter_fehler ? fmt::format("Some({})", zitat(*letzter_fehler)) : "None",
      naechster_versuch_in ? fmt::format("Some({})", dauer_text(*naechster_versuch_in)) : "None", angemeldet, menge,
      ohne_anmeldung, codes);
}

// The outstanding files that may go to the service: their track is listed in the record, its name
// is usable and the chunk is not confirmed yet. The upload, the test before the finish report and
// the count in the status all use this list, so a stray file is neither sent nor able to hold up
// the report.
std::vector<ablage::StueckId> hochzuladen(const ablage::Ablage& ablage, const ablage::Aufnahme& aufnahme) {
  std::vector<ablage::StueckId> liste = ablage.ausstehend(aufnahme.id);
  std::erase_if(liste, [&](const ablage::StueckId& k) {
    const bool gelistet = std::find(aufnahme.spuren.begin(), aufnahme.spuren.end(), k.spur) != aufnahme.spuren.end();
    if (!gelistet || !ablage::id_nutzbar(k.spur)) return true;
    return std::find(aufnahme.bestaetigt.begin(), aufnahme.bestaetigt.end(), k.text()) != aufnahme.bestaetigt.end();
  });
  return liste;
}

std::shared_ptr<Warteschlange> Warteschlange::neu(std::shared_ptr<ablage::Ablage> ablage,
                                                  schnittstelle::Schnittstelle zugang, Dauer fehlpause,
                                                  Dauer fehlpause_max, Dauer takt, Uhr uhr) {
  std::shared_ptr<Warteschlange> s(
      new Warteschlange(std::move(ablage), fehlpause, fehlpause_max, takt, std::move(uhr)));
  s->stand_.angemeldet = zugang.token().has_value();
  s->zugaenge_.emplace(std::nullopt, std::move(zugang));
  return s;
}

// The thread holds its own shared pointer, so the queue lives at least as long as the loop. The
// caller has to call `anhalten` and join the returned thread; destroying it while joinable ends
// the program.
std::expected<std::thread, std::string> Warteschlange::starten(std::shared_ptr<Warteschlange> schlange) {
  try {
    return std::thread([s = std::move(schlange)] {
      plattform::faden_benennen("warteschlange");
      s->arbeiten();
    });
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("Faden warteschlange: {}", e.what()));
  }
}

// Replaces all clients, forgets which accounts were rejected and starts a pass at once. The token
// test comes first because the map is moved away afterwards. The two mutexes are taken one after
// the other, never nested.
void Warteschlange::setze_zugaenge(Zugaenge zugaenge) {
  const bool token = hat_token(zugaenge);
  {
    std::lock_guard lock(zugaenge_sperre_);
    zugaenge_ = std::move(zugaenge);
  }
  {
    std::lock_guard lock(stand_sperre_);
    stand_.angemeldet = token;
    stand_.abgewiesen.clear();
  }
  wecken();
}

// Returns a copy, so requests run without the lock and a later `setze_zugaenge` does not disturb
// them. A client without a token counts as no client.
std::optional<schnittstelle::Schnittstelle> Warteschlange::zugang(const Konto& konto) const {
  std::lock_guard lock(zugaenge_sperre_);
  const auto it = zugaenge_.find(konto);
  if (it == zugaenge_.end() || !it->second.token()) return std::nullopt;
  return it->second;
}

Stand Warteschlange::stand() const {
  std::lock_guard lock(stand_sperre_);
  return stand_;
}

void Warteschlange::wecken() {
  {
    std::lock_guard lock(weck_sperre_);
    geweckt_ = true;
  }
  wecker_.notify_all();
}

// Only asks the loop to end. A pass that is running does not look at the flag and finishes first,
// so the thread may still go on for a while.
void Warteschlange::anhalten() {
  ende_.exchange(true);
  wecken();
}

void Warteschlange::arbeiten() {
  unsigned fehlschlaege = 0;  // passing failures in a row
  while (!ende_.load()) {
    {
      // Cleared before the pass and not after it: a wake-up during the pass may concern something
      // the pass has already gone by, and must lead to another one.
      std::lock_guard lock(weck_sperre_);
      geweckt_ = false;
    }
    const auto [lauf, fortschritt] = laufen();

    Dauer pause = takt_;
    if (lauf == Lauf::Voruebergehend) {
      // A service that takes something is up: only passes that got nowhere back off further, so
      // a backlog on a flaky line is not held to the longest wait. One that is down is still
      // asked at most once per longest wait.
      if (fortschritt) fehlschlaege = 0;
      // The wait doubles with each failure in a row: from 5 s with a maximum of 60 s it goes 5,
      // 10, 20, 40, 60, as far as MAX_EXPONENT allows. Dividing the maximum instead of multiplying
      // the pause keeps the comparison from overflowing.
      const std::int64_t faktor = std::int64_t{1} << std::min(fehlschlaege, MAX_EXPONENT);
      pause = fehlpause_.count() > fehlpause_max_.count() / faktor ? fehlpause_max_ : fehlpause_ * faktor;
      pause = std::min(pause, fehlpause_max_);
      protokoll::schreibe(fmt::format("Übertragung: neuer Versuch in {} ms", pause.count()));
      {
        std::lock_guard lock(stand_sperre_);
        stand_.naechster_versuch_in = pause;
      }
      // Raised only after the pause is worked out, so the first failure waits the plain
      // `fehlpause_`.
      ++fehlschlaege;
    } else {
      std::lock_guard lock(stand_sperre_);
      stand_.naechster_versuch_in.reset();
      fehlschlaege = 0;
    }

    // The flag is read under the same mutex `wecken` sets it under, so a wake-up that came
    // during the pass is seen here and not lost.
    const auto frist = std::chrono::steady_clock::now() + pause;
    std::unique_lock lock(weck_sperre_);
    if (geweckt_) {
      fehlschlaege = 0;
      continue;
    }
    // A condition variable can wake without cause. The deadline is fixed before the loop, so such
    // a wake-up neither starts a pass early nor lengthens the wait.
    while (!ende_.load()) {
      const auto jetzt = std::chrono::steady_clock::now();
      if (jetzt >= frist) break;
      // Rounded up, since a remainder of 0.4 ms cut to zero would make the loop spin until the
      // deadline.
      wecker_.wait_for(lock, std::chrono::ceil<std::chrono::milliseconds>(frist - jetzt));
      if (geweckt_) {
        fehlschlaege = 0;
        break;
      }
    }
  }
}

Lauf Warteschlange::durchlauf() { return laufen().first; }

// One pass: clears away recordings deleted in the web app, works through the others and brings the
// status up to date. The mutex keeps a pass called through `durchlauf` from overlapping with the
// worker's. The second value tells whether the service accepted anything, which decides how the
// loop backs off.
std::pair<Lauf, bool> Warteschlange::laufen() {
  std::lock_guard lauf(lauf_sperre_);
  fortschritt_.store(false);
  const Zugaenge zugaenge = [&] {
    std::lock_guard lock(zugaenge_sperre_);
    return zugaenge_;
  }();

  const Lauf ergebnis = [&] {
    if (!hat_token(zugaenge)) {
      std::lock_guard lock(stand_sperre_);
      stand_.angemeldet = false;
      return Lauf::OhneToken;
    }

    for (const ablage::Aufnahme& a : ablage_->alle()) {
      // Recognised by the stored text: "Server: " is what the halt further down puts in front of
      // the failure, so a change there has to be repeated here.
      const bool server_404 = a.angehalten && a.server_id && a.fehler && a.fehler->starts_with("Server: Server 404");
      if (a.geloescht || server_404) im_portal_geloescht(*ablage_, a.id);
    }

    // Read again because the loop above may have removed or marked records. The store lists the
    // newest first, so reversing uploads the oldest first.
    std::vector<ablage::Aufnahme> liste = ablage_->alle();
    std::reverse(liste.begin(), liste.end());
    std::set<Konto> abgewiesen;
    // The last failure of one recording alone in this pass (a 404 the service does not confirm):
    // the status keeps it after the pass.
    std::optional<std::string> eigener_fehler;
    // A rejected token concerns one account: its remaining recordings are skipped in this pass,
    // while those of other accounts go on.
    const auto abweisen = [&](const Konto& konto) {
      protokoll::schreibe(fmt::format("Übertragung: Token von Konto {} abgelehnt, neu anmelden", konto_text(konto)));
      abgewiesen.insert(konto);
    };
    // Ends the whole pass, since the next recording would probably meet the same trouble. Only a
    // failure of the connection marks the service unreachable; one that answered with an error was
    // reached.
    const auto voruebergehend = [&](const Fehler& f) {
      const std::string text = f.text();
      protokoll::schreibe(fmt::format("Übertragung: {}", text));
      std::lock_guard lock(stand_sperre_);
      stand_.letzter_fehler = text;
      stand_.unerreichbar = std::holds_alternative<Fehler::Netz>(f.art);
      return Lauf::Voruebergehend;
    };

    for (const ablage::Aufnahme& a : liste) {
      if (a.fertig_gemeldet || a.angehalten || a.geloescht || abgewiesen.contains(a.konto)) continue;
      const auto klient = zugang(a.konto);
      // Skipped without a log line; `zaehlen` counts these recordings for the status.
      if (!klient) continue;
      const auto fehler = bearbeiten(a, *klient);
      if (!fehler) continue;

      // `continue` goes on to the next recording, while `break` leaves only the switch and lets a
      // lasting failure reach the code below.
      switch (schnittstelle::einstufen(*fehler)) {
        case Einstufung::NichtAngemeldet:
          abweisen(a.konto);
          continue;
        case Einstufung::Voruebergehend:
          return voruebergehend(*fehler);
        case Einstufung::Dauerhaft:
          break;
      }

      const auto* http = std::get_if<Fehler::Http>(&fehler->art);
      if (http && http->status == 404) {
        // `bearbeiten` may just have created the recording at the service, and `a` was copied
        // before that, so the id has to come from the store.
        const auto jetzt = ablage_->hole(a.id);
        if (jetzt && jetzt->server_id) {
          // A proxy or a wrong base path answers 404 too: only the service itself may say the
          // recording is gone, or recordings never uploaded would be deleted.
          const auto bestaetigt = geloescht_bestaetigt(*jetzt->server_id, *klient);
          if (bestaetigt && *bestaetigt) {
            im_portal_geloescht(*ablage_, a.id);
            continue;
          }
          // The check gave no answer, so nothing is deleted. A rejected token is put down to the
          // account; otherwise the pass ends with the original 404 as its error.
          if (!bestaetigt) {
            if (schnittstelle::einstufen(bestaetigt.error()) == Einstufung::NichtAngemeldet) {
              abweisen(a.konto);
              continue;
            }
            return voruebergehend(*fehler);
          }
          // The service still knows the recording: a failure of it alone, which must not hold up
          // the others. The next pass tries it again.
          const std::string text = fehler->text();
          protokoll::schreibe(
              fmt::format("Übertragung: Aufnahme {}: {}, nächster Versuch im nächsten Lauf", a.id, text));
          eigener_fehler = text;
          std::lock_guard lock(stand_sperre_);
          stand_.letzter_fehler = text;
          continue;
        }
      }

      const std::string text = fehler->text();
      protokoll::schreibe(fmt::format("Übertragung: Aufnahme {} angehalten: {}", a.id, text));
      // The halt makes later passes skip this recording, and the others continue.
      ablage_->aendern(a.id, [&](ablage::Aufnahme& x) {
        x.angehalten = true;
        x.fehler = als_fehler("Server: " + text);
      });
      std::lock_guard lock(stand_sperre_);
      stand_.letzter_fehler = text;
    }

    // Reached only when no passing failure ended the loop. A rejected account takes precedence
    // over the failure of a single recording, and the result is then OhneToken even if other
    // accounts uploaded something.
    std::lock_guard lock(stand_sperre_);
    stand_.unerreichbar = false;
    if (!abgewiesen.empty()) {
      stand_.angemeldet = false;
      stand_.abgewiesen = std::move(abgewiesen);
      stand_.letzter_fehler = std::string(texte::t(texte::T::AnmeldungAbgelaufen));
      return Lauf::OhneToken;
    }
    stand_.letzter_fehler = std::move(eigener_fehler);
    stand_.angemeldet = true;
    stand_.abgewiesen.clear();
    return Lauf::Ok;
  }();

  // Runs after the lambda has released its locks, because it takes the mutex of the status itself.
  zaehlen();
  return {ergebnis, fortschritt_.load()};
}

// Takes one recording as far as it can go: id, leftover files, chunks, notes, finish report. The
// first failure ends it and is returned. No value means that nothing failed, not that the
// recording is finished.
std::optional<schnittstelle::Fehler> Warteschlange::bearbeiten(const ablage::Aufnahme& aufnahme,
                                                               const schnittstelle::Schnittstelle& zugang) {
  const auto sid = server_id(aufnahme, zugang);
  if (!sid) return sid.error();

  // Confirmed chunks whose delete failed last time (a scanner held the file): delete again only.
  for (const ablage::StueckId& k : ablage_->ausstehend(aufnahme.id)) {
    if (std::find(aufnahme.bestaetigt.begin(), aufnahme.bestaetigt.end(), k.text()) == aufnahme.bestaetigt.end())
      continue;
    if (const auto pfad = ablage_->stueck_pfad(aufnahme.id, k)) {
      std::error_code egal;
      std::filesystem::remove(*pfad, egal);
    }
  }

  for (const ablage::StueckId& k : hochzuladen(*ablage_, aufnahme)) {
    if (auto r = sende_stueck(aufnahme.id, *sid, k, zugang); !r) return r.error();
  }

  // The uploads changed the stored record, and recording may have ended or written new chunks
  // meanwhile, so the decision needs the current state. A chunk that appeared since is left to the
  // next pass.
  const auto jetzt = ablage_->hole(aufnahme.id);
  if (!jetzt || !jetzt->lokal_fertig || !hochzuladen(*ablage_, *jetzt).empty()) return std::nullopt;
  // The notes go before the report, and an error here holds the report back.
  if (auto r = notizen_schritt(*jetzt, *sid, zugang); !r) return r.error();
  if (auto r = fertig_melden(aufnahme.id, zugang); !r) return r.error();
  return std::nullopt;
}

// Asks first who is signed in and only then for the recording: a 404 counts only when the same
// client has just had a proper answer from the service. True means gone, false means the service
// replied otherwise, and an error means that the question stays open.
std::expected<bool, schnittstelle::Fehler> geloescht_bestaetigt(const std::string& server_id,
                                                                const schnittstelle::Schnittstelle& zugang) {
  if (auto ich = zugang.ich(); !ich) return std::unexpected(std::move(ich.error()));
  const auto antwort =
      zugang.anfrage("GET", schnittstelle::pfad::aufnahme(server_id), {}, {}, schnittstelle::Token::mit);
  if (!antwort) return std::unexpected(antwort.error());
  auto fehler = Fehler::http(antwort->status, schnittstelle::meldung(antwort->koerper));
  // A passing failure says nothing about the recording and must not be read as a no.
  if (schnittstelle::einstufen(fehler) == Einstufung::Voruebergehend) return std::unexpected(std::move(fehler));
  return antwort->status == 404;
}

// Counts unreported, unhalted recordings whose account has no token, and the files still to
// upload, those of halted recordings included. The clients are copied again because they may have
// been replaced during the pass. The lock of the status covers only the two assignments, not the
// reading of the store.
void Warteschlange::zaehlen() {
  const Zugaenge zugaenge = [&] {
    std::lock_guard lock(zugaenge_sperre_);
    return zugaenge_;
  }();
  std::uint64_t ohne = 0, ausstehend = 0;
  for (const ablage::Aufnahme& a : ablage_->alle()) {
    if (!a.fertig_gemeldet && !a.angehalten) {
      const auto it = zugaenge.find(a.konto);
      if (it == zugaenge.end() || !it->second.token()) ++ohne;
    }
    if (!a.geloescht) ausstehend += hochzuladen(*ablage_, a).size();
  }
  std::lock_guard lock(stand_sperre_);
  stand_.ohne_anmeldung = ohne;
  stand_.ausstehend = ausstehend;
}

}  // namespace kern::warteschlange
