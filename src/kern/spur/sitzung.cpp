/*
 * Keeps both tracks on one line of active time: `aktiv_bei` turns clock readings into positions
 * that leave out pauses and stop at a standstill, and these become frame targets, note positions
 * and gap positions. `bauen` sets up both tracks before the object is handed out; from then on the
 * calls change `innen_` under `sperre_`, until `beenden` switches `aktiv` off, evens out the
 * tracks and writes the totals to the store. Gaps stay relative to this start and are shifted by
 * `vorher_ms` only on the way out.
 */
#include "kern/spur/sitzung.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "kern/ablage/kennung.hpp"
#include "kern/protokoll.hpp"
#include "kern/utf8.hpp"
#include "kern/zahl.hpp"

namespace kern::spur {
namespace {

// Gaps as the whole recording counts them: after the time of earlier continuations.
std::vector<ablage::Luecke> verschoben(std::vector<ablage::Luecke> luecken, std::uint64_t vorher_ms) {
  // Only the position moves, not the length: a gap at 5,000 ms after 60,000 earlier ms is reported
  // at 65,000. The list is a copy, so the session's own gaps stay unshifted.
  for (auto& l : luecken) l.bei_ms = zahl::plus_gekappt(l.bei_ms, vorher_ms);
  return luecken;
}

// {"mic": 3, "system": 3}
std::string als_karte(const std::map<std::string, std::uint32_t>& stuecke) {
  std::string text = "{";
  for (const auto& [spur, anzahl] : stuecke) {
    // More than the opening brace means an entry is already there; an empty map gives "{}".
    if (text.size() > 1) text += ", ";
    text += fmt::format("\"{}\": {}", spur, anzahl);
  }
  return text + "}";
}

// The first `hoechstens` scalar values and how many there were; an ill-formed byte counts as one.
std::pair<std::string_view, std::size_t> abgeschnitten(std::string_view text, std::size_t hoechstens) {
  // `ende` stops moving at the limit while `zeichen` counts on, so the cut never splits a
  // character. With a limit of 2, "aüb" gives the first 3 bytes and a count of 3. The result is a
  // view into `text`.
  std::size_t zeichen = 0, ende = 0;
  for (std::size_t pos = 0; pos < text.size(); ++zeichen) {
    const auto z = utf8::zeichen_bei(text, pos);
    pos += z ? z->laenge : 1;
    if (zeichen < hoechstens) ende = pos;
  }
  return {text.substr(0, ende), zeichen};
}

}  // namespace

double Innen::aktiv_bei(double x) const {
  // Capping x first freezes every position derived from it, whatever the clock says later.
  if (stillstand) x = std::min(x, *stillstand);
  // Holds the position still during a pause: with beginn 100, pausen 5 and a pause since 120, x =
  // 130 gives 130 - 100 - 5 - 10 = 15, the same as x = 120.
  const double laufende_pause = pausiert_seit ? std::max(0.0, x - *pausiert_seit) : 0.0;
  return std::max(0.0, x - beginn - pausen - laufende_pause);
}

std::shared_ptr<Sitzung> Sitzung::bauen(std::shared_ptr<ablage::Ablage> ablage,
                                        std::shared_ptr<const KodiererFabrik> fabrik, std::string aufnahme_id,
                                        double jetzt, std::function<void()> nach_ablage,
                                        std::optional<std::map<std::string, std::uint32_t>> stuecke,
                                        std::uint64_t vorher_ms) {
  std::shared_ptr<Sitzung> s(new Sitzung(aufnahme_id, ablage));
  for (Spur spur : SPUREN) {
    auto schreiber = Spurschreiber::neu(spur, ablage, fabrik, aufnahme_id, nach_ablage);
    if (stuecke) {
      const auto it = stuecke->find(std::string(name(spur)));
      // A continued track without an entry starts at 0; a new recording leaves the writer's own
      // number alone.
      schreiber.setze_stueck_nr(it == stuecke->end() ? 0 : it->second);
    }
    s->innen_.spuren.emplace(spur, Spurzustand{std::move(schreiber), std::nullopt, 0, 0, false});
  }
  s->innen_.beginn = jetzt;
  s->innen_.vorher_ms = vorher_ms;
  return s;
}

void Sitzung::pausieren(double jetzt) {
  std::lock_guard lock(sperre_);
  // A repeated call must not move the start of the pause, or the time before it would count as
  // active.
  if (innen_.pausiert_seit) return;
  innen_.pausiert_seit = jetzt;
  protokoll::schreibe("Pause");
}

void Sitzung::fortsetzen(double jetzt) {
  std::lock_guard lock(sperre_);
  if (!innen_.pausiert_seit) return;
  innen_.pausen += std::max(0.0, jetzt - *innen_.pausiert_seit);
  innen_.pausiert_seit.reset();
  // `platzieren` compares capture times with this and drops packets that were captured during the
  // pause but delivered late.
  innen_.pause_ende = jetzt;
  protokoll::schreibe("weiter");
}

double Sitzung::aktiv_sekunden(double jetzt) const {
  std::lock_guard lock(sperre_);
  return static_cast<double>(innen_.vorher_ms) / 1000.0 + innen_.aktiv_bei(jetzt);
}

std::uint64_t Sitzung::aktiv_ms(double jetzt) const {
  std::lock_guard lock(sperre_);
  return zahl::plus_gekappt(innen_.vorher_ms, millisekunden(innen_.aktiv_bei(jetzt)));
}

bool Sitzung::pausiert() const {
  std::lock_guard lock(sperre_);
  return innen_.pausiert_seit.has_value();
}

bool Sitzung::aktiv() const {
  std::lock_guard lock(sperre_);
  return innen_.aktiv;
}

std::expected<std::uint64_t, NotizAbgelehnt> Sitzung::notiz(std::string_view text, double jetzt) {
  const std::string_view getrimmt = utf8::trimmen(text);
  if (getrimmt.empty()) return std::unexpected(NotizAbgelehnt::Leer);
  std::uint64_t bei_ms;
  {
    std::lock_guard lock(sperre_);
    // The position is fixed before the store is touched, so waiting there does not shift the note.
    bei_ms = zahl::plus_gekappt(innen_.vorher_ms, millisekunden(innen_.aktiv_bei(jetzt)));
  }
  // The store's lock is taken without ours: a note need not wait for a chunk being stored.
  const auto [kurz, zeichen] = abgeschnitten(getrimmt, NOTIZ_ZEICHEN);
  ablage::Notiz notiz{ablage::neue_id(), bei_ms, std::string(kurz)};
  bool voll = false;
  ablage_->aendern(aufnahme_id_, [&](ablage::Aufnahme& a) {
    // The limit is tested inside the store's change, on the record being changed. `voll` stays
    // false if the callback does not run, and the position is then still returned.
    voll = a.notizen.size() >= NOTIZEN_HOECHSTENS;
    if (!voll) a.notizen.push_back(std::move(notiz));
    return !voll;
  });
  if (voll) {
    protokoll::schreibe(fmt::format("Notiz bei {} ms abgelehnt: schon {} Notizen", bei_ms, NOTIZEN_HOECHSTENS));
    return std::unexpected(NotizAbgelehnt::Voll);
  }
  protokoll::schreibe(fmt::format("Notiz bei {} ms ({} Zeichen)", bei_ms, zeichen));
  return bei_ms;
}

void Sitzung::lebenszeichen(Spur spur, double jetzt) {
  std::lock_guard lock(sperre_);
  if (!innen_.aktiv) return;
  const auto [it, neu] = innen_.lebenszeichen.try_emplace(spur, jetzt);
  const double vorher = it->second;
  // An earlier reading never moves the sign of life back. It is updated before the test below, so
  // one jump is judged once per thread.
  it->second = std::max(vorher, jetzt);
  if (neu || jetzt - vorher <= STILLSTAND_SEKUNDEN) return;
  // Both threads see the same standstill; the earlier sign of life is where audio ends.
  if (!innen_.stillstand)
    protokoll::schreibe(fmt::format("Uhr sprang um {} s, Aufnahme beim letzten Lebenszeichen beendet",
                                    static_cast<std::uint64_t>(jetzt - vorher)));
  // If one thread last woke at 100.0 and the other at 99.9 before the jump, the end is 99.9
  // whichever reports first.
  innen_.stillstand = std::min(innen_.stillstand.value_or(vorher), vorher);
}

bool Sitzung::stillstand() const {
  std::lock_guard lock(sperre_);
  return innen_.stillstand.has_value();
}

void Sitzung::auffuellen(double jetzt) {
  std::lock_guard lock(sperre_);
  if (!innen_.aktiv || innen_.pausiert_seit || innen_.stillstand) return;
  Spurzustand& z = innen_.spuren.at(Spur::System);
  // During an outage the track is left short; the first packet after the stream's return fills the
  // whole gap.
  if (z.neuaufbau) return;
  // Packets after this fill no longer count as the track's start, so `platzieren` logs no lead-in
  // silence for them.
  z.angelaufen = true;
  const std::uint64_t faellig = frames(innen_.aktiv_bei(jetzt));
  // Compared before subtracting, since the unsigned difference would wrap when the writer is
  // ahead.
  if (faellig > z.schreiber.gesamt()) z.schreiber.stille(faellig - z.schreiber.gesamt());
  ausgaenge_melden(Spur::System);
  // Both capture streams may be down: then only this and the UI's reads move the watch on.
  wache_stellen(jetzt);
}

void Sitzung::neuaufbau_beginnt(Spur spur, std::string grund, double jetzt) {
  std::lock_guard lock(sperre_);
  Spurzustand& z = innen_.spuren.at(spur);
  // A retry that fails again keeps the first entry, so the gap runs from the original failure.
  if (z.neuaufbau) return;
  protokoll::schreibe(fmt::format("Neuaufbau {}: {}", name(spur), grund));
  innen_.wache.ausfall_beginnt(spur, grund, innen_.aktiv_bei(jetzt));
  // `grund` is moved only here, after the log and the watch have used it.
  z.neuaufbau = Ausfall{jetzt, innen_.aktiv_bei(jetzt), std::move(grund)};
}

std::uint16_t Sitzung::pegel_nehmen(Spur spur) {
  std::lock_guard lock(sperre_);
  // Read and reset under one lock, so a peak from a packet arriving in between is not lost.
  return std::exchange(innen_.spuren.at(spur).pegel, 0);
}

void Sitzung::warnen(const std::vector<Warnung>& neu) {
  for (const Warnung& w : neu) protokoll::schreibe(protokollzeile(w));
}

void Sitzung::ausgaenge_melden(Spur spur) {
  for (Stueckausgang& a : innen_.spuren.at(spur).schreiber.ausgaenge_nehmen()) {
    if (a.abgelegt)
      innen_.wache.stueck_abgelegt(spur);
    else
      warnen(innen_.wache.stueck_verloren(spur, std::move(a.fehler)));
  }
}

void Sitzung::wache_stellen(double jetzt) {
  // Active time stands still in a pause, so the watch gets the same reading throughout.
  if (innen_.aktiv) warnen(innen_.wache.zeit(innen_.aktiv_bei(jetzt)));
}

std::vector<Warnung> Sitzung::warnungen(double jetzt) {
  std::lock_guard lock(sperre_);
  if (!innen_.aktiv) return {};
  wache_stellen(jetzt);
  return innen_.wache.aktuell();
}

std::vector<Warnung> Sitzung::neue_warnungen(double jetzt) {
  std::lock_guard lock(sperre_);
  if (!innen_.aktiv) return {};
  wache_stellen(jetzt);
  return innen_.wache.neue_nehmen();
}

Ende Sitzung::beenden(double jetzt) {
  std::unique_lock lock(sperre_);
  if (!innen_.aktiv) {
    Ende ende{verschoben(innen_.luecken, innen_.vorher_ms), 0, {}};
    // The store is read without the session lock; gaps come from memory, duration and counts from
    // the record.
    lock.unlock();
    if (const auto a = ablage_->hole(aufnahme_id_)) {
      ende.dauer_ms = a->dauer_ms.value_or(0);
      ende.stuecke = a->stuecke;
    }
    return ende;
  }
  // Cleared first under the lock: calls that were waiting for it find the recording over and place
  // nothing more.
  innen_.aktiv = false;
  const double t = innen_.aktiv_bei(jetzt);

  // An outage that lasts to the end.
  for (auto& [spur, z] : innen_.spuren) {
    if (!z.neuaufbau) continue;
    const double seit = z.neuaufbau->aktiv_seit;
    // The other thread may set an earlier standstill after the outage began, which puts t before
    // `seit`; the length is then 0.
    innen_.luecken.push_back({std::string(name(spur)), millisekunden(seit), millisekunden(std::max(0.0, t - seit)),
                              z.neuaufbau->grund});
  }

  // Both tracks end at the same frame: the time line's, or a writer's that ran ahead of it.
  std::uint64_t ziel = frames(t);
  // If the time line asks for 480,000 frames and one writer holds 480,480, the other is padded to
  // 480,480 too. Nothing is trimmed.
  for (const auto& [spur, z] : innen_.spuren) ziel = std::max(ziel, z.schreiber.gesamt());
  Ende ende;
  for (auto& [spur, z] : innen_.spuren) {
    if (ziel > z.schreiber.gesamt()) z.schreiber.stille(ziel - z.schreiber.gesamt());
    z.schreiber.stueck_schliessen();
    ende.stuecke[std::string(name(spur))] = z.schreiber.stueck_nr();
  }
  // Taken from the time line, not from `ziel`, so a writer that ran ahead does not lengthen it.
  ende.dauer_ms = zahl::plus_gekappt(millisekunden(t), innen_.vorher_ms);
  ende.luecken = verschoben(innen_.luecken, innen_.vorher_ms);

  // Runs with the session lock still held, in the order session, then store. Counts, gaps,
  // duration and the finished mark go in as one change.
  ablage_->aendern(aufnahme_id_, [&](ablage::Aufnahme& a) {
    // Replaced, not merged: a continuation's counts already hold the earlier chunks.
    a.stuecke = ende.stuecke;
    a.luecken.insert(a.luecken.end(), ende.luecken.begin(), ende.luecken.end());
    a.dauer_ms = ende.dauer_ms;
    a.lokal_fertig = true;
  });
  protokoll::schreibe(fmt::format("Aufnahme {} beendet: {:.1f} s, Stücke {}, Lücken {}", aufnahme_id_, t,
                                  als_karte(ende.stuecke), ende.luecken.size()));
  return ende;
}

}  // namespace kern::spur
