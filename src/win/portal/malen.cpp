// The toolbar: its buttons as laid out in the core, painted through one memory bitmap per paint
// with the pens and brushes of that paint only.

#include <windows.h>

#include <cmath>
#include <numbers>

#include "kern/portal/fenster.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/portal/innen.hpp"
#include "win/portal/portal.hpp"

namespace win::portal {
namespace {

using kern::portal::Farbe;
using kern::portal::Rechteck;

COLORREF farbe(const Farbe& f) { return RGB(f.rot, f.gruen, f.blau); }

// Measures through the window's own device context. Without one the width is 0; without a font the
// context's current font is measured. The old font goes back before the context is released.
int text_breite(HWND f, HFONT schrift, const std::string& text) {
  const std::wstring breit = text::breit(text);
  HDC dc = GetDC(f);
  if (!dc) return 0;
  const HGDIOBJ alt = schrift ? SelectObject(dc, schrift) : nullptr;
  SIZE groesse{};
  GetTextExtentPoint32W(dc, breit.c_str(), static_cast<int>(breit.size()), &groesse);
  if (alt) SelectObject(dc, alt);
  ReleaseDC(f, dc);
  return groesse.cx;
}

// A geometric pen with round ends, selected for the life of this object.
class Stift {
 public:
  Stift(HDC dc, int breite, COLORREF c) : dc_(dc) {
    LOGBRUSH pinsel{BS_SOLID, c, 0};
    stift_ = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND, static_cast<DWORD>(breite),
                          &pinsel, 0, nullptr);
    // If the pen cannot be created, the stock black pen stands in: the shape still appears, but
    // without the requested colour and width.
    alt_ = SelectObject(dc_, stift_ ? static_cast<HGDIOBJ>(stift_) : GetStockObject(BLACK_PEN));
  }
  ~Stift() {
    // The previous pen goes back first, because GDI does not delete a pen that is still selected.
    SelectObject(dc_, alt_);
    if (stift_) DeleteObject(stift_);
  }
  Stift(const Stift&) = delete;
  Stift& operator=(const Stift&) = delete;

 private:
  HDC dc_;
  HPEN stift_ = nullptr;
  HGDIOBJ alt_ = nullptr;
};

// Selects a fill for the life of this object: the colour `c` points to, or no fill when it is
// null, so that only the outline is drawn. Both brushes are stock objects, so nothing is deleted.
// The brush colour set on the context stays, which is why other code sets its own before filling.
class Pinsel {
 public:
  Pinsel(HDC dc, const COLORREF* c) : dc_(dc) {
    if (c) SetDCBrushColor(dc_, *c);
    alt_ = SelectObject(dc_, GetStockObject(c ? DC_BRUSH : NULL_BRUSH));
  }
  ~Pinsel() { SelectObject(dc_, alt_); }
  Pinsel(const Pinsel&) = delete;
  Pinsel& operator=(const Pinsel&) = delete;

 private:
  HDC dc_;
  HGDIOBJ alt_ = nullptr;
};

void linie(HDC dc, std::initializer_list<POINT> punkte) {
  Polyline(dc, punkte.begin(), static_cast<int>(punkte.size()));
}

// The sign of `dx` turns the arrow. With the centre at (20, 20), pfeil_x 4 and pfeil_y 8, the left
// arrow runs (24, 12), (16, 20), (24, 28); the right one runs (16, 12), (24, 20), (16, 28).
void pfeil(HDC dc, const Rechteck& r, const kern::portal::Masse& m, bool links, COLORREF c) {
  const int x = (r.links + r.rechts) / 2;
  const int y = (r.oben + r.unten) / 2;
  const int dx = links ? m.pfeil_x : -m.pfeil_x;
  Stift stift(dc, m.strich, c);
  linie(dc, {{x + dx, y - m.pfeil_y}, {x - dx, y}, {x + dx, y + m.pfeil_y}});
}

void neu_laden(HDC dc, const Rechteck& r, const kern::portal::Masse& m, COLORREF c) {
  const int x = (r.links + r.rechts) / 2;
  const int y = (r.oben + r.unten) / 2;
  const int rad = m.bogen;
  Stift stift(dc, m.strich, c);
  // Three quarters of a circle, open at the top right, with the arrow head at its upper end.
  const double anfang = std::numbers::pi / 4;
  // The sine is subtracted because y grows downwards. A radius of 10 gives 7.07, rounded to 7, so
  // the end lies at (x + 7, y - 7).
  const POINT ende{x + static_cast<int>(std::lround(rad * std::cos(anfang))),
                   y - static_cast<int>(std::lround(rad * std::sin(anfang)))};
  const POINT start{x + rad, y};
  // GDI draws arcs counterclockwise by default, which would leave only the short piece between the
  // two points. Clockwise, the arc runs from the right through bottom, left and top.
  SetArcDirection(dc, AD_CLOCKWISE);
  // The box's right and bottom edges are exclusive; the added 1 keeps the circle centred on (x,
  // y).
  Arc(dc, x - rad, y - rad, x + rad + 1, y + rad + 1, start.x, start.y, ende.x, ende.y);
  // At least 2, so the head does not vanish at small sizes. With pfeil_x 4 and strich 2 it is 5,
  // and integer division puts the outer points at (-5, -2) and (+1, -5) from the arc's end.
  const int kopf = std::max(2, m.pfeil_x + m.strich / 2);
  linie(dc, {{ende.x - kopf, ende.y - kopf / 2}, ende, {ende.x + kopf / 3, ende.y - kopf}});
}

void aktion(HDC dc, const Rechteck& r, const Portal& p, const kern::portal::Masse& m,
            const kern::portal::Farben& f, bool aktiv) {
  const COLORREF vorder = farbe(aktiv ? f.text : f.aus);
  {
    // The inner block ends the pen and brush here, restoring the context before the symbol is
    // drawn.
    Stift rand(dc, m.rand, farbe(f.linie));
    Pinsel leer(dc, nullptr);
    RoundRect(dc, r.links, r.oben, r.rechts, r.unten, m.ecke_aktion, m.ecke_aktion);
  }
  const int x = r.links + m.symbol_x;
  const int y = (r.oben + r.unten) / 2;
  // Paused shows two upright bars at equal distance from the symbol's centre; the other states
  // show a ring with a filled dot.
  if (p.aktion == kern::portal::Aktion::Pausiert) {
    Stift stift(dc, m.strich, vorder);
    linie(dc, {{x - m.balken_x, y - m.pfeil_y}, {x - m.balken_x, y + m.pfeil_y}});
    linie(dc, {{x + m.balken_x, y - m.pfeil_y}, {x + m.balken_x, y + m.pfeil_y}});
  } else {
    {
      Stift stift(dc, m.strich, vorder);
      Pinsel leer(dc, nullptr);
      Ellipse(dc, x - m.bogen, y - m.bogen, x + m.bogen + 1, y + m.bogen + 1);
    }
    // The dot's colour follows the action's state, while the ring and the text follow whether the
    // button is active.
    const COLORREF punkt = p.aktion == kern::portal::Aktion::Inaktiv ? farbe(f.aus) : farbe(f.punkt);
    // The outline takes the dot's colour too, so no differently coloured edge surrounds the
    // filling.
    Stift stift(dc, 1, punkt);
    Pinsel voll(dc, &punkt);
    Ellipse(dc, x - m.punkt, y - m.punkt, x + m.punkt + 1, y + m.punkt + 1);
  }
  const std::wstring text = text::breit(p.aktion_text);
  // The text gets what lies between the symbol and the right margin. Longer text ends in an
  // ellipsis, and an ampersand is shown as it is rather than underlining the next letter.
  RECT feld{r.links + m.text_links, r.oben, r.rechts - m.text_rechts, r.unten};
  const HGDIOBJ alt = p.schrift ? SelectObject(dc, p.schrift.get()) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, vorder);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &feld,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
  if (alt) SelectObject(dc, alt);
}

void zeichnen(HDC dc, const Portal& p, int breite) {
  const kern::portal::Masse m = kern::portal::masse(p.dpi);
  const kern::portal::Farben f = kern::portal::farben(p.hell);
  // DC_BRUSH has a single colour per device context, so it is set again before each fill.
  SetDCBrushColor(dc, farbe(f.hintergrund));
  RECT ganz{0, 0, breite, m.leiste};
  FillRect(dc, &ganz, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  SetDCBrushColor(dc, farbe(f.linie));
  // The bottom edge is exclusive: a toolbar of 40 pixels gets its line in row 39.
  RECT unten{0, m.leiste - 1, breite, m.leiste};
  FillRect(dc, &unten, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));

  // Laid out anew for each paint by the function that knopf_bei also uses, so the picture and the
  // click areas agree.
  const kern::portal::Knoepfe k = knoepfe(p);
  for (std::size_t i = 0; i < k.size(); ++i) {
    const Rechteck& r = k[i].flaeche;
    // Drawn before the symbol, which would otherwise be covered. A disabled button gets no
    // highlight even under the pointer.
    if (k[i].aktiv && p.hover == i) {
      const COLORREF hover = farbe(f.linie);
      Stift stift(dc, 1, hover);
      Pinsel voll(dc, &hover);
      RoundRect(dc, r.links, r.oben, r.rechts, r.unten, m.ecke_hover, m.ecke_hover);
    }
    const COLORREF c = farbe(k[i].aktiv ? f.text : f.aus);
    switch (i) {
      case kern::portal::Zurueck:
        pfeil(dc, r, m, true, c);
        break;
      case kern::portal::Vor:
        pfeil(dc, r, m, false, c);
        break;
      case kern::portal::NeuLaden:
        neu_laden(dc, r, m, c);
        break;
      default:
        aktion(dc, r, p, m, f, k[i].aktiv);
        break;
    }
  }
}

}  // namespace

// Reads the Portal it is given and borrows nothing, so it can be called while the Portal is lent.
// The client width, the measured text and the presence of a web view all enter the layout.
kern::portal::Knoepfe knoepfe(const Portal& p) {
  RECT client{};
  GetClientRect(p.fenster, &client);
  const int breite = text_breite(p.fenster, p.schrift.get(), p.aktion_text);
  return kern::portal::knoepfe(p.dpi, client.right, breite, {p.zurueck, p.vor, static_cast<bool>(p.web), p.aktion});
}

std::uint8_t knopf_bei(const Portal& p, int x, int y) { return kern::portal::knopf_bei(knoepfe(p), x, y); }

RECT leiste_flaeche(HWND f, std::uint32_t dpi) {
  RECT r{};
  GetClientRect(f, &r);
  // In a window lower than the toolbar, the area ends at the client's bottom edge.
  r.bottom = std::min<LONG>(r.bottom, kern::portal::masse(dpi).leiste);
  return r;
}

void leiste_neu_malen(HWND f) {
  // Used when the Portal cannot be borrowed, so some area is still invalidated.
  std::uint32_t dpi = kern::portal::STANDARD_DPI;
  mit_portal([&](Portal& p) { dpi = p.dpi; });
  const RECT r = leiste_flaeche(f, dpi);
  InvalidateRect(f, &r, FALSE);
}

void malen(HDC ziel, const Portal& p) {
  if (!p.controller) {
    // Until the browser control covers it (or for good, when it failed), the area below the
    // toolbar shows the window's background rather than what lay there before.
    RECT rest{};
    GetClientRect(p.fenster, &rest);
    rest.top = std::min<LONG>(rest.bottom, kern::portal::masse(p.dpi).leiste);
    SetDCBrushColor(ziel, farbe(kern::portal::farben(p.hell).hintergrund));
    FillRect(ziel, &rest, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
  }
  const RECT r = leiste_flaeche(p.fenster, p.dpi);
  // A minimised window has an empty client area, for which no bitmap is needed.
  if (r.right <= 0 || r.bottom <= 0) return;
  HDC speicher = CreateCompatibleDC(ziel);
  // Made to match the target, not the memory context: a new memory context holds a monochrome
  // bitmap, and one made to match it would lose the colours.
  HBITMAP bild = speicher ? CreateCompatibleBitmap(ziel, r.right, r.bottom) : nullptr;
  if (!bild) {
    // Without the memory bitmap, straight onto the window: it may flicker, but it shows.
    if (speicher) DeleteDC(speicher);
    zeichnen(ziel, p, r.right);
    return;
  }
  const HGDIOBJ altes_bild = SelectObject(speicher, bild);
  // The toolbar starts at (0, 0) of the client area, so the same coordinates serve the bitmap and
  // the window.
  zeichnen(speicher, p, r.right);
  BitBlt(ziel, 0, 0, r.right, r.bottom, speicher, 0, 0, SRCCOPY);
  // The bitmap must leave the context before it is deleted.
  SelectObject(speicher, altes_bild);
  DeleteObject(bild);
  DeleteDC(speicher);
}

}  // namespace win::portal
