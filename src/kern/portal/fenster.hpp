#pragma once
// The portal window's geometry: where it opens, its smallest size, the toolbar's buttons with their
// hit test, the toolbar's lengths and colours, and the action button's text and state.
//
// Lengths are given at 96 DPI and scaled by dpi / 96, each rounded to whole pixels (halves away
// from zero). A DPI of 0 (a failed query) counts as 96.

#include <array>
#include <cstdint>
#include <string>

#include "kern/oberflaeche/status.hpp"

namespace kern::portal {

inline constexpr std::uint32_t STANDARD_DPI = 96;

// Left and top inclusive, right and bottom exclusive.
struct Rechteck {
  int links = 0, oben = 0, rechts = 0, unten = 0;
  bool enthaelt(int x, int y) const { return x >= links && x < rechts && y >= oben && y < unten; }
  bool operator==(const Rechteck&) const = default;
};

struct Groesse {
  int breite = 0, hoehe = 0;
  bool operator==(const Groesse&) const = default;
};

// At most 1200 × 800 at 96 DPI and 9/10 of the screen, centred across and one third down.
Rechteck fensterlage(int bildschirm_breite, int bildschirm_hoehe, std::uint32_t system_dpi);
// The smallest tracking size, 820 × 560 at 96 DPI, at the window's DPI.
Groesse mindestgroesse(std::uint32_t dpi);

// The action button's state; the numbers are what the window stores.
enum class Aktion : std::uint8_t {
  Inaktiv = 0,   // finishing a recording, or not signed in
  Starten = 1,   // click: the consent dialog
  Aufnahme = 2,  // click: the note window
  Pausiert = 3,  // click: the note window
};

using oberflaeche::Aufnahmelage;

struct Aktionsknopf {
  std::string text;
  Aktion zustand = Aktion::Inaktiv;
  bool operator==(const Aktionsknopf&) const = default;
};

// Text in the interface language; `sekunden` is the recording's running time and counts only
// while one runs.
Aktionsknopf aktionsknopf(Aufnahmelage lage, double sekunden, bool angemeldet);

// Toolbar buttons in hit-test order.
enum Knopfnr : std::uint8_t { Zurueck = 0, Vor = 1, NeuLaden = 2, AktionKnopf = 3 };
inline constexpr std::size_t KNOEPFE = 4;
inline constexpr std::uint8_t KEIN_KNOPF = 255;

struct Knopf {
  Rechteck flaeche;
  bool aktiv = false;
  bool operator==(const Knopf&) const = default;
};
using Knoepfe = std::array<Knopf, KNOEPFE>;

// What decides which buttons are enabled.
struct Leistenstand {
  bool zurueck = false;  // the web view can go back
  bool vor = false;      // the web view can go forward
  bool web = false;      // a web view exists
  Aktion aktion = Aktion::Inaktiv;
};

// `text_breite` is the action text's width in pixels in the toolbar font; the action button ends
// 12 (scaled) before the client area's right edge.
Knoepfe knoepfe(std::uint32_t dpi, int client_breite, int text_breite, const Leistenstand& stand);
// The first enabled button whose area holds the point, KEIN_KNOPF if none: disabled buttons
// neither highlight nor react.
std::uint8_t knopf_bei(const Knoepfe& knoepfe, int x, int y);

// The toolbar's lengths at one DPI, in pixels.
struct Masse {
  int leiste = 0;       // toolbar height; the browser control starts below it
  int strich = 0;       // pen of the symbols
  int rand = 0;         // pen of the action button's outline
  int ecke_aktion = 0;  // corner of the action button's outline
  int ecke_hover = 0;   // corner of the hover background
  int pfeil_x = 0;      // a chevron spans ± this across the button centre
  int pfeil_y = 0;      // and ± this up and down; also the pause bars' half height
  int bogen = 0;        // radius of the reload arc and of the action symbol's circle
  int punkt = 0;        // radius of the action symbol's filled dot
  int balken_x = 0;     // the pause bars stand ± this from the symbol centre
  int symbol_x = 0;     // the action symbol's centre from the button's left edge
  int text_links = 0;   // the action text starts this far after the button's left edge
  int text_rechts = 0;  // and ends this far before its right edge
  int schrift = 0;      // font height as CreateFontW takes it (negative: character height)
  bool operator==(const Masse&) const = default;
};
Masse masse(std::uint32_t dpi);

struct Farbe {
  std::uint8_t rot = 0, gruen = 0, blau = 0;
  bool operator==(const Farbe&) const = default;
};
struct Farben {
  Farbe hintergrund;
  Farbe linie;  // bottom line, button outline and hover background
  Farbe text;   // enabled symbols and text
  Farbe aus;    // disabled symbols and text
  Farbe punkt;  // the action symbol's dot while it can start or is recording
  bool operator==(const Farben&) const = default;
};
// `hell`: the Windows app theme is light.
Farben farben(bool hell);

}  // namespace kern::portal
