#pragma once
// What the floating bar shows: levels from peaks, the running time and the window title, the
// meter's history and the tick that moves it on. Reading the `Sitzung` goes through its
// lock-taking operations only, so painting never holds its lock.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "kern/leiste/geometrie.hpp"
#include "kern/spur/sitzung.hpp"

namespace kern::leiste {

// A peak (0..32,768) as a level in 0..1: -50 dBFS and below are 0, full scale is 1.
float pegel(std::uint16_t spitze);

// "Tandorel: " and the status line of the tray: "Nimmt auf, 01:02" / "Pausiert, 01:02" in the
// interface language, whole seconds, "h:mm:ss" from an hour on.
std::string titel(double sekunden, bool pausiert);
// The same from milliseconds, exact for every value; the bar's own title uses this.
std::string titel_ms(std::uint64_t ms, bool pausiert);

// The meter's history, oldest first; starts flat.
class Verlauf {
 public:
  void anhaengen(Pegelpaar paar);
  void leeren() { werte_ = {}; }
  std::span<const Pegelpaar, SAEULEN> werte() const { return werte_; }

 private:
  std::array<Pegelpaar, SAEULEN> werte_{};
};

// One look at the recording, taken each tick.
struct Ablesung {
  bool pausiert = false;
  std::uint16_t spitze_mic = 0;
  std::uint16_t spitze_system = 0;
  // `Sitzung::aktiv_sekunden`. Not exact for the largest times: the title reads `ms`, and so
  // should the time text (`texte::laufzeit_ms`).
  double sekunden = 0;
  // The tooltip of the warning mark; empty while nothing is wrong.
  std::string warnung;
  // `Sitzung::aktiv_ms`.
  std::uint64_t ms = 0;
};

// Takes the peaks (resetting them), the pause state, the running time and the warnings, each with
// its own short hold of the `Sitzung` lock.
Ablesung ablesen(spur::Sitzung& sitzung, double jetzt);

// What changed in a tick, so the window sets only that.
struct Aenderung {
  bool erster_tipp = false;  // the pause button's tooltip (`erster_tipp`)
  bool titel = false;        // the window title (`titel`)
  bool warnung = false;      // the warning mark appeared, went or names another cause
  bool operator==(const Aenderung&) const = default;
};

// The bar's state apart from its window handles.
struct Leistenstand {
  Verlauf verlauf;
  // The look of the last tick.
  bool pausiert = false;
  // The pause button's tooltip reads "Fortsetzen" / "Resume".
  bool fortsetzen_gezeigt = false;
  // The window title last set; empty before the first tick.
  std::string titel;
  std::string warnung;

  // Paused, the history stands still and the peaks just read are dropped.
  Aenderung takt(const Ablesung& a);
  // "Pause", or "Fortsetzen" / "Resume" while paused.
  std::string_view erster_tipp() const;
  // The bar is pointed at a new recording: the meter starts flat again.
  void neue_aufnahme() { verlauf.leeren(); }
};

}  // namespace kern::leiste
