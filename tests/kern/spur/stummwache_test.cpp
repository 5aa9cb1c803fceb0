/*
 * Plays lists of looks at playback and captured level through `Stummwache` and checks when missed
 * playback adds up to the five seconds that call for a switch. A watch is a value: `nach` returns
 * the next one, so `nach_allen` folds a list into a final state, which the table compares by
 * seconds missed, switch and start of the silence. Times run on a made-up clock, so no case waits.
 */
#include "kern/spur/stummwache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kern::spur {
namespace {

struct Blick {
  double dauer;
  float wiedergabe;
  std::uint16_t erfasst;
  int mal = 1;
};

// The clock at the first look's start; each look comes `dauer` after the one before.
constexpr double ANFANG = 100.0;

Stummwache nach_allen(const std::vector<Blick>& blicke) {
  Stummwache w;
  double jetzt = ANFANG;
  for (const Blick& b : blicke)
    for (int i = 0; i < b.mal; ++i) {
      // A negative, zero or NaN length leaves the clock where it is, since a comparison with NaN
      // is false; `nach` still gets the raw value.
      if (b.dauer > 0) jetzt += b.dauer;
      w = w.nach(jetzt, b.dauer, b.wiedergabe, b.erfasst);
    }
  return w;
}

constexpr float LAUT = 0.3f;
constexpr double NAN_D = std::numeric_limits<double>::quiet_NaN();
constexpr float NAN_F = std::numeric_limits<float>::quiet_NaN();

TEST(Stummwache, SchaltetNachFuenfSekundenVerpassterWiedergabe) {
  struct Fall {
    std::string was;
    std::vector<Blick> blicke;
    double verpasst;
    bool umschalten;
    std::optional<double> seit;
  };
  // A late look shows the cap: 9 looks of 30 s count 0.5 s each, 4.5 s in all, and the silence
  // begins half a second before the end of the first, at 100 + 29.5.
  const Fall faelle[] = {
      {"knapp unter fuenf Sekunden", {{0.25, LAUT, 0, 19}}, 4.75, false, ANFANG},
      {"genau fuenf Sekunden", {{0.25, LAUT, 0, 20}}, 5.0, true, ANFANG},
      {"Rauschen bis zur Stillegrenze gilt als still", {{0.25, LAUT, ERFASST_STILL, 20}}, 5.0, true, ANFANG},
      {"erfasster Ton setzt zurueck", {{0.25, LAUT, 0, 19}, {0.25, LAUT, ERFASST_STILL + 1}, {0.25, LAUT, 0, 19}},
       4.75, false, ANFANG + 5.0},
      {"leise Wiedergabe zaehlt nicht und setzt nicht zurueck",
       {{0.25, LAUT, 0, 10}, {0.25, WIEDERGABE_HOERBAR / 2, 0, 40}, {0.25, LAUT, 0, 10}}, 5.0, true, ANFANG},
      {"die Stille beginnt mit der ersten verpassten Wiedergabe",
       {{0.25, 0.0f, 0, 40}, {0.25, LAUT, 0, 20}}, 5.0, true, ANFANG + 10.0},
      {"ab der Hoerbarkeitsgrenze zaehlt es", {{0.25, WIEDERGABE_HOERBAR, 0, 20}}, 5.0, true, ANFANG},
      {"ohne Wiedergabe nie", {{0.25, 0.0f, 0, 1000}}, 0.0, false, std::nullopt},
      {"ein spaeter Blick steht fuer hoechstens eine halbe Sekunde", {{30.0, LAUT, 0, 9}}, 4.5, false,
       ANFANG + 29.5},
      {"unsinnige Dauern zaehlen nichts", {{-1.0, LAUT, 0, 10}, {NAN_D, LAUT, 0, 10}, {0.0, LAUT, 0, 10}}, 0.0, false,
       std::nullopt},
      {"ein unlesbarer Pegel ist keine Wiedergabe", {{0.25, NAN_F, 0, 40}}, 0.0, false, std::nullopt},
  };
  for (const Fall& f : faelle) {
    const Stummwache w = nach_allen(f.blicke);
    EXPECT_DOUBLE_EQ(w.verpasst_sekunden, f.verpasst) << f.was;
    EXPECT_EQ(w.umschalten(), f.umschalten) << f.was;
    EXPECT_EQ(w.verpasst_seit, f.seit) << f.was;
  }
}

}  // namespace
}  // namespace kern::spur
