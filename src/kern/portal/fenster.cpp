/*
 * Turns DPI, screen size and recording state into pixel rectangles, colours and button texts by
 * plain calculation, keeping nothing between calls. For the toolbar the results build on each
 * other: the width of the text from `aktionsknopf` goes into `knoepfe`, and `knopf_bei` searches
 * the array that comes out.
 */
#include "kern/portal/fenster.hpp"

#include <algorithm>
#include <cmath>

#include "kern/texte.hpp"

namespace kern::portal {
namespace {

double mass(std::uint32_t dpi) { return static_cast<double>(dpi == 0 ? STANDARD_DPI : dpi) / STANDARD_DPI; }

// A length given at 96 DPI, at `dpi`.
int px(double laenge, std::uint32_t dpi) { return static_cast<int>(std::lround(laenge * mass(dpi))); }

}  // namespace

// A 1920 × 1080 screen at 96 DPI gives {360, 93, 1560, 893}. At 192 DPI the nine-tenths limit wins
// on both axes and gives {96, 36, 1824, 1008}. A negative screen size counts as 0 and yields an
// empty rectangle.
Rechteck fensterlage(int bildschirm_breite, int bildschirm_hoehe, std::uint32_t system_dpi) {
  const int sb = std::max(bildschirm_breite, 0);
  const int sh = std::max(bildschirm_hoehe, 0);
  // In 64 bits: nine tenths of a huge screen must not overflow.
  const int breite = static_cast<int>(std::min<std::int64_t>(px(1200, system_dpi), std::int64_t{sb} * 9 / 10));
  const int hoehe = static_cast<int>(std::min<std::int64_t>(px(800, system_dpi), std::int64_t{sh} * 9 / 10));
  const int x = (sb - breite) / 2;
  const int y = (sh - hoehe) / 3;
  return {x, y, x + breite, y + hoehe};
}

Groesse mindestgroesse(std::uint32_t dpi) { return {px(820, dpi), px(560, dpi)}; }

Aktionsknopf aktionsknopf(Aufnahmelage lage, double sekunden, bool angemeldet) {
  using texte::T;
  switch (lage) {
    case Aufnahmelage::Laeuft:
      return {texte::laufzeit(sekunden), Aktion::Aufnahme};
    case Aufnahmelage::Pausiert:
      return {texte::laufzeit(sekunden), Aktion::Pausiert};
    case Aufnahmelage::Abschluss:
      return {std::string(texte::t(T::AufnahmeWirdAbgeschlossen)), Aktion::Inaktiv};
    case Aufnahmelage::Keine:
      break;
  }
  // Signed out, the button keeps its start text and is only disabled.
  return {std::string(texte::t(T::AufnahmeStarten)), angemeldet ? Aktion::Starten : Aktion::Inaktiv};
}

Knoepfe knoepfe(std::uint32_t dpi, int client_breite, int text_breite, const Leistenstand& stand) {
  const int oben = px(6, dpi);
  const int unten = oben + px(32, dpi);
  const int aktion_rechts = client_breite - px(12, dpi);
  // The 44 is `text_links` (34) plus `text_rechts` (10) of `masse`, so these lengths must change
  // together.
  const int aktion_breite = std::max(text_breite, 0) + px(44, dpi);
  // The order must match `Knopfnr`, because `knopf_bei` returns the index. At 96 DPI the first
  // three buttons span 8 to 40, 44 to 76 and 80 to 112.
  return {{
      {{px(8, dpi), oben, px(8, dpi) + px(32, dpi), unten}, stand.zurueck},
      {{px(8 + 32 + 4, dpi), oben, px(8 + 64 + 4, dpi), unten}, stand.vor},
      {{px(8 + 64 + 8, dpi), oben, px(8 + 96 + 8, dpi), unten}, stand.web},
      {{aktion_rechts - aktion_breite, oben, aktion_rechts, unten}, stand.aktion != Aktion::Inaktiv},
  }};
}

std::uint8_t knopf_bei(const Knoepfe& knoepfe, int x, int y) {
  for (std::size_t i = 0; i < knoepfe.size(); ++i)
    if (knoepfe[i].aktiv && knoepfe[i].flaeche.enthaelt(x, y)) return static_cast<std::uint8_t>(i);
  return KEIN_KNOPF;
}

Masse masse(std::uint32_t dpi) {
  // Pens grow in whole steps and never vanish: a scale of 1.25 gives 1, 1.5 gives 2.
  const int ganz = std::max(1, static_cast<int>(std::lround(mass(dpi))));
  Masse m;
  m.leiste = px(44, dpi);
  m.strich = 2 * ganz;
  m.rand = ganz;
  m.ecke_aktion = px(16, dpi);
  m.ecke_hover = px(8, dpi);
  m.pfeil_x = px(2.25, dpi);
  m.pfeil_y = px(4.5, dpi);
  m.bogen = px(6.75, dpi);
  m.punkt = px(3, dpi);
  m.balken_x = px(2.25, dpi);
  m.symbol_x = px(20, dpi);
  m.text_links = px(34, dpi);
  m.text_rechts = px(10, dpi);
  // 13.333333 pixels at 96 DPI are 10 points; the result is -13 there and -20 at 144 DPI.
  m.schrift = -px(13.333333, dpi);
  return m;
}

Farben farben(bool hell) {
  if (hell) return {{246, 245, 242}, {226, 224, 218}, {28, 27, 25}, {168, 166, 160}, {200, 58, 46}};
  return {{30, 29, 27}, {52, 51, 48}, {238, 235, 231}, {110, 108, 104}, {229, 91, 76}};
}

}  // namespace kern::portal
