#pragma once
// Where the floating bar goes and what lies where on it: the monitor for a stored position, every
// element in pixels at a DPI, the zones a point falls in, and the colours of both looks. The
// Windows layer only paints these rectangles and routes messages by zone.
//
// Lengths are laid out in 1/96 inch and scaled by DPI / 96 with integer arithmetic.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "kern/einstellungen.hpp"

namespace kern::leiste {

inline constexpr std::int32_t BREITE = 244;
inline constexpr std::int32_t HOEHE = 40;
inline constexpr std::uint32_t STANDARD_DPI = 96;
// Columns of the level meter, oldest first.
inline constexpr std::size_t SAEULEN = 16;
// Every column shows at least this much, so an idle meter still reads as a meter.
inline constexpr float SAEULE_MINDESTENS = 0.08f;

// Right and bottom edges are exclusive, as GDI fills them.
struct Rechteck {
  std::int32_t links = 0;
  std::int32_t oben = 0;
  std::int32_t rechts = 0;
  std::int32_t unten = 0;
  bool operator==(const Rechteck&) const = default;
};

struct Punkt {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const Punkt&) const = default;
};

// One monitor.
struct Bildschirm {
  // Screen coordinates without the taskbar.
  Rechteck arbeitsbereich;
  // Effective DPI; the collector gives 96 when it cannot be read.
  std::uint32_t dpi = STANDARD_DPI;
  bool primaer = false;
};

// Top-left corner of the bar and the DPI it is created for.
struct Platz {
  std::int32_t x = 0;
  std::int32_t y = 0;
  std::uint32_t dpi = STANDARD_DPI;
  bool operator==(const Platz&) const = default;
};

// The stored position if the bar's centre lies on one of the monitors at that monitor's DPI,
// otherwise centred at the top of the primary monitor's work area (the first one if none is
// marked), and (0, 0) at 96 DPI without any monitor.
Platz platz_waehlen(std::span<const Bildschirm> bildschirme, std::optional<einstellungen::LeisteOrt> ort);

// Every element of the bar in pixels of its client area at one DPI (0 counts as 96).
struct Masse {
  std::uint32_t dpi = STANDARD_DPI;
  std::int32_t breite = 0;
  std::int32_t hoehe = 0;

  // The application icon, and the warning mark in its place while a warning is up.
  Rechteck symbol;
  // Size to load the icon at.
  std::int32_t symbol_groesse = 0;

  // Left edges of the meter's columns, oldest first.
  std::array<std::int32_t, SAEULEN> saeule_x{};
  std::int32_t saeule_breite = 0;
  // Microphone above this line, system audio below.
  std::int32_t mittellinie = 0;
  // Height of a part at full level.
  std::int32_t teil_hoehe = 0;

  Rechteck zeit;
  // Height for the time font (negative: character height, as CreateFontW takes it).
  std::int32_t schrift_hoehe = 0;

  std::array<Rechteck, 2> pause_balken{};
  std::array<Punkt, 3> fortsetzen_dreieck{};
  Rechteck stopp_quadrat;

  // Tooltip rectangles, which are also the zones of `zone_bei`: the pause/resume button, the stop
  // button, the warning mark.
  Rechteck tipp_pause;
  Rechteck tipp_stopp;
  Rechteck tipp_warnung;
};

Masse masse(std::uint32_t dpi);

// What a point of the client area is over. Clicks act only on the two buttons; anywhere else the
// bar is dragged, except over a shown warning mark, which must stay a client area for its tooltip.
enum class Zone : std::uint8_t { Ziehen, Pause, Stopp, Warnung };

Zone zone_bei(Punkt client, std::uint32_t dpi, bool warnung_gezeigt);

// The two parts of one meter column.
struct Saeule {
  Rechteck mic;     // upwards from the centre line
  Rechteck system;  // downwards from it
  // The microphone part in grey rather than the text colour: while paused.
  bool mic_grau = false;
};

struct Pegelpaar {
  float mic = 0;
  float system = 0;
  bool operator==(const Pegelpaar&) const = default;
};

// Columns for levels in 0..1, oldest first; while paused all of them flat.
std::array<Saeule, SAEULEN> saeulen(std::span<const Pegelpaar, SAEULEN> pegel, bool pausiert, const Masse& m);

// A filled triangle over the icon's square with an exclamation mark cut out of it.
struct Warnzeichen {
  std::array<Punkt, 3> dreieck{};
  // Drawn in the background colour.
  Rechteck strich;
  Rechteck punkt;
};

Warnzeichen warnzeichen(const Masse& m);

struct Rgb {
  std::uint8_t rot = 0;
  std::uint8_t gruen = 0;
  std::uint8_t blau = 0;
  bool operator==(const Rgb&) const = default;
};

struct Farben {
  Rgb hintergrund;
  // Text, icons, buttons and the microphone level.
  Rgb vordergrund;
  // System level, and the microphone level while paused.
  Rgb grau;
  Rgb warnung;
};

Farben farben(bool hell);

}  // namespace kern::leiste
