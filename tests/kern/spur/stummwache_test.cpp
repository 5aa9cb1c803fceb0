#include "kern/spur/stummwache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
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

Stummwache nach_allen(const std::vector<Blick>& blicke) {
  Stummwache w;
  for (const Blick& b : blicke)
    for (int i = 0; i < b.mal; ++i) w = w.nach(b.dauer, b.wiedergabe, b.erfasst);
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
  };
  const Fall faelle[] = {
      {"knapp unter fuenf Sekunden", {{0.25, LAUT, 0, 19}}, 4.75, false},
      {"genau fuenf Sekunden", {{0.25, LAUT, 0, 20}}, 5.0, true},
      {"Rauschen bis zur Stillegrenze gilt als still", {{0.25, LAUT, ERFASST_STILL, 20}}, 5.0, true},
      {"erfasster Ton setzt zurueck", {{0.25, LAUT, 0, 19}, {0.25, LAUT, ERFASST_STILL + 1}, {0.25, LAUT, 0, 19}},
       4.75, false},
      {"leise Wiedergabe zaehlt nicht und setzt nicht zurueck",
       {{0.25, LAUT, 0, 10}, {0.25, WIEDERGABE_HOERBAR / 2, 0, 40}, {0.25, LAUT, 0, 10}}, 5.0, true},
      {"ab der Hoerbarkeitsgrenze zaehlt es", {{0.25, WIEDERGABE_HOERBAR, 0, 20}}, 5.0, true},
      {"ohne Wiedergabe nie", {{0.25, 0.0f, 0, 1000}}, 0.0, false},
      {"ein spaeter Blick steht fuer hoechstens eine halbe Sekunde", {{30.0, LAUT, 0, 9}}, 4.5, false},
      {"unsinnige Dauern zaehlen nichts", {{-1.0, LAUT, 0, 10}, {NAN_D, LAUT, 0, 10}, {0.0, LAUT, 0, 10}}, 0.0, false},
      {"ein unlesbarer Pegel ist keine Wiedergabe", {{0.25, NAN_F, 0, 40}}, 0.0, false},
  };
  for (const Fall& f : faelle) {
    const Stummwache w = nach_allen(f.blicke);
    EXPECT_DOUBLE_EQ(w.verpasst_sekunden, f.verpasst) << f.was;
    EXPECT_EQ(w.umschalten(), f.umschalten) << f.was;
  }
}

}  // namespace
}  // namespace kern::spur
