/*
 * Checks how the menu is built from a snapshot of the program's state: which entries appear, in
 * what order, with which command number, and whether they are grey or ticked. A test changes
 * `lage`, or the accounts it points to, and calls `menue_bauen` again; the entries are then turned
 * into one-line strings, so whole lists compare as text. Besides the entries the menu carries
 * lists of what it offers, and a command number minus the base of its list is the index there.
 * `listeneintrag` takes such a number apart again. Several tests reach main entries by fixed
 * index, so a new entry shifts their expectations.
 */
#include "kern/oberflaeche/menue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "kern/texte.hpp"
#include "kern/utf8.hpp"

namespace kern::oberflaeche {
namespace {

using ::testing::ElementsAre;
using E = Eintrag;

// An entry's text with its state, as one line a failure can print: "Text [7] grau haken".
std::string zeile(const E& e) {
  if (e.art == E::Art::Trenner) return "---";
  std::string z = e.text;
  // Returns before the flags are added, so these strings do not show whether a submenu is grey or
  // ticked.
  if (e.art == E::Art::Untermenue) return z + " >";
  z += " [" + std::to_string(e.befehl) + "]";
  if (e.grau) z += " grau";
  if (e.haken) z += " haken";
  if (e.standard) z += " standard";
  return z;
}
std::vector<std::string> zeilen(const std::vector<E>& liste) {
  std::vector<std::string> z;
  for (const E& e : liste) z.push_back(zeile(e));
  return z;
}
std::vector<std::string> ab(const std::vector<std::string>& z, std::size_t von, std::size_t anzahl) {
  return {z.begin() + static_cast<std::ptrdiff_t>(von), z.begin() + static_cast<std::ptrdiff_t>(von + anzahl)};
}

// Finds the first submenu by the start of its text, because some titles go on with changing
// content such as the account's name. The pointer leads into `m`, so it is valid only as long as
// that menu lives; a temporary menu lasts to the end of the full expression. Null means there is
// no such submenu.
const E* unter(const Menue& m, std::string_view anfang) {
  for (const E& e : m.eintraege)
    if (e.art == E::Art::Untermenue && e.text.starts_with(anfang)) return &e;
  return nullptr;
}

// The server address is derived from the id, and the company stays empty, so the label is the name
// alone.
konten::Konto konto(std::string id, std::string name) {
  konten::Konto k;
  k.id = std::move(id);
  k.server = "https://" + k.id;
  k.name = std::move(name);
  return k;
}

// Has no server id, so the menu shows it in grey as not yet on the server unless a test fills that
// in.
ablage::Aufnahme aufnahme(std::string id, std::string titel) {
  ablage::Aufnahme a;
  a.id = std::move(id);
  a.titel = std::move(titel);
  return a;
}

schnittstelle::Termin termin(std::string id, std::string titel, std::uint64_t start, std::uint64_t ende) {
  schnittstelle::Termin t;
  t.id = std::move(id);
  t.titel = std::move(titel);
  t.start_ms = start;
  t.ende_ms = ende;
  return t;
}

// Holds the state the menu is built from. Each test gets a fresh object, so changes to `lage` and
// `konten` do not carry over; only the language is process-wide and has to be restored.
class MenueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    texte::SPRACHE = texte::Sprache::De;
    lage.status = "Bereit";
    // Points to the member below, so a test can change the accounts in place and the next build
    // sees it.
    lage.konten = &konten;
    lage.mikrofon.wahl = "kommunikation";
    // 1,000 seconds after zero. Meetings are tested against this instant.
    lage.jetzt_ms = 1'000'000;
    // Plain arithmetic without a time zone, which keeps expected times computable: 2,000,000 ms is
    // 00:33 and 7,200,000 ms is 02:00.
    lage.ortszeit = [](std::uint64_t ms) {
      return Uhrzeit{static_cast<unsigned>(ms / 3'600'000 % 24), static_cast<unsigned>(ms / 60'000 % 60)};
    };
  }
  void TearDown() override { texte::SPRACHE = texte::Sprache::De; }

  // Two accounts with Ana's active, for the tests where it matters whose recording or meeting it
  // is.
  void angemeldet() {
    konten.konten = {konto("a", "Ana"), konto("b", "Ben")};
    konten.aktiv = "a";
  }
  // Builds the menu anew on each call, so it reflects the state at that moment.
  std::vector<std::string> haupt() { return zeilen(menue_bauen(lage).eintraege); }

  konten::Konten konten;
  Menuelage lage;
};

TEST_F(MenueTest, OhneAnmeldungUndOhneAufnahme) {
  // Number 0 belongs to lines that only inform and cannot be chosen. The submenu for meetings is
  // absent here because no account is active.
  EXPECT_THAT(haupt(), ElementsAre("Tandorel öffnen [14] standard", "---", "Tandorel: Bereit [0] grau",
                                   "Kein Bot im Meeting [0] grau", "---", "Aufnahme starten … [1]", "---",
                                   "Alle Stücke beim Server [0] grau", "Letzte Aufnahmen >", "---", "Anmelden … [4]",
                                   "Mikrofon >", "Schwebende Leiste zeigen [8]", "Zum Terminbeginn fragen [10]",
                                   "Beim Anmelden an Windows starten [11]", "---", "Einstellungen … [15]",
                                   "Protokoll öffnen [5]", "Tandorel beenden [6]"));
}

TEST_F(MenueTest, AufnahmeblockJeLage) {
  struct Fall {
    Aufnahmelage aufnahme;
    // Adds the test entry while a recording runs; the first two rows set it as well and show that
    // it does not appear without one.
    bool testumgebung;
    std::vector<std::string> block;
  } faelle[] = {
      {Aufnahmelage::Keine, true, {"Aufnahme starten … [1]"}},
      {Aufnahmelage::Abschluss, true, {"Aufnahme wird abgeschlossen … [0] grau"}},
      {Aufnahmelage::Laeuft, false, {"Pause [2]", "Aufnahme beenden [3]", "Notiz zu diesem Moment … [9]"}},
      {Aufnahmelage::Pausiert, false, {"Fortsetzen [2]", "Aufnahme beenden [3]", "Notiz zu diesem Moment … [9]"}},
      {Aufnahmelage::Laeuft,
       true,
       {"Pause [2]", "Aufnahme beenden [3]", "Notiz zu diesem Moment … [9]", "Test: Gerätewechsel nachstellen [7]"}},
  };
  for (const auto& f : faelle) {
    lage.aufnahme = f.aufnahme;
    lage.testumgebung = f.testumgebung;
    const auto z = haupt();
    // Five entries come before this block: open, separator, status, the bot line and another
    // separator.
    EXPECT_EQ(ab(z, 5, f.block.size()), f.block) << static_cast<int>(f.aufnahme);
    // The separator directly after the block proves that no further entry follows in it.
    EXPECT_EQ(z[5 + f.block.size()], "---");
  }
}

TEST_F(MenueTest, UebertragungsstandMitMehrzahlJeSprache) {
  struct Fall {
    texte::Sprache sprache;
    std::uint64_t ausstehend;
    // Milliseconds until the next try, shown as whole seconds cut down but at least 1: 0 gives 1 s
    // and 4,999 gives 4 s.
    std::optional<warteschlange::Dauer> versuch;
    // Without accounts, pending parts are described as waiting for a sign-in instead of being
    // counted.
    bool konten_da;
    // Recordings whose account is not signed in; they get a line of their own below the upload
    // state.
    std::uint64_t ohne_anmeldung;
    std::vector<std::string> zeilen;
  } faelle[] = {
      {texte::Sprache::De, 1, std::nullopt, true, 0, {"1 Stück ausstehend [0] grau"}},
      {texte::Sprache::De, 2, warteschlange::Dauer(0), true, 0, {"2 Stücke ausstehend, nächster Versuch in 1 s [0] grau"}},
      {texte::Sprache::En, 1, warteschlange::Dauer(4'999), true, 0, {"1 part pending, next try in 4 s [0] grau"}},
      {texte::Sprache::En, 3, std::nullopt, true, 0, {"3 parts pending [0] grau"}},
      {texte::Sprache::De, 3, std::nullopt, false, 0, {"Übertragung wartet auf Anmeldung [0] grau"}},
      {texte::Sprache::De,
       0,
       std::nullopt,
       true,
       1,
       {"Alle Stücke beim Server [0] grau", "1 Aufnahme wartet auf die Anmeldung ihres Kontos [0] grau"}},
      {texte::Sprache::En,
       0,
       std::nullopt,
       false,
       2,
       {"All parts uploaded [0] grau", "2 recordings wait for their account to sign in [0] grau"}},
  };
  for (const auto& f : faelle) {
    texte::SPRACHE = f.sprache;
    konten.konten.clear();
    if (f.konten_da) konten.konten = {konto("a", "Ana")};
    // Clears what the previous row has set before this row's values go in.
    lage.stand = {};
    lage.stand.ausstehend = f.ausstehend;
    lage.stand.naechster_versuch_in = f.versuch;
    lage.stand.ohne_anmeldung = f.ohne_anmeldung;
    // Seven entries come first as long as nothing records, so the upload state starts at index 7.
    EXPECT_EQ(ab(haupt(), 7, f.zeilen.size()), f.zeilen) << f.ausstehend;
  }
}

TEST_F(MenueTest, LetzterFehlerAufAchtzigZeichen) {
  lage.stand.letzter_fehler = std::string(60, 'x') + "ü" + std::string(100, 'y');
  // The limit counts characters and not bytes: 60 + 1 + 19 = 80, although the ü takes two bytes.
  // The error stands directly below the upload state.
  EXPECT_EQ(haupt()[8], std::string(60, 'x') + "ü" + std::string(19, 'y') + " [0] grau");
}

TEST_F(MenueTest, LetzteAufnahmenMitZustand) {
  struct Fall {
    // A local error wins over any server status, as the first row shows with a recording that is
    // ready. With a server id but no status, the recording counts as still uploading.
    std::optional<std::string> fehler, server_id, status;
    const char* zustand;
  } faelle[] = {
      {"Stück mic/1 lokal unlesbar", "s", "ready", "Stück mic/1 lokal unlesbar"},
      {std::nullopt, "s", "ready", "Notiz fertig"},
      {std::nullopt, "s", "failed", "Verarbeitung fehlgeschlagen"},
      {std::nullopt, "s", "queued", "wartet auf Transkription"},
      {std::nullopt, "s", "transcribing", "wird transkribiert"},
      {std::nullopt, "s", "summarizing", "Notiz entsteht"},
      {std::nullopt, "s", "uploading", "wird übertragen"},
      {std::nullopt, "s", std::nullopt, "wird übertragen"},
      {std::nullopt, std::nullopt, std::nullopt, "noch nicht beim Server"},
  };
  for (const auto& f : faelle) {
    auto a = aufnahme("r", "Planung");
    a.fehler = f.fehler;
    a.server_id = f.server_id;
    a.server_status = f.status;
    lage.aufnahmen = {a};
    const auto m = menue_bauen(lage);
    // Without a server id the entry is grey but keeps its command.
    const std::string grau = f.server_id ? "" : " grau";
    EXPECT_EQ(zeile(unter(m, "Letzte Aufnahmen")->unter.at(0)), std::string("Planung: ") + f.zustand + " [100]" + grau);
  }
}

TEST_F(MenueTest, LetzteAufnahmenNennenDasFremdeKonto) {
  angemeldet();
  // Five characters over the limit of 40 for a title in this list.
  auto eigen = aufnahme("e", std::string(45, 't'));
  eigen.konto = "a";
  auto fremd = aufnahme("f", "Fremd");
  fremd.konto = "b";
  auto weg = aufnahme("w", "Weg");
  // This account is not in the list, so there is no name to show and the entry gets no suffix.
  weg.konto = "abgemeldet";
  lage.aufnahmen = {eigen, fremd, weg};
  EXPECT_THAT(zeilen(unter(menue_bauen(lage), "Letzte Aufnahmen")->unter),
              ElementsAre(std::string(40, 't') + ": noch nicht beim Server [100] grau",
                          "Fremd: noch nicht beim Server (Ben) [101] grau", "Weg: noch nicht beim Server [102] grau"));
  // With one account there is nobody else to name.
  konten.konten.pop_back();
  EXPECT_EQ(zeile(unter(menue_bauen(lage), "Letzte Aufnahmen")->unter.at(1)), "Fremd: noch nicht beim Server [101] grau");
}

TEST_F(MenueTest, HoechstensAchtAufnahmenUndKeineHeisstNochKeine) {
  EXPECT_THAT(zeilen(unter(menue_bauen(lage), "Letzte Aufnahmen")->unter), ElementsAre("Noch keine [0] grau"));
  for (int i = 0; i < 9; ++i) lage.aufnahmen.push_back(aufnahme("r" + std::to_string(i), "T" + std::to_string(i)));
  const auto m = menue_bauen(lage);
  ASSERT_EQ(m.aufnahmen.size(), 8u);
  // Nine were given; the first eight are kept in their order, so r8 is the one dropped.
  EXPECT_EQ(m.aufnahmen.back().id, "r7");
  EXPECT_EQ(unter(m, "Letzte Aufnahmen")->unter.size(), 8u);
}

TEST_F(MenueTest, FortsetzenNurFuerFertigeEigeneUndGrauWaehrendDerAufnahme) {
  angemeldet();
  // Builds a recording that meets the conditions for resuming, apart from the status and account
  // passed in. The server id differs from the local id, so the test can tell which of them the
  // menu hands out.
  const auto fertig = [](std::string id, std::string status, std::string konto_id) {
    auto a = aufnahme(id, "T" + id);
    a.server_id = "s" + id;
    a.fertig_gemeldet = true;
    a.server_status = status;
    a.konto = konto_id;
    return a;
  };
  auto ungemeldet = fertig("3", "ready", "a");
  ungemeldet.fertig_gemeldet = false;
  lage.aufnahmen = {fertig("1", "ready", "a"), fertig("2", "failed", "a"), ungemeldet, fertig("4", "queued", "a"),
                    fertig("5", "ready", "b")};
  auto m = menue_bauen(lage);
  // Local ids, in menu order. Ready and failed both qualify; the third was not reported as
  // finished, the fourth is still queued and the fifth belongs to the other account.
  EXPECT_THAT(m.fortsetzen, ElementsAre("1", "2"));
  // The five recordings take indexes 0 to 4, so the separator is at 5.
  EXPECT_THAT(ab(zeilen(unter(m, "Letzte Aufnahmen")->unter), 5, 3),
              ElementsAre("---", "Weiter aufnehmen: T1 [400]", "Weiter aufnehmen: T2 [401]"));

  lage.aufnahme = Aufnahmelage::Abschluss;
  m = menue_bauen(lage);
  // While a recording is being completed the entry turns grey but stays in place with its number.
  EXPECT_EQ(zeile(unter(m, "Letzte Aufnahmen")->unter.back()), "Weiter aufnehmen: T2 [401] grau");
}

TEST_F(MenueTest, TermineNurMitAktivemKontoUndInOrtszeit) {
  lage.termine = {termin("t", "Jour fixe", 2'000'000, 3'000'000)};
  // Without an active account the submenu is left out altogether, not just greyed.
  EXPECT_EQ(unter(menue_bauen(lage), "Nächste Termine"), nullptr);
  angemeldet();
  // The shell gives the local time; a meeting at 23:30 local shows 23:30 whatever its UTC date.
  lage.ortszeit = [](std::uint64_t) { return Uhrzeit{23, 30}; };
  const auto m = menue_bauen(lage);
  EXPECT_THAT(zeilen(unter(m, "Nächste Termine")->unter), ElementsAre("23:30 Jour fixe [600]"));
  EXPECT_THAT(m.termine, ElementsAre("t"));
}

TEST_F(MenueTest, TerminauswahlUndTexte) {
  angemeldet();
  auto ganztags = termin("g", "Urlaub", 0, 9'000'000);
  ganztags.ganztags = true;
  auto nein = termin("n", "Vertraulich", 3'600'000, 9'000'000);
  nein.aufnahme = "nein";
  auto widerspruch = termin("w", "Beirat", 7'200'000, 9'000'000);
  widerspruch.aufnahme = "nein";
  widerspruch.widerspruch = true;
  // The first meeting ends exactly at the current time and already counts as over, and the all-day
  // one is left out too. A meeting that began earlier but has not ended stays. A title of only
  // blanks gets the substitute text, and a long one is cut to 50 characters.
  lage.termine = {termin("vorbei", "Vorbei", 0, 1'000'000), ganztags, nein, widerspruch,
                  termin("leer", " \t", 0, 9'000'000), termin("lang", std::string(60, 'L'), 0, 9'000'000)};
  const auto m = menue_bauen(lage);
  // The given order is kept and not sorted by start, and an objection replaces the plain note
  // about not recording.
  EXPECT_THAT(zeilen(unter(m, "Nächste Termine")->unter),
              ElementsAre("01:00 Vertraulich (nicht aufnehmen) [600]", "02:00 Beirat (Widerspruch, nicht aufnehmen) [601]",
                          "00:00 Termin ohne Titel [602]", "00:00 " + std::string(50, 'L') + " [603]"));
  // The ids cover only the meetings shown, so 600 stands for n and not for the dropped first one.
  EXPECT_THAT(m.termine, ElementsAre("n", "w", "leer", "lang"));
}

TEST_F(MenueTest, TermineHoechstensAchtKeineUndKalenderNichtVerbunden) {
  angemeldet();
  EXPECT_THAT(zeilen(unter(menue_bauen(lage), "Nächste Termine")->unter),
              ElementsAre("Heute keine weiteren Termine [0] grau"));
  lage.kalender_status = "nicht_verbunden";
  EXPECT_THAT(zeilen(unter(menue_bauen(lage), "Nächste Termine")->unter),
              ElementsAre("Für Ihre Termine den Kalender in Tandorel verbinden (Einstellungen, Kalender). [0] grau"));
  for (int i = 0; i < 10; ++i) lage.termine.push_back(termin(std::to_string(i), "T", 2'000'000, 3'000'000));
  const auto m = menue_bauen(lage);
  EXPECT_EQ(m.termine.size(), 8u);
  // One more than the meetings: the calendar still counts as not connected, and that puts an entry
  // ahead of the eight.
  EXPECT_EQ(unter(m, "Nächste Termine")->unter.size(), 9u);
  lage.aufnahme = Aufnahmelage::Laeuft;
  // During a recording the meetings are grey but keep their numbers; the eighth has 600 + 7.
  EXPECT_EQ(zeile(unter(menue_bauen(lage), "Nächste Termine")->unter.back()), "00:33 T [607] grau");
}

TEST_F(MenueTest, KontenFreiUndGesperrt) {
  angemeldet();
  lage.stand.abgewiesen = {warteschlange::Konto("b")};
  auto m = menue_bauen(lage);
  EXPECT_THAT(zeilen(unter(m, "Konto: Ana")->unter),
              ElementsAre("Ana [200] haken", "Ben (Anmeldung abgelaufen) [201]", "---", "Konto hinzufügen … [4]", "---",
                          "Abmelden: Ana [300]", "Abmelden: Ben [301]"));
  // One list serves two number ranges: 201 and 301 both mean index 1, once to switch to Ben and
  // once to sign him out.
  EXPECT_THAT(m.konten, ElementsAre("a", "b"));

  lage.aufnahme = Aufnahmelage::Laeuft;
  m = menue_bauen(lage);
  // A running recording locks switching, adding an account and signing out the active one. The
  // other account can still be signed out.
  EXPECT_THAT(zeilen(unter(m, "Konto: Ana")->unter),
              ElementsAre("Ana [200] grau haken", "Ben (Anmeldung abgelaufen) [201] grau",
                          "Während der Aufnahme lässt sich das Konto nicht wechseln. [0] grau", "---",
                          "Konto hinzufügen … [4] grau", "---", "Abmelden: Ana [300] grau", "Abmelden: Ben [301]"));
}

TEST_F(MenueTest, AktivesKontoNichtInDerListeHeisstAnmelden) {
  konten.konten = {konto("a", "Ana")};
  // An active id that matches no listed account is treated like not being signed in.
  konten.aktiv = "weg";
  const auto z = haupt();
  EXPECT_NE(std::find(z.begin(), z.end(), "Anmelden … [4]"), z.end());
}

TEST_F(MenueTest, MikrofoneMitNamenUndHoechstensFuenfzig) {
  lage.mikrofon.kommunikation = "Headset";
  lage.mikrofon.standard = "";
  // The choice holds either a device id or one of the words for the two fixed entries, and the
  // tick follows it.
  lage.mikrofon.wahl = "id-1";
  lage.mikrofon.geraete = {{"id-0", "Array"}, {"id-1", ""}};
  auto m = menue_bauen(lage);
  EXPECT_THAT(zeilen(unter(m, "Mikrofon")->unter),
              ElementsAre("Kommunikationsgerät (wie Teams): Headset [12]", "Standardgerät [13]", "---", "Array [500]",
                          "id-1 [501] haken"));
  lage.mikrofon.wahl = "standard";
  lage.mikrofon.geraete.clear();
  // With no devices the separator disappears as well.
  EXPECT_THAT(zeilen(unter(menue_bauen(lage), "Mikrofon")->unter),
              ElementsAre("Kommunikationsgerät (wie Teams): Headset [12]", "Standardgerät [13] haken"));
  for (int i = 0; i < 60; ++i) lage.mikrofon.geraete.push_back({"id-" + std::to_string(i), "M" + std::to_string(i)});
  m = menue_bauen(lage);
  // Two fixed entries, the separator and the first 50 of the 60 devices.
  EXPECT_EQ(unter(m, "Mikrofon")->unter.size(), 2u + 1u + 50u);
  EXPECT_EQ(zeile(unter(m, "Mikrofon")->unter.back()), "M49 [549]");
}

// Text from outside in every list: no entry keeps a control character (a tab would open a column
// of its own) or a direction override.
TEST_F(MenueTest, TexteVonAussenOhneSteuerzeichen) {
  angemeldet();
  // U+202E reverses the direction of the text that follows. The samples below use other direction
  // characters, and U+0085 as a control character beyond ASCII.
  konten.konten[1].name = "Ben\tB\u202e";
  konten.konten[1].firma = "AC\nME";
  auto a = aufnahme("r", "Plan\tung\u2067");
  a.konto = "b";
  a.fehler = "Server: kaputt\r\n";
  lage.aufnahmen = {a};
  lage.stand.letzter_fehler = "Netz:\tweg\u0085";
  lage.termine = {termin("t", "Jour\x1b fixe\u202a", 2'000'000, 3'000'000)};
  lage.ortszeit = [](std::uint64_t) { return Uhrzeit{9, 5}; };
  lage.mikrofon.geraete = {{"id-0", "Head\tset"}};
  lage.status = "Bereit\x7f";

  const auto m = menue_bauen(lage);
  std::vector<std::string> alle;
  // Calls itself for each submenu, so texts at every depth are gathered. It is a `std::function`
  // because a lambda has no name of its own to call.
  const std::function<void(const std::vector<E>&)> sammeln = [&](const std::vector<E>& liste) {
    for (const E& e : liste) {
      alle.push_back(e.text);
      sammeln(e.unter);
    }
  };
  sammeln(m.eintraege);
  for (const std::string& text : alle) {
    // Cleaning a text a second time must change nothing, which shows that it was cleaned already.
    // The masked form keeps a failing text readable.
    EXPECT_EQ(text, utf8::anzeigetext(text)) << utf8::maskiert(text);
    // The length of 6 is needed because the set begins with NUL; without it the view would be
    // empty and find nothing.
    EXPECT_EQ(text.find_first_of(std::string_view("\0\t\n\r\x1b\x7f", 6)), std::string::npos) << utf8::maskiert(text);
  }
  const auto z = zeilen(m.eintraege);
  EXPECT_EQ(z[2], "Tandorel: Bereit  [0] grau");
  // Each control character becomes one space, while direction characters vanish. The three spaces
  // are the two from the line break and the one before the bracket.
  EXPECT_EQ(zeile(unter(m, "Letzte Aufnahmen")->unter.at(0)), "Plan ung: Server: kaputt   (Ben B, AC ME) [100] grau");
  EXPECT_EQ(zeile(unter(m, "Nächste Termine")->unter.at(0)), "09:05 Jour  fixe [600]");
  // Index 3 is the first device, after the two fixed entries and the separator.
  EXPECT_EQ(zeile(unter(m, "Mikrofon")->unter.at(3)), "Head set [500]");
  EXPECT_NE(std::find(z.begin(), z.end(), "Netz: weg  [0] grau"), z.end());
}

TEST_F(MenueTest, SchalterUndAutostart) {
  lage.leiste = true;
  lage.termin_fragen = true;
  lage.autostart = Autostartlage::An;
  const auto z = haupt();
  EXPECT_EQ(z[12], "Schwebende Leiste zeigen [8] haken");
  EXPECT_EQ(z[13], "Zum Terminbeginn fragen [10] haken");
  EXPECT_EQ(z[14], "Beim Anmelden an Windows starten [11] haken");
  lage.autostart = Autostartlage::Verwaltet;
  // A managed autostart is shown as information only: number 0, grey and without a tick.
  EXPECT_EQ(haupt()[14], "Beim Anmelden an Windows starten (vom Administrator eingerichtet) [0] grau");
}

// The reverse of the numbering in the menu: the hundreds choose the list and the rest is the
// index, so 549 is microphone 49. Numbers below 100 are single commands and those from 700 on
// belong to no list. The function sees only the number, so a caller has to compare the index with
// the length of the actual list.
TEST(Befehle, ListeneintragJeNummer) {
  struct Fall {
    std::uint32_t nr;
    std::optional<Liste> liste;
    std::size_t index;
  } faelle[] = {{0, std::nullopt, 0},      {15, std::nullopt, 0},       {99, std::nullopt, 0},
                {100, Liste::Aufnahme, 0}, {107, Liste::Aufnahme, 7},   {200, Liste::Konto, 0},
                {301, Liste::Abmelden, 1}, {400, Liste::Fortsetzen, 0}, {549, Liste::Mikrofon, 49},
                {607, Liste::Termin, 7},   {700, std::nullopt, 0},      {65'535, std::nullopt, 0}};
  for (const auto& f : faelle) {
    const auto e = listeneintrag(f.nr);
    // Ends the test on a mismatch, because the block below dereferences both optionals after
    // checking only one.
    ASSERT_EQ(e.has_value(), f.liste.has_value()) << f.nr;
    if (e) {
      EXPECT_EQ(e->liste, *f.liste) << f.nr;
      EXPECT_EQ(e->index, f.index) << f.nr;
    }
  }
}

}  // namespace
}  // namespace kern::oberflaeche
