/*
 * Computes the dialog layouts as plain data and makes the small text decisions around them. Each
 * layout function stacks its controls in a Formularbau, taking most positions from the measured
 * height of the control above, so a longer translation pushes the rest down, and returns the
 * controls with the total height. The other functions turn control ids, setting values, field
 * texts and save results into addresses, list positions, shortened texts and messages. Nothing is
 * kept between calls; the language in use comes from `texte`.
 */
#include "kern/oberflaeche/formulare.hpp"

#include <algorithm>

#include "kern/oberflaeche/formularbau.hpp"
#include "kern/spur/sitzung.hpp"
#include "kern/utf8.hpp"

namespace kern::oberflaeche {

using texte::T;
using texte::V;

// The sizes are unscaled. Each width is repeated in the layout function of the same window, so
// both have to change together, or the controls no longer fit the window.
Kopf kopf(Formart art) {
  switch (art) {
    case Formart::Einwilligung:
      return {T::TandorelAufnahmeStarten, 500, 600, true};
    case Formart::Notiz:
      return {T::TandorelNotiz, 420, 300, true};
    case Formart::Anmeldung:
      return {T::TandorelAnmelden, 500, 520, true};
    case Formart::Einstellungen:
      return {T::TandorelEinstellungen, 900, 480, false};
  }
  return {T::TandorelNotiz, 420, 300, true};
}

// Returns the first match, so asking for KEINE gives the first control without an id. The pointer
// leads into `elemente` and is valid only while that vector stays unchanged.
const Element* Form::element(int steuer_id) const {
  for (const Element& e : elemente)
    if (e.id == steuer_id) return &e;
  return nullptr;
}

Form einwilligung(float s, const Messung& m, std::string_view satz) {
  Formularbau b(s, m);
  const int rand = b.px(24);
  const int w = b.px(500) - 2 * rand;
  Element& kopf_text = b.text(T::SagenSieEsDenAnderen, Schrift::Ueberschrift, rand, b.px(20), w);
  Element& erklaerung = b.text(T::MitschnittVerboten, Schrift::Text, rand, b.unter(kopf_text, 10), w);
  // The text is measured 16 narrower than the field, since it wraps inside the borders, and 14 is
  // added for the space above and below it.
  Element& satzfeld = b.element({.art = Art::Lesefeld,
                                 .id = id::EINWILLIGUNG_SATZ,
                                 .text = std::string(satz),
                                 .x = rand,
                                 .y = b.unter(erklaerung, 10),
                                 .breite = w,
                                 .hoehe = b.messen(satz, Schrift::Text, w - b.px(16)) + b.px(14)});
  Element& kopieren = b.knopf(Art::Knopf, id::EINWILLIGUNG_KOPIEREN, T::SatzKopieren, Schrift::Text, rand,
                              b.unter(satzfeld, 8), b.px(140), b.px(30));
  // The 48 is the button's height of 30 plus a gap of 18, so a change to that height has to be
  // made here too. The 42 below the title field works the same way: 26 plus 16.
  Element& titel_text = b.text(T::TitelOptional, Schrift::Klein, rand, kopieren.y + b.px(48), w);
  Element& titel = b.element({.art = Art::Feld,
                              .id = id::EINWILLIGUNG_TITEL,
                              .x = rand,
                              .y = b.unter(titel_text, 4),
                              .breite = w,
                              .hoehe = b.px(26)});
  const int haken_y = titel.y + b.px(42);
  const std::string haken_text(texte::t(T::AlleWissenBescheid));
  const int haken_h = std::max(b.messen(haken_text, Schrift::Text, w - b.px(24)), b.px(20));
  b.element({.art = Art::Haken,
             .id = id::EINWILLIGUNG_HAKEN,
             .text = haken_text,
             .x = rand,
             .y = haken_y,
             .breite = w,
             .hoehe = b.px(4) + haken_h});
  Element& bot = b.text(T::KeinBotAufDiesemPc, Schrift::Klein, rand, haken_y + haken_h + b.px(16), w);
  // Built without text but with a fixed height, so a message put here later does not move the
  // buttons.
  Element& status = b.element({.art = Art::Text,
                               .id = id::EINWILLIGUNG_STATUS,
                               .schrift = Schrift::Klein,
                               .x = rand,
                               .y = b.unter(bot, 8),
                               .breite = w,
                               .hoehe = b.px(34)});
  const int knopf_y = b.unter(status, 8);
  const int start_x = rand + w - b.px(160);
  b.knopf(Art::Knopf, id::EINWILLIGUNG_ABBRECHEN, T::Abbrechen, Schrift::Text, start_x - b.px(10) - b.px(160), knopf_y,
          b.px(160), b.px(32));
  // Built disabled, in step with the box above, which is built unticked.
  b.knopf(Art::Standardknopf, id::EINWILLIGUNG_START, T::AufnahmeStarten, Schrift::Text, start_x, knopf_y, b.px(160),
          b.px(32))
      .aktiv = false;
  return b.fertig(knopf_y + b.px(32) + b.px(20));
}

Form notiz(float s, const Messung& m) {
  Formularbau b(s, m);
  const int rand = b.px(20);
  const int c = b.px(420) - 2 * rand;
  Element& hinweis = b.text(T::StichpunktEingeben, Schrift::Klein, rand, b.px(16), c);
  const int y1 = b.unter(hinweis, 8);
  // The limit counts UTF-16 units, while gekuerzt counts Unicode scalar values. A character
  // outside the basic plane takes two units, so the field may hold fewer characters than gekuerzt
  // would keep, but not more.
  b.element({.art = Art::Feld,
             .id = id::NOTIZ_FELD,
             .x = rand,
             .y = y1,
             .breite = c,
             .hoehe = b.px(28),
             .grenze = spur::NOTIZ_ZEICHEN});
  const int y2 = y1 + b.px(36);
  b.element({.art = Art::Text,
             .id = id::NOTIZ_STATUS,
             .schrift = Schrift::Klein,
             .x = rand,
             .y = y2,
             .breite = c,
             .hoehe = rand});
  // `rand` appears here as the status line's height, not as a margin.
  const int y3 = y2 + rand + b.px(10);
  // Both buttons are placed from the right edge: at scale 1 this one starts at 110 and the save
  // button at 260, ending at 400, one margin short of 420.
  b.knopf(Art::Knopf, id::NOTIZ_SCHLIESSEN, T::Schliessen, Schrift::Text, b.px(420) - 2 * b.px(140) - rand - b.px(10),
          y3, b.px(140), b.px(30));
  b.knopf(Art::Standardknopf, id::NOTIZ_SPEICHERN, T::NotizSpeichern, Schrift::Text, b.px(420) - rand - b.px(140), y3,
          b.px(140), b.px(30));
  return b.fertig(y3 + b.px(30) + b.px(16));
}

Form anmeldung(float s, const Messung& m, std::string_view server) {
  Formularbau b(s, m);
  const int g = b.px(24);
  const int c = b.px(500) - 2 * g;
  Element& kopf_text = b.text(T::BeiTandorelAnmelden, Schrift::Ueberschrift, g, b.px(20), c);
  Element& server_text = b.text(T::Server, Schrift::Klein, g, b.unter(kopf_text, 12), c);
  Element& feld = b.element({.art = Art::Feld,
                             .id = id::ANMELDUNG_SERVER,
                             .text = std::string(server),
                             .x = g,
                             .y = b.unter(server_text, 4),
                             .breite = c,
                             .hoehe = b.px(26)});
  Element& erklaerung = b.text(T::AppBekommtCode, Schrift::Text, g, feld.y + b.px(40), c);
  Element& code = b.element({.art = Art::TextMitte,
                             .id = id::ANMELDUNG_CODE,
                             .schrift = Schrift::Code,
                             .x = g,
                             .y = b.unter(erklaerung, 12),
                             .breite = c,
                             .hoehe = b.px(44)});
  Element& status = b.element({.art = Art::Text,
                               .id = id::ANMELDUNG_STATUS,
                               .schrift = Schrift::Klein,
                               .x = g,
                               .y = b.unter(code, 6),
                               .breite = c,
                               .hoehe = b.px(40)});
  const int y = b.unter(status, 10);
  // Four equal widths with three gaps of 10: at scale 1, (452 - 30) / 4 = 105. The division drops
  // the remainder, so the row ends 2 pixels before the column does.
  const int knopf = (c - 3 * b.px(10)) / 4;
  const T::Id texte[] = {T::CodeAnfordern, T::ImBrowserOeffnen, T::CodeKopieren, T::Schliessen};
  // Relies on the ids 204 to 207 being consecutive and in the order of `texte`; renumbering one
  // would give a button the wrong id.
  for (int i = 0; i < 4; ++i) {
    Element& k = b.knopf(i == 0 ? Art::Standardknopf : Art::Knopf, id::ANMELDUNG_CODE_ANFORDERN + i, texte[i],
                         Schrift::Klein, g + i * (knopf + b.px(10)), y, knopf, b.px(32));
    // Opening and copying are disabled at first, as the code text is still empty.
    k.aktiv = k.id != id::ANMELDUNG_OEFFNEN && k.id != id::ANMELDUNG_KOPIEREN;
  }
  return b.fertig(y + b.px(32) + b.px(20));
}

std::string seite(int steuer_id, texte::Sprache sprache) {
  const bool en = sprache == texte::Sprache::En;
  switch (steuer_id) {
    case id::EINSTELLUNGEN_HILFE:
      return std::string(HILFE_SEITE) + (en ? "/en/" : "/");
    case id::EINSTELLUNGEN_DATENSCHUTZ:
      return std::string(WEBSEITE) + (en ? "/en/privacy/" : "/datenschutz/");
    case id::EINSTELLUNGEN_IMPRESSUM:
      return std::string(WEBSEITE) + (en ? "/en/legal-notice/" : "/impressum/");
    default:
      return {};
  }
}

// Any value other than "de" and "en", "system" included, gives position 0, which sprachwert turns
// back into "system".
int sprachposition(std::string_view einstellung) {
  if (einstellung == "de") return 1;
  if (einstellung == "en") return 2;
  return 0;
}

// An empty optional equals neither number, so no selection also means "system".
std::string_view sprachwert(std::optional<std::size_t> position) {
  if (position == 1u) return "de";
  if (position == 2u) return "en";
  return "system";
}

// The result is a view into `text`, so the caller's string has to outlive it.
std::string_view gekuerzt(Feld feld, std::string_view text) {
  switch (feld) {
    case Feld::Titel:
      return utf8::anfang(text, TITEL_ZEICHEN);
    case Feld::Notiz:
      return utf8::anfang(text, spur::NOTIZ_ZEICHEN);
    case Feld::Server: {
      if (text.size() <= SERVER_BYTES) return text;
      // `text[ende]` is the first byte dropped, and it exists because the text is longer than the
      // limit. If a two-byte character fills bytes 2047 and 2048, the cut moves from 2048 to 2047
      // and the whole character goes.
      std::size_t ende = SERVER_BYTES;
      // Back to the first byte of the character the cut would split.
      while (ende > 0 && (static_cast<unsigned char>(text[ende]) & 0xC0) == 0x80) --ende;
      return text.substr(0, ende);
    }
  }
  return text;
}

// The date parts are passed in the order the language writes them, so the AufnahmeTitel text of
// each language has to expect that order: year first in English, day first otherwise.
std::string standardtitel(int jahr, int monat, int tag, int stunde, int minute) {
  if (texte::aktuelle_sprache() == texte::Sprache::En)
    return texte::fuellen(V::AufnahmeTitel, jahr, monat, tag, stunde, minute);
  return texte::fuellen(V::AufnahmeTitel, tag, monat, jahr, stunde, minute);
}

std::string notiz_meldung(const Notizergebnis& e) {
  switch (e.art) {
    case Notizergebnis::Art::Gespeichert:
      return texte::fuellen(V::GespeichertBei, texte::laufzeit_ms(e.position_ms), e.anzahl);
    case Notizergebnis::Art::KeineAufnahme:
      return std::string(texte::t(T::NotizenNurWaehrendAufnahme));
    case Notizergebnis::Art::Leer:
      return std::string(texte::t(T::NotizLeer));
    // Names the fixed limit, not `e.anzahl`; the position and the count are read only for a saved
    // note.
    case Notizergebnis::Art::Voll:
      return texte::fuellen(V::NotizenVoll, spur::NOTIZEN_HOECHSTENS);
  }
  return {};
}

}  // namespace kern::oberflaeche
