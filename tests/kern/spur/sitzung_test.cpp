#include "kern/spur/sitzung.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "kern/texte.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/mitschrift.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::spur {
namespace {

namespace fs = std::filesystem;
using ablage::Aufnahme;
using ablage::Luecke;

// The clock reading at which the session is built; times below are seconds after it.
constexpr double B = 64.0;

// Holds the store, the encoder factory and the callback counter that a session works on, so a test
// can inspect them while the session runs and after it has ended.
class SitzungTest : public ::testing::Test {
 protected:
  // The language is a global that decides the wording of gap reasons, so it is set anew for each
  // test. The record must be in the store before a session can add notes or chunks to it.
  void SetUp() override {
    texte::SPRACHE = texte::Sprache::De;
    Aufnahme a;
    a.id = "r-1";
    a.spuren = {"system", "mic"};
    ASSERT_TRUE(ablage->hinzufuegen(a));
  }

  // With `stuecke` and `vorher_ms` the session continues an earlier recording; without them it
  // starts at zero. The callback captures the fixture, so the session must not be used after the
  // fixture is gone.
  std::shared_ptr<Sitzung> bauen(std::optional<std::map<std::string, std::uint32_t>> stuecke = std::nullopt,
                                 std::uint64_t vorher_ms = 0, std::string id = "r-1", double beginn = B) {
    return Sitzung::bauen(ablage, fabrik, std::move(id), beginn, [this] { ++abgelegt; }, std::move(stuecke),
                          vorher_ms);
  }

  // A packet of n frames captured at B + s, stamped exactly through the device position.
  static void paket(Sitzung& s, Spur spur, std::uint64_t n, double sekunden, std::int16_t wert = 1000,
                    double beginn = B) {
    const std::vector<std::int16_t> proben(n * kanaele(spur), wert);
    // The position counts units of 100 ns: 0.4 s after a start at 0 gives 4,000,000. The clock
    // reading passed along is 10 ms later than the capture, so a result that is exact to the frame
    // shows that the position was used. Rounding keeps the product from dropping a unit.
    const double h = beginn + sekunden;
    s.platzieren(spur, proben, h + 0.01, static_cast<std::uint64_t>(std::llround(h * 1e7)));
  }

  // Frames each track received, over all its chunks.
  std::uint64_t frames(Spur spur) const {
    std::uint64_t summe = 0;
    for (const auto& b : fabrik->berichte(kanaele(spur))) summe += b->frames;
    return summe;
  }
  // The track's samples in order, over all chunks.
  std::vector<std::int16_t> proben(Spur spur) const {
    std::vector<std::int16_t> alle;
    for (const auto& b : fabrik->berichte(kanaele(spur))) alle.insert(alle.end(), b->proben.begin(), b->proben.end());
    return alle;
  }
  fs::path datei(const std::string& name) const { return daten.pfad() / "aufnahmen" / "r-1" / name; }

  test::Mitschrift log;
  test::TempOrdner daten;
  // Members are built in the order of declaration, so the folder exists before the store opens in
  // it and is removed after the store is gone.
  std::shared_ptr<ablage::Ablage> ablage = *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  std::shared_ptr<test::ProbeFabrik> fabrik = std::make_shared<test::ProbeFabrik>(true);
  int abgelegt = 0;
};

// 24,000 frames last 0.5 s, so the estimate without a position is 100.5 - 0.5 = 100.0. The
// position is measured against that estimate: 105.0 is exactly 5 s away and accepted, one unit of
// 100 ns more falls back to 100.0, and so does a position of 1.0 s.
TEST(Erfassungszeit, GeraetepositionNurWennSiePasst) {
  struct Fall {
    double jetzt;
    std::uint64_t frames, position;
    double erwartet;
  } const faelle[] = {
      {100.5, 24'000, 0, 100.0},               // no position: now less the packet
      {100.5, 24'000, 1'003'000'000, 100.3},   // a plausible position wins
      {100.5, 24'000, 1'050'000'000, 105.0},   // 5 s off is still plausible
      {100.5, 24'000, 1'050'000'001, 100.0},   // beyond that it is not
      {100.5, 24'000, 10'000'000, 100.0},
  };
  for (const auto& f : faelle) EXPECT_DOUBLE_EQ(erfassungszeit(f.jetzt, f.frames, f.position), f.erwartet) << f.position;
}

// The pause runs from 10 to 20, since neither the second pause nor the second resume moves its
// ends. At 25 that leaves 25 - 10 = 15 active seconds, and a reading before the start gives 0
// instead of a negative time.
TEST_F(SitzungTest, PauseHaeltDieLaufzeitAn) {
  auto s = bauen();
  EXPECT_DOUBLE_EQ(s->aktiv_sekunden(B + 10), 10.0);
  s->pausieren(B + 10);
  s->pausieren(B + 12);  // the first start is kept
  EXPECT_TRUE(s->pausiert());
  EXPECT_DOUBLE_EQ(s->aktiv_sekunden(B + 15), 10.0);
  s->fortsetzen(B + 20);
  s->fortsetzen(B + 21);  // no pause running: nothing, not even a log line
  EXPECT_FALSE(s->pausiert());
  EXPECT_DOUBLE_EQ(s->aktiv_sekunden(B + 25), 15.0);
  EXPECT_DOUBLE_EQ(s->aktiv_sekunden(B - 5), 0.0);
  EXPECT_EQ(log.zeilen(), (std::vector<std::string>{"Pause", "weiter"}));
}

// A note taken in a pause lands where the pause began, here at 4,000 ms. After the pause of 6 s,
// clock second 11 is active second 5. Text is trimmed before it is stored and counted, and a note
// of nothing but white space is refused.
TEST_F(SitzungTest, NotizenAufDerZeitlinie) {
  auto s = bauen();
  EXPECT_EQ(s->notiz("  Budget\n", B + 2.5), 2'500u);
  s->pausieren(B + 4);
  EXPECT_EQ(s->notiz("in der Pause", B + 9), 4'000u);
  s->fortsetzen(B + 10);
  EXPECT_EQ(s->notiz("danach", B + 11), 5'000u);
  EXPECT_EQ(s->notiz(" \t\r\n ", B + 12), std::unexpected(NotizAbgelehnt::Leer));

  const auto notizen = ablage->hole("r-1")->notizen;
  ASSERT_EQ(notizen.size(), 3u);
  EXPECT_EQ(notizen[0].text, "Budget");
  EXPECT_EQ(notizen[0].bei_ms, 2'500u);
  EXPECT_NE(notizen[0].id, notizen[1].id);
  EXPECT_EQ(log.mit("Notiz"), (std::vector<std::string>{"Notiz bei 2500 ms (6 Zeichen)", "Notiz bei 4000 ms (12 Zeichen)",
                                                         "Notiz bei 5000 ms (6 Zeichen)"}));
}

TEST_F(SitzungTest, LangeNotizWirdNachZeichenGekuerztUndNieProtokolliert) {
  auto s = bauen();
  std::string lang;
  // Each "ä" takes two bytes in UTF-8, so a cut by bytes would keep half as many characters. The
  // log gives the length before the cut, 3,000, and none of the text.
  for (int i = 0; i < 3'000; ++i) lang += "ä";
  ASSERT_TRUE(s->notiz(lang, B + 1));
  const auto notiz = ablage->hole("r-1")->notizen.at(0);
  EXPECT_EQ(notiz.text, lang.substr(0, 4'000));  // 2,000 characters of two bytes
  EXPECT_EQ(log.zeilen(), std::vector<std::string>{"Notiz bei 1000 ms (3000 Zeichen)"});
}

TEST_F(SitzungTest, NotizOhneDatensatzUndUeberDerGrenze) {
  // A session whose record is not in the store still accepts the note and returns its position.
  auto ohne = bauen(std::nullopt, 0, "nicht-im-speicher");
  EXPECT_EQ(ohne->notiz("x", B + 1), 1'000u);

  // One place is left below the limit: the next note fits and the one after is refused. A blank
  // note is still reported as empty when the record is full, and it leaves no log line, hence the
  // single refusal counted at the end.
  ablage->aendern("r-1", [](Aufnahme& a) { a.notizen.resize(NOTIZEN_HOECHSTENS - 1, {"n", 0, "t"}); });
  auto s = bauen();
  EXPECT_TRUE(s->notiz("die letzte", B + 1));
  EXPECT_EQ(s->notiz("eine zu viel", B + 2), std::unexpected(NotizAbgelehnt::Voll));
  EXPECT_EQ(s->notiz("  ", B + 2), std::unexpected(NotizAbgelehnt::Leer));
  EXPECT_EQ(ablage->hole("r-1")->notizen.size(), NOTIZEN_HOECHSTENS);
  EXPECT_EQ(ablage->hole("r-1")->notizen.back().text, "die letzte");
  EXPECT_EQ(log.mit("Notiz bei 2000 ms abgelehnt").size(), 1u);
}

// The first packet starts 0.4 s in, so 0.4 * 48,000 = 19,200 frames of silence go before it. This
// lead-in is logged but is no gap, although it is longer than the 250 ms that count as a drop-out
// later on.
TEST_F(SitzungTest, AnlaufFuelltDenSpaetenErstenPaketAnfangMitStille) {
  auto s = bauen(std::nullopt, 0, "r-1", 0.0);
  paket(*s, Spur::Mic, 480, 0.4, 7, 0.0);
  EXPECT_EQ(log.zeilen(), std::vector<std::string>{"Anlauf mic: 400 ms Stille vorn"});
  const auto p = proben(Spur::Mic);
  ASSERT_EQ(p.size(), 19'200u + 480u);
  EXPECT_TRUE(std::all_of(p.begin(), p.begin() + 19'200, [](std::int16_t x) { return x == 0; }));
  EXPECT_TRUE(std::all_of(p.begin() + 19'200, p.end(), [](std::int16_t x) { return x == 7; }));
  EXPECT_TRUE(s->beenden(0.41).luecken.empty());
}

TEST_F(SitzungTest, AussetzerNurAufDemMikrofonUndErstUeber250ms) {
  auto s = bauen();
  // The microphone's packets end at 0.1, 0.40075 and 0.8015 s. Its first lag stays below 250 ms
  // and is filled without a note; the second starts at 400.75 ms and lasts 300.75 ms, recorded as
  // whole milliseconds 400 and 300. The system track has the same long lag but gets no gap, as it
  // may simply have nothing to play.
  for (Spur spur : SPUREN) paket(*s, spur, 4'800, 0);  // 0 .. 0.1 s
  // Lags of 200.75 and 300.75 ms: three quarters of a millisecond keep the figures off the edge.
  paket(*s, Spur::Mic, 4'800, 0.1 + 0.20075);
  paket(*s, Spur::Mic, 4'800, 0.40075 + 0.30075);
  paket(*s, Spur::System, 4'800, 0.1 + 0.30075);
  // Every lag is filled: each track reaches its last packet's end.
  EXPECT_NEAR(static_cast<double>(frames(Spur::Mic)), 0.8015 * 48'000, 1.0);
  EXPECT_NEAR(static_cast<double>(frames(Spur::System)), 0.50075 * 48'000, 1.0);
  EXPECT_EQ(log.mit("Lücke"), std::vector<std::string>{"Lücke mic bei 400 ms: 300 ms (Aussetzer), mit Stille gefüllt"});
  const auto ende = s->beenden(B + 1);
  EXPECT_EQ(ende.luecken, (std::vector<Luecke>{{"mic", 400, 300, "Aussetzer"}}));
  EXPECT_EQ(ablage->hole("r-1")->luecken, ende.luecken);
}

// The reason is fixed when the gap is found, so switching back to German before the end leaves
// "Dropout" in place. The log line stays German whatever the language. The gap runs from the first
// packet's end at 10 ms to 1,000 ms.
TEST_F(SitzungTest, AussetzerGrundInDerSpracheDerOberflaeche) {
  auto s = bauen();
  paket(*s, Spur::Mic, 480, 0);
  texte::SPRACHE = texte::Sprache::En;
  paket(*s, Spur::Mic, 480, 1);
  texte::SPRACHE = texte::Sprache::De;
  EXPECT_EQ(s->beenden(B + 2).luecken.at(0).grund, "Dropout");
  EXPECT_EQ(log.mit("Lücke").at(0), "Lücke mic bei 10 ms: 990 ms (Aussetzer), mit Stille gefüllt");
}

TEST_F(SitzungTest, PausenaudioKommtNieInDieAufnahme) {
  auto s = bauen();
  paket(*s, Spur::Mic, 6'000, 0, 5);  // 0 .. 0.125 s
  s->pausieren(B + 0.125);
  paket(*s, Spur::Mic, 4'800, 0.5, 9'000);  // during the pause: dropped, level untouched
  EXPECT_EQ(s->pegel_nehmen(Spur::Mic), 5u);
  s->fortsetzen(B + 2.125);
  paket(*s, Spur::Mic, 4'800, 1.5, 9'000);    // captured in the pause, read after it
  paket(*s, Spur::Mic, 4'800, 2.125, 6);      // continues at the pause point
  EXPECT_EQ(s->pegel_nehmen(Spur::Mic), 6u);
  const auto p = proben(Spur::Mic);
  EXPECT_EQ(p.size(), 10'800u);
  EXPECT_TRUE(std::all_of(p.begin(), p.end(), [](std::int16_t x) { return x == 5 || x == 6; }));
  EXPECT_TRUE(log.mit("Lücke").empty());
}

TEST_F(SitzungTest, PegelIstDieHoechsteAuslenkungSeitDemLetztenLesen) {
  auto s = bauen();
  // The magnitude of -32,768 does not fit into 16 signed bits, so the level needs a wider type.
  // Reading a level resets it, and each track has its own.
  const std::vector<std::int16_t> proben{100, -32'768, 200, 300};
  s->platzieren(Spur::System, proben, B + 1, 0);
  EXPECT_EQ(s->pegel_nehmen(Spur::System), 32'768u);
  EXPECT_EQ(s->pegel_nehmen(Spur::System), 0u);
  EXPECT_EQ(s->pegel_nehmen(Spur::Mic), 0u);
}

// Padding brings the system track up to the active time and leaves the microphone alone. After the
// pause from 2 to 4, clock second 5 is active second 3, so 144,000 frames are due. In a pause or
// during an outage of the track it writes nothing.
TEST_F(SitzungTest, AuffuellenHaeltDieSystemspurAufDerZeitlinie) {
  auto s = bauen();
  s->auffuellen(B + 1);
  EXPECT_EQ(frames(Spur::System), 48'000u);
  s->auffuellen(B + 0.5);  // behind what is written: nothing
  s->pausieren(B + 2);
  s->auffuellen(B + 3);
  s->fortsetzen(B + 4);
  EXPECT_EQ(frames(Spur::System), 48'000u);
  s->auffuellen(B + 5);  // 3 active seconds
  EXPECT_EQ(frames(Spur::System), 144'000u);
  paket(*s, Spur::System, 480, 5);  // started by the padding: no "Anlauf"
  EXPECT_TRUE(log.mit("Anlauf").empty());
  s->neuaufbau_beginnt(Spur::System, "Standardgerät geändert", B + 6);
  s->auffuellen(B + 8);
  EXPECT_EQ(frames(Spur::System), 144'000u + 480u);
  EXPECT_EQ(frames(Spur::Mic), 0u);
}

// The outage lasts from 1.0 to 1.75 s and is returned once, by the first return of the stream. The
// packet at 1.875 lies 90,000 frames in, and the silence before it belongs to the outage. It ends
// at 1,885 ms, so the packet at 3,875 ms leaves a new drop-out of 1,990 ms.
TEST_F(SitzungTest, GeraetewechselWirdAlsLueckeVermerktUndDanachRuhe) {
  auto s = bauen();
  paket(*s, Spur::Mic, 480, 0);
  s->neuaufbau_beginnt(Spur::Mic, "Standardgerät geändert", B + 1);
  s->neuaufbau_beginnt(Spur::Mic, "Gerät weg (x)", B + 1.5);  // the outage keeps its first reason
  EXPECT_FALSE(s->strom_zurueck(Spur::System, B + 2));
  const auto luecke = s->strom_zurueck(Spur::Mic, B + 1.75);
  EXPECT_EQ(luecke, (Luecke{"mic", 1'000, 750, "Standardgerät geändert"}));
  EXPECT_FALSE(s->strom_zurueck(Spur::Mic, B + 2));
  paket(*s, Spur::Mic, 480, 1.875);  // silence fills the outage without a second gap
  EXPECT_EQ(frames(Spur::Mic), 90'000u + 480u);
  paket(*s, Spur::Mic, 480, 3.875);  // after the quiet time drop-outs count again
  EXPECT_EQ(log.mit("Neuaufbau"), std::vector<std::string>{"Neuaufbau mic: Standardgerät geändert"});
  EXPECT_EQ(log.mit("Lücke"), (std::vector<std::string>{
                                  "Lücke mic bei 1000 ms: 750 ms (Standardgerät geändert), mit Stille gefüllt",
                                  "Lücke mic bei 1885 ms: 1990 ms (Aussetzer), mit Stille gefüllt"}));
  EXPECT_EQ(s->beenden(B + 4).luecken.size(), 2u);
}

TEST_F(SitzungTest, BeendenSchreibtDieSchlusszahlen) {
  auto s = bauen();
  // 35 * 128 packets of 375 frames make 1,680,000 frames. A chunk holds 1,440,000, so each track
  // gets one full chunk and a rest: four files and four callbacks. The microphone is filled with
  // silence at the end without a gap being noted.
  for (int i = 0; i < 35 * 128; ++i) paket(*s, Spur::System, 375, i / 128.0);  // 35 s, no microphone at all
  const Ende ende = s->beenden(B + 35);
  EXPECT_EQ(frames(Spur::Mic), 35u * 48'000);
  EXPECT_EQ(frames(Spur::System), 35u * 48'000);
  const std::map<std::string, std::uint32_t> zwei{{"mic", 2}, {"system", 2}};
  EXPECT_EQ(ende.stuecke, zwei);
  EXPECT_EQ(ende.dauer_ms, 35'000u);
  EXPECT_TRUE(ende.luecken.empty());
  for (const char* name : {"system-00000.enc", "system-00001.enc", "mic-00000.enc", "mic-00001.enc"})
    EXPECT_TRUE(fs::exists(datei(name))) << name;
  EXPECT_EQ(abgelegt, 4);

  // The record is checked in memory and again through a second store opened on the same folder,
  // which proves that the figures were written to disk.
  for (const Aufnahme& a : {*ablage->hole("r-1"), *ablage::Ablage::oeffnen(daten.pfad(), nullptr).value()->hole("r-1")}) {
    EXPECT_TRUE(a.lokal_fertig);
    EXPECT_EQ(a.dauer_ms, 35'000u);
    EXPECT_EQ(a.stuecke, zwei);
    EXPECT_EQ(a.hashes.size(), 4u);
  }
  EXPECT_EQ(log.mit("Aufnahme"),
            std::vector<std::string>{"Aufnahme r-1 beendet: 35.0 s, Stücke {\"mic\": 2, \"system\": 2}, Lücken 0"});
  EXPECT_FALSE(s->aktiv());

  // A second call closes nothing and reports what the record holds.
  ablage->aendern("r-1", [](Aufnahme& a) { a.dauer_ms = 1; });
  // The duration was changed in the record just before, so getting 1 back shows that the second
  // call reads the record instead of computing again. Packets and padding after the end are
  // ignored.
  const Ende noch_einmal = s->beenden(B + 50);
  EXPECT_EQ(noch_einmal.dauer_ms, 1u);
  EXPECT_EQ(noch_einmal.stuecke, zwei);
  EXPECT_EQ(abgelegt, 4);
  EXPECT_EQ(log.mit("Aufnahme").size(), 1u);
  paket(*s, Spur::Mic, 480, 40);
  s->auffuellen(B + 60);
  EXPECT_EQ(frames(Spur::Mic), 35u * 48'000);
}

// Time stops where the pause began: ending at 10 s still gives 3,000 ms, and both tracks are
// filled to just that length.
TEST_F(SitzungTest, BeendenInDerPauseEndetAmPausenbeginn) {
  auto s = bauen();
  paket(*s, Spur::Mic, 480, 0);
  s->pausieren(B + 3);
  const Ende ende = s->beenden(B + 10);
  EXPECT_EQ(ende.dauer_ms, 3'000u);
  EXPECT_EQ(frames(Spur::System), 3u * 48'000);
  EXPECT_EQ(frames(Spur::Mic), 3u * 48'000);
}

TEST_F(SitzungTest, AusfallBisZumEndeWirdLueckeBisZumEnde) {
  auto s = bauen();
  s->neuaufbau_beginnt(Spur::System, "Systemton nicht verfügbar", B + 1);
  s->pausieren(B + 2);
  s->fortsetzen(B + 3);
  // The resume at second 3 is active second 2, so the microphone gets 2 s of silence and 5 s of
  // packets. The outage runs from active second 1 to 7, which is 6,000 ms.
  for (int i = 0; i < 5 * 128; ++i) paket(*s, Spur::Mic, 375, 3 + i / 128.0);
  const Ende ende = s->beenden(B + 8);
  // The pause inside the outage moves neither its start nor counts towards its length.
  EXPECT_EQ(ende.luecken, (std::vector<Luecke>{{"system", 1'000, 6'000, "Systemton nicht verfügbar"}}));
  EXPECT_EQ(frames(Spur::System), 7u * 48'000);
  EXPECT_EQ(frames(Spur::Mic), 7u * 48'000);
}

TEST_F(SitzungTest, SpurenEndenGleichLangAuchWennEineVorausLief) {
  auto s = bauen();
  // Packets stamped with one and the same capture time: each is appended after the last.
  for (int i = 0; i < 10; ++i) paket(*s, Spur::System, 375, 1 / 128.0);
  // By the clock just 375 frames are due, but the system track holds 375 of lead-in plus 10 * 375.
  // The microphone is filled up to the longer track, not to the clock.
  s->beenden(B + 1 / 128.0);
  EXPECT_EQ(frames(Spur::System), 375u * 11);
  EXPECT_EQ(frames(Spur::Mic), 375u * 11);
}

// An earlier run of 150 s with five chunks per track is continued: numbering goes on at 5, and
// times are shifted by 150,000 ms, so an outage at second 10 is recorded at 160,000. The end
// result lists this run's gaps, while the record keeps the old one in front.
TEST_F(SitzungTest, FortsetzungZaehltWeiter) {
  ablage->aendern("r-1", [](Aufnahme& a) {
    a.stuecke = {{"system", 5}, {"mic", 5}};
    a.luecken = {{"mic", 10, 20, "alt"}};
  });
  auto s = bauen(std::map<std::string, std::uint32_t>{{"system", 5}, {"mic", 5}}, 150'000);
  EXPECT_DOUBLE_EQ(s->aktiv_sekunden(B + 10), 160.0);
  EXPECT_EQ(s->notiz("weiter geht's", B + 10), 160'000u);
  s->neuaufbau_beginnt(Spur::Mic, "Kein Mikrofon verfügbar", B + 10);
  s->strom_zurueck(Spur::Mic, B + 10.5);
  const Ende ende = s->beenden(B + 20);
  EXPECT_EQ(ende.dauer_ms, 170'000u);
  EXPECT_EQ(ende.stuecke, (std::map<std::string, std::uint32_t>{{"mic", 6}, {"system", 6}}));
  EXPECT_EQ(ende.luecken, (std::vector<Luecke>{{"mic", 160'000, 500, "Kein Mikrofon verfügbar"}}));
  EXPECT_TRUE(fs::exists(datei("system-00005.enc")));
  EXPECT_TRUE(fs::exists(datei("mic-00005.enc")));
  const Aufnahme a = *ablage->hole("r-1");
  EXPECT_EQ(a.luecken, (std::vector<Luecke>{{"mic", 10, 20, "alt"}, {"mic", 160'000, 500, "Kein Mikrofon verfügbar"}}));
  EXPECT_EQ(a.stuecke, ende.stuecke);
  // A second call shifts the gaps the same way.
  EXPECT_EQ(s->beenden(B + 30).luecken, ende.luecken);
}

// Without a record the first call answers from the session's own figures. The second call has
// nothing to read back and returns an empty result.
TEST_F(SitzungTest, FehlenderDatensatzAmEnde) {
  auto s = bauen(std::nullopt, 0, "nicht-im-speicher");
  paket(*s, Spur::Mic, 480, 0);
  const Ende ende = s->beenden(B + 1);
  EXPECT_EQ(ende.dauer_ms, 1'000u);
  EXPECT_FALSE(ablage->hole("nicht-im-speicher"));
  const Ende zweites = s->beenden(B + 2);
  EXPECT_EQ(zweites.dauer_ms, 0u);
  EXPECT_TRUE(zweites.stuecke.empty());
}

}  // namespace
}  // namespace kern::spur
