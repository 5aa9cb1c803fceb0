/*
 * Checks which encoder WahlFabrik settles on and that it settles only once. Each test builds a
 * factory, sends short chunks through it with kodiert and then reads the choice from the captured
 * log. The cases cover Media Foundation with and without AAC, a preset value and two threads
 * asking together. Whether Media Foundation offers AAC on the machine decides which of the first
 * two tests runs.
 */
#include "win/kodierer_wahl.hpp"

#include <gtest/gtest.h>
#include <mfapi.h>

#include <cstring>
#include <thread>

#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace win::kodierer {
namespace {

bool mf_hat_aac() {
  MFT_REGISTER_TYPE_INFO ausgabe{MFMediaType_Audio, MFAudioFormat_AAC};
  IMFActivate** liste = nullptr;
  UINT32 anzahl = 0;
  const HRESULT hr = MFTEnumEx(MFT_CATEGORY_AUDIO_ENCODER, MFT_ENUM_FLAG_ALL, nullptr, &ausgabe, &liste, &anzahl);
  for (UINT32 i = 0; i < anzahl; ++i) liste[i]->Release();
  CoTaskMemFree(liste);
  return SUCCEEDED(hr) && anzahl > 0;
}

// A chunk's worth of work: an encoder that takes a little audio and gives an MP4 file.
void kodiert(const kern::spur::KodiererFabrik& fabrik, std::uint16_t kanaele) {
  auto k = fabrik.neu(kanaele, 48'000);
  ASSERT_TRUE(k) << k.error();
  // A tenth of a second per channel at 48 kHz. The assertions leave only this helper, so a caller
  // goes on after a failure here.
  const std::vector<std::int16_t> samples(4800u * kanaele, 1000);
  ASSERT_TRUE((*k)->schreibe(samples));
  const auto bytes = (*k)->abschliessen();
  ASSERT_TRUE(bytes) << bytes.error();
  ASSERT_GE(bytes->size(), 8u);
  EXPECT_EQ(std::memcmp(bytes->data() + 4, "ftyp", 4), 0);
}

class Wahl : public ::testing::Test {
 protected:
  std::vector<std::string> wahlzeilen() const { return protokoll.mit("Kodierer: "); }

  test::Protokollmitschnitt protokoll;
  test::TempOrdner daten;
  // The start of the log line when FFmpeg is chosen; the reason and a closing bracket follow it.
  const std::string ffmpeg = "Kodierer: FFmpeg " + kern::ffmpeg::fassung() + " (";
};

TEST_F(Wahl, OhneAacInMediaFoundationKodiertFfmpegAbDemErstenStueck) {
  if (mf_hat_aac()) GTEST_SKIP() << "Media Foundation hat einen AAC-Kodierer: er bleibt die Wahl";
  const WahlFabrik fabrik(daten.pfad() / "offen", std::nullopt);
  // Nothing is chosen before a chunk needs an encoder.
  EXPECT_TRUE(wahlzeilen().empty());
  kodiert(fabrik, 2);
  kodiert(fabrik, 1);
  kodiert(fabrik, 2);
  const auto zeilen = wahlzeilen();
  // Three chunks with changing channel counts, one line: the choice is kept for the factory's
  // life.
  ASSERT_EQ(zeilen.size(), 1u);
  // The reason is Media Foundation's own error text.
  EXPECT_TRUE(zeilen[0].starts_with(ffmpeg)) << zeilen[0];
  EXPECT_TRUE(zeilen[0].ends_with(")")) << zeilen[0];
  EXPECT_NE(zeilen[0].find("0x"), std::string::npos) << zeilen[0];
}

TEST_F(Wahl, MediaFoundationBleibtErsteWahlWoEsGeht) {
  if (!mf_hat_aac()) GTEST_SKIP() << "kein AAC-Kodierer in Media Foundation";
  const WahlFabrik fabrik(daten.pfad() / "offen", std::nullopt);
  kodiert(fabrik, 2);
  kodiert(fabrik, 1);
  EXPECT_EQ(wahlzeilen(), std::vector<std::string>{"Kodierer: Media Foundation"});
}

TEST_F(Wahl, VorgabeDerUmgebung) {
  struct Fall {
    std::optional<std::string> wert;
    bool erzwungen;
  };
  for (const Fall& f : {Fall{"ffmpeg", true}, Fall{"FFmpeg", true}, Fall{"", false}, Fall{"mf", false}}) {
    SCOPED_TRACE(*f.wert);
    // A capture of its own for each case, so that lines from earlier cases do not count.
    test::Protokollmitschnitt eigenes;
    const WahlFabrik fabrik(daten.pfad() / "offen", f.wert);
    kodiert(fabrik, 1);
    // Without the colon this also takes in the line about memory being refused, so the exact
    // comparison below proves that Media Foundation was not tried.
    const auto zeilen = eigenes.mit("Kodierer");
    if (f.erzwungen) {
      // Media Foundation is not even asked.
      EXPECT_EQ(zeilen, std::vector<std::string>{ffmpeg + "TANDOREL_KODIERER=" + *f.wert + ")"});
    } else {
      ASSERT_FALSE(zeilen.empty());
      EXPECT_NE(zeilen.back(), ffmpeg + "TANDOREL_KODIERER=" + *f.wert + ")");
    }
    // A value that is neither empty nor ffmpeg, such as mf, is reported once as unknown and
    // otherwise leaves the choice as it was.
    const bool unbekannt = !f.erzwungen && !f.wert->empty();
    EXPECT_EQ(eigenes.mit("TANDOREL_KODIERER=" + *f.wert + " unbekannt").size(), unbekannt ? 1u : 0u);
  }
}

TEST_F(Wahl, ZweiSpurenZugleichWaehlenEinmal) {
  const WahlFabrik fabrik(daten.pfad() / "offen", std::nullopt);
  // Both threads may need the first encoder at the same moment; the single line shows that only
  // one of them made the choice.
  std::thread system([&] { kodiert(fabrik, 2); });
  std::thread mic([&] { kodiert(fabrik, 1); });
  system.join();
  mic.join();
  EXPECT_EQ(wahlzeilen().size(), 1u);
}

}  // namespace
}  // namespace win::kodierer
