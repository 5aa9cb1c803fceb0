/*
 * Exercises a recording store on a real temporary folder: tests write record and chunk files past
 * the store, open it, call it, and compare its records in memory with the aufnahme.json files and
 * the log. Records must be on disk before the store is opened, because opening reads them; chunk
 * files are looked up when a call asks for them and may come later. Recovery and clean-up are
 * separate calls after opening. The interface language is state outside the store and affects the
 * note that recovery writes.
 */
#include "kern/ablage/ablage.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "kern/ablage/datei.hpp"
#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::ablage {
namespace {

namespace fs = std::filesystem;

// The test framework builds a new fixture for each test, so records, chunks and log lines never
// carry over from one test to the next.
class AblageTest : public ::testing::Test {
 protected:
  fs::path aufnahmen() const { return daten.pfad() / "aufnahmen"; }

  // A record file as an earlier run (or a hand) left it.
  void ablegen(const std::string& ordner, const std::string& inhalt) {
    // Does nothing when the folder is already there, so records and chunks can be laid out in
    // either order.
    fs::create_directories(aufnahmen() / ordner);
    test::schreiben(aufnahmen() / ordner / "aufnahme.json", inhalt);
  }
  // Folder name and id agree here; tests of a mismatch call the other overload with a folder of
  // their own choosing.
  void ablegen(const Aufnahme& a) { ablegen(a.id, a.als_datei()); }

  // The error text is streamed only when the expectation fails, so error() is never asked of a
  // successful result. Each call builds a new store that reads the folder afresh.
  std::shared_ptr<Ablage> oeffnen() {
    auto ablage = Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
    EXPECT_TRUE(ablage) << ablage.error();
    return ablage ? *ablage : nullptr;
  }

  // The record as its file holds it now.
  std::optional<Aufnahme> auf_platte(const std::string& id) const {
    // Reads the file anew instead of asking the store, so it proves that a change was saved. It
    // gives none for a file that is gone, which tests use to show that nothing was written.
    const auto bytes = ganz_lesen(aufnahmen() / id / "aufnahme.json");
    return bytes ? Aufnahme::aus_json(json::lies(*bytes)) : std::nullopt;
  }

  // One byte is enough: these tests depend on names and on files being there, and no chunk is
  // decrypted.
  void datei(const std::string& ordner, const std::string& name) {
    fs::create_directories(aufnahmen() / ordner);
    test::schreiben(aufnahmen() / ordner / name, "x");
  }

  // Finished by default, which makes recovery leave the record alone; tests of recovery set
  // lokal_fertig to false themselves.
  static Aufnahme aufnahme(std::string id, std::uint64_t beginn_ms = 0) {
    Aufnahme a;
    a.id = std::move(id);
    a.beginn_ms = beginn_ms;
    a.lokal_fertig = true;
    return a;
  }

  // Keeps its file in a temporary folder of its own, so the log never appears among the data the
  // store reads.
  test::Protokollmitschnitt log;
  test::TempOrdner daten;
};

TEST_F(AblageTest, OeffnetOhneOrdnerLeerUndLegtIhnAn) {
  const auto ablage = oeffnen();
  EXPECT_TRUE(ablage->alle().empty());
  EXPECT_TRUE(fs::is_directory(aufnahmen()));
  EXPECT_EQ(ablage->ordner(), daten.pfad());
}

TEST_F(AblageTest, OeffnenScheitertWennAufnahmenEineDateiIst) {
  // A plain file already holds the name, so the folder can neither be created nor read.
  test::schreiben(aufnahmen(), "eine Datei");
  const auto ablage = Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  ASSERT_FALSE(ablage);
  EXPECT_FALSE(ablage.error().empty());
}

TEST_F(AblageTest, UeberspringtUnbrauchbareEintraege) {
  ablegen(aufnahme("gut-1"));
  fs::create_directories(aufnahmen() / "ohne-datei");
  ablegen("kaputt", "{\"id\": \"kaputt\"");
  ablegen("zahl", "{\"id\": 5}");
  ablegen("liste", "[{\"id\": \"liste\"}]");
  ablegen("flucht", "{\"id\": \"../../flucht\"}");
  ablegen("leer", "{\"id\": \"\"}");
  test::schreiben(aufnahmen() / "datei-statt-ordner", "{}");
  // Saved under its id, this record would leave its chunks behind in a folder no pass looks at;
  // a copy of another recording's file would overwrite that one.
  ablegen("anderer-name", aufnahme("gut-2").als_datei());
  datei("anderer-name", "mic-00000.enc");
  ablegen("kopie", aufnahme("gut-1").als_datei());

  const auto ablage = oeffnen();
  std::vector<std::string> ids;
  for (const auto& a : ablage->alle()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"gut-1"}));
  EXPECT_FALSE(ablage->hole("gut-2"));
  EXPECT_FALSE(ablage->hole("../../flucht"));
  EXPECT_EQ(ganz_lesen(aufnahmen() / "kaputt" / "aufnahme.json"), "{\"id\": \"kaputt\"");  // left as it was
  EXPECT_EQ(ganz_lesen(aufnahmen() / "anderer-name" / "aufnahme.json"), aufnahme("gut-2").als_datei());
  EXPECT_TRUE(fs::exists(aufnahmen() / "anderer-name" / "mic-00000.enc"));
  // Only a valid id that differs from its folder is logged. Broken JSON, a wrong type, an empty id
  // and an id with a path in it are passed over silently. Sorted because a directory listing has
  // no guaranteed order.
  auto zeilen = log.zeilen();
  std::sort(zeilen.begin(), zeilen.end());
  EXPECT_EQ(zeilen, (std::vector<std::string>{
                        "Ablage: Ordner anderer-name übersprungen, seine aufnahme.json nennt gut-2",
                        "Ablage: Ordner kopie übersprungen, seine aufnahme.json nennt gut-1",
                    }));
}

TEST_F(AblageTest, AlleNeuesteZuerstUndBeiGleichemBeginnDieGroessereId) {
  // Laid out in no useful order: b and c both begin at 200, so the greater id c leads, then a at
  // 100 and d at 50.
  ablegen(aufnahme("a", 100));
  ablegen(aufnahme("c", 200));
  ablegen(aufnahme("b", 200));
  ablegen(aufnahme("d", 50));
  std::vector<std::string> ids;
  for (const auto& a : oeffnen()->alle()) ids.push_back(a.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"c", "b", "a", "d"}));
}

TEST_F(AblageTest, AendernSichertUndMeldetFehlendes) {
  const auto ablage = oeffnen();
  EXPECT_TRUE(ablage->hinzufuegen(aufnahme("neu-1")));
  EXPECT_FALSE(ablage->hinzufuegen(aufnahme("neu-1")));
  // As a folder name this id would put aufnahme.json into the data folder itself, one level above
  // the recordings.
  EXPECT_FALSE(ablage->hinzufuegen(aufnahme("..")));
  EXPECT_FALSE(fs::exists(aufnahmen() / ".." / "aufnahme.json"));
  ASSERT_TRUE(auf_platte("neu-1"));

  // A callback that returns nothing counts as a change and is saved; one that returns false is
  // not.
  EXPECT_TRUE(ablage->aendern("neu-1", [](Aufnahme& a) { a.titel = "Übergabe"; }));
  EXPECT_EQ(auf_platte("neu-1")->titel, "Übergabe");
  EXPECT_EQ(ablage->hole("neu-1")->titel, "Übergabe");
  // A change that reports "nothing changed" leaves the file alone.
  fs::remove(aufnahmen() / "neu-1" / "aufnahme.json");
  EXPECT_TRUE(ablage->aendern("neu-1", [](Aufnahme&) { return false; }));
  // The file was deleted first, so any save would have brought it back.
  EXPECT_FALSE(auf_platte("neu-1"));
  // The callback must not run at all for an unknown id.
  EXPECT_FALSE(ablage->aendern("fehlt", [](Aufnahme&) { ADD_FAILURE(); }));
}

TEST_F(AblageTest, SichernProtokolliertDenFehlerUndDieKarteBehaeltDenStand) {
  const auto ablage = oeffnen();
  ASSERT_TRUE(ablage->hinzufuegen(aufnahme("x-1")));
  // With a file where the recording's folder was, aufnahme.json has nowhere to go and the save
  // must fail.
  fs::remove_all(aufnahmen() / "x-1");
  test::schreiben(aufnahmen() / "x-1", "im Weg");
  ablage->aendern("x-1", [](Aufnahme& a) { a.titel = "neu"; });
  // The change stays in memory although it could not be saved.
  EXPECT_EQ(ablage->hole("x-1")->titel, "neu");
  const auto zeilen = log.mit("Ablage: aufnahme.json für x-1 nicht geschrieben: ");
  ASSERT_EQ(zeilen.size(), 1u);
  // Checks only that some reason follows the prefix, not how it is worded.
  EXPECT_GT(zeilen[0].size(), std::string("Ablage: aufnahme.json für x-1 nicht geschrieben: ").size());
}

TEST_F(AblageTest, OhneKontoZuordnenLaesstVorhandeneKonten) {
  Aufnahme mit = aufnahme("mit");
  mit.konto = "alt";
  ablegen(mit);
  ablegen(aufnahme("ohne"));
  const auto ablage = oeffnen();
  // Fills the account only where there is none, and saves the record it changed.
  ablage->ohne_konto_zuordnen("k-7");
  EXPECT_EQ(ablage->hole("mit")->konto, "alt");
  EXPECT_EQ(ablage->hole("ohne")->konto, "k-7");
  EXPECT_EQ(auf_platte("ohne")->konto, "k-7");
}

// One case of the duration rule: a duration already present is kept; otherwise it is
// dauer_offset_ms plus 30,000 ms for each chunk since the offset, taken from the track with the
// most. With system 3 and mic 2, offsets 2 and 2 and 60,000 ms before, system adds one chunk and
// mic none: 90,000. An offset above the count adds nothing instead of wrapping around.
struct Wiederherstellung {
  const char* name;
  std::map<std::string, std::uint32_t> stuecke, offset;
  std::uint64_t dauer_offset_ms;
  std::optional<std::uint64_t> dauer_vorher;
  std::uint64_t dauer_erwartet;
};

TEST_F(AblageTest, WiederherstellungSchliesstOffeneAufnahmen) {
  const Wiederherstellung faelle[] = {
      {"laengste Spur zaehlt", {{"system", 3}, {"mic", 2}}, {}, 0, std::nullopt, 90'000},
      {"nur die Stuecke seit der Fortsetzung", {{"system", 3}, {"mic", 2}}, {{"system", 2}, {"mic", 2}}, 60'000,
       std::nullopt, 90'000},
      {"Offset ueber dem Zaehler zaehlt als null", {{"mic", 1}}, {{"mic", 4}}, 5'000, std::nullopt, 5'000},
      {"keine Stuecke", {}, {}, 0, std::nullopt, 0},
      {"vorhandene Dauer bleibt", {{"system", 9}}, {}, 0, 1'234, 1'234},
  };
  for (std::size_t i = 0; i < std::size(faelle); ++i) {
    Aufnahme a = aufnahme("offen-" + std::to_string(i), i);
    a.lokal_fertig = false;
    a.stuecke = faelle[i].stuecke;
    a.stueck_offset = faelle[i].offset;
    a.dauer_offset_ms = faelle[i].dauer_offset_ms;
    a.dauer_ms = faelle[i].dauer_vorher;
    // Recovery must replace this old error with its own note.
    a.fehler = "alter Fehler";
    ablegen(a);
  }
  Aufnahme fertig = aufnahme("fertig");
  fertig.fehler = "bleibt";
  ablegen(fertig);

  const auto ablage = oeffnen();
  // Set before recovery, since the note is stored as finished text in the language of that moment.
  texte::SPRACHE = texte::Sprache::De;
  ablage->wiederherstellen();
  for (std::size_t i = 0; i < std::size(faelle); ++i) {
    const std::string id = "offen-" + std::to_string(i);
    // Copies of the record in memory and of the one on disk go through the same checks, so
    // recovery has to save as well.
    for (const auto& a : {*ablage->hole(id), *auf_platte(id)}) {
      EXPECT_TRUE(a.lokal_fertig) << faelle[i].name;
      EXPECT_EQ(a.dauer_ms, faelle[i].dauer_erwartet) << faelle[i].name;
      EXPECT_EQ(a.fehler, texte::T::paar(texte::T::AppWaehrendAufnahmeBeendet).first) << faelle[i].name;
    }
  }
  EXPECT_EQ(ablage->hole("fertig")->fehler, "bleibt");
  // One line for each open recording; the finished one adds none.
  EXPECT_EQ(log.mit("Aufnahme ").size(), std::size(faelle));
  EXPECT_EQ(log.mit("Aufnahme offen-0 nach Neustart abgeschlossen").size(), 1u);
}

// A crash after a chunk's file was renamed into place and before the record was saved: the file,
// pending or set aside, still counts, so the finish report declares every chunk the service got.
TEST_F(AblageTest, WiederherstellungZaehltDieStueckeAufDerPlatte) {
  constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
  Aufnahme offen = aufnahme("offen", 3);
  offen.lokal_fertig = false;
  offen.spuren = {"system", "mic"};
  offen.stuecke = {{"system", 2}, {"mic", 1}};
  ablegen(offen);
  datei("offen", "system-00000.enc");        // below the count: changes nothing
  datei("offen", "system-00002.enc");        // stored, the record not yet saved
  datei("offen", "mic-00003.enc.konflikt");  // set aside since
  datei("offen", "mic-00009.enc.tmp");       // never renamed into place
  datei("offen", "fremd-00020.enc");         // no track of this recording
  Aufnahme rand = aufnahme("rand", 2);
  rand.lokal_fertig = false;
  rand.spuren = {"mic"};
  ablegen(rand);
  // A count is the highest chunk number plus one. For this number the sum would wrap to 0, so the
  // count must stop at MAX.
  datei("rand", "mic-4294967295.enc");
  Aufnahme fertig = aufnahme("fertig", 1);
  fertig.spuren = {"mic"};
  fertig.stuecke = {{"mic", 1}};
  ablegen(fertig);
  // Would raise the count to 6 if recovery looked at finished recordings; it has to stay at 1.
  datei("fertig", "mic-00005.enc");

  const auto ablage = oeffnen();
  ablage->wiederherstellen();
  for (const Aufnahme& a : {*ablage->hole("offen"), *auf_platte("offen")}) {
    // File 2 of system gives 3, and file 3 of mic gives 4 although it was set aside. The longest
    // track then sets the duration: 4 times 30,000 ms.
    EXPECT_EQ(a.stuecke, (std::map<std::string, std::uint32_t>{{"system", 3}, {"mic", 4}}));
    EXPECT_EQ(a.dauer_ms, 120'000u);
  }
  EXPECT_EQ(ablage->hole("rand")->stuecke, (std::map<std::string, std::uint32_t>{{"mic", MAX}}));
  EXPECT_EQ(ablage->hole("fertig")->stuecke, (std::map<std::string, std::uint32_t>{{"mic", 1}}));
}

// Files below the count, pending or set aside, leave it as it is, also without a later file of
// the same track.
TEST_F(AblageTest, WiederherstellungDateienUnterDemZaehler) {
  Aufnahme a = aufnahme("offen", 1);
  a.lokal_fertig = false;
  a.spuren = {"system", "mic"};
  a.stuecke = {{"mic", 5}};
  ablegen(a);
  datei("offen", "mic-00004.enc");
  datei("offen", "mic-00001.enc.konflikt");

  const auto ablage = oeffnen();
  ablage->wiederherstellen();
  // File 4 implies a count of 5 and file 1 a count of 2, so neither exceeds the stored 5. The
  // track system has no files and gets no entry with zero.
  for (const Aufnahme& b : {*ablage->hole("offen"), *auf_platte("offen")})
    EXPECT_EQ(b.stuecke, (std::map<std::string, std::uint32_t>{{"mic", 5}}));
}

TEST_F(AblageTest, WiederherstellungsNotizInDerSpracheDerOberflaeche) {
  Aufnahme a = aufnahme("offen");
  a.lokal_fertig = false;
  ablegen(a);
  const auto ablage = oeffnen();
  texte::SPRACHE = texte::Sprache::En;
  ablage->wiederherstellen();
  // Put back before the comparison, so later tests find German again; the stored note must stay
  // English regardless.
  texte::SPRACHE = texte::Sprache::De;
  EXPECT_EQ(ablage->hole("offen")->fehler, texte::T::paar(texte::T::AppWaehrendAufnahmeBeendet).second);
}

TEST_F(AblageTest, AusstehendeStueckeSortiertOhneBeiseitegelegteUndHalbgeschriebene) {
  for (const char* name : {"mic-00000.enc", "system-00000.enc", "mic-00001.enc", "system-00001.enc.konflikt",
                           "system-00002.enc.tmp", "aufnahme.json"})
    datei("r-1", name);
  const auto ablage = oeffnen();
  // Ordered by number first and by track second, so chunk 0 of both tracks comes before chunk 1 of
  // mic.
  EXPECT_EQ(ablage->ausstehend("r-1"), (std::vector<StueckId>{{0, "mic"}, {0, "system"}, {1, "mic"}}));
  EXPECT_TRUE(ablage->ausstehend("fehlt").empty());
  EXPECT_TRUE(ablage->ausstehend("..").empty());
}

// The track is what precedes the last hyphen and may be empty. What follows must be digits, with
// one plus sign allowed, and fit 32 bits: 4294967295 is accepted, one more is not. The ending is
// case-sensitive.
TEST_F(AblageTest, NamenAusstehenderStuecke) {
  struct Fall {
    const char* name;
    std::optional<StueckId> stueck;
  } const faelle[] = {
      {"mic-100000.enc", StueckId{100000, "mic"}},
      {"mic-4294967295.enc", StueckId{4294967295u, "mic"}},
      {"mic-4294967296.enc", std::nullopt},
      {"mic-.enc", std::nullopt},
      {"mic.enc", std::nullopt},
      {"mic-x1.enc", std::nullopt},
      {"mic--1.enc", StueckId{1, "mic-"}},  // split at the last hyphen
      {"mic-+7.enc", StueckId{7, "mic"}},
      {"mic-+.enc", std::nullopt},
      {"a-b-00003.enc", StueckId{3, "a-b"}},
      {"-00002.enc", StueckId{2, ""}},
      {"mic-00001.ENC", std::nullopt},
  };
  const auto ablage = oeffnen();
  for (const auto& f : faelle) {
    // The position in the table gives each case its own folder, so a list can hold no file of
    // another case.
    const std::string id = "n-" + std::to_string(&f - faelle);
    datei(id, f.name);
    const auto liste = ablage->ausstehend(id);
    if (f.stueck) {
      EXPECT_EQ(liste, std::vector<StueckId>{*f.stueck}) << f.name;
    } else {
      EXPECT_TRUE(liste.empty()) << f.name;
    }
  }
}

TEST_F(AblageTest, BeiseiteLegenUndAuflisten) {
  datei("r-1", "mic-00004.enc");
  datei("r-1", "mic-00004.enc.konflikt");  // an older one of that name is replaced
  datei("r-1", ".konflikt");
  const auto ablage = oeffnen();
  // New content tells this file from the older one set aside, which holds "x".
  test::schreiben(aufnahmen() / "r-1" / "mic-00004.enc", "neu");
  ablage->beiseite("r-1", {4, "mic"});
  ablage->beiseite("r-1", {5, "mic"});  // gone already: nothing happens
  EXPECT_TRUE(ablage->ausstehend("r-1").empty());
  EXPECT_EQ(ganz_lesen(aufnahmen() / "r-1" / "mic-00004.enc.konflikt"), "neu");
  auto gelegt = ablage->beiseite_gelegt("r-1");
  std::sort(gelegt.begin(), gelegt.end());
  // The bare ending counts as set aside too, though it names no chunk.
  EXPECT_EQ(gelegt, (std::vector<std::string>{".konflikt", "mic-00004.enc.konflikt"}));
  EXPECT_TRUE(ablage->beiseite_gelegt("fehlt").empty());
}

TEST_F(AblageTest, SpurnamenVonAussenFuehrenNichtAusDemOrdner) {
  datei("r-1", "x-00001.enc");
  datei("r-2", "x-00001.enc");
  const auto ablage = oeffnen();
  // Joined into a path, this track name would lead to the chunk of r-2; the call must leave that
  // file where it is.
  ablage->beiseite("r-1", {1, "../r-2/x"});
  EXPECT_TRUE(fs::exists(aufnahmen() / "r-2" / "x-00001.enc"));
  EXPECT_FALSE(ablage->stueck_pfad("r-1", {1, "..\\r-2\\x"}));
  // The number is padded to five digits.
  EXPECT_EQ(ablage->stueck_pfad("r-1", {12, "system"}), aufnahmen() / "r-1" / "system-00012.enc");
  EXPECT_FALSE(ablage->stueck_pfad("../r-2", {1, "x"}));
}

TEST_F(AblageTest, AufraeumenBehaeltDieDreissigNeuestenUndAllesNochNichtErledigte) {
  // 31 reported, finished recordings with nothing left: the oldest goes.
  for (int i = 0; i < 31; ++i) {
    // Begins run from 1000 to 1030, so r-00 is the one beyond the newest thirty.
    Aufnahme a = aufnahme(fmt::format("r-{:02}", i), 1000 + i);
    a.fertig_gemeldet = true;
    ablegen(a);
  }
  // Older still, and each kept for one reason.
  const auto alt = [&](const std::string& id, bool gemeldet) {
    // Begins at 10, before every r- recording, so age alone would remove it.
    Aufnahme a = aufnahme(id, 10);
    a.fertig_gemeldet = gemeldet;
    ablegen(a);
  };
  alt("nicht-gemeldet", false);
  alt("mit-stueck", true);
  datei("mit-stueck", "mic-00000.enc");
  alt("mit-konflikt", true);
  datei("mit-konflikt", "system-00003.enc.konflikt");
  alt("alt-weg", true);
  fs::create_directories(daten.pfad() / "offen" / "unterordner");
  test::schreiben(daten.pfad() / "offen" / "kodierer-1.mp4", "x");

  const auto ablage = oeffnen();
  ablage->aufraeumen();
  for (const char* weg : {"r-00", "alt-weg"}) {
    EXPECT_FALSE(ablage->hole(weg)) << weg;
    EXPECT_FALSE(fs::exists(aufnahmen() / weg)) << weg;
  }
  for (const char* bleibt : {"r-01", "r-30", "nicht-gemeldet", "mit-stueck", "mit-konflikt"}) {
    EXPECT_TRUE(ablage->hole(bleibt)) << bleibt;
    EXPECT_TRUE(auf_platte(bleibt)) << bleibt;
  }
  // 35 records less r-00 and alt-weg. The three old ones with unfinished business stay in addition
  // to the thirty newest.
  EXPECT_EQ(ablage->alle().size(), 33u);
  EXPECT_FALSE(fs::exists(daten.pfad() / "offen" / "kodierer-1.mp4"));
  // Clean-up deletes leftover files in this folder but not its subfolders.
  EXPECT_TRUE(fs::is_directory(daten.pfad() / "offen" / "unterordner"));
  EXPECT_TRUE(log.zeilen().empty());
}

TEST_F(AblageTest, AufraeumenEntferntAuchEinenEintragOhneOrdner) {
  for (int i = 0; i < 31; ++i) {
    Aufnahme a = aufnahme(fmt::format("r-{:02}", i), 1000 + i);
    a.fertig_gemeldet = true;
    ablegen(a);
  }
  const auto ablage = oeffnen();
  // A folder that is already gone must not keep the record from leaving the store.
  fs::remove_all(aufnahmen() / "r-00");
  ablage->aufraeumen();  // also without an "offen" folder
  EXPECT_FALSE(ablage->hole("r-00"));
  EXPECT_EQ(ablage->alle().size(), 30u);
}

}  // namespace
}  // namespace kern::ablage
