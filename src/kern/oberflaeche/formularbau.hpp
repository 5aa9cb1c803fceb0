#pragma once
// Inside the form layouts: controls added top to bottom, with the scale and the measuring at hand.

#include <algorithm>
#include <deque>
#include <string>
#include <string_view>

#include "kern/oberflaeche/formulare.hpp"
#include "kern/oberflaeche/masse.hpp"

namespace kern::oberflaeche {

class Formularbau {
 public:
  Formularbau(float s, const Messung& m) : s_(s), m_(m) {}

  int px(double wert) const { return oberflaeche::px(wert, s_); }

  int messen(std::string_view text, Schrift schrift, int breite) const {
    return m_.hoehe ? m_.hoehe(text, schrift, breite) : 0;
  }
  int textbreite(std::string_view text, Schrift schrift) const { return m_.breite ? m_.breite(text, schrift) : 0; }

  // A deque: references to controls added earlier stay valid.
  Element& element(Element e) { return elemente_.emplace_back(std::move(e)); }

  // A static text as high as its wrapped lines, at least 16s.
  Element& text(std::string_view inhalt, Schrift schrift, int x, int y, int breite) {
    const int h = std::max(messen(inhalt, schrift, breite), px(16));
    return element({.art = Art::Text,
                    .text = std::string(inhalt),
                    .schrift = schrift,
                    .x = x,
                    .y = y,
                    .breite = breite,
                    .hoehe = h});
  }
  Element& text(texte::T::Id inhalt, Schrift schrift, int x, int y, int breite) {
    return text(texte::t(inhalt), schrift, x, y, breite);
  }

  Element& knopf(Art art, int steuer_id, texte::T::Id inhalt, Schrift schrift, int x, int y, int breite, int hoehe) {
    return element({.art = art,
                    .id = steuer_id,
                    .text = std::string(texte::t(inhalt)),
                    .schrift = schrift,
                    .x = x,
                    .y = y,
                    .breite = breite,
                    .hoehe = hoehe});
  }

  // Where the next control starts: `abstand` (unscaled) below the bottom of `e`.
  int unter(const Element& e, double abstand) const { return e.y + e.hoehe + px(abstand); }

  Form fertig(int hoehe) {
    Form f;
    f.elemente.assign(std::make_move_iterator(elemente_.begin()), std::make_move_iterator(elemente_.end()));
    f.hoehe = hoehe;
    return f;
  }

 private:
  float s_;
  const Messung& m_;
  std::deque<Element> elemente_;
};

}  // namespace kern::oberflaeche
