// The settings dialog's two columns.

#include <algorithm>

#include "kern/fassung.hpp"
#include "kern/ffmpeg/kodierer.hpp"
#include "kern/oberflaeche/formularbau.hpp"
#include "kern/oberflaeche/formulare.hpp"

namespace kern::oberflaeche {

using texte::T;
using texte::V;

namespace {

// Lays out one column from top to bottom: each adding call places its controls at `y_` and then
// moves `y_` down, so the order of calls is the order on screen. Both columns add to the same
// Formularbau, held by reference, which has to outlive them.
class Spalte {
 public:
  Spalte(Formularbau& b, int x, int breite, int y) : b_(b), x_(x), breite_(breite), y_(y) {}

  int ende() const { return y_; }

  // A static text measured at the column's width; the next control `vorschub` below it.
  void text(std::string_view inhalt, Schrift schrift, double vorschub) {
    Element& e = b_.text(inhalt, schrift, x_, y_, breite_);
    y_ = b_.unter(e, vorschub);
  }
  void text(T::Id inhalt, Schrift schrift, double vorschub) { text(texte::t(inhalt), schrift, vorschub); }

  void liste(int steuer_id, const std::vector<std::string>& eintraege, std::optional<std::size_t> auswahl, bool aktiv) {
    // The opened list may be wider than the closed field, so that long names fit. At scale 1, in a
    // column of 408, an entry 500 wide gives a list of 524, while one 380 wide leaves it at 408.
    int breiteste = 0;
    for (const auto& e : eintraege) breiteste = std::max(breiteste, b_.textbreite(e, Schrift::Text));
    b_.element({.art = Art::Liste,
                .id = steuer_id,
                .x = x_,
                .y = y_,
                .breite = breite_,
                .hoehe = b_.px(240),
                .aktiv = aktiv,
                .eintraege = eintraege,
                .auswahl = auswahl,
                .liste_breite = std::max(breite_, breiteste + b_.px(24))});
    // Moves on by 32, not by the 240 given as height: a Windows drop-down list takes its height
    // with the opened part included, and only that part may cover the controls below.
    y_ += b_.px(30) + b_.px(2);
  }

  void haken(int steuer_id, T::Id inhalt, bool angehakt, bool aktiv) {
    const std::string t(texte::t(inhalt));
    // Measured 24 narrower than the control, which leaves room for the box beside the text; at
    // full width a wrapped line could be missed.
    const int h = std::max(b_.messen(t, Schrift::Text, breite_ - b_.px(24)), b_.px(20));
    b_.element({.art = Art::Haken,
                .id = steuer_id,
                .text = t,
                .x = x_,
                .y = y_,
                .breite = breite_,
                .hoehe = h + b_.px(2),
                .aktiv = aktiv,
                .angehakt = angehakt});
    y_ += h + b_.px(4);
  }

  struct Knopf {
    int id;
    T::Id text;
    bool aktiv = true;
  };
  void knoepfe(const std::vector<Knopf>& liste) {
    std::vector<int> breiten;
    for (const Knopf& k : liste)
      breiten.push_back(std::max(b_.textbreite(texte::t(k.text), Schrift::Text) + b_.px(28), b_.px(90)));
    // The line step is the button height of 30 plus a gap of 8, the same sum that moves `y_` on at
    // the end; an empty list still moves it that far.
    const Knopfreihe reihe = knopfreihe(x_, y_, breite_, breiten, b_.px(8), b_.px(30) + b_.px(8));
    for (std::size_t i = 0; i < liste.size(); ++i)
      b_.knopf(Art::Knopf, liste[i].id, liste[i].text, Schrift::Text, reihe.orte[i].x, reihe.orte[i].y, breiten[i],
               b_.px(30))
          .aktiv = liste[i].aktiv;
    y_ = reihe.letzte_zeile + b_.px(30) + b_.px(8);
  }

  void luecke(double abstand) { y_ += b_.px(abstand); }

 private:
  Formularbau& b_;
  int x_;
  int breite_;
  int y_;
};

}  // namespace

Form einstellungen(float s, const Messung& m, const EinstellungenAnzeige& a) {
  Formularbau b(s, m);
  const int k = b.px(24);
  const int w = b.px(900);
  // At scale 1 this is (900 - 36 - 48) / 2 = 408: the right column starts at 468 and ends at 876,
  // which leaves the left side's margin of 24.
  const int c = (w - b.px(36) - 2 * k) / 2;

  Spalte links(b, k, c, b.px(18));
  links.text(T::Konto, Schrift::Fett, 6);
  if (!a.konten.empty()) {
    links.liste(id::EINSTELLUNGEN_KONTO, a.konten, a.konto_auswahl, !a.gesperrt);
    links.text(a.gesperrt ? T::KontoNichtWechselbar : T::AktivesKonto, Schrift::Klein, 8);
  } else {
    links.text(T::NichtAngemeldet, Schrift::Text, 8);
  }
  std::vector<Spalte::Knopf> konto_knoepfe{
      {id::EINSTELLUNGEN_HINZUFUEGEN, a.konten.empty() ? T::Anmelden : T::KontoHinzufuegen}};
  // An index past the end counts as no selection, so the sign-out button is left out then, as it
  // is with an empty account list.
  if (a.konto_auswahl && *a.konto_auswahl < a.konten.size())
    konto_knoepfe.push_back({id::EINSTELLUNGEN_ABMELDEN, T::Abmelden, !a.gesperrt});
  links.knoepfe(konto_knoepfe);
  links.luecke(10);
  links.text(T::Allgemein, Schrift::Fett, 6);
  const bool verwaltet = a.autostart == Autostartlage::Verwaltet;
  // A start set up by the administrator differs from Aus and so shows as ticked, but the box is
  // disabled.
  links.haken(id::EINSTELLUNGEN_AUTOSTART, verwaltet ? T::BeimAnmeldenStartenVomAdministrator : T::BeimAnmeldenStarten,
              a.autostart != Autostartlage::Aus, !verwaltet);
  links.text(T::StartetStillImInfobereich, Schrift::Klein, 8);
  links.haken(id::EINSTELLUNGEN_LEISTE, T::SchwebendeLeisteZeigen, a.leiste, true);
  links.text(T::LeisteUeberAllenFenstern, Schrift::Klein, 8);
  links.haken(id::EINSTELLUNGEN_TERMIN, T::ZumTerminbeginnFragen, a.termin_fragen, true);
  links.text(T::BeiTerminenAusDemKalender, Schrift::Klein, 8);

  Spalte rechts(b, k + c + b.px(36), c, b.px(18));
  rechts.text(T::Mikrofon, Schrift::Fett, 6);
  rechts.liste(id::EINSTELLUNGEN_MIKROFON, a.mikrofone, a.mikrofon_auswahl, true);
  rechts.text(T::KommunikationsgeraetWechsel, Schrift::Klein, 16);
  rechts.text(T::SpracheTitel, Schrift::Fett, 6);
  // The order of the items has to match sprachposition and sprachwert: 0 system, 1 German, 2
  // English. The clamp comes before the cast because a negative number would turn into a huge
  // index; 5 selects English.
  rechts.liste(id::EINSTELLUNGEN_SPRACHE, {std::string(texte::t(T::WieWindows)), "Deutsch", "English"},
               static_cast<std::size_t>(std::clamp(a.sprache, 0, 2)), true);
  rechts.text(T::GiltFuerDieseApp, Schrift::Klein, 16);
  rechts.text(T::UeberTandorel, Schrift::Fett, 4);
  rechts.text(texte::fuellen(V::Fassung, FASSUNG), Schrift::Text, 2);
  rechts.text(texte::fuellen(V::EnthaeltFfmpeg, ffmpeg::fassung()), Schrift::Klein, 6);
  rechts.knoepfe({{id::EINSTELLUNGEN_HILFE, T::Hilfe},
                  {id::EINSTELLUNGEN_DATENSCHUTZ, T::Datenschutz},
                  {id::EINSTELLUNGEN_IMPRESSUM, T::Impressum},
                  {id::EINSTELLUNGEN_PROTOKOLL, T::ProtokollOeffnen}});
  rechts.text(T::ProtokollFuerSupport, Schrift::Klein, 8);

  const int y = std::max(links.ende(), rechts.ende()) + b.px(8);
  b.knopf(Art::Standardknopf, id::EINSTELLUNGEN_SCHLIESSEN, T::Schliessen, Schrift::Text, w - b.px(140) - k, y,
          b.px(140), b.px(32));
  return b.fertig(y + b.px(32) + b.px(18));
}

}  // namespace kern::oberflaeche
