/*
 * Computes the bar's place, shapes and hit zones from the arguments alone, without keeping state.
 * A caller gets the DPI from platz_waehlen, turns it into a Masse with masse, and passes that to
 * saeulen and warnzeichen for the parts that are drawn from it. Scaled lengths are multiplied in
 * 64 bits, divided by 96 and only then narrowed. masse and zone_bei derive the button areas from
 * the same constants by the same steps; both must change together, or tooltips and clicks would
 * part.
 */
#include "kern/leiste/geometrie.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kern::leiste {
namespace {

// A DPI of 0 would shrink every scaled length to nothing.
std::uint32_t wirksam(std::uint32_t dpi) { return dpi == 0 ? STANDARD_DPI : dpi; }

// Wide enough for any coordinate times any DPI.
std::int64_t skaliert(std::int64_t wert, std::uint32_t dpi) { return wert * dpi / STANDARD_DPI; }

// Values out of range stop at the nearest limit instead of wrapping round to the other sign.
std::int32_t als_i32(std::int64_t wert) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(wert, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

// The division cuts toward zero: 11 units at 120 DPI are 13.75 and become 13.
std::int32_t px(std::int64_t wert, std::uint32_t dpi) { return als_i32(skaliert(wert, dpi)); }

Rechteck px(Rechteck r, std::uint32_t dpi) {
  return {px(r.links, dpi), px(r.oben, dpi), px(r.rechts, dpi), px(r.unten, dpi)};
}

// In 1/96 inch, inclusive on both ends. A point is tested against the zone scaled like the
// drawings rather than scaled back itself: at 120 DPI pixel 7 is 5.6 units, yet it lies in the
// rectangle from 6 units (7.5 pixels, cut to 7). Zone, tooltip and drawing then agree at every DPI.
constexpr Rechteck ZONE_PAUSE{176, 6, 203, 33};
constexpr Rechteck ZONE_STOPP{206, 6, 233, 33};
constexpr Rechteck ZONE_WARNUNG{6, 6, 33, 33};

// Turns the inclusive ends into exclusive ones before scaling. The order matters: at 144 DPI an
// end of 33 gives 34 * 1.5 = 51, while adding one pixel after scaling would give 50.
constexpr Rechteck als_tipp(Rechteck zone) { return {zone.links, zone.oben, zone.rechts + 1, zone.unten + 1}; }

// With the right and bottom edges left out, a point on the border between two adjoining monitors
// belongs to just one of them.
bool enthaelt(const Rechteck& r, std::int64_t x, std::int64_t y) {
  return x >= r.links && x < r.rechts && y >= r.oben && y < r.unten;
}

}  // namespace

Platz platz_waehlen(std::span<const Bildschirm> bildschirme, std::optional<einstellungen::LeisteOrt> ort) {
  if (ort) {
    for (const Bildschirm& b : bildschirme) {
      // The bar's size depends on the monitor, so its centre is worked out anew for each: 122 and
      // 20 pixels from the corner at 96 DPI, 152 and 25 at 120.
      const std::uint32_t d = wirksam(b.dpi);
      const std::int64_t mitte_x = std::int64_t{ort->x} + skaliert(BREITE, d) / 2;
      const std::int64_t mitte_y = std::int64_t{ort->y} + std::int64_t{HOEHE} * d / (2 * STANDARD_DPI);
      if (enthaelt(b.arbeitsbereich, mitte_x, mitte_y)) return {ort->x, ort->y, d};
    }
  }
  if (bildschirme.empty()) return {};
  const auto primaer = std::ranges::find_if(bildschirme, &Bildschirm::primaer);
  const Bildschirm& b = primaer != bildschirme.end() ? *primaer : bildschirme.front();
  const std::uint32_t d = wirksam(b.dpi);
  const Rechteck& w = b.arbeitsbereich;
  // Widened before subtracting, so edges far apart can't overflow. A work area from 0 to 1920 at
  // 96 DPI gives (1920 - 244) / 2 = 838, and y is 12 below its top.
  const std::int64_t x = std::int64_t{w.links} + (std::int64_t{w.rechts} - w.links - skaliert(BREITE, d)) / 2;
  const std::int64_t y = std::int64_t{w.oben} + d / 8;
  return {als_i32(x), als_i32(y), d};
}

Masse masse(std::uint32_t dpi_gegeben) {
  const std::uint32_t d = wirksam(dpi_gegeben);
  Masse m;
  m.dpi = d;
  m.breite = px(BREITE, d);
  m.hoehe = px(HOEHE, d);

  const auto seite = als_i32(d / 6);
  const auto symbol_links = als_i32(d / 8);
  // Centres the icon vertically: at 96 DPI it is 16 pixels wide and high and covers 12 to 28 in
  // both directions.
  const std::int32_t symbol_oben = (m.hoehe - seite) / 2;
  m.symbol = {symbol_links, symbol_oben, symbol_links + seite, symbol_oben + seite};
  // Never below 16, even where the rectangle itself gets smaller at a low DPI.
  m.symbol_groesse = als_i32(std::max(d, STANDARD_DPI) / 6);

  for (std::size_t i = 0; i < SAEULEN; ++i) m.saeule_x[i] = px(36 + 4 * static_cast<std::int64_t>(i), d);
  // At 96 DPI a column is 2 pixels wide in a step of 4. Below 48 DPI the division gives 0, and the
  // lower limit keeps the columns visible.
  m.saeule_breite = als_i32(std::max<std::uint32_t>(1, d / 48));
  m.mittellinie = m.hoehe / 2;
  m.teil_hoehe = px(11, d);

  m.zeit = {px(108, d), 0, px(174, d), m.hoehe};
  // 13 pixels at 96 DPI and no less below it; at 144 DPI 19.5 is cut to 19, stored as -19.
  m.schrift_hoehe = -als_i32(std::int64_t{std::max(d, STANDARD_DPI)} * 13 / STANDARD_DPI);

  // Pause bars and the triangle sit around the button's centre; their offsets are pixels already.
  const std::int32_t mitte_x = px(190, d);
  const std::int32_t mitte_y = px(20, d);
  const auto halb_hoch = als_i32(d / 16);
  const auto innen = als_i32(d / 48);
  // At 96 DPI the bars run from 185 to 188 and from 192 to 195, both from 14 to 26 in height.
  m.pause_balken = {Rechteck{px(185, d), mitte_y - halb_hoch, mitte_x - innen, mitte_y + halb_hoch},
                    Rechteck{mitte_x + innen, mitte_y - halb_hoch, px(195, d), mitte_y + halb_hoch}};
  const auto links_vom_dreieck = als_i32(d / 24);
  // The tip reaches further from the centre than the base: at 96 DPI the triangle spans 186 to 196
  // around 190.
  m.fortsetzen_dreieck = {Punkt{mitte_x - links_vom_dreieck, mitte_y - halb_hoch},
                          Punkt{mitte_x - links_vom_dreieck, mitte_y + halb_hoch}, Punkt{mitte_x + halb_hoch, mitte_y}};
  m.stopp_quadrat = px(Rechteck{215, 15, 225, 25}, d);

  m.tipp_pause = px(als_tipp(ZONE_PAUSE), d);
  m.tipp_stopp = px(als_tipp(ZONE_STOPP), d);
  m.tipp_warnung = px(als_tipp(ZONE_WARNUNG), d);
  return m;
}

Zone zone_bei(Punkt client, std::uint32_t dpi, bool warnung_gezeigt) {
  const std::uint32_t d = wirksam(dpi);
  auto in_zone = [&](Rechteck zone) { return enthaelt(px(als_tipp(zone), d), client.x, client.y); };
  if (in_zone(ZONE_PAUSE)) return Zone::Pause;
  if (in_zone(ZONE_STOPP)) return Zone::Stopp;
  // While no warning is shown, this corner holds only the icon and drags the bar like the rest.
  if (warnung_gezeigt && in_zone(ZONE_WARNUNG)) return Zone::Warnung;
  return Zone::Ziehen;
}

std::array<Saeule, SAEULEN> saeulen(std::span<const Pegelpaar, SAEULEN> pegel, bool pausiert, const Masse& m) {
  // Level times the full height, cut; a part always shows at least one pixel.
  auto hoehe = [&](float wert) {
    // NaN has to go before the clamp, which would pass it through, and converting it to an integer
    // is undefined.
    const float w = pausiert ? SAEULE_MINDESTENS : std::clamp(std::isnan(wert) ? 0.0f : wert, SAEULE_MINDESTENS, 1.0f);
    // With a part height of 11, a level of 0.5 gives 5 pixels, and the minimum of 0.08 gives 0,
    // raised to 1 below.
    const auto h = static_cast<std::int32_t>(w * static_cast<float>(m.teil_hoehe));
    return h < 2 ? 1 : h;
  };
  std::array<Saeule, SAEULEN> aus{};
  for (std::size_t i = 0; i < SAEULEN; ++i) {
    const std::int32_t x = m.saeule_x[i];
    const std::int32_t oben = m.mittellinie - hoehe(pegel[i].mic);
    const std::int32_t unten = m.mittellinie + hoehe(pegel[i].system);
    // Both parts meet at the centre line without overlapping, since the bottom edge of the upper
    // one is exclusive.
    aus[i] = {{x, oben, x + m.saeule_breite, m.mittellinie}, {x, m.mittellinie, x + m.saeule_breite, unten}, pausiert};
  }
  return aus;
}

Warnzeichen warnzeichen(const Masse& m) {
  const Rechteck& q = m.symbol;
  const std::int32_t seite = q.rechts - q.links;
  const std::int32_t mitte = q.links + seite / 2;
  // For an icon of 16 pixels at 12, the stroke is 2 wide from 19, runs from 18 to 23 in height,
  // and the dot from 25 to 27. The lower limit keeps both visible in icons under 8 pixels.
  const std::int32_t strich = std::max(1, seite / 8);
  const std::int32_t links = mitte - strich / 2;
  Warnzeichen w;
  w.dreieck = {Punkt{mitte, q.oben}, Punkt{q.rechts, q.unten}, Punkt{q.links, q.unten}};
  w.strich = {links, q.oben + seite * 3 / 8, links + strich, q.oben + seite * 11 / 16};
  w.punkt = {links, q.oben + seite * 13 / 16, links + strich, q.oben + seite * 15 / 16};
  return w;
}

Farben farben(bool hell) {
  constexpr Rgb HELL{241, 243, 241};
  constexpr Rgb DUNKEL{24, 32, 46};
  constexpr Rgb GRAU{142, 156, 176};
  // The two looks swap background and foreground and share the grey; only the warning colour has
  // its own shade in each.
  if (hell) return {HELL, DUNKEL, GRAU, Rgb{196, 110, 0}};
  return {DUNKEL, HELL, GRAU, Rgb{255, 185, 0}};
}

}  // namespace kern::leiste
