#include "kern/ffmpeg/kodierer.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "kern/ablage/ablage.hpp"
#include "kern/ablage/datei.hpp"
#include "kern/spur/spurschreiber.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/mp4.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/kern/ffmpeg/dekodierer.hpp"

namespace kern::ffmpeg {
namespace {

constexpr std::uint32_t RATE = 48'000;
constexpr std::uint64_t STUECK = 1'440'000;

// A 440 Hz tone from frame `ab` on, the same on every channel.
std::vector<std::int16_t> ton(std::uint64_t ab, std::uint64_t frames, std::uint16_t kanaele) {
  std::vector<std::int16_t> s(frames * kanaele);
  for (std::uint64_t f = 0; f < frames; ++f) {
    const double t = static_cast<double>(ab + f) / RATE;
    const auto wert = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * std::numbers::pi * 440.0 * t));
    for (std::uint16_t k = 0; k < kanaele; ++k) s[f * kanaele + k] = wert;
  }
  return s;
}

// The encoder fed in packets of 10 ms, as the capture delivers them.
std::vector<std::uint8_t> kodieren(std::uint16_t kanaele, std::uint64_t frames) {
  auto k = AacKodierer::neu(kanaele, RATE);
  EXPECT_TRUE(k) << k.error();
  if (!k) return {};
  for (std::uint64_t f = 0; f < frames; f += 480) {
    const auto r = (*k)->schreibe(ton(f, std::min<std::uint64_t>(480, frames - f), kanaele));
    EXPECT_TRUE(r) << r.error();
  }
  EXPECT_EQ((*k)->position(), frames);
  auto bytes = (*k)->abschliessen();
  EXPECT_TRUE(bytes) << bytes.error();
  return bytes ? *bytes : std::vector<std::uint8_t>{};
}

class Kodieren : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  std::uint16_t kanaele() const { return GetParam(); }
};

TEST_P(Kodieren, DreissigSekundenTonKlingenGenauSoLang) {
  const auto bytes = kodieren(kanaele(), STUECK);
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(std::memcmp(bytes.data() + 4, "ftyp", 4), 0);
  const auto a = test::mp4_angaben(bytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->tonspuren, 1u);
  EXPECT_TRUE(a->aac);
  EXPECT_EQ(a->kanaele, kanaele());
  EXPECT_EQ(a->rate, RATE);
  EXPECT_EQ(a->frames, STUECK);

  const auto g = test::dekodieren(bytes);
  ASSERT_TRUE(g) << g.error();
  EXPECT_EQ(g->kanaele, kanaele());
  EXPECT_EQ(g->rate, RATE);
  EXPECT_GE(g->dekodiert, STUECK);
  EXPECT_EQ(g->kanal0.size(), STUECK);
  const auto f = test::frequenz(g->kanal0, RATE);
  ASSERT_TRUE(f);
  EXPECT_NEAR(*f, 440.0, 1.0);
  // Near the bit rate: 720 KB for stereo, 480 KB for mono (a steady tone needs a little less).
  const double erwartet = static_cast<double>(bitrate(kanaele())) * 30 / 8;
  EXPECT_GT(static_cast<double>(bytes.size()), erwartet * 0.5) << bytes.size();
  EXPECT_LT(static_cast<double>(bytes.size()), erwartet * 1.2) << bytes.size();
}

TEST_P(Kodieren, KurzeStueckeDeklarierenIhreFrames) {
  // Shorter than one AAC frame, a frame and a bit, and a typical last chunk.
  for (const std::uint64_t frames : {1ull, 100ull, 1025ull, 240'001ull}) {
    SCOPED_TRACE(frames);
    const auto bytes = kodieren(kanaele(), frames);
    const auto g = test::dekodieren(bytes);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->angegeben, frames);
    EXPECT_EQ(g->kanal0.size(), frames);
  }
}

TEST_P(Kodieren, NurGanzeFramesZaehlen) {
  auto k = AacKodierer::neu(kanaele(), RATE);
  ASSERT_TRUE(k) << k.error();
  const auto s = ton(0, 3, kanaele());
  // Fewer samples than a frame write nothing and succeed; a trailing partial frame is dropped.
  ASSERT_TRUE((*k)->schreibe(std::span(s).first(kanaele() - 1u)));
  EXPECT_EQ((*k)->position(), 0u);
  ASSERT_TRUE((*k)->schreibe(std::span(s).first(2u * kanaele() + kanaele() - 1u)));
  EXPECT_EQ((*k)->position(), 2u);
}

TEST_P(Kodieren, OhneFramesKeinStueck) {
  auto k = AacKodierer::neu(kanaele(), RATE);
  ASSERT_TRUE(k) << k.error();
  const auto bytes = (*k)->abschliessen();
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error(), "FFmpeg Kodierer: Stück ohne Frames");
}

TEST_P(Kodieren, NachDemAbschlussNurNochFehler) {
  auto k = AacKodierer::neu(kanaele(), RATE);
  ASSERT_TRUE(k) << k.error();
  ASSERT_TRUE((*k)->schreibe(ton(0, 480, kanaele())));
  ASSERT_TRUE((*k)->abschliessen());
  const auto schreiben = (*k)->schreibe(ton(480, 480, kanaele()));
  ASSERT_FALSE(schreiben);
  EXPECT_EQ(schreiben.error(), "FFmpeg Kodierer: schon abgeschlossen");
  EXPECT_FALSE((*k)->abschliessen());
}

INSTANTIATE_TEST_SUITE_P(StereoUndMono, Kodieren, ::testing::Values<std::uint16_t>(2, 1),
                         [](const auto& info) { return info.param == 2 ? "Stereo" : "Mono"; });

TEST(AacKodierer, UnbrauchbaresFormatIstEinFehlertext) {
  struct Fall {
    std::uint16_t kanaele;
    std::uint32_t rate;
    const char* anfang;
  };
  const Fall faelle[] = {
      {0, RATE, "FFmpeg Kodierer: 0 Kanäle statt 1 oder 2"},
      {3, RATE, "FFmpeg Kodierer: 3 Kanäle statt 1 oder 2"},
      {2, 0, "FFmpeg Kodierer: 0 Frames pro Sekunde"},
      // A rate AAC has no index for: the encoder's own reason comes with the error.
      {2, 12'345, "FFmpeg avcodec_open2: "},
  };
  for (const Fall& f : faelle) {
    const auto k = Fabrik().neu(f.kanaele, f.rate);
    ASSERT_FALSE(k) << f.kanaele << " Kanäle, " << f.rate << " Hz";
    EXPECT_TRUE(k.error().starts_with(f.anfang)) << k.error();
  }
}

TEST(AacKodierer, FassungIstDieDerBibliothek) {
  const std::string f = fassung();
  EXPECT_FALSE(f.empty());
  EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(f.front()))) << f;
}

// The real track writer with this encoder: 95 s become chunks of 30, 30, 30 and 5 s, and what
// they play adds up exactly to what was written, with nothing lost or doubled at a boundary.
TEST(AacKodierer, SpurschreiberSchneidetOhneVerlust) {
  test::Protokollmitschnitt protokoll;
  test::TempOrdner daten;
  auto ablage = *ablage::Ablage::oeffnen(daten.pfad(), std::make_shared<test::ProbeTresor>());
  ablage::Aufnahme a;
  a.id = "r-1";
  ASSERT_TRUE(ablage->hinzufuegen(a));
  auto schreiber = spur::Spurschreiber::neu(spur::Spur::Mic, ablage, std::make_shared<Fabrik>(), "r-1", [] {});
  constexpr std::uint64_t GESAMT = 95 * RATE;
  // Packets of 437 frames, so no boundary falls on a packet's edge.
  for (std::uint64_t f = 0; f < GESAMT; f += 437) schreiber.schreibe(ton(f, std::min<std::uint64_t>(437, GESAMT - f), 1));
  schreiber.stueck_schliessen();

  const std::uint64_t erwartet[] = {STUECK, STUECK, STUECK, 5 * RATE};
  std::vector<float> alles;
  for (std::uint32_t nr = 0; nr < 4; ++nr) {
    SCOPED_TRACE(nr);
    const auto geheim = ablage::ganz_lesen(daten.pfad() / "aufnahmen" / "r-1" / fmt::format("mic-{:05}.enc", nr));
    ASSERT_TRUE(geheim);
    const auto klar = ablage->tresor().entschluesseln(
        std::span(reinterpret_cast<const std::uint8_t*>(geheim->data()), geheim->size()), fmt::format("r-1/mic/{}", nr));
    ASSERT_TRUE(klar) << klar.error();
    const auto g = test::dekodieren(*klar);
    ASSERT_TRUE(g) << g.error();
    EXPECT_EQ(g->kanal0.size(), erwartet[nr]);
    alles.insert(alles.end(), g->kanal0.begin(), g->kanal0.end());
  }
  EXPECT_FALSE(std::filesystem::exists(daten.pfad() / "aufnahmen" / "r-1" / "mic-00004.enc"));
  ASSERT_EQ(alles.size(), GESAMT);
  // Sample for sample on the tone that went in: a frame lost or doubled at a boundary would shift
  // everything after it by a 48,000th of a second.
  const auto original = ton(0, GESAMT, 1);
  double fehler = 0, signal = 0;
  for (std::size_t i = 0; i < alles.size(); ++i) {
    const double soll = original[i] / 32768.0;
    fehler += (alles[i] - soll) * (alles[i] - soll);
    signal += soll * soll;
  }
  EXPECT_LT(std::sqrt(fehler / signal), 0.02);
  EXPECT_EQ(ablage->hole("r-1")->stuecke.at("mic"), 4u);
}

}  // namespace
}  // namespace kern::ffmpeg
