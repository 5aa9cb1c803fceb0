/*
 * Moves the recording bar on by one tick: ablesen takes a reading from the session, and
 * Leistenstand::takt folds it into the stored state and reports which parts differ. Reading takes
 * the peaks away from the session, so each reading should reach takt once, or its peaks are lost
 * to the meter.
 */
#include "kern/leiste/anzeige.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "kern/oberflaeche/status.hpp"
#include "kern/texte.hpp"
#include "kern/zahl.hpp"

namespace kern::leiste {

float pegel(std::uint16_t spitze) {
  // The logarithm of 0 is minus infinity, so silence is answered before it.
  if (spitze == 0) return 0.0f;
  const double db = 20.0 * std::log10(static_cast<double>(spitze) / 32'768.0);
  // A peak of 3,277 is about -20 dB and gives (−20 + 50) / 50 = 0.6.
  return static_cast<float>(std::clamp((db + 50.0) / 50.0, 0.0, 1.0));
}

std::string titel(double sekunden, bool pausiert) {
  using oberflaeche::Aufnahmelage;
  return oberflaeche::tipp(
      oberflaeche::statuszeile({pausiert ? Aufnahmelage::Pausiert : Aufnahmelage::Laeuft, true, sekunden}));
}

std::string titel_ms(std::uint64_t ms, bool pausiert) {
  using oberflaeche::Aufnahmelage;
  return oberflaeche::tipp(
      oberflaeche::statuszeile({pausiert ? Aufnahmelage::Pausiert : Aufnahmelage::Laeuft, true, 0, ms}));
}

void Verlauf::anhaengen(Pegelpaar paar) {
  // Drops the oldest pair and frees the last place for the new one, so the length stays at
  // SAEULEN.
  std::shift_left(werte_.begin(), werte_.end(), 1);
  werte_.back() = paar;
}

Ablesung ablesen(spur::Sitzung& sitzung, double jetzt) {
  Ablesung a;
  a.pausiert = sitzung.pausiert();
  a.spitze_mic = sitzung.pegel_nehmen(spur::Spur::Mic);
  a.spitze_system = sitzung.pegel_nehmen(spur::Spur::System);
  a.sekunden = sitzung.aktiv_sekunden(jetzt);
  a.ms = sitzung.aktiv_ms(jetzt);
  a.warnung = spur::kurztexte(sitzung.warnungen(jetzt));
  return a;
}

Aenderung Leistenstand::takt(const Ablesung& a) {
  Aenderung aenderung;
  pausiert = a.pausiert;
  if (!a.pausiert) verlauf.anhaengen({pegel(a.spitze_mic), pegel(a.spitze_system)});
  if (fortsetzen_gezeigt != a.pausiert) {
    fortsetzen_gezeigt = a.pausiert;
    aenderung.erster_tipp = true;
  }
  // The text shows whole seconds, so further ticks within the same second report no change.
  if (std::string neu = leiste::titel_ms(a.ms, a.pausiert); neu != titel) {
    titel = std::move(neu);
    aenderung.titel = true;
  }
  if (a.warnung != warnung) {
    warnung = a.warnung;
    aenderung.warnung = true;
  }
  return aenderung;
}

std::string_view Leistenstand::erster_tipp() const {
  return texte::t(fortsetzen_gezeigt ? texte::T::Fortsetzen : texte::T::Pause);
}

}  // namespace kern::leiste
