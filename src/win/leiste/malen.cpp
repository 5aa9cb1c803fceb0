// Painting the bar: one memory bitmap per paint, filled rectangles in the DC's own brush and pen,
// one line of text; nothing that outlives the paint.

#include <windows.h>

#include <array>

#include "kern/leiste/geometrie.hpp"
#include "win/gemeinsam/text.hpp"
#include "win/leiste/innen.hpp"
#include "win/leiste/leiste.hpp"

namespace win::leiste {
namespace {

using kern::leiste::Rechteck;
using kern::leiste::Rgb;

// FillRect leaves out the right and bottom edges, so a RECT of 0, 0, 10, 4 fills 10 by 4 pixels.
// The stock DC brush takes its colour from the DC and needs no deleting.
void flaeche(HDC dc, const Rechteck& r, const Rgb& farbe) {
  SetDCBrushColor(dc, als_farbe(farbe));
  const RECT rect = als_rect(r);
  FillRect(dc, &rect, static_cast<HBRUSH>(GetStockObject(DC_BRUSH)));
}

// Polygon fills with the selected brush and draws the edge with the selected pen, so both get the
// same colour. The previous brush and pen go back into the DC at the end.
void vieleck(HDC dc, const std::array<kern::leiste::Punkt, 3>& ecken, const Rgb& farbe) {
  std::array<POINT, 3> punkte{};
  for (std::size_t i = 0; i < ecken.size(); ++i) punkte[i] = {ecken[i].x, ecken[i].y};
  SetDCBrushColor(dc, als_farbe(farbe));
  SetDCPenColor(dc, als_farbe(farbe));
  const HGDIOBJ pinsel = SelectObject(dc, GetStockObject(DC_BRUSH));
  const HGDIOBJ stift = SelectObject(dc, GetStockObject(DC_PEN));
  Polygon(dc, punkte.data(), static_cast<int>(punkte.size()));
  SelectObject(dc, stift);
  SelectObject(dc, pinsel);
}

// Paints back to front. The background must come first and cover everything, since WM_ERASEBKGND
// erases nothing and a new bitmap's content is undefined.
void zeichnen(HDC dc, const Zustand& z, int breite, int hoehe) {
  const kern::leiste::Masse& m = z.masse;
  const kern::leiste::Farben f = kern::leiste::farben(z.hell);
  const bool pausiert = z.stand.pausiert;
  flaeche(dc, {0, 0, breite, hoehe}, f.hintergrund);

  if (z.stand.warnung.empty()) {
    DrawIconEx(dc, m.symbol.links, m.symbol.oben, z.symbol.get(), m.symbol.rechts - m.symbol.links,
               m.symbol.unten - m.symbol.oben, 0, nullptr, DI_NORMAL);
  } else {
    const kern::leiste::Warnzeichen w = kern::leiste::warnzeichen(m);
    vieleck(dc, w.dreieck, f.warnung);
    // Stroke and dot in the background colour look cut out of the triangle, so they must follow
    // it.
    flaeche(dc, w.strich, f.hintergrund);
    flaeche(dc, w.punkt, f.hintergrund);
  }

  for (const kern::leiste::Saeule& s : kern::leiste::saeulen(z.stand.verlauf.werte(), pausiert, m)) {
    flaeche(dc, s.mic, s.mic_grau ? f.grau : f.vordergrund);
    flaeche(dc, s.system, f.grau);
  }

  const std::wstring zeit = text::breit(z.zeit);
  RECT zeit_rect = als_rect(m.zeit);
  // Without a font of its own the text uses whatever font the DC holds; the null then also skips
  // the restoring below.
  const HGDIOBJ alte_schrift = z.schrift ? SelectObject(dc, z.schrift.get()) : nullptr;
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, als_farbe(f.vordergrund));
  DrawTextW(dc, zeit.c_str(), static_cast<int>(zeit.size()), &zeit_rect,
            DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
  if (alte_schrift) SelectObject(dc, alte_schrift);

  // The button shows what a press would do: the triangle while paused, else the bars.
  if (pausiert) {
    vieleck(dc, m.fortsetzen_dreieck, f.vordergrund);
  } else {
    for (const Rechteck& balken : m.pause_balken) flaeche(dc, balken, f.vordergrund);
  }
  flaeche(dc, m.stopp_quadrat, f.vordergrund);
}

}  // namespace

void malen(HDC ziel, const Zustand& z) {
  RECT client{};
  GetClientRect(z.fenster, &client);
  const int breite = client.right;
  const int hoehe = client.bottom;
  HDC speicher = CreateCompatibleDC(ziel);
  // Made from `ziel`, not from `speicher`: a new memory DC holds a one-pixel monochrome bitmap,
  // and a bitmap compatible with it would be monochrome too.
  HBITMAP bild = speicher ? CreateCompatibleBitmap(ziel, breite, hoehe) : nullptr;
  if (!bild) {
    // Without the bitmap the bar still shows, only less smoothly.
    if (speicher) DeleteDC(speicher);
    zeichnen(ziel, z, breite, hoehe);
    return;
  }
  const HGDIOBJ altes_bild = SelectObject(speicher, bild);
  zeichnen(speicher, z, breite, hoehe);
  BitBlt(ziel, 0, 0, breite, hoehe, speicher, 0, 0, SRCCOPY);
  // A bitmap still selected into a DC cannot be deleted, so the old one goes back first.
  SelectObject(speicher, altes_bild);
  DeleteObject(bild);
  DeleteDC(speicher);
}

}  // namespace win::leiste
