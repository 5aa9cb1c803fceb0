/*
 * Checks how a finished recording is reopened at the service and how its old state is reported
 * again when the continuation comes to nothing. The first group calls wieder_oeffnen against
 * scripted replies and reads from the number of requests whether a follow-up check was made. The
 * second group starts from a record left in mid-continuation and passes a service reply to
 * alten_stand_melden, which rewrites the record and wakes the queue it is given. Most tests look
 * at the stored record and the log directly. The last one runs a worker thread and follows the
 * change through to the finish report.
 */
#include "kern/warteschlange/fortsetzen.hpp"

#include "tests/kern/warteschlange/hilfe.hpp"

namespace test {
namespace {

namespace ablage = kern::ablage;
namespace schnittstelle = kern::schnittstelle;
using kern::warteschlange::alten_stand_melden;
using kern::warteschlange::Dauer;
using kern::warteschlange::Warteschlange;
using kern::warteschlange::wieder_oeffnen;
using Zaehler = std::map<std::string, std::uint32_t>;

constexpr const char* FORTSETZEN = "api/v1/aufnahmen/s-a/fortsetzen";

using WiederOeffnen = Schlange;

TEST_F(WiederOeffnen, AntwortDesDienstes) {
  netz->antworte_auf("POST", FORTSETZEN, 200,
                     R"({"naechstesStueck": {"system": 12, "mic": 12}, "durationMs": 360000})");
  const auto r = wieder_oeffnen(klient("t"), "s-a");
  ASSERT_TRUE(r);
  // The reply names no gaps, which gives an empty second member and not an error.
  EXPECT_EQ(*r, (schnittstelle::Fortsetzung{{{"mic", 12}, {"system", 12}}, {}, 360'000}));
  EXPECT_EQ(netz->anfragen().size(), 1u);
}

// A 404 means deleted only when the service itself confirms it, as for the upload queue.
TEST_F(WiederOeffnen, VierNullVierNurBestaetigtGeloescht) {
  struct Fall {
    const char* was;
    std::uint16_t ich;           // 0: the transport fails
    std::uint16_t aufnahme_get;  // 0: not asked
    bool geloescht;
  } faelle[] = {
      {"confirmed", 200, 404, true},
      {"the recording is there", 200, 200, false},
      {"the account's call fails too", 404, 0, false},
      {"token refused on the check", 401, 0, false},
      {"transport gone on the check", 0, 0, false},
  };
  for (const auto& f : faelle) {
    // The request log grows over all cases, so each case counts only what it added.
    const std::size_t vorher = netz->anfragen().size();
    netz->antworte_auf("POST", FORTSETZEN, 404, R"({"fehler": "Aufnahme unbekannt"})");
    if (f.ich) {
      netz->antworte_auf("GET", "api/v1/ich", f.ich);
    } else {
      netz->scheitere_auf("GET", "api/v1/ich", "Senden: weg");
    }
    // With 0 nothing is scripted here, since the check has to stop at the account's call.
    if (f.aufnahme_get) netz->antworte_auf("GET", "api/v1/aufnahmen/s-a", f.aufnahme_get);

    const auto r = wieder_oeffnen(klient("t"), "s-a");
    ASSERT_FALSE(r) << f.was;
    // Whatever the check finds, the error handed back stays that of the POST; the check only
    // decides geloescht.
    EXPECT_EQ(r.error().fehler, schnittstelle::Fehler::http(404, "Aufnahme unbekannt")) << f.was;
    EXPECT_EQ(r.error().geloescht, f.geloescht) << f.was;
    // Two requests are the POST and the account's call; the third asks for the recording and comes
    // only after the account's call gave 200.
    EXPECT_EQ(netz->anfragen().size() - vorher, f.aufnahme_get ? 3u : 2u) << f.was;
  }
}

TEST_F(WiederOeffnen, AndereFehlerOhnePruefung) {
  // Both outcomes are queued for the same path and used up in order: the first call gets the 409,
  // the second the transport failure.
  netz->antworte_auf("POST", FORTSETZEN, 409, R"({"fehler": "läuft noch"})");
  netz->scheitere_auf("POST", FORTSETZEN, "Senden: weg");
  const auto konflikt = wieder_oeffnen(klient("t"), "s-a");
  ASSERT_FALSE(konflikt);
  EXPECT_EQ(konflikt.error().fehler, schnittstelle::Fehler::http(409, "läuft noch"));
  EXPECT_FALSE(konflikt.error().geloescht);
  const auto netzfehler = wieder_oeffnen(klient("t"), "s-a");
  ASSERT_FALSE(netzfehler);
  EXPECT_EQ(netzfehler.error().fehler, schnittstelle::Fehler::netz("Senden: weg"));
  // One request per call: neither a 409 nor a transport failure starts the check that a 404 does.
  EXPECT_EQ(netz->anfragen().size(), 2u);
}

class AlterStand : public Schlange {
 protected:
  // The record as a continuation left it whose recording then did not start.
  void SetUp() override {
    // Has to come first: it opens the store that aufnahme() and aendern() write to.
    Schlange::SetUp();
    aufnahme("a", 1);
    ablage->aendern("a", [](ablage::Aufnahme& a) {
      a.stuecke = {{"mic", 12}, {"system", 12}};
      // Offset and count are equal, so no chunk has been added since the continuation.
      a.stueck_offset = a.stuecke;
      a.dauer_offset_ms = 360'000;
      a.luecken = {{"system", 360'000, 600'000, "Pause"}, {"mic", 360'000, 600'000, "Pause"}};
      a.dauer_ms.reset();
      a.lokal_fertig = false;
      a.angehalten = true;
      a.server_status = "uploading";
    });
  }
  // Differs from the record on purpose: mic 11 against 12, 360500 ms against 360000, a track the
  // record lacks and a gap of its own. A field that was not taken over therefore shows.
  const schnittstelle::Fortsetzung antwort{
      {{"mic", 11}, {"system", 12}, {"video", 2}}, {{"mic", 1, 2, "alt"}}, 360'500};
  static std::vector<std::string> verworfen(const std::string& id) {
    return {"Fortsetzung von " + id + " verworfen, alter Stand wird wieder gemeldet"};
  }
};

TEST_F(AlterStand, DatensatzNimmtDenStandDesDienstes) {
  // Copied before the call, so the comparison also covers the fields that must stay as they were.
  const ablage::Aufnahme vorher = *ablage->hole("a");
  alten_stand_melden(*ablage, *schlange, "a", antwort);
  ablage::Aufnahme erwartet = vorher;
  // A track the recording does not have stays out of the record.
  erwartet.stuecke = {{"mic", 11}, {"system", 12}};
  erwartet.stueck_offset = erwartet.stuecke;
  erwartet.dauer_offset_ms = 360'500;
  erwartet.dauer_ms = 360'500;
  // Neither the two local pauses nor the gap named in the reply remain.
  erwartet.luecken.clear();
  // Finished locally but not yet reported is the state in which the queue sends the finish report.
  erwartet.lokal_fertig = true;
  erwartet.fertig_gemeldet = false;
  erwartet.angehalten = false;
  erwartet.server_status = "uploading";
  EXPECT_EQ(*ablage->hole("a"), erwartet);
  // A second store opened on the same folder reads the change back, so it reached the disk and not
  // just the memory of the first store.
  EXPECT_EQ(*ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<ProbeTresor>()).value()->hole("a"), erwartet);
  EXPECT_EQ(protokoll.zeilen(), (std::vector<std::string>{"Fortsetzung a: fremde Spuren übergangen: 1",
                                                          verworfen("a").front()}));
}

// However many tracks a reply names, the record holds its own and the log one line.
TEST_F(AlterStand, VieleFremdeSpurenEineZeile) {
  schnittstelle::Fortsetzung viele = antwort;
  // Together with "video" from antwort this makes 10001 foreign tracks, the number in the log
  // line.
  for (int i = 0; i < 10'000; ++i) viele.naechstes_stueck["spur-" + std::to_string(i)] = 1;
  alten_stand_melden(*ablage, *schlange, "a", viele);
  EXPECT_EQ(ablage->hole("a")->stuecke, (Zaehler{{"mic", 11}, {"system", 12}}));
  EXPECT_EQ(ablage->hole("a")->stueck_offset, (Zaehler{{"mic", 11}, {"system", 12}}));
  EXPECT_EQ(protokoll.mit("Fortsetzung a:"),
            std::vector<std::string>{"Fortsetzung a: fremde Spuren übergangen: 10001"});
}

TEST_F(AlterStand, FehlenderDatensatzNurProtokolliert) {
  // Without a record nothing is created, and the foreign track in the reply gets no line of its
  // own.
  alten_stand_melden(*ablage, *schlange, "weg", antwort);
  EXPECT_FALSE(ablage->hole("weg"));
  EXPECT_EQ(protokoll.zeilen(), verworfen("weg"));
}

TEST_F(AlterStand, GeweckteSchlangeMeldetDenAltenStandSofort) {
  // An hour between quiet passes: only the wake-up can bring the report within the test.
  const auto langsam = Warteschlange::neu(ablage, klient("t"), Dauer(1), Dauer(60), Dauer(3'600'000));
  // Already reported, so the first pass leaves "a" alone; alten_stand_melden has to take this mark
  // back before a report can go out.
  ablage->aendern("a", [](ablage::Aufnahme& a) { a.fertig_gemeldet = true; });
  aufnahme("neuer", 2);  // passed after "a": once it is reported, the first pass is beyond "a"
  netz->antworte_auf("POST", "api/v1/aufnahmen/s-neuer/fertig", 202);
  netz->antworte_auf("POST", "api/v1/aufnahmen/s-a/fertig", 202);
  auto faden = Warteschlange::starten(langsam);
  ASSERT_TRUE(faden);
  // Stopped and joined however the test ends.
  struct Stopp {
    Warteschlange& schlange;
    std::thread& faden;
    // Stop before join, or the join would wait on a loop that goes on. A failed ASSERT returns
    // early, and destroying a thread that is still joinable ends the whole program; stopp is
    // declared after faden and so is destroyed before it.
    ~Stopp() {
      schlange.anhalten();
      faden.join();
    }
  } stopp{*langsam, *faden};
  ASSERT_TRUE(bis([&] { return langsam->stand().fertig_codes.contains("neuer"); }));

  // Gets langsam and not the fixture's own queue, because langsam is the one whose worker is
  // asleep.
  alten_stand_melden(*ablage, *langsam, "a", antwort);
  ASSERT_TRUE(bis([&] { return ablage->hole("a")->fertig_gemeldet; }));
  const auto berichte = netz->anfragen("POST", "api/v1/aufnahmen/s-a/fertig");
  ASSERT_EQ(berichte.size(), 1u);
  // The service's own figures; only the recording's tracks are counted.
  EXPECT_EQ(kern::json::lies(berichte[0].koerper),
            kern::json::lies(R"({"chunks": {"mic": 11, "system": 12}, "durationMs": 360500})"));
}

}  // namespace
}  // namespace test
