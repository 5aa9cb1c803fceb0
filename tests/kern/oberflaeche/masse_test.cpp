#include "kern/oberflaeche/masse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kern::oberflaeche {
namespace {

TEST(Dialogmasse, PixelGerundetUndGekappt) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  constexpr double unendlich = std::numeric_limits<double>::infinity();
  struct Fall {
    double wert;
    float s;
    int px;
  } faelle[] = {
      {24, 1.0f, 24},
      {24, 1.5f, 36},
      {13.333333, 1.5f, 20},
      {29.333334, 1.5f, 44},
      {12, 1.25f, 15},
      {5, 1.5f, 8},
      {-5, 1.5f, -8},
      {0, 2.0f, 0},
      {nan, 1.0f, 0},
      {24, std::nanf(""), 0},
      {unendlich, 1.0f, std::numeric_limits<int>::max()},
      {-unendlich, 1.0f, std::numeric_limits<int>::min()},
      {3e9, 1.0f, std::numeric_limits<int>::max()},
  };
  for (const auto& f : faelle) EXPECT_EQ(px(f.wert, f.s), f.px) << f.wert << " x " << f.s;
}

TEST(Dialogmasse, SchriftenBei150Prozent) {
  const float s = skala(144);
  EXPECT_FLOAT_EQ(s, 1.5f);
  EXPECT_FLOAT_EQ(skala(96), 1.0f);
  // text, heading, code, small, bold
  EXPECT_EQ(schrift_hoehe(13.333333, s), -20);
  EXPECT_EQ(schrift_hoehe(20, s), -30);
  EXPECT_EQ(schrift_hoehe(29.333334, s), -44);
  EXPECT_EQ(schrift_hoehe(12, s), -18);
  EXPECT_EQ(schrift_hoehe(13.333333, 1.0f), -13);
}

TEST(Dialogmasse, FensterMittigEinDrittelHinab) {
  struct Fall {
    Rechteck arbeit;
    int breite, hoehe;
    Punkt ort;
  } faelle[] = {
      {{0, 0, 1280, 760}, 500, 400, {390, 120}},
      // A second monitor left of the first, with the taskbar on top.
      {{-1920, 40, 0, 1080}, 900, 500, {-1410, 220}},
      // Wider or taller than the area: at its left or top edge, never beyond.
      {{0, 0, 1280, 760}, 1400, 900, {0, 0}},
      {{100, 50, 200, 150}, 100, 100, {100, 50}},
      {{0, 0, 1280, 800}, 0, 0, {640, 266}},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(fenster_ort(f.arbeit, f.breite, f.hoehe), f.ort)
        << f.breite << "x" << f.hoehe << " auf " << f.arbeit.links;
}

TEST(Dialogmasse, OberkanteHaeltDasFensterImArbeitsbereich) {
  const Rechteck arbeit{0, 40, 1280, 800};
  struct Fall {
    int oben, hoehe, neu;
  } faelle[] = {
      {100, 500, 100},  // fits: stays
      {300, 500, 300},  // ends exactly at the bottom
      {400, 500, 300},  // moved up until its bottom is visible
      {100, 900, 40},   // taller than the area: its top at the area's top
      {-200, 300, -200},
  };
  for (const auto& f : faelle) EXPECT_EQ(oberkante(f.oben, f.hoehe, arbeit), f.neu) << f.oben << " " << f.hoehe;
}

TEST(Dialogmasse, KnopfreiheBrichtUmWennDieSpalteEndet) {
  struct Fall {
    std::vector<int> breiten;
    std::vector<Punkt> orte;
    int letzte_zeile;
  } faelle[] = {
      {{100, 100}, {{10, 50}, {118, 50}}, 50},
      // The third would end at 326 > 310: a new line 38 lower.
      {{100, 100, 100}, {{10, 50}, {118, 50}, {10, 88}}, 88},
      // A first button wider than the column stays on its line; the next one wraps.
      {{400, 50}, {{10, 50}, {10, 88}}, 88},
      // Ends exactly at the column's edge: no wrap.
      {{146, 146}, {{10, 50}, {164, 50}}, 50},
      {{}, {}, 50},
  };
  for (const auto& f : faelle) {
    const Knopfreihe r = knopfreihe(10, 50, 300, f.breiten, 8, 38);
    EXPECT_EQ(r.orte, f.orte) << f.breiten.size();
    EXPECT_EQ(r.letzte_zeile, f.letzte_zeile) << f.breiten.size();
  }
}

}  // namespace
}  // namespace kern::oberflaeche
