/*
 * Pure arithmetic for scaling sizes and for placing windows and buttons; sums that could pass the
 * 32-bit range are mostly formed in 64 bits before they are compared.
 */
#include "kern/oberflaeche/masse.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kern::oberflaeche {

int px(double wert, float s) {
  const double v = std::round(wert * static_cast<double>(s));
  // Has to come before the comparisons: they are all false for a non-number, and casting one to
  // int is undefined.
  if (std::isnan(v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (v <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(v);
}

float skala(unsigned dpi) { return static_cast<float>(dpi) / 96.0f; }

int schrift_hoehe(double punkte, float s) { return -px(punkte, s); }

Punkt fenster_ort(const Rechteck& arbeit, int breite, int hoehe) {
  // 64 bits: the sums of extreme rectangles must not wrap.
  const std::int64_t frei_x = std::int64_t{arbeit.rechts} - arbeit.links - breite;
  const std::int64_t frei_y = std::int64_t{arbeit.unten} - arbeit.oben - hoehe;
  // On an area of 1920 by 1040 at the origin, a window of 500 by 600 goes to 710, 146. A window
  // larger than the area has negative free space, which counts as 0.
  return {static_cast<int>(arbeit.links + std::max<std::int64_t>(0, frei_x / 2)),
          static_cast<int>(arbeit.oben + std::max<std::int64_t>(0, frei_y / 3))};
}

int oberkante(int oben, int hoehe, const Rechteck& arbeit) {
  if (std::int64_t{oben} + hoehe <= arbeit.unten) return oben;
  const std::int64_t hoch = std::int64_t{arbeit.unten} - hoehe;
  return static_cast<int>(std::max<std::int64_t>(hoch, arbeit.oben));
}

Knopfreihe knopfreihe(int x, int y, int spalte, const std::vector<int>& breiten, int abstand, int zeilenschritt) {
  Knopfreihe r;
  r.letzte_zeile = y;
  int links = x;
  for (std::size_t i = 0; i < breiten.size(); ++i) {
    // The first test keeps a button wider than the column on its line instead of leaving an empty
    // line above it.
    if (links != x && std::int64_t{links} + breiten[i] > std::int64_t{x} + spalte) {
      links = x;
      r.letzte_zeile += zeilenschritt;
    }
    r.orte.push_back({links, r.letzte_zeile});
    links += breiten[i] + abstand;
  }
  return r;
}

}  // namespace kern::oberflaeche
