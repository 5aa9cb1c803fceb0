/*
 * Checks the layout and label functions of the portal window against tables of worked numbers,
 * without opening a window. Each row holds inputs and the exact expected result, and a loop passes
 * it through the function and names the row on failure. Buttons take two steps: knoepfe lays them
 * out for a dpi, a bar width and a text width, then knopf_bei searches that layout for a point.
 * The label test alone changes shared state, the global language, and its fixture puts it back.
 */
#include "kern/portal/fenster.hpp"

#include <gtest/gtest.h>

#include "kern/texte.hpp"

namespace kern::portal {

// Found by GoogleTest through the type's namespace.
void PrintTo(const Rechteck& r, std::ostream* aus) {
  *aus << "(" << r.links << ", " << r.oben << ", " << r.rechts << ", " << r.unten << ")";
}

namespace {

// The size is 1200 by 800 scaled by dpi / 96, capped at nine tenths of the area on each axis. It
// is centred across, but only a third of the spare height goes above: 1080 - 800 leaves 280, so
// the top is 93. Fractions are dropped, as 560 / 3 gives 186. A dpi of 0 counts as 96, and an area
// without positive size gives an empty rectangle.
TEST(Fensterlage, Faelle) {
  struct Fall {
    int breite, hoehe;
    std::uint32_t dpi;
    Rechteck erwartet;
  } faelle[] = {
      {1280, 720, 96, {64, 24, 64 + 1152, 24 + 648}},
      {1920, 1080, 96, {360, 93, 360 + 1200, 93 + 800}},
      {1920, 1080, 144, {96, 36, 96 + 1728, 36 + 972}},
      {3840, 2160, 192, {720, 186, 720 + 2400, 186 + 1600}},
      // Nine tenths of 1366 is 1229.4; the height is the smaller one here.
      {1366, 768, 96, {83, 25, 83 + 1200, 25 + 691}},
      {1280, 720, 0, {64, 24, 64 + 1152, 24 + 648}},
      {0, 0, 96, {0, 0, 0, 0}},
      {-5, -5, 96, {0, 0, 0, 0}},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(fensterlage(f.breite, f.hoehe, f.dpi), f.erwartet) << f.breite << "x" << f.hoehe << " @" << f.dpi;
}

// 820 by 560 scales with dpi / 96, so 120 dpi gives 1025 by 700.
TEST(Mindestgroesse, Faelle) {
  struct Fall {
    std::uint32_t dpi;
    Groesse erwartet;
  } faelle[] = {{96, {820, 560}}, {144, {1230, 840}}, {192, {1640, 1120}}, {120, {1025, 700}}, {0, {820, 560}}};
  for (const auto& f : faelle) EXPECT_EQ(mindestgroesse(f.dpi), f.erwartet) << f.dpi;
}

constexpr Leistenstand ALLES_AN{true, true, true, Aktion::Starten};

// The first three buttons are placed from the left edge, the last one from the right. Its width is
// the text width plus a scaled padding: 100 + 44 at 96 dpi, 100 + 66 at 144. The text width is
// taken as pixels at the given dpi, so it is not scaled again.
TEST(Knoepfe, LageBei96Und144Und192Dpi) {
  struct Fall {
    std::uint32_t dpi;
    std::array<Rechteck, KNOEPFE> erwartet;
  } faelle[] = {
      {96, {{{8, 6, 40, 38}, {44, 6, 76, 38}, {80, 6, 112, 38}, {1000 - 12 - 144, 6, 1000 - 12, 38}}}},
      {144, {{{12, 9, 60, 57}, {66, 9, 114, 57}, {120, 9, 168, 57}, {1000 - 18 - 166, 9, 1000 - 18, 57}}}},
      {192, {{{16, 12, 80, 76}, {88, 12, 152, 76}, {160, 12, 224, 76}, {1000 - 24 - 188, 12, 1000 - 24, 76}}}},
  };
  for (const auto& f : faelle) {
    const Knoepfe k = knoepfe(f.dpi, 1000, 100, ALLES_AN);
    for (std::size_t i = 0; i < KNOEPFE; ++i) EXPECT_EQ(k[i].flaeche, f.erwartet[i]) << f.dpi << " Knopf " << i;
  }
}

// The three flags switch the first three buttons in order. The last one follows the Aktion value:
// Aufnahme and Pausiert leave it active, Inaktiv and a default Leistenstand do not.
TEST(Knoepfe, AktivWieDerStand) {
  struct Fall {
    Leistenstand stand;
    std::array<bool, KNOEPFE> aktiv;
  } faelle[] = {
      {{}, {false, false, false, false}},
      {{true, false, false, Aktion::Inaktiv}, {true, false, false, false}},
      {{false, true, true, Aktion::Aufnahme}, {false, true, true, true}},
      {{false, false, true, Aktion::Pausiert}, {false, false, true, true}},
  };
  for (const auto& f : faelle) {
    const Knoepfe k = knoepfe(96, 800, 50, f.stand);
    for (std::size_t i = 0; i < KNOEPFE; ++i) EXPECT_EQ(k[i].aktiv, f.aktiv[i]) << "Knopf " << i;
  }
}

// Left and top edges belong to a button, right and bottom edges do not: at 144 dpi the first spans
// 12 to 60, so x = 59 hits and x = 60 falls into the gap.
TEST(KnopfBei, KantenUndAbgeschalteteKnoepfe) {
  const Knoepfe alle = knoepfe(144, 1000, 100, ALLES_AN);
  struct Fall {
    int x, y;
    std::uint8_t knopf;
  } faelle[] = {
      {12, 9, Zurueck},      {59, 56, Zurueck},      {60, 9, KEIN_KNOPF},   {66, 30, Vor},
      {113, 30, Vor},        {114, 30, KEIN_KNOPF},  {120, 57, KEIN_KNOPF}, {167, 56, NeuLaden},
      {816, 9, AktionKnopf}, {981, 56, AktionKnopf}, {982, 30, KEIN_KNOPF}, {30, 8, KEIN_KNOPF},
      {500, 30, KEIN_KNOPF}, {-1, -1, KEIN_KNOPF},
  };
  for (const auto& f : faelle) EXPECT_EQ(knopf_bei(alle, f.x, f.y), f.knopf) << f.x << ", " << f.y;

  // Points inside a switched-off button must miss, although its rectangle is still laid out: 900
  // lies between 816 and 982.
  const Knoepfe aus = knoepfe(144, 1000, 100, {false, true, true, Aktion::Inaktiv});
  EXPECT_EQ(knopf_bei(aus, 12, 9), KEIN_KNOPF);
  EXPECT_EQ(knopf_bei(aus, 66, 30), Vor);
  EXPECT_EQ(knopf_bei(aus, 900, 30), KEIN_KNOPF);
}

TEST(Knoepfe, AktionsknopfWaechstMitDemText) {
  const Knoepfe kurz = knoepfe(96, 1000, 0, ALLES_AN);
  const Knoepfe lang = knoepfe(96, 1000, 200, ALLES_AN);
  EXPECT_EQ(kurz[AktionKnopf].flaeche.links, 1000 - 12 - 44);
  EXPECT_EQ(lang[AktionKnopf].flaeche.links, 1000 - 12 - 244);
  EXPECT_EQ(lang[AktionKnopf].flaeche.rechts, 988);
  // A negative text width counts as 0. The whole button is compared, not just its rectangle.
  EXPECT_EQ(knoepfe(96, 1000, -7, ALLES_AN)[AktionKnopf], kurz[AktionKnopf]);
}

// Values are scaled before rounding, so a row is not a multiple of the 96 dpi row: the sixth value
// goes from 2 to 5 at 192 dpi. The second value is twice the rounded third, hence 4 at 144 dpi
// where 2 * 1.5 would give 3. The rows fill Masse by position, so its field order matters here.
TEST(Masse, Bei96Und144Und192Dpi) {
  struct Fall {
    std::uint32_t dpi;
    Masse erwartet;
  } faelle[] = {
      {96, {44, 2, 1, 16, 8, 2, 5, 7, 3, 2, 20, 34, 10, -13}},
      {144, {66, 4, 2, 24, 12, 3, 7, 10, 5, 3, 30, 51, 15, -20}},
      {192, {88, 4, 2, 32, 16, 5, 9, 14, 6, 5, 40, 68, 20, -27}},
      // 1.25 rounds to 1 for the pens.
      {120, {55, 2, 1, 20, 10, 3, 6, 8, 4, 3, 25, 43, 13, -17}},
  };
  for (const auto& f : faelle) EXPECT_EQ(masse(f.dpi), f.erwartet) << f.dpi;
}

// The language is process-wide, so a test that left it changed would alter the texts later tests
// see. The member reads it while the fixture is built, before the test body can store another.
class Aktionstext : public ::testing::Test {
 protected:
  void TearDown() override { texte::SPRACHE.store(vorher); }
  const texte::Sprache vorher = texte::SPRACHE.load();
};

// Seconds are cut, not rounded: 3599.99 stays 59:59. Hours appear only once needed and without a
// leading zero, so 3725 gives 1:02:05. The sign-in flag matters when there is no recording, and
// Abschluss shows its text whatever the seconds.
TEST_F(Aktionstext, TextUndZustand) {
  using texte::Sprache;
  struct Fall {
    Sprache sprache;
    Aufnahmelage lage;
    double sekunden;
    bool angemeldet;
    Aktionsknopf erwartet;
  } faelle[] = {
      {Sprache::De, Aufnahmelage::Keine, 0, true, {"Aufnahme starten", Aktion::Starten}},
      {Sprache::En, Aufnahmelage::Keine, 0, true, {"Start recording", Aktion::Starten}},
      {Sprache::De, Aufnahmelage::Keine, 0, false, {"Aufnahme starten", Aktion::Inaktiv}},
      {Sprache::De, Aufnahmelage::Abschluss, 12, true, {"Aufnahme wird abgeschlossen", Aktion::Inaktiv}},
      {Sprache::En, Aufnahmelage::Abschluss, 12, true, {"Finishing recording", Aktion::Inaktiv}},
      {Sprache::De, Aufnahmelage::Laeuft, 65.7, true, {"01:05", Aktion::Aufnahme}},
      // A recording runs on even if its account's sign-in expired meanwhile.
      {Sprache::De, Aufnahmelage::Laeuft, 3599.99, false, {"59:59", Aktion::Aufnahme}},
      {Sprache::En, Aufnahmelage::Pausiert, 3725, true, {"1:02:05", Aktion::Pausiert}},
  };
  for (const auto& f : faelle) {
    texte::SPRACHE.store(f.sprache);
    const Aktionsknopf k = aktionsknopf(f.lage, f.sekunden, f.angemeldet);
    EXPECT_EQ(k.text, f.erwartet.text) << static_cast<int>(f.lage);
    EXPECT_EQ(k.zustand, f.erwartet.zustand) << static_cast<int>(f.lage);
  }
}

}  // namespace
}  // namespace kern::portal
