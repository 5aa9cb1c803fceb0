/*
 * Continues a finished recording through `Sitzung::weiter_aufnehmen` and checks the record, the
 * chunk files, the log and the upload queue afterwards. The service's reply gives the old duration
 * and the next chunk number per track; the record, its hashes and confirmations and the files in
 * the folder can raise that number. `weiter` starts the continuation ten minutes after the old
 * end, `system_audio` feeds it, and `beenden` stores the last chunks and the totals.
 * `pause_luecken`, which works out the gap between old end and new start, is tested on its own
 * first.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <limits>

#include "kern/schnittstelle/fortsetzung.hpp"
#include "kern/spur/sitzung.hpp"
#include "kern/warteschlange/warteschlange.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::spur {
namespace {

namespace fs = std::filesystem;
using ablage::Aufnahme;
using ablage::Luecke;
using schnittstelle::Fortsetzung;
using Zaehler = std::map<std::string, std::uint32_t>;

constexpr std::uint64_t BEGINN_MS = 1'741'338'000'000;  // when the recording first began
constexpr std::uint64_t MINUTE = 60'000;
// The monotonic clock when the continuation starts.
constexpr double B = 500.0;

// One gap per track, system first: the vectors are compared in order.
std::vector<Luecke> pause(std::uint64_t bei_ms, std::uint64_t dauer_ms) {
  return {{"system", bei_ms, dauer_ms, "Pause"}, {"mic", bei_ms, dauer_ms, "Pause"}};
}

TEST(PauseLuecken, VomAltenEndeBisJetzt) {
  const auto antwort = [](std::uint64_t dauer_ms, std::vector<Luecke> luecken = {}) {
    return Fortsetzung{{}, std::move(luecken), dauer_ms};
  };
  const std::uint64_t ende = BEGINN_MS + 360'000;
  constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();
  // In the second case the system track's gaps sum to 3,000 + 2,000 ms, more than the microphone's
  // 2,000, so the old end moves 5 s later and the pause shrinks to 595,000 ms; the foreign `video`
  // track is left out. Where the end computed from the start lies ahead of now or would overflow,
  // the pause is measured from the reply's arrival, and an arrival after now gives 0.
  struct Fall {
    const char* was;
    std::uint64_t beginn_ms;
    Fortsetzung antwort;
    std::uint64_t jetzt_ms, ankunft_ms;
    std::vector<Luecke> erwartet;
  } faelle[] = {
      {"ten minutes after the old end", BEGINN_MS, antwort(360'000), ende + 10 * MINUTE, ende + 10 * MINUTE - 300,
       pause(360'000, 10 * MINUTE)},
      {"the longer track's gaps move the old end",
       BEGINN_MS,
       antwort(360'000, {{"system", 0, 3'000, "a"},
                         {"mic", 0, 2'000, "b"},
                         {"system", 9, 2'000, "c"},
                         {"video", 0, 60'000, "d"}}),
       ende + 10 * MINUTE,
       ende + 10 * MINUTE,
       pause(360'000, 10 * MINUTE - 5'000)},
      {"no start: from the reply's arrival", 0, antwort(360'000), 5 * MINUTE, 2 * MINUTE, pause(360'000, 3 * MINUTE)},
      {"the old end ahead of now: from the arrival", BEGINN_MS, antwort(360'000), ende - 1, ende - 1'001,
       pause(360'000, 1'000)},
      {"exactly now", BEGINN_MS, antwort(360'000), ende, 0, pause(360'000, 0)},
      {"the arrival after now", 0, antwort(7), 1'000, 2'000, pause(7, 0)},
      {"a duration beyond the clock", BEGINN_MS, antwort(MAX), ende, ende - 10, pause(MAX, 10)},
  };
  for (const auto& f : faelle)
    EXPECT_EQ(pause_luecken(f.beginn_ms, f.antwort, f.jetzt_ms, f.ankunft_ms), f.erwartet) << f.was;
}

class Weiter : public ::testing::Test {
 protected:
  void SetUp() override {
    // A recording processed by the service: reported, ready, its chunks confirmed and gone.
    Aufnahme a;
    a.id = "r-1";
    a.server_id = "s-1";
    a.titel = "Planung";
    a.beginn_ms = BEGINN_MS;
    a.spuren = {"system", "mic"};
    // Chunks are 30 s long, so twelve per track fit the 360,000 ms below.
    a.stuecke = {{"mic", 12}, {"system", 12}};
    a.hashes = {{"mic/0", "aa"}};
    a.bestaetigt = {"mic/0"};
    a.luecken = {{"mic", 10, 20, "alt"}};
    a.dauer_ms = 360'000;
    // From here to `angehalten`, each field is one the continuation has to set back.
    a.lokal_fertig = true;
    a.fertig_gemeldet = true;
    a.server_status = "ready";
    a.fehler = "Server vermisst mic/3";
    a.angehalten = true;
    a.konto = "k1";
    a.notizen = {{"n1", 5'000, "alt"}};
    a.notizen_gesendet = 1;
    ASSERT_TRUE(ablage->hinzufuegen(a));
  }

  // The reply arrives 200 ms before now. The callback captures `this`, so a session must not
  // outlive the fixture.
  std::expected<std::shared_ptr<Sitzung>, std::string> weiter(const Fortsetzung& antwort, std::string id = "r-1") {
    const std::uint64_t jetzt_ms = BEGINN_MS + antwort.dauer_ms + 10 * MINUTE;
    return Sitzung::weiter_aufnehmen(ablage, fabrik, id, antwort, jetzt_ms, jetzt_ms - 200, B, [this] { ++abgelegt; });
  }

  // `sekunden` of system audio from the start of the continuation; the microphone stays silent.
  static void system_audio(Sitzung& s, int sekunden) {
    // 375 frames in stereo are 1/128 s at 48 kHz, a length binary fractions hold exactly, so the
    // packets join without gaps or overlaps from rounding.
    const std::vector<std::int16_t> proben(375 * 2, 1000);
    for (int i = 0; i < sekunden * 128; ++i) {
      const double h = B + i / 128.0;
      s.platzieren(Spur::System, proben, h + 0.01, static_cast<std::uint64_t>(std::llround(h * 1e7)));
    }
  }

  bool da(const std::string& name) const { return fs::exists(daten.pfad() / "aufnahmen" / "r-1" / name); }

  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  // The record as a fresh start reads it from its file.
  Aufnahme aus_der_datei(const std::string& id) const {
    // A second store opened on the same folder shows what was written to disk, not what the
    // fixture's store holds in memory.
    return *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>()).value()->hole(id);
  }

  // Needs `daten` to be declared above it: members are built in the order of declaration, and the
  // folder must outlive the store.
  std::shared_ptr<ablage::Ablage> ablage =
      *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  std::shared_ptr<test::ProbeFabrik> fabrik = std::make_shared<test::ProbeFabrik>();
  int abgelegt = 0;
};

TEST_F(Weiter, DatensatzNimmtDenNeuenAnfang) {
  // The expected record starts as a full copy, so a field not changed below, such as title,
  // account, notes, hashes or confirmations, is checked to be kept.
  const Aufnahme vorher = *ablage->hole("r-1");
  const auto s = weiter(Fortsetzung::aus_json(
      json::lies(R"({"naechstesStueck": {"system": 12, "mic": 12}, "durationMs": 360000, "luecken": []})")));
  ASSERT_TRUE(s);

  Aufnahme erwartet = vorher;
  erwartet.stuecke = {{"mic", 12}, {"system", 12}};
  erwartet.stueck_offset = erwartet.stuecke;
  erwartet.dauer_offset_ms = 360'000;
  erwartet.luecken = pause(360'000, 10 * MINUTE);  // the earlier gaps are the service's now
  // No duration while recording: `beenden` sets it again.
  erwartet.dauer_ms.reset();
  erwartet.lokal_fertig = false;
  erwartet.fertig_gemeldet = false;
  erwartet.angehalten = false;
  erwartet.fehler.reset();
  erwartet.server_status = "uploading";
  EXPECT_EQ(*ablage->hole("r-1"), erwartet);
  EXPECT_EQ(aus_der_datei("r-1"), erwartet);
  EXPECT_EQ(log.zeilen(), std::vector<std::string>{
                              R"(Aufnahme r-1 wird fortgesetzt: ab 360000 ms, Stücke ab {"mic": 12, "system": 12})"});
}

TEST_F(Weiter, NeueStueckeUndNotizenFolgenAufDenAltenStand) {
  const auto s = weiter(Fortsetzung{{{"mic", 12}, {"system", 12}}, {}, 360'000});
  ASSERT_TRUE(s);
  // 360 s recorded before plus 10 s on the monotonic clock; the ten minutes in between do not
  // count.
  EXPECT_DOUBLE_EQ((*s)->aktiv_sekunden(B + 10), 370.0);
  EXPECT_EQ((*s)->notiz("weiter", B + 10), 370'000u);
  system_audio(**s, 35);
  const Ende ende = (*s)->beenden(B + 35);

  // 35 s make one full chunk and one of 5 s per track. The microphone delivers nothing, yet gets
  // its chunks as well, which makes four files and four callbacks.
  for (const char* name : {"system-00012.enc", "mic-00012.enc", "system-00013.enc", "mic-00013.enc"})
    EXPECT_TRUE(da(name)) << name;
  EXPECT_FALSE(da("system-00000.enc"));
  EXPECT_EQ(abgelegt, 4);
  // Counts and duration cover the whole recording: 12 + 2 chunks, 360 + 35 s.
  EXPECT_EQ(ende.stuecke, (Zaehler{{"mic", 14}, {"system", 14}}));
  EXPECT_EQ(ende.dauer_ms, 395'000u);
  const Aufnahme a = *ablage->hole("r-1");
  EXPECT_EQ(a.stuecke, ende.stuecke);
  EXPECT_EQ(a.stueck_offset, (Zaehler{{"mic", 12}, {"system", 12}}));
  EXPECT_EQ(a.dauer_ms, 395'000u);
  EXPECT_EQ(a.luecken, pause(360'000, 10 * MINUTE));
  EXPECT_TRUE(a.lokal_fertig);
  ASSERT_EQ(a.notizen.size(), 2u);
  EXPECT_EQ(a.notizen[1].bei_ms, 370'000u);
}

TEST_F(Weiter, FehlendeSpurOhneLokaleStueckeBeginntBeiNull) {
  // Removes every trace of a microphone chunk; a hash or confirmation left for `mic/0` would make
  // that track start at 1.
  ablage->aendern("r-1", [](Aufnahme& a) {
    a.stuecke = {{"system", 7}};
    a.hashes.clear();
    a.bestaetigt.clear();
  });
  // Tracks the recording does not have are not taken over: one line for all of them.
  const auto s = weiter(Fortsetzung{{{"system", 7}, {"video", 3}, {"zz", 1}}, {}, 210'000});
  ASSERT_TRUE(s);
  EXPECT_EQ(ablage->hole("r-1")->stuecke, (Zaehler{{"mic", 0}, {"system", 7}}));
  EXPECT_EQ(ablage->hole("r-1")->stueck_offset, (Zaehler{{"mic", 0}, {"system", 7}}));
  EXPECT_EQ(log.mit("Fortsetzung"), std::vector<std::string>{"Fortsetzung r-1: fremde Spuren übergangen: 2"});
  // Starting at 0 with nothing known is no deviation, so it gets no line.
  EXPECT_TRUE(log.mit("Weiter aufnehmen").empty());
  system_audio(**s, 1);
  (*s)->beenden(B + 1);
  EXPECT_TRUE(da("system-00007.enc"));
  EXPECT_TRUE(da("mic-00000.enc"));
  EXPECT_EQ(ablage->hole("r-1")->stuecke, (Zaehler{{"mic", 1}, {"system", 8}}));
}

// The service's number for a track counts only when no chunk this PC knows of has it or a
// higher one: a number used before may be confirmed, and the queue deletes such a file unsent.
TEST_F(Weiter, NieEineBekannteStuecknummer) {
  // The start is the larger of the service's number and one past the highest number known here.
  // With `mic/4` confirmed and 2 named, it is 5, and a log line reports the difference; with 13
  // named where 12 is the next known, 13 holds and nothing is logged.
  struct Fall {
    const char* was;
    std::function<void(Aufnahme&)> vorher;
    std::vector<std::string> dateien;  // in the recording's folder
    const char* antwort;
    Zaehler erwartet;
    std::vector<std::string> zeilen;
  } faelle[] = {
      {"the track missing in the reply",
       [](Aufnahme& a) {
         a.stuecke = {{"mic", 1}, {"system", 1}};
         a.hashes = {{"mic/0", "aa"}, {"system/0", "bb"}};
         a.bestaetigt = {"mic/0", "system/0"};
       },
       {}, R"({"naechstesStueck": {"system": 1}, "durationMs": 30000})", {{"mic", 1}, {"system", 1}},
       {"Weiter aufnehmen r-1: Server nennt nichts für mic, weiter ab 1"}},
      {"numbers below the record's", [](Aufnahme&) {}, {}, R"({"naechstesStueck": {"system": 3, "mic": 0}})",
       {{"mic", 12}, {"system", 12}},
       {"Weiter aufnehmen r-1: Server nennt 3 für system, weiter ab 12",
        "Weiter aufnehmen r-1: Server nennt 0 für mic, weiter ab 12"}},
      {"2^32 is no number of 32 bits", [](Aufnahme&) {}, {},
       R"({"naechstesStueck": {"system": 12, "mic": 4294967296}})", {{"mic", 12}, {"system", 12}},
       {"Weiter aufnehmen r-1: Server nennt nichts für mic, weiter ab 12"}},
      {"a higher number of the service wins", [](Aufnahme&) {}, {}, R"({"naechstesStueck": {"system": 20, "mic": 13}})",
       {{"mic", 13}, {"system", 20}}, {}},
      {"confirmed only",
       [](Aufnahme& a) {
         // Only `mic/4` counts: the others lack a number or belong to a track not recorded, and
         // `micro` must not match `mic` by its prefix.
         a.stuecke.clear();
         a.hashes.clear();
         a.bestaetigt = {"mic/4", "system/x", "micro/9", "mic"};
       },
       {}, R"({"naechstesStueck": {"system": 0, "mic": 2}})", {{"mic", 5}, {"system", 0}},
       {"Weiter aufnehmen r-1: Server nennt 2 für mic, weiter ab 5"}},
      {"hashed only",
       [](Aufnahme& a) {
         a.stuecke.clear();
         a.hashes = {{"system/6", "cc"}};
         a.bestaetigt.clear();
       },
       {}, R"({"naechstesStueck": {}})", {{"mic", 0}, {"system", 7}},
       {"Weiter aufnehmen r-1: Server nennt nichts für system, weiter ab 7"}},
      {"files, pending and set aside",
       [](Aufnahme& a) {
         // File names alone decide here: the pending 8 gives 9 and the set-aside 3 gives 4, while
         // the `.tmp` file and the foreign track do not count.
         a.stuecke.clear();
         a.hashes.clear();
         a.bestaetigt.clear();
       },
       {"mic-00008.enc", "system-00003.enc.konflikt", "video-00050.enc", "mic-00009.enc.tmp"},
       R"({"naechstesStueck": {"system": 1, "mic": 1}})", {{"mic", 9}, {"system", 4}},
       {"Weiter aufnehmen r-1: Server nennt 1 für system, weiter ab 4",
        "Weiter aufnehmen r-1: Server nennt 1 für mic, weiter ab 9"}},
  };
  const Aufnahme grund = *ablage->hole("r-1");
  for (const auto& f : faelle) {
    SCOPED_TRACE(f.was);
    ASSERT_TRUE(ablage->entfernen("r-1"));
    Aufnahme a = grund;
    f.vorher(a);
    ASSERT_TRUE(ablage->hinzufuegen(a));
    // Must exist before `weiter` picks the numbers, and comes after the record is added, since an
    // `ofstream` makes no folders.
    for (const std::string& name : f.dateien)
      std::ofstream(daten.pfad() / "aufnahmen" / "r-1" / name, std::ios::binary) << "x";
    // The log runs on across the cases, so only lines after this mark belong to this one.
    const std::size_t zeilen_vorher = log.zeilen().size();

    ASSERT_TRUE(weiter(Fortsetzung::aus_json(json::lies(f.antwort))));
    EXPECT_EQ(ablage->hole("r-1")->stuecke, f.erwartet);
    EXPECT_EQ(ablage->hole("r-1")->stueck_offset, f.erwartet);
    std::vector<std::string> zeilen;
    for (std::size_t i = zeilen_vorher; i < log.zeilen().size(); ++i)
      if (log.zeilen()[i].starts_with("Weiter aufnehmen")) zeilen.push_back(log.zeilen()[i]);
    EXPECT_EQ(zeilen, f.zeilen);
  }
}

// Recorded on after the service named a number below a confirmed chunk: every new chunk is one the
// queue uploads, and the finish report counts them.
TEST_F(Weiter, NeueStueckeWerdenHochgeladen) {
  ablage->aendern("r-1", [](Aufnahme& a) {
    a.stuecke = {{"mic", 1}, {"system", 1}};
    a.hashes = {{"mic/0", "aa"}, {"system/0", "bb"}};
    a.bestaetigt = {"mic/0", "system/0"};
  });
  // The reply leaves out the microphone, whose chunk 0 is confirmed. Starting again at 0 would
  // give the new audio a number the queue skips.
  const auto s =
      weiter(Fortsetzung::aus_json(json::lies(R"({"naechstesStueck": {"system": 1}, "durationMs": 30000})")));
  ASSERT_TRUE(s);
  system_audio(**s, 35);
  const Ende ende = (*s)->beenden(B + 35);

  const Aufnahme a = *ablage->hole("r-1");
  std::vector<std::string> hoch;
  for (const ablage::StueckId& k : warteschlange::hochzuladen(*ablage, a)) hoch.push_back(k.text());
  EXPECT_EQ(hoch, (std::vector<std::string>{"mic/1", "system/1", "mic/2", "system/2"}));
  EXPECT_EQ(ende.stuecke, (Zaehler{{"mic", 3}, {"system", 3}}));
}

TEST_F(Weiter, OhneDatensatzEinFehlerUndNichtsGeschrieben) {
  // The failure leaves no record, folder or log line behind, and the caller gets a text instead of
  // a session.
  const auto s = weiter(Fortsetzung{{{"system", 1}}, {}, 30'000}, "r-2");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error(), "Aufnahme r-2 fehlt lokal");
  EXPECT_FALSE(ablage->hole("r-2"));
  EXPECT_FALSE(fs::exists(daten.pfad() / "aufnahmen" / "r-2"));
  EXPECT_TRUE(log.zeilen().empty());
}

}  // namespace
}  // namespace kern::spur
