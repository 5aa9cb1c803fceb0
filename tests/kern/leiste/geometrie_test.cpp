/*
 * Checks where the recording bar stands, how its parts are laid out, what a click hits and which
 * shapes and colours are drawn. masse scales the layout from 96 DPI to the monitor's DPI, and
 * saeulen and warnzeichen build their shapes from its result. zone_bei works from the DPI
 * directly, so separate tests make sure that its zones match the drawn rectangles. Right and
 * bottom edges are exclusive for rectangles, zones and work areas. The expected numbers are in
 * pixels.
 */
#include "kern/leiste/geometrie.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kern::leiste {
namespace {

using einstellungen::LeisteOrt;

// A 1920 x 1040 work area at 96 DPI, and a second one to its right at 144 DPI.
constexpr Bildschirm LINKS{{0, 0, 1920, 1040}, 96, true};
// Begins exactly where the first monitor ends, so x = 1920 belongs to this one. It is 2560 wide
// and not the primary.
constexpr Bildschirm RECHTS_144{{1920, 0, 4480, 1400}, 144, false};

// A stored corner is used unchanged if the bar's centre lies on a monitor, even when part of the
// bar hangs over the edge: {-122, -20} puts the centre at {0, 0} and is kept. Otherwise the bar is
// centred on the primary, (1920 - 244) / 2 = 838, at 96 / 8 = 12 below the top. In the last row,
// adding half the width to the largest 32-bit x would overflow in 32 bits.
TEST(LeistePlatz, GespeicherterOrtMonitorUndMitte) {
  struct Fall {
    std::string was;
    std::vector<Bildschirm> bildschirme;
    std::optional<LeisteOrt> ort;
    Platz erwartet;
  };
  // At 96 DPI the centre lies 122 to the right and 20 below the corner.
  const Fall faelle[] = {
      {"stored position on the primary monitor", {LINKS, RECHTS_144}, LeisteOrt{100, 200}, {100, 200, 96}},
      {"stored position on the second monitor takes its DPI", {LINKS, RECHTS_144}, LeisteOrt{2500, 300},
       {2500, 300, 144}},
      // At 144 DPI the bar is 366 wide: its centre lies 183 to the right of the corner.
      {"the centre decides, not the corner", {LINKS, RECHTS_144}, LeisteOrt{1800, 300}, {1800, 300, 144}},
      {"a monitor that is gone: centred at the top of the primary", {LINKS}, LeisteOrt{2500, 300},
       {(1920 - 244) / 2, 12, 96}},
      {"centre exactly on the right edge is outside", {LINKS}, LeisteOrt{1920 - 122, 500}, {838, 12, 96}},
      {"centre one pixel left of the right edge is inside", {LINKS}, LeisteOrt{1920 - 123, 500},
       {1920 - 123, 500, 96}},
      {"centre exactly on the bottom edge is outside", {LINKS}, LeisteOrt{300, 1040 - 20}, {838, 12, 96}},
      {"centre one pixel above the bottom edge is inside", {LINKS}, LeisteOrt{300, 1040 - 21}, {300, 1019, 96}},
      {"centre exactly on the left and top edges is inside", {LINKS}, LeisteOrt{-122, -20}, {-122, -20, 96}},
      {"no stored position", {LINKS, RECHTS_144}, std::nullopt, {838, 12, 96}},
      {"the primary is not the first", {RECHTS_144, LINKS}, std::nullopt, {838, 12, 96}},
      // Centred on 2560 at 144 DPI: 1920 + (2560 - 366) / 2, and 144 / 8 below the top.
      {"none marked primary: the first", {{RECHTS_144.arbeitsbereich, 144, false}}, std::nullopt, {3017, 18, 144}},
      {"no monitor at all", {}, LeisteOrt{100, 200}, {0, 0, 96}},
      {"no monitor and no position", {}, std::nullopt, {0, 0, 96}},
      {"a monitor without a readable DPI counts as 96", {{{0, 0, 1920, 1040}, 0, true}}, std::nullopt,
       {838, 12, 96}},
      {"a work area below the taskbar on top", {{{0, 48, 1920, 1080}, 192, true}}, std::nullopt,
       {(1920 - 488) / 2, 48 + 24, 192}},
      {"far corners do not overflow", {LINKS}, LeisteOrt{std::numeric_limits<std::int32_t>::max(), 0}, {838, 12, 96}},
  };
  for (const Fall& f : faelle) EXPECT_EQ(platz_waehlen(f.bildschirme, f.ort), f.erwartet) << f.was;
}

// Edges are scaled one by one and the fraction is cut. At 144 DPI the left pause bar runs from 185
// x 1.5 = 277.5, cut to 277, to 282, and the right one from 288 to 292.5, cut to 292. The bars are
// therefore 5 and 4 pixels wide, though both are 3 at 96 DPI. The negative font height is cut
// towards zero, from -19.5 to -19.
TEST(LeisteMasse, BeiDreiDpiStufen) {
  struct Fall {
    std::uint32_t dpi;
    std::int32_t breite, hoehe;
    Rechteck symbol;
    std::int32_t symbol_groesse;
    // Columns 0 and 15 pin both ends of the meter; teil_hoehe is the greatest height of one half,
    // above or below the centre line.
    std::int32_t saeule_0, saeule_15, saeule_breite, mittellinie, teil_hoehe;
    Rechteck zeit;
    std::int32_t schrift;
    Rechteck balken_links, balken_rechts;
    std::array<Punkt, 3> dreieck;
    Rechteck stopp;
    Rechteck tipp_pause, tipp_stopp, tipp_warnung;
  };
  const Fall faelle[] = {
      {96, 244, 40, {12, 12, 28, 28}, 16, 36, 96, 2, 20, 11, {108, 0, 174, 40}, -13,
       {185, 14, 188, 26}, {192, 14, 195, 26}, {{{186, 14}, {186, 26}, {196, 20}}}, {215, 15, 225, 25},
       {176, 6, 204, 34}, {206, 6, 234, 34}, {6, 6, 34, 34}},
      {144, 366, 60, {18, 18, 42, 42}, 24, 54, 144, 3, 30, 16, {162, 0, 261, 60}, -19,
       {277, 21, 282, 39}, {288, 21, 292, 39}, {{{279, 21}, {279, 39}, {294, 30}}}, {322, 22, 337, 37},
       {264, 9, 306, 51}, {309, 9, 351, 51}, {9, 9, 51, 51}},
      {192, 488, 80, {24, 24, 56, 56}, 32, 72, 192, 4, 40, 22, {216, 0, 348, 80}, -26,
       {370, 28, 376, 52}, {384, 28, 390, 52}, {{{372, 28}, {372, 52}, {392, 40}}}, {430, 30, 450, 50},
       {352, 12, 408, 68}, {412, 12, 468, 68}, {12, 12, 68, 68}},
  };
  for (const Fall& f : faelle) {
    const Masse m = masse(f.dpi);
    const std::string bei = "bei " + std::to_string(f.dpi) + " dpi";
    EXPECT_EQ(m.dpi, f.dpi) << bei;
    EXPECT_EQ(m.breite, f.breite) << bei;
    EXPECT_EQ(m.hoehe, f.hoehe) << bei;
    EXPECT_EQ(m.symbol, f.symbol) << bei;
    EXPECT_EQ(m.symbol_groesse, f.symbol_groesse) << bei;
    EXPECT_EQ(m.saeule_x[0], f.saeule_0) << bei;
    EXPECT_EQ(m.saeule_x[15], f.saeule_15) << bei;
    EXPECT_EQ(m.saeule_breite, f.saeule_breite) << bei;
    EXPECT_EQ(m.mittellinie, f.mittellinie) << bei;
    EXPECT_EQ(m.teil_hoehe, f.teil_hoehe) << bei;
    EXPECT_EQ(m.zeit, f.zeit) << bei;
    EXPECT_EQ(m.schrift_hoehe, f.schrift) << bei;
    EXPECT_EQ(m.pause_balken[0], f.balken_links) << bei;
    EXPECT_EQ(m.pause_balken[1], f.balken_rechts) << bei;
    EXPECT_EQ(m.fortsetzen_dreieck, f.dreieck) << bei;
    EXPECT_EQ(m.stopp_quadrat, f.stopp) << bei;
    EXPECT_EQ(m.tipp_pause, f.tipp_pause) << bei;
    EXPECT_EQ(m.tipp_stopp, f.tipp_stopp) << bei;
    EXPECT_EQ(m.tipp_warnung, f.tipp_warnung) << bei;
  }
}

// The result reports 96 rather than the 0 passed in, so code that goes on working with m.dpi does
// not scale by zero.
TEST(LeisteMasse, UnlesbareDpiGiltAlsSechsundneunzig) {
  const Masse m = masse(0);
  EXPECT_EQ(m.dpi, 96u);
  EXPECT_EQ(m.breite, 244);
  EXPECT_EQ(m.stopp_quadrat, (Rechteck{215, 15, 225, 25}));
}

// Points outside the two buttons drag the bar, including the two-pixel gap between them at x = 204
// and 205. The warning flag affects just the icon's zone: with it set, {190, 20} is still the
// pause button.
TEST(LeisteZone, KnoepfeWarnzeichenUndZiehflaeche) {
  struct Fall {
    Punkt punkt;
    std::uint32_t dpi;
    bool warnung;
    Zone erwartet;
  };
  const Fall faelle[] = {
      // The pause zone is 176..203 by 6..33, both ends included.
      {{176, 6}, 96, false, Zone::Pause},
      {{203, 33}, 96, false, Zone::Pause},
      {{175, 20}, 96, false, Zone::Ziehen},
      {{204, 20}, 96, false, Zone::Ziehen},
      {{190, 5}, 96, false, Zone::Ziehen},
      {{190, 34}, 96, false, Zone::Ziehen},
      {{206, 20}, 96, false, Zone::Stopp},
      {{233, 33}, 96, false, Zone::Stopp},
      {{205, 20}, 96, false, Zone::Ziehen},
      {{234, 20}, 96, false, Zone::Ziehen},
      // The meter and the time drag the bar.
      {{60, 20}, 96, false, Zone::Ziehen},
      {{140, 20}, 96, false, Zone::Ziehen},
      // The icon drags too, until it shows a warning.
      {{20, 20}, 96, false, Zone::Ziehen},
      {{20, 20}, 96, true, Zone::Warnung},
      {{6, 6}, 96, true, Zone::Warnung},
      {{34, 20}, 96, true, Zone::Ziehen},
      {{190, 20}, 96, true, Zone::Pause},
      // At other DPIs the zones scale like the drawings: at 192 DPI the pause zone starts at pixel 352.
      {{352, 12}, 192, false, Zone::Pause},
      {{351, 40}, 192, false, Zone::Ziehen},
      {{407, 67}, 192, false, Zone::Pause},
      {{408, 40}, 192, false, Zone::Ziehen},
      {{468, 40}, 192, false, Zone::Ziehen},
      {{467, 40}, 192, false, Zone::Stopp},
      {{264, 9}, 144, false, Zone::Pause},
      {{263, 30}, 144, false, Zone::Ziehen},
      {{350, 50}, 144, false, Zone::Stopp},
      // Just outside the client area to the left or above.
      {{-1, 10}, 96, true, Zone::Ziehen},
      {{180, -1}, 96, false, Zone::Ziehen},
      {{190, 20}, 0, false, Zone::Pause},
      // 120 DPI: 6 units are 7.5 pixels, cut to 7 like the tooltip's rectangle.
      {{220, 7}, 120, false, Zone::Pause},
      {{220, 6}, 120, false, Zone::Ziehen},
  };
  for (const Fall& f : faelle) {
    EXPECT_EQ(zone_bei(f.punkt, f.dpi, f.warnung), f.erwartet)
        << "(" << f.punkt.x << ", " << f.punkt.y << ") bei " << f.dpi << " dpi, warnung " << f.warnung;
  }
}

// What is drawn and what is clickable must stay on top of each other at every DPI.
TEST(LeisteZone, ZeichnungenLiegenInIhrenZonen) {
  // 120 and 168 DPI scale by 1.25 and 1.75, where many edges fall on fractions; a different
  // rounding in masse and zone_bei would show there first.
  for (const std::uint32_t dpi : {96u, 120u, 144u, 168u, 192u, 288u}) {
    const Masse m = masse(dpi);
    // The warning is switched on because the icon has no zone of its own without it and would
    // count as a drag area.
    auto zone_von = [&](Punkt p) { return zone_bei(p, dpi, true); };
    for (const Rechteck& r : {m.pause_balken[0], m.pause_balken[1]}) {
      EXPECT_EQ(zone_von({r.links, r.oben}), Zone::Pause) << dpi;
      // The right and bottom edges are exclusive, so the last pixel that is drawn lies one before
      // them.
      EXPECT_EQ(zone_von({r.rechts - 1, r.unten - 1}), Zone::Pause) << dpi;
    }
    // The corners of the triangle are points, not exclusive edges, so they are tested as they
    // stand.
    for (const Punkt& p : m.fortsetzen_dreieck) EXPECT_EQ(zone_von(p), Zone::Pause) << dpi;
    const Rechteck& s = m.stopp_quadrat;
    EXPECT_EQ(zone_von({s.links, s.oben}), Zone::Stopp) << dpi;
    EXPECT_EQ(zone_von({s.rechts - 1, s.unten - 1}), Zone::Stopp) << dpi;
    EXPECT_EQ(zone_von({m.symbol.links, m.symbol.oben}), Zone::Warnung) << dpi;
    EXPECT_EQ(zone_von({m.symbol.rechts - 1, m.symbol.unten - 1}), Zone::Warnung) << dpi;
    // A tooltip rectangle is exactly its zone.
    for (const auto& [tipp, zone] : {std::pair{m.tipp_pause, Zone::Pause}, std::pair{m.tipp_stopp, Zone::Stopp},
                                     std::pair{m.tipp_warnung, Zone::Warnung}}) {
      EXPECT_EQ(zone_von({tipp.links, tipp.oben}), zone) << dpi;
      EXPECT_EQ(zone_von({tipp.rechts - 1, tipp.unten - 1}), zone) << dpi;
      // One pixel beyond each of the four sides must already belong to something else. Together
      // with the two corners above, this fixes the zone's edges to those of the tooltip.
      EXPECT_NE(zone_von({tipp.links - 1, tipp.oben}), zone) << dpi;
      EXPECT_NE(zone_von({tipp.rechts, tipp.oben}), zone) << dpi;
      EXPECT_NE(zone_von({tipp.links, tipp.oben - 1}), zone) << dpi;
      EXPECT_NE(zone_von({tipp.links, tipp.unten}), zone) << dpi;
    }
    // Everything lies inside the window.
    for (const Rechteck& r : {m.symbol, m.zeit, m.stopp_quadrat, m.tipp_stopp, m.pause_balken[1]}) {
      EXPECT_GE(r.links, 0) << dpi;
      EXPECT_LE(r.rechts, m.breite) << dpi;
      EXPECT_LE(r.unten, m.hoehe) << dpi;
    }
    // The last column must end before the time begins: at 96 DPI that is 96 + 2 = 98 against 108.
    EXPECT_LE(m.saeule_x[15] + m.saeule_breite, m.zeit.links) << dpi;
  }
}

TEST(LeisteSaeulen, HoeheUndFarbe) {
  struct Fall {
    std::string was;
    std::uint32_t dpi;
    Pegelpaar pegel;
    bool pausiert;
    std::int32_t mic_hoehe, system_hoehe;
  };
  const Fall faelle[] = {
      // At 96 DPI a part is at most 11 high; 0.08 x 11 cuts to 0 and is drawn as 1.
      {"silence shows the minimum", 96, {0.0f, 0.0f}, false, 1, 1},
      {"full scale", 96, {1.0f, 1.0f}, false, 11, 11},
      {"half", 96, {0.5f, 0.25f}, false, 5, 2},
      {"below two pixels is drawn as one", 96, {0.17f, 0.1f}, false, 1, 1},
      {"above one is held at full", 96, {3.0f, -1.0f}, false, 11, 1},
      {"an unreadable level is the minimum", 96, {std::numeric_limits<float>::quiet_NaN(), 1.0f}, false, 1, 11},
      {"paused: flat whatever the level", 96, {1.0f, 1.0f}, true, 1, 1},
      // At 192 DPI the full height is 22 and 0.08 gives 1.
      {"full scale at 192 dpi", 192, {1.0f, 0.5f}, false, 22, 11},
      {"paused at 192 dpi", 192, {1.0f, 1.0f}, true, 1, 1},
  };
  for (const Fall& f : faelle) {
    const Masse m = masse(f.dpi);
    std::array<Pegelpaar, SAEULEN> verlauf{};
    // Just one column in the middle gets a level, so that a height written to the wrong column
    // would show in its neighbours.
    verlauf[7] = f.pegel;
    const auto s = saeulen(verlauf, f.pausiert, m);
    const Saeule& c = s[7];
    // The microphone grows upwards from the centre line and the system sound downwards. For the
    // row "half" that is 15 to 20 and 20 to 22.
    EXPECT_EQ(c.mic, (Rechteck{m.saeule_x[7], m.mittellinie - f.mic_hoehe, m.saeule_x[7] + m.saeule_breite,
                               m.mittellinie}))
        << f.was;
    EXPECT_EQ(c.system, (Rechteck{m.saeule_x[7], m.mittellinie, m.saeule_x[7] + m.saeule_breite,
                                  m.mittellinie + f.system_hoehe}))
        << f.was;
    // The microphone's half turns grey in a pause; the height alone would not tell a pause from
    // silence.
    EXPECT_EQ(c.mic_grau, f.pausiert) << f.was;
    // The neighbours were silent.
    EXPECT_EQ(s[6].mic.unten - s[6].mic.oben, 1) << f.was;
    EXPECT_EQ(s[8].system.unten - s[8].system.oben, 1) << f.was;
  }
}

// The sign takes the place of the icon and must stay inside its field, which is also the warning
// zone's drawing. Its corners may touch the right and bottom edges, since they are points of an
// outline and not pixels counted inside a rectangle.
TEST(LeisteWarnzeichen, LiegtImSymbolfeld) {
  for (const std::uint32_t dpi : {96u, 144u, 192u}) {
    const Masse m = masse(dpi);
    const Warnzeichen w = warnzeichen(m);
    for (const Punkt& p : w.dreieck) {
      EXPECT_GE(p.x, m.symbol.links) << dpi;
      EXPECT_LE(p.x, m.symbol.rechts) << dpi;
      EXPECT_GE(p.y, m.symbol.oben) << dpi;
      EXPECT_LE(p.y, m.symbol.unten) << dpi;
    }
    // The exclamation mark: a stroke above a dot, both inside the triangle's lower part.
    EXPECT_LT(w.strich.oben, w.strich.unten) << dpi;
    // Strict, so that at least one free pixel row separates stroke and dot even at 96 DPI;
    // otherwise they would run together into one bar.
    EXPECT_LT(w.strich.unten, w.punkt.oben) << dpi;
    EXPECT_LT(w.punkt.oben, w.punkt.unten) << dpi;
    EXPECT_LE(w.punkt.unten, m.symbol.unten) << dpi;
    EXPECT_EQ(w.strich.links, w.punkt.links) << dpi;
    EXPECT_GT(w.strich.rechts, w.strich.links) << dpi;
  }
  // At 96 DPI the icon field is 12 to 28 both ways, so the tip is at its top centre and the base
  // spans its full width.
  EXPECT_EQ(warnzeichen(masse(96)).dreieck, (std::array<Punkt, 3>{{{20, 12}, {28, 28}, {12, 28}}}));
}

// The two looks swap background and foreground and share the same grey. For the warning colour
// just one thing is required: it must differ from the background, or the sign could not be seen.
TEST(LeisteFarben, BeideLooks) {
  const Farben hell = farben(true);
  const Farben dunkel = farben(false);
  EXPECT_EQ(hell.hintergrund, (Rgb{241, 243, 241}));
  EXPECT_EQ(hell.vordergrund, (Rgb{24, 32, 46}));
  EXPECT_EQ(dunkel.hintergrund, (Rgb{24, 32, 46}));
  EXPECT_EQ(dunkel.vordergrund, (Rgb{241, 243, 241}));
  EXPECT_EQ(hell.grau, (Rgb{142, 156, 176}));
  EXPECT_EQ(dunkel.grau, (Rgb{142, 156, 176}));
  EXPECT_NE(hell.warnung, hell.hintergrund);
  EXPECT_NE(dunkel.warnung, dunkel.hintergrund);
}

}  // namespace
}  // namespace kern::leiste
