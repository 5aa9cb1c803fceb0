#pragma once
// The arithmetic of the dialog windows: sizes scaled to the display, where a new window goes on
// its monitor, and where a window that grew must move so that all of it stays visible.

#include <vector>

namespace kern::oberflaeche {

// round(wert × s) as a pixel count: a non-number gives 0, values beyond the 32-bit range the
// nearest end of it.
int px(double wert, float s);

// The scale of a display of that many dots per inch; 96 is 1.
float skala(unsigned dpi);

// The character height of a font of `punkte` pixels at 100 %, as CreateFontW takes it (negative).
int schrift_hoehe(double punkte, float s);

struct Rechteck {
  int links = 0;
  int oben = 0;
  int rechts = 0;
  int unten = 0;
  bool operator==(const Rechteck&) const = default;
};

struct Punkt {
  int x = 0;
  int y = 0;
  bool operator==(const Punkt&) const = default;
};

// The top left corner of a new window of that outer size on a monitor's work area: centred
// across, a third of the free height down; never left of or above the area.
Punkt fenster_ort(const Rechteck& arbeit, int breite, int hoehe);

// The top of a window of height `hoehe` that was at `oben`: kept when the window fits, else moved
// up until its bottom is at the work area's bottom, but never above the area's top.
int oberkante(int oben, int hoehe, const Rechteck& arbeit);

// A row of buttons from `x` in a column of width `spalte`: `abstand` apart, a button that is not
// the first of its line and would end beyond the column starts a new line `zeilenschritt` lower.
struct Knopfreihe {
  std::vector<Punkt> orte;
  // Top of the last line.
  int letzte_zeile = 0;
};
Knopfreihe knopfreihe(int x, int y, int spalte, const std::vector<int>& breiten, int abstand, int zeilenschritt);

}  // namespace kern::oberflaeche
