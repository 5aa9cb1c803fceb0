#include "kern/spur/spurschreiber.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <numeric>

#include "kern/ablage/datei.hpp"
#include "kern/sha256.hpp"
#include "kern/utf8.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace kern::spur {
namespace {

namespace fs = std::filesystem;
using ablage::Aufnahme;

// Samples that differ from their neighbours, so a lost or doubled frame shows.
std::vector<std::int16_t> rampe(std::size_t anzahl, std::size_t ab = 0) {
  std::vector<std::int16_t> v(anzahl);
  // Values run from 1 to 32,000 and start over, so they fit 16 bits and none of them is 0, which
  // would look like silence. With `ab` a second run continues the first without a seam.
  for (std::size_t i = 0; i < anzahl; ++i) v[i] = static_cast<std::int16_t>((ab + i) % 32'000 + 1);
  return v;
}

Aufnahme mit_id(std::string id) {
  Aufnahme a;
  a.id = std::move(id);
  return a;
}

// Keeps the folder, store and factory that a writer works on, and counts in `abgelegt` how often
// the writer's callback ran.
class Schreiber : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ablage->hinzufuegen(mit_id("r-1"))); }

  std::shared_ptr<ablage::Ablage> oeffnen(std::set<std::string> tresor_scheitert = {}) {
    return *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>(std::move(tresor_scheitert)));
  }
  Spurschreiber schreiber(Spur spur, std::string id = "r-1") {
    return Spurschreiber::neu(spur, ablage, fabrik, std::move(id), [this] { ++abgelegt; });
  }
  fs::path datei(const std::string& name, const std::string& id = "r-1") const {
    return daten.pfad() / "aufnahmen" / id / name;
  }
  // The chunk's plaintext as the store holds it.
  std::optional<std::string> klartext(const std::string& name, const std::string& kontext) const {
    // A missing file and a refused decryption both give nullopt, so a test that expects nullopt
    // should first show that the file can be read with the right context.
    const auto bytes = ablage::ganz_lesen(datei(name));
    if (!bytes) return std::nullopt;
    const auto klar = ablage->tresor().entschluesseln(utf8::bytes(*bytes), kontext);
    if (!klar) return std::nullopt;
    return std::string(klar->begin(), klar->end());
  }

  test::Protokollmitschnitt log;
  test::TempOrdner daten;
  // Calls `oeffnen` while the fixture is being built, so `daten` must stay declared above it.
  std::shared_ptr<ablage::Ablage> ablage = oeffnen();
  std::shared_ptr<test::ProbeFabrik> fabrik = std::make_shared<test::ProbeFabrik>(true);
  int abgelegt = 0;
};

// The last frame closes the chunk inside the call, without waiting for another sample. A chunk of
// exact length therefore leaves no empty successor behind, and a new encoder is requested when the
// next frame arrives.
TEST_F(Schreiber, VollesStueckWirdImSelbenAufrufGeschlossen) {
  auto s = schreiber(Spur::Mic);
  s.schreibe(rampe(STUECK_FRAMES));
  EXPECT_EQ(s.stueck_nr(), 1u);
  EXPECT_EQ(s.im_stueck(), 0u);
  EXPECT_EQ(abgelegt, 1);
  EXPECT_TRUE(fs::exists(datei("mic-00000.enc")));
  EXPECT_EQ(fabrik->berichte(1).size(), 1u);  // the next encoder waits for the next frame
  s.schreibe(rampe(1));
  EXPECT_EQ(fabrik->berichte(1).size(), 2u);
  EXPECT_EQ(fabrik->anfragen(), (std::vector<std::pair<std::uint16_t, std::uint32_t>>{{1, 48'000}, {1, 48'000}}));
}

TEST_F(Schreiber, LaufUeberDieGrenzeWirdGenauDortGeteilt) {
  auto s = schreiber(Spur::System);
  // Each run is 1,000,000 stereo frames. The second gives 440,000 to chunk 0, which completes its
  // 1,440,000, and the other 560,000 to chunk 1. The reports count samples, so the figures are
  // twice the frames; joining both chunks must give back the input exactly.
  const auto a = rampe(2 * 1'000'000), b = rampe(2 * 1'000'000, a.size());
  s.schreibe(a);
  s.schreibe(b);
  const auto berichte = fabrik->berichte(2);
  ASSERT_EQ(berichte.size(), 2u);
  EXPECT_EQ(berichte[0]->frames, STUECK_FRAMES);
  EXPECT_TRUE(berichte[0]->abgeschlossen);
  EXPECT_EQ(berichte[1]->frames, 2'000'000 - STUECK_FRAMES);
  EXPECT_EQ(berichte[0]->aufrufe, (std::vector<std::size_t>{2'000'000, 2 * 440'000}));
  std::vector<std::int16_t> alles = berichte[0]->proben;
  alles.insert(alles.end(), berichte[1]->proben.begin(), berichte[1]->proben.end());
  std::vector<std::int16_t> erwartet = a;
  erwartet.insert(erwartet.end(), b.begin(), b.end());
  EXPECT_TRUE(alles == erwartet);
  EXPECT_EQ(s.gesamt(), 2'000'000u);
  EXPECT_EQ(s.im_stueck(), 2'000'000 - STUECK_FRAMES);
}

// A stereo frame needs two samples. The odd one is dropped, not kept for the next call: 1 and then
// 5 samples give 2 frames, where carrying over would give 3. A run without a whole frame does not
// even request an encoder.
TEST_F(Schreiber, UngeradeStereolaeufeSchreibenNurGanzeFrames) {
  auto s = schreiber(Spur::System);
  s.schreibe(rampe(1));
  EXPECT_EQ(s.gesamt(), 0u);
  EXPECT_TRUE(fabrik->anfragen().empty());
  s.schreibe(rampe(5));
  EXPECT_EQ(s.gesamt(), 2u);
  EXPECT_EQ(fabrik->berichte(2)[0]->aufrufe, std::vector<std::size_t>{4});
}

// Closing with no frames in the chunk uses up no number, stores no file and logs nothing. That
// holds before the first frame as well as right after a full chunk has closed itself.
TEST_F(Schreiber, LeeresStueckSchliessenTutNichts) {
  auto s = schreiber(Spur::Mic);
  s.stueck_schliessen();
  s.schreibe(rampe(STUECK_FRAMES));
  s.stueck_schliessen();
  EXPECT_EQ(s.stueck_nr(), 1u);
  EXPECT_EQ(abgelegt, 1);
  EXPECT_EQ(log.mit("Stück").size(), 1u);
}

// The cipher context is made of recording, track and chunk number, so a chunk cannot be decrypted
// under another number. The recorded hash is taken over the plaintext, and the log shows its first
// 12 digits.
TEST_F(Schreiber, AbgelegtesStueckVerschluesseltMitHashImDatensatz) {
  auto s = schreiber(Spur::System);
  s.schreibe(rampe(2 * 48'000));
  s.stueck_schliessen();
  const std::string inhalt = test::ProbeFabrik::inhalt(2, 48'000);
  EXPECT_EQ(klartext("system-00000.enc", "r-1/system/0"), inhalt);
  EXPECT_EQ(klartext("system-00000.enc", "r-1/system/1"), std::nullopt);
  const std::string hash = sha256::sha256_hex(inhalt);
  for (const Aufnahme& a : {*ablage->hole("r-1"), *oeffnen()->hole("r-1")}) {
    EXPECT_EQ(a.hashes, (std::map<std::string, std::string>{{"system/0", hash}}));
    EXPECT_EQ(a.stuecke, (std::map<std::string, std::uint32_t>{{"system", 1}}));
  }
  EXPECT_EQ(log.zeilen(), std::vector<std::string>{fmt::format("Stück system/0 abgelegt ({} Byte, {})", inhalt.size(),
                                                               hash.substr(0, 12))});
  EXPECT_EQ(abgelegt, 1);
}

// Closing chunk 3 would mean a count of 4, but the record already says 10 and keeps the larger
// value. The hash of the chunk is entered all the same.
TEST_F(Schreiber, StueckzahlImDatensatzSteigtNur) {
  ablage->aendern("r-1", [](Aufnahme& a) { a.stuecke = {{"mic", 10}}; });
  auto s = schreiber(Spur::Mic);
  s.setze_stueck_nr(3);
  s.schreibe(rampe(10));
  s.stueck_schliessen();
  EXPECT_EQ(ablage->hole("r-1")->stuecke.at("mic"), 10u);
  EXPECT_TRUE(ablage->hole("r-1")->hashes.contains("mic/3"));
}

// Five digits are the least width of the number in the file name, not a limit. The recorded count
// is the chunk's number plus one.
TEST_F(Schreiber, NummernUeber99999WerdenBreiter) {
  auto s = schreiber(Spur::System);
  s.setze_stueck_nr(100'000);
  s.schreibe(rampe(2));
  s.stueck_schliessen();
  EXPECT_TRUE(fs::exists(datei("system-100000.enc")));
  EXPECT_EQ(ablage->hole("r-1")->stuecke.at("system"), 100'001u);
}

// An edited record or a service's next number can put a track at the top of the range: the last
// number is never stored, since no count could follow it, and nothing wraps round to chunk 0.
TEST_F(Schreiber, NummernLaufenNichtUeber) {
  constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
  ablage->aendern("r-1", [](Aufnahme& a) { a.stuecke = {{"mic", MAX - 1}}; });
  // An older file under number 0 would be overwritten if the number wrapped round, so its content
  // is compared at the end.
  test::schreiben(datei("mic-00000.enc"), "frueher");
  auto s = schreiber(Spur::Mic);
  s.setze_stueck_nr(MAX - 1);
  // The first round stores chunk MAX - 1 and raises the count to MAX. The other two rounds and the
  // full chunk after them stay at number MAX and are lost, which gives one log line for the stored
  // chunk and three for the lost ones.
  for (int i = 0; i < 3; ++i) {
    s.schreibe(rampe(10));
    s.stueck_schliessen();
  }
  s.schreibe(rampe(STUECK_FRAMES));  // a full chunk closes inside the call
  EXPECT_EQ(s.stueck_nr(), MAX);
  // Lost frames still count towards the total, so the track's position on the timeline stays
  // right: 3 * 10 frames plus the full chunk.
  EXPECT_EQ(s.gesamt(), 30 + STUECK_FRAMES);
  EXPECT_EQ(abgelegt, 1);
  EXPECT_TRUE(fs::exists(datei("mic-4294967294.enc")));
  EXPECT_FALSE(fs::exists(datei("mic-4294967295.enc")));
  EXPECT_FALSE(fs::exists(datei("mic-00001.enc")));
  EXPECT_EQ(test::lesen(datei("mic-00000.enc")), "frueher");
  // Chunk 0 is listed as pending although the record holds no hash for it; its file is enough.
  EXPECT_EQ(ablage->ausstehend("r-1"), (std::vector<ablage::StueckId>{{0, "mic"}, {MAX - 1, "mic"}}));
  const Aufnahme a = *ablage->hole("r-1");
  EXPECT_EQ(a.stuecke, (std::map<std::string, std::uint32_t>{{"mic", MAX}}));
  EXPECT_EQ(a.hashes.size(), 1u);
  EXPECT_TRUE(a.hashes.contains("mic/4294967294"));
  const std::vector<std::string> verloren(3, "Stück mic/4294967295 nicht abgelegt: keine Stücknummer mehr frei");
  EXPECT_EQ(log.mit("Stück mic/4294967295"), verloren);
  EXPECT_EQ(log.zeilen().size(), 4u);
  EXPECT_EQ(fabrik->anfragen().size(), 1u);  // no encoder for audio that cannot be stored
}

// The file is written and the callback runs even though there is no record to enter the chunk in,
// and no record is created for it.
TEST_F(Schreiber, FehlenderDatensatzHindertDasAblegenNicht) {
  auto s = schreiber(Spur::Mic, "nicht-im-speicher");
  s.schreibe(rampe(100));
  s.stueck_schliessen();
  EXPECT_TRUE(fs::exists(datei("mic-00000.enc", "nicht-im-speicher")));
  EXPECT_FALSE(ablage->hole("nicht-im-speicher"));
  EXPECT_EQ(log.mit("Stück mic/0 abgelegt (").size(), 1u);
  EXPECT_EQ(abgelegt, 1);
}

TEST_F(Schreiber, StilleInBloeckenVonHundertMillisekundenUeberDieGrenze) {
  auto s = schreiber(Spur::System);
  s.stille(0);
  EXPECT_TRUE(fabrik->anfragen().empty());
  // A block is 4,800 frames, or 9,600 stereo samples. 10,000 frames make two blocks and a rest of
  // 400 frames, which is 800 samples.
  s.stille(10'000);
  EXPECT_EQ(fabrik->berichte(2)[0]->aufrufe, (std::vector<std::size_t>{9'600, 9'600, 800}));
  // Leaves exactly 1,000 frames free in chunk 0, so the next block has to be split. Clearing the
  // list of calls then keeps just that split in view.
  s.stille(STUECK_FRAMES - 10'000 - 1'000);
  fabrik->berichte(2)[0]->aufrufe.clear();
  s.stille(4'800);  // 1,000 frames end chunk 0, the rest opens chunk 1
  ASSERT_EQ(fabrik->berichte(2).size(), 2u);
  EXPECT_EQ(fabrik->berichte(2)[0]->aufrufe, std::vector<std::size_t>{2'000});
  EXPECT_EQ(fabrik->berichte(2)[1]->aufrufe, std::vector<std::size_t>{7'600});
  const auto& proben = fabrik->berichte(2)[1]->proben;
  EXPECT_TRUE(std::all_of(proben.begin(), proben.end(), [](std::int16_t p) { return p == 0; }));
  EXPECT_EQ(s.gesamt(), STUECK_FRAMES + 3'800);
}

// Every failure loses exactly its chunk: the number stays used, nothing is stored or recorded,
// the callback does not run, and the next chunk is stored normally.
struct Ausfall {
  const char* name;
  test::Fehlerplan plan;  // for the first mic encoder
  // Expected beginnings of the log lines, in order; their number must match too. A beginning is
  // enough because the file error's text comes from the system.
  std::vector<std::string> meldungen;
  // Runs before the store is opened. The file case puts a folder with content under the chunk's
  // name, so that no file can be written there.
  std::function<void(const fs::path& daten)> vorbereiten;
  std::set<std::string> tresor_scheitert;
};

// Runs each failure in a folder, store and log of its own, so that no case sees what another left
// behind. Chunk 0 fails at a different step each time, then chunk 1 must go through as if nothing
// had happened.
TEST_F(Schreiber, AusfaelleKostenGenauIhrStueck) {
  const Ausfall faelle[] = {
      {"Fabrik",
       {true, std::nullopt, false},
       {"Kodierer mic ließ sich nicht anlegen: kein Kodierer 0", "Stück mic/0 ohne Kodierer, fehlt"},
       nullptr,
       {}},
      {"Kodierer verschluckt sich",
       {false, 150, false},
       {"Kodierer mic: Probe verschluckt sich, Stück 0 fehlt", "Stück mic/0 ohne Kodierer, fehlt"},
       nullptr,
       {}},
      {"Abschluss", {false, std::nullopt, true}, {"Stück mic/0 nicht abgeschlossen: Probe schließt nicht"}, nullptr, {}},
      {"Tresor", {}, {"Stück mic/0 nicht abgelegt: DPAPI: Probe verweigert"}, nullptr, {"r-1/mic/0"}},
      {"Datei",
       {},
       {"Stück mic/0 nicht abgelegt: "},
       [](const fs::path& d) { fs::create_directories(d / "aufnahmen" / "r-1" / "mic-00000.enc" / "voll"); },
       {}},
  };
  for (const Ausfall& f : faelle) {
    SCOPED_TRACE(f.name);
    test::TempOrdner ordner;
    if (f.vorbereiten) f.vorbereiten(ordner.pfad());
    auto ablage_hier = *ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<test::ProbeTresor>(f.tresor_scheitert));
    ASSERT_TRUE(ablage_hier->hinzufuegen(mit_id("r-1")));
    auto fabrik_hier = std::make_shared<test::ProbeFabrik>(false, [&](std::uint16_t, std::size_t nr) {
      return nr == 0 ? f.plan : test::Fehlerplan{};
    });
    int rueckrufe = 0;
    test::Protokollmitschnitt mitschrift;
    auto s = Spurschreiber::neu(Spur::Mic, ablage_hier, fabrik_hier, "r-1", [&] { ++rueckrufe; });
    // The encoder that fails at 150 does so within the second of these runs. The third run must
    // not report again or ask for a new encoder.
    for (int i = 0; i < 3; ++i) s.schreibe(rampe(100));  // one report per chunk, not per run
    s.stueck_schliessen();
    EXPECT_EQ(s.gesamt(), 300u);
    EXPECT_EQ(s.stueck_nr(), 1u);
    EXPECT_EQ(rueckrufe, 0);
    const auto zeilen = mitschrift.zeilen();
    ASSERT_EQ(zeilen.size(), f.meldungen.size());
    for (std::size_t i = 0; i < zeilen.size(); ++i) EXPECT_TRUE(zeilen[i].starts_with(f.meldungen[i])) << zeilen[i];
    // Asks for a regular file because in the file case a folder of that name does exist.
    EXPECT_FALSE(fs::is_regular_file(ordner.pfad() / "aufnahmen" / "r-1" / "mic-00000.enc"));
    EXPECT_TRUE(ablage_hier->hole("r-1")->hashes.empty());
    EXPECT_TRUE(ablage_hier->hole("r-1")->stuecke.empty());
    // Reported lost once, with the failure's own text, for the warning of the shell.
    const auto verloren = s.ausgaenge_nehmen();
    ASSERT_EQ(verloren.size(), 1u);
    EXPECT_FALSE(verloren[0].abgelegt);
    EXPECT_FALSE(verloren[0].fehler.empty());
    EXPECT_NE(zeilen[0].find(verloren[0].fehler), std::string::npos) << verloren[0].fehler;

    s.schreibe(rampe(100));
    s.stueck_schliessen();
    // The earlier call took the loss out of the list, so now just the stored chunk is reported,
    // with an empty error text.
    EXPECT_EQ(s.ausgaenge_nehmen(), (std::vector<Stueckausgang>{{true, ""}}));
    EXPECT_TRUE(fs::is_regular_file(ordner.pfad() / "aufnahmen" / "r-1" / "mic-00001.enc"));
    // The count is 2 although one chunk was stored: it is the highest stored number plus one, so
    // the lost number 0 stays counted.
    EXPECT_EQ(ablage_hier->hole("r-1")->stuecke, (std::map<std::string, std::uint32_t>{{"mic", 2}}));
    EXPECT_EQ(rueckrufe, 1);
    // One request per chunk, the failed one included: an encoder that could not be made or broke
    // down is not replaced within its chunk.
    EXPECT_EQ(fabrik_hier->anfragen().size(), 2u);
  }
}

TEST_F(Schreiber, OrdnerOderKennungUnbrauchbar) {
  test::schreiben(daten.pfad() / "aufnahmen" / "als-datei", "im Weg");
  // The first name is taken by a plain file where the recording's folder should be, the second
  // points out of the recordings folder. Both lose the chunk with a single log line, and the
  // existing recording "r-1" gains nothing.
  for (const char* id : {"als-datei", "../r-1"}) {
    test::Protokollmitschnitt mitschrift;
    auto s = schreiber(Spur::System, id);
    s.schreibe(rampe(4));
    s.stueck_schliessen();
    const auto zeilen = mitschrift.zeilen();
    ASSERT_EQ(zeilen.size(), 1u) << id;
    EXPECT_TRUE(zeilen[0].starts_with("Stück system/0 nicht abgelegt: ")) << zeilen[0];
  }
  EXPECT_TRUE(ablage->ausstehend("r-1").empty());
  EXPECT_EQ(abgelegt, 0);
}

}  // namespace
}  // namespace kern::spur
