// Captured packets on the recording's time line. The capture threads only move samples; what a
// packet means for the tracks (padding, drop-outs, the gap of an outage) is decided here.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kern/protokoll.hpp"
#include "kern/spur/sitzung.hpp"
#include "kern/texte.hpp"

namespace kern::spur {
namespace {

// Whole milliseconds: frames × 1000 / 48,000.
std::uint64_t frames_als_ms(std::uint64_t frames) { return frames / (FRAMES_PRO_SEKUNDE / 1000); }

}  // namespace

double erfassungszeit(double jetzt, std::uint64_t frames, std::uint64_t position_100ns) {
  const double geschaetzt = jetzt - static_cast<double>(frames) / FRAMES_PRO_SEKUNDE;
  if (position_100ns == 0) return geschaetzt;
  const double position = static_cast<double>(position_100ns) / 10'000'000.0;
  return std::abs(position - geschaetzt) <= POSITION_SPIELRAUM_SEKUNDEN ? position : geschaetzt;
}

void Sitzung::platzieren(Spur spur, std::span<const std::int16_t> samples, double jetzt, std::uint64_t position_100ns) {
  const double h = erfassungszeit(jetzt, samples.size() / kanaele(spur), position_100ns);
  std::lock_guard lock(sperre_);
  // Audio of a pause never enters the recording, even when it is read only after the resume; and
  // after a standstill nothing more does, as the recording ends at its last sign of life.
  if (!innen_.aktiv || innen_.pausiert_seit || innen_.stillstand || (innen_.pause_ende && h < *innen_.pause_ende))
    return;
  Spurzustand& z = innen_.spuren.at(spur);
  const std::uint64_t faellig = frames(innen_.aktiv_bei(h));
  const std::uint64_t geschrieben = z.schreiber.gesamt();
  const std::uint64_t rueckstand = faellig > geschrieben ? faellig - geschrieben : 0;

  if (!z.angelaufen) {
    z.angelaufen = true;
    if (rueckstand > 0) {
      protokoll::schreibe(fmt::format("Anlauf {}: {} ms Stille vorn", name(spur), frames_als_ms(rueckstand)));
      z.schreiber.stille(rueckstand);
    }
  } else if (rueckstand > 0) {
    // The system track falls silent whenever nothing plays: only the microphone drops out.
    if (spur == Spur::Mic && h >= z.ruhe_bis && rueckstand > AUSSETZER_FRAMES) {
      const ablage::Luecke luecke{std::string(name(spur)), frames_als_ms(geschrieben), frames_als_ms(rueckstand),
                                  std::string(texte::t(texte::T::Aussetzer))};
      protokoll::schreibe(fmt::format("Lücke {} bei {} ms: {} ms (Aussetzer), mit Stille gefüllt", luecke.spur,
                                      luecke.bei_ms, luecke.dauer_ms));
      innen_.luecken.push_back(luecke);
    }
    z.schreiber.stille(rueckstand);
  }
  // A writer ahead of the time line gets nothing trimmed: the packet is simply appended.
  const std::uint16_t spitze_paket = spitze(samples);
  z.pegel = std::max(z.pegel, spitze_paket);
  z.schreiber.schreibe(samples);
  ausgaenge_melden(spur);
  // Silence filled in above is the time line's, not the device's: only the packet counts, and a
  // packet the device flagged silent arrives here as zeros.
  warnen(innen_.wache.paket(spur, spitze_paket == 0, samples.size() / kanaele(spur), innen_.aktiv_bei(jetzt)));
}

std::optional<ablage::Luecke> Sitzung::strom_zurueck(Spur spur, double jetzt) {
  std::lock_guard lock(sperre_);
  Spurzustand& z = innen_.spuren.at(spur);
  // After the end, `beenden` has noted the outage already; after a standstill it will, up to the
  // last sign of life.
  if (!innen_.aktiv || !z.neuaufbau || innen_.stillstand) return std::nullopt;
  const Ausfall ausfall = *std::exchange(z.neuaufbau, std::nullopt);
  innen_.wache.ausfall_endet(spur);
  const double a_jetzt = innen_.aktiv_bei(jetzt);
  ablage::Luecke luecke{std::string(name(spur)), millisekunden(ausfall.aktiv_seit),
                        millisekunden(std::max(0.0, a_jetzt - ausfall.aktiv_seit)), ausfall.grund};
  protokoll::schreibe(fmt::format("Lücke {} bei {} ms: {} ms ({}), mit Stille gefüllt", luecke.spur, luecke.bei_ms,
                                  luecke.dauer_ms, luecke.grund));
  innen_.luecken.push_back(luecke);
  z.ruhe_bis = jetzt + RUHE_SEKUNDEN;
  return luecke;
}

}  // namespace kern::spur
