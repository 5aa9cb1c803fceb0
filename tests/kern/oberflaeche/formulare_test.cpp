/*
 * Checks dialog layouts without opening a window: each form function takes a scale and
 * text-measuring callbacks and returns elements with pixel rectangles. The fake measurer answers
 * with fixed sizes, so the expected coordinates can be worked out by hand, and it records the
 * widths it was asked for. Elements are reached by creation order or by control id. The remaining
 * tests cover the helpers for language choice, field limits, pages, default titles and note
 * messages.
 */
#include "kern/oberflaeche/formulare.hpp"

#include <gtest/gtest.h>

#include <limits>

#include <string>
#include <vector>

#include "kern/texte.hpp"

namespace kern::oberflaeche {
namespace {

using texte::T;

// Every wrapped text is `hoehe` high; a line is 10 pixels per byte wide. The widths asked for are
// kept, so a test can check where a text was measured.
struct Messer {
  // Already in pixels and not scaled: a text stays 40 high at 150 percent, while margins and
  // buttons grow.
  int hoehe = 40;
  std::vector<std::pair<std::string, int>> gefragt;
  // Both callbacks work on behalf of this object and the first one writes to `gefragt`, so the
  // object must outlive the returned pair and stay where it is.
  Messung messung() {
    return {[this](std::string_view t, Schrift, int breite) {
              gefragt.emplace_back(std::string(t), breite);
              return hoehe;
            },
            [](std::string_view t, Schrift) { return static_cast<int>(t.size()) * 10; }};
  }
  // Gives the first recorded width for a text, even if it was measured again at another scale; -1
  // means it was never measured.
  int breite_fuer(std::string_view text) const {
    for (const auto& [t, b] : gefragt)
      if (t == text) return b;
    return -1;
  }
};

struct Platz {
  int x, y, breite, hoehe;
  bool operator==(const Platz&) const = default;
};
Platz platz(const Element& e) { return {e.x, e.y, e.breite, e.hoehe}; }

class Formulare : public ::testing::Test {
 protected:
  // The language is process-wide and some tests switch it, so it is set anew before each one.
  void SetUp() override { texte::SPRACHE = texte::Sprache::De; }
  Messer messer;
};

TEST_F(Formulare, EinwilligungBei100Und150Prozent) {
  struct Fall {
    float s;
    // Items 1 to 11 in the order they are created, and the client height.
    std::vector<Platz> plaetze;
    // The bottom of the last button row plus the lower margin: 462 + 32 + 20 = 514, and at 150
    // percent 573 + 48 + 30 = 651.
    int hoehe;
  } faelle[] = {
      {1.0f,
       {{24, 20, 452, 40},
        {24, 70, 452, 40},
        {24, 120, 452, 54},
        {24, 182, 140, 30},
        {24, 230, 452, 40},
        {24, 274, 452, 26},
        {24, 316, 452, 44},
        {24, 372, 452, 40},
        {24, 420, 452, 34},
        {146, 462, 160, 32},
        {316, 462, 160, 32}},
       514},
      {1.5f,
       {{36, 30, 678, 40},
        {36, 85, 678, 40},
        {36, 140, 678, 61},
        {36, 213, 210, 45},
        {36, 285, 678, 40},
        {36, 331, 678, 39},
        {36, 394, 678, 46},
        {36, 458, 678, 40},
        {36, 510, 678, 51},
        {219, 573, 240, 48},
        {474, 573, 240, 48}},
       651},
  };
  for (const auto& f : faelle) {
    const Form form = einwilligung(f.s, messer.messung(), "Satz");
    // The loop below indexes both lists with one counter, so unequal lengths have to end the test
    // here.
    ASSERT_EQ(form.elemente.size(), f.plaetze.size()) << f.s;
    for (std::size_t i = 0; i < f.plaetze.size(); ++i)
      EXPECT_EQ(platz(form.elemente[i]), f.plaetze[i]) << f.s << " item " << i + 1;
    EXPECT_EQ(form.hoehe, f.hoehe) << f.s;
  }
  const Form form = einwilligung(1.0f, messer.messung(), "Satz");
  // The measurer has seen this text at both scales by now; the first record, from scale 1.0, is
  // the one compared. The text wraps 16 narrower than its 452 wide field.
  EXPECT_EQ(messer.breite_fuer("Satz"), 452 - 16);
  EXPECT_EQ(messer.breite_fuer(texte::t(T::AlleWissenBescheid)), 452 - 24);
  // Plain texts share the id KEINE. The other ids do not follow the creation order (107 comes
  // before 101), so a control has to be looked up by id and not by position.
  const std::vector<int> ids{id::KEINE, id::KEINE, 107, 101, id::KEINE, 102, 103, id::KEINE, 104, 105, 106};
  for (std::size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(form.elemente[i].id, ids[i]) << i;
  EXPECT_EQ(form.element(107)->text, "Satz");
  EXPECT_EQ(form.element(107)->art, Art::Lesefeld);
  EXPECT_EQ(form.element(106)->art, Art::Standardknopf);
  EXPECT_FALSE(form.element(106)->aktiv);
  EXPECT_EQ(form.element(103)->art, Art::Haken);
  EXPECT_EQ(form.elemente[0].schrift, Schrift::Ueberschrift);
  EXPECT_EQ(form.elemente[4].schrift, Schrift::Klein);
}

TEST_F(Formulare, KurzeTexteSindMindestens16sHoch) {
  // Lower than the minimums, so the results show which elements have one and which simply follow
  // the measured height.
  messer.hoehe = 3;
  const Form form = einwilligung(1.5f, messer.messung(), "Satz");
  EXPECT_EQ(form.elemente[0].hoehe, 24);
  // The check box's text is at least 20s: the box is 4s higher.
  EXPECT_EQ(form.element(103)->hoehe, 6 + 30);
  // The sentence field has no minimum: its measured height plus 14s.
  EXPECT_EQ(form.element(107)->hoehe, 3 + 21);
}

TEST_F(Formulare, NotizUndAnmeldung) {
  const Form n = notiz(1.0f, messer.messung());
  EXPECT_EQ(platz(n.elemente[0]), (Platz{20, 16, 380, 40}));
  EXPECT_EQ(platz(*n.element(301)), (Platz{20, 64, 380, 28}));
  // The same number at which `gekuerzt` cuts a note.
  EXPECT_EQ(n.element(301)->grenze, 2000u);
  EXPECT_EQ(platz(*n.element(302)), (Platz{20, 100, 380, 20}));
  EXPECT_EQ(platz(*n.element(303)), (Platz{110, 130, 140, 30}));
  // The buttons are 10 apart and end at the column's right edge: 260 + 140 = 20 + 380.
  EXPECT_EQ(platz(*n.element(304)), (Platz{260, 130, 140, 30}));
  EXPECT_EQ(n.element(304)->art, Art::Standardknopf);
  EXPECT_EQ(n.hoehe, 176);

  const Form a = anmeldung(1.5f, messer.messung(), "https://srv");
  // g = 36, c = 678, h1 = h2 = h3 = 40.
  EXPECT_EQ(platz(a.elemente[0]), (Platz{36, 30, 678, 40}));
  // Gaps scale as well: 30 + 40 + 18 = 88, where 18 is 12 at 150 percent.
  EXPECT_EQ(platz(a.elemente[1]), (Platz{36, 88, 678, 40}));
  EXPECT_EQ(platz(*a.element(201)), (Platz{36, 134, 678, 39}));
  EXPECT_EQ(a.element(201)->text, "https://srv");
  EXPECT_EQ(platz(a.elemente[3]), (Platz{36, 194, 678, 40}));
  EXPECT_EQ(platz(*a.element(202)), (Platz{36, 252, 678, 66}));
  EXPECT_EQ(a.element(202)->schrift, Schrift::Code);
  EXPECT_EQ(a.element(202)->art, Art::TextMitte);
  EXPECT_EQ(platz(*a.element(203)), (Platz{36, 327, 678, 60}));
  // Four buttons of (678 - 45) / 4 = 158, 15 apart.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(platz(*a.element(204 + i)), (Platz{36 + i * 173, 402, 158, 48})) << 204 + i;
  EXPECT_EQ(a.element(204)->art, Art::Standardknopf);
  EXPECT_FALSE(a.element(205)->aktiv);
  EXPECT_FALSE(a.element(206)->aktiv);
  EXPECT_TRUE(a.element(207)->aktiv);
  EXPECT_EQ(a.hoehe, 402 + 48 + 30);
}

// Sample state for the settings tests. The selections count from zero, so account 1 is Bob. The
// third microphone has an 80 byte name to make its label wider than the box.
EinstellungenAnzeige anzeige() {
  EinstellungenAnzeige a;
  a.konten = {"Ada, Firma", "Bob"};
  a.konto_auswahl = 1;
  a.mikrofone = {"Kommunikationsgerät (wie Teams)", "Standardgerät", std::string(80, 'm')};
  a.mikrofon_auswahl = 2;
  a.leiste = true;
  // Only the position in the language list (English); the labels stay German, because they follow
  // `texte::SPRACHE`.
  a.sprache = 2;
  return a;
}

TEST_F(Formulare, EinstellungenSpaltenBei150Prozent) {
  const Form f = einstellungen(1.5f, messer.messung(), anzeige());
  // (1350 - 54 - 72) / 2 = 612; the right column starts at 36 + 612 + 54.
  const Element* konto = f.element(401);
  // `element` gives a null result for an id the form does not contain, and the pointer is
  // dereferenced below.
  ASSERT_TRUE(konto);
  // The top adds a margin of 18, the 40 high text and a gap of 6, with margin and gap scaled by
  // 1.5: 27 + 40 + 9.
  EXPECT_EQ(platz(*konto), (Platz{36, 27 + 40 + 9, 612, 360}));
  EXPECT_EQ(konto->eintraege, anzeige().konten);
  EXPECT_EQ(konto->auswahl, 1u);
  EXPECT_TRUE(konto->aktiv);
  // The longest account label is 100 wide, so the opened list keeps the width of the box.
  EXPECT_EQ(konto->liste_breite, 612);
  const Element* mik = f.element(407);
  EXPECT_EQ(mik->x, 702);
  // The longest label is 800 wide on one line: the opened list is wider than the box.
  EXPECT_EQ(mik->liste_breite, 800 + 36);
  EXPECT_EQ(f.element(408)->eintraege, (std::vector<std::string>{"Wie Windows", "Deutsch", "English"}));
  EXPECT_EQ(f.element(408)->auswahl, 2u);
  EXPECT_TRUE(f.element(405)->angehakt);
  EXPECT_FALSE(f.element(406)->angehakt);
  // The text of a check box wraps 24 units narrower than the column, which is 36 pixels at this
  // scale.
  EXPECT_EQ(messer.breite_fuer(texte::t(T::SchwebendeLeisteZeigen)), 612 - 36);
  EXPECT_EQ(f.element(413)->art, Art::Standardknopf);
  // Right-aligned in a form 1350 wide. The vertical position is taken from the form itself, and
  // the height check below ties it to the bottom margin of 27.
  EXPECT_EQ(platz(*f.element(413)), (Platz{1350 - 210 - 36, f.element(413)->y, 210, 48}));
  EXPECT_EQ(f.hoehe, f.element(413)->y + 48 + 27);
  EXPECT_EQ(f.element(403)->text, "Abmelden");
  EXPECT_EQ(f.element(402)->text, "Konto hinzufügen …");
}

TEST_F(Formulare, EinstellungenOhneKontenGesperrtUndVerwaltet) {
  EinstellungenAnzeige ohne = anzeige();
  ohne.konten.clear();
  ohne.konto_auswahl.reset();
  Form f = einstellungen(1.0f, messer.messung(), ohne);
  EXPECT_FALSE(f.element(401));
  EXPECT_FALSE(f.element(403));
  EXPECT_EQ(f.element(402)->text, "Anmelden …");
  // With no accounts, a plain text stands where the list would otherwise be.
  EXPECT_EQ(f.elemente[1].text, "Nicht angemeldet");
  EXPECT_EQ(f.elemente[1].schrift, Schrift::Text);

  EinstellungenAnzeige gesperrt = anzeige();
  gesperrt.gesperrt = true;
  gesperrt.autostart = Autostartlage::Verwaltet;
  f = einstellungen(1.0f, messer.messung(), gesperrt);
  EXPECT_FALSE(f.element(401)->aktiv);
  EXPECT_FALSE(f.element(403)->aktiv);
  // The lock covers the account controls only; microphone and language can still be changed.
  EXPECT_TRUE(f.element(407)->aktiv);
  EXPECT_TRUE(f.element(408)->aktiv);
  EXPECT_EQ(f.elemente[2].text, "Während der Aufnahme lässt sich das Konto nicht wechseln.");
  const Element* autostart = f.element(404);
  EXPECT_EQ(autostart->text, "Beim Anmelden an Windows starten (vom Administrator eingerichtet)");
  // A managed autostart counts as switched on, so the box is ticked although the user cannot
  // change it.
  EXPECT_TRUE(autostart->angehakt);
  EXPECT_FALSE(autostart->aktiv);

  // An active account that is not listed: no sign-out button.
  EinstellungenAnzeige fremd = anzeige();
  // The accounts stay listed but none is selected, and signing out needs a selected one.
  fremd.konto_auswahl.reset();
  EXPECT_FALSE(einstellungen(1.0f, messer.messung(), fremd).element(403));
}

TEST_F(Formulare, EinstellungenKnopfzeilenBrechenUm) {
  // Every text of the about block is 10 pixels per byte: "Protokoll öffnen" no longer fits.
  const Form f = einstellungen(1.0f, messer.messung(), anzeige());
  const Element* hilfe = f.element(409);
  const Element* protokoll = f.element(412);
  // The right column starts after the margin, the left column and the space between them; (900 -
  // 36 - 48) / 2 = 408 is the column width.
  EXPECT_EQ(hilfe->x, 24 + 408 + 36);
  EXPECT_EQ(hilfe->breite, 90);
  EXPECT_EQ(f.element(410)->x, hilfe->x + 90 + 8);
  EXPECT_EQ(protokoll->x, hilfe->x);
  // A wrapped button returns to the column's left edge, one row of 38 further down.
  EXPECT_EQ(protokoll->y, hilfe->y + 38);
  // The ö takes two bytes, so the 16 characters measure as 17.
  EXPECT_EQ(protokoll->breite, 17 * 10 + 28);
}

TEST_F(Formulare, SpracheUndFeldgrenzen) {
  EXPECT_EQ(sprachposition("de"), 1);
  EXPECT_EQ(sprachposition("en"), 2);
  EXPECT_EQ(sprachposition("system"), 0);
  // The comparison is case-sensitive, and an unknown value falls back to the system language.
  EXPECT_EQ(sprachposition("EN"), 0);
  EXPECT_EQ(sprachwert(1), "de");
  EXPECT_EQ(sprachwert(2), "en");
  EXPECT_EQ(sprachwert(0), "system");
  // No selection and a position beyond the list both mean the system language.
  EXPECT_EQ(sprachwert(std::nullopt), "system");
  EXPECT_EQ(sprachwert(7), "system");

  std::string titel;
  for (int i = 0; i < 250; ++i) titel += "ä";
  // 250 two-byte letters are 500 bytes; the 400 that remain hold 200 whole letters.
  EXPECT_EQ(gekuerzt(Feld::Titel, titel).size(), 400u);
  EXPECT_EQ(gekuerzt(Feld::Titel, "kurz"), "kurz");
  const std::string notiz(2'500, 'n');
  EXPECT_EQ(gekuerzt(Feld::Notiz, notiz).size(), 2'000u);
  // 2,047 ASCII bytes, then a two-byte character across the limit: cut before it.
  const std::string server = std::string(2'047, 's') + "é" + "xyz";
  EXPECT_EQ(gekuerzt(Feld::Server, server), std::string(2'047, 's'));
  // A text exactly at the limit is kept whole.
  EXPECT_EQ(gekuerzt(Feld::Server, std::string(2'048, 's')).size(), 2'048u);
}

TEST_F(Formulare, SeitenJeSprache) {
  using texte::Sprache;
  struct Fall {
    int steuer_id;
    Sprache sprache;
    // Empty for a control that has no page of its own.
    std::string adresse;
  } faelle[] = {
      {409, Sprache::De, "https://hilfe.tandorel.de/"},
      {409, Sprache::En, "https://hilfe.tandorel.de/en/"},
      {410, Sprache::De, "https://www.tandorel.de/datenschutz/"},
      {410, Sprache::En, "https://www.tandorel.de/en/privacy/"},
      {411, Sprache::De, "https://www.tandorel.de/impressum/"},
      {411, Sprache::En, "https://www.tandorel.de/en/legal-notice/"},
      {412, Sprache::De, ""},
  };
  for (const auto& f : faelle) EXPECT_EQ(seite(f.steuer_id, f.sprache), f.adresse) << f.steuer_id;
}

TEST_F(Formulare, StandardtitelJeSprache) {
  EXPECT_EQ(standardtitel(2026, 3, 7, 9, 5), "Aufnahme 07.03.2026 09:05");
  texte::SPRACHE = texte::Sprache::En;
  EXPECT_EQ(standardtitel(2026, 3, 7, 9, 5), "Recording 2026-03-07 09:05");
  // Tests outside this fixture do not pass through its SetUp and would otherwise inherit English.
  texte::SPRACHE = texte::Sprache::De;
}

TEST_F(Formulare, NotizMeldungen) {
  using A = Notizergebnis::Art;
  struct Fall {
    // The kind, the position in milliseconds and the number of notes. Positions are cut to whole
    // seconds, never rounded up: 3,599,999 gives 59:59. Hours appear once the position reaches one
    // hour, as in 3,605,999 with 1:00:05.
    Notizergebnis e;
    std::string text;
  } faelle[] = {
      {{A::Gespeichert, 65'000, 1}, "Gespeichert bei 01:05 (1 in dieser Aufnahme)"},
      {{A::Gespeichert, 3'605'999, 12}, "Gespeichert bei 1:00:05 (12 in dieser Aufnahme)"},
      {{A::Gespeichert, 3'599'999, 2}, "Gespeichert bei 59:59 (2 in dieser Aufnahme)"},
      // Beyond what a double holds exactly: the seconds of the largest position, not one more.
      {{A::Gespeichert, std::numeric_limits<std::uint64_t>::max(), 3},
       "Gespeichert bei 5124095576030:25:51 (3 in dieser Aufnahme)"},
      {{A::KeineAufnahme}, "Notizen gehen nur während einer Aufnahme."},
      {{A::Leer}, "Die Notiz ist leer. Bitte einen Stichpunkt eingeben."},
      {{A::Voll}, "Diese Aufnahme hat schon 500 Notizen. Mehr nimmt der Server nicht an."},
  };
  for (const auto& f : faelle) EXPECT_EQ(notiz_meldung(f.e), f.text);
}

}  // namespace
}  // namespace kern::oberflaeche
