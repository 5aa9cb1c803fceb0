#pragma once
// Pieces of the bar shared by its files; not for other modules.

#include <windows.h>

#include "kern/leiste/geometrie.hpp"
#include "win/leiste/leiste.hpp"

namespace win::leiste {

inline RECT als_rect(const kern::leiste::Rechteck& r) { return {r.links, r.oben, r.rechts, r.unten}; }
inline COLORREF als_farbe(const kern::leiste::Rgb& f) { return RGB(f.rot, f.gruen, f.blau); }

// Paints the whole bar into `ziel` through a memory bitmap of the client size.
void malen(HDC ziel, const Zustand& z);

// The bar moved to a monitor with another DPI: the suggested rectangle, and font, icon and tool
// rectangles at the new DPI.
void dpi_wechseln(Zustand& z, std::uint32_t dpi, const RECT& vorschlag);

}  // namespace win::leiste
