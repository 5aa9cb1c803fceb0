/*
 * Checks the time stamps, media types, stream and file reading, and the AAC encoders built on
 * Media Foundation and FFmpeg. A generated tone goes through an encoder's schreibe in packets,
 * abschliessen hands back the MP4 bytes, and these are judged by their header and by what
 * mp4_angaben reads from them. One parameterised fixture holds both encoders to the same contract,
 * while others cover the factory's fallback from memory to a file and the clean-up of that file.
 * Tests that need Media Foundation's encoder ask for it first and skip where there is none; one
 * test runs only where it is absent.
 */
#include "win/kodierer.hpp"

#include <gtest/gtest.h>
#include <mfapi.h>
#include <mferror.h>
#include <fstream>
#include <optional>

#include <algorithm>
#include <functional>
#include <cmath>
#include <cstring>
#include <limits>
#include <regex>
#include <string>

#include "kern/ffmpeg/kodierer.hpp"
#include "tests/gemeinsam/mp4.hpp"
#include "tests/gemeinsam/protokoll_mitschnitt.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "win/gemeinsam/mf_fehlend.hpp"

namespace win::kodierer {
namespace {

constexpr std::uint32_t RATE = 48'000;
constexpr std::uint64_t STUECK_FRAMES = 1'440'000;

// Asks Media Foundation for encoders by output type alone; the null input type matches any input.
// The caller owns both the activation objects and the array, so each object is released before the
// array is freed. With the starting values a failed call leaves nothing to release, and freeing a
// null pointer does nothing.
bool aac_kodierer_vorhanden() {
  MFT_REGISTER_TYPE_INFO ausgabe{MFMediaType_Audio, MFAudioFormat_AAC};
  IMFActivate** liste = nullptr;
  UINT32 anzahl = 0;
  const HRESULT hr = MFTEnumEx(MFT_CATEGORY_AUDIO_ENCODER, MFT_ENUM_FLAG_ALL, nullptr, &ausgabe, &liste, &anzahl);
  for (UINT32 i = 0; i < anzahl; ++i) liste[i]->Release();
  CoTaskMemFree(liste);
  return SUCCEEDED(hr) && anzahl > 0;
}

// A macro and not a function, because GTEST_SKIP returns from the function it stands in: a helper
// would only leave itself and the test would run on. It fits only where a plain return is allowed,
// as in a test body or SetUp.
#define OHNE_AAC_UEBERSPRINGEN() \
  if (!aac_kodierer_vorhanden()) GTEST_SKIP() << "kein AAC-Kodierer in Media Foundation"

// A 440 Hz tone, so that the encoder has something to encode.
std::vector<std::int16_t> ton(std::uint64_t erster_frame, std::uint64_t frames, std::uint16_t kanaele) {
  // Samples are interleaved: frame f of channel k is at f * kanaele + k.
  std::vector<std::int16_t> samples(frames * kanaele);
  for (std::uint64_t f = 0; f < frames; ++f) {
    // The time comes from the absolute frame number, so packets made one after another join
    // without a jump in the wave. A packet starting at frame 480 begins at 0.01 s, 4.4 periods
    // into the tone, just where the packet before it ended.
    const double t = static_cast<double>(erster_frame + f) / RATE;
    const auto wert = static_cast<std::int16_t>(8000.0 * std::sin(2.0 * 3.14159265358979 * 440.0 * t));
    for (std::uint16_t k = 0; k < kanaele; ++k) samples[f * kanaele + k] = wert;
  }
  return samples;
}

// An MP4 file starts with a box: four bytes of length, then four of type, which is ftyp for the
// first one. The size check must come first, or memcmp would read past the end of a short vector.
bool hat_mp4_kopf(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 8 && std::memcmp(bytes.data() + 4, "ftyp", 4) == 0;
}

// Times count units of 100 ns, so 480 frames at 48 kHz are 10 ms or 100,000 units. A length is the
// truncated end minus the truncated start, not a truncated length: frame 2 runs from 416 to 625
// and gets 209, though one frame alone lasts 208.33. In the last row position + frames no longer
// fits 64 bits; an end that wrapped round to 0 would spoil the expected length of 0.
TEST(Zeitstempel, HundertNanosekundenAbgeschnitten) {
  struct Fall {
    std::uint64_t position, frames;
    std::uint32_t rate;
    std::int64_t zeit, dauer;
  };
  const Fall faelle[] = {
      {0, 480, RATE, 0, 100'000},
      {480, 480, RATE, 100'000, 100'000},
      {0, 1, RATE, 0, 208},  // 208.33
      {1, 1, RATE, 208, 208},       // 416.67 - 208
      {2, 1, RATE, 416, 209},       // 625 - 416
      {STUECK_FRAMES, 0, RATE, 300'000'000, 0},
      {441, 441, 44'100, 100'000, 100'000},
      // The product needs more than 64 bits; the time still fits.
      {10'000'000'000'000, 48, RATE, 2'083'333'333'333'333, 10'000},
      // Beyond the range of a time stamp it stays at the largest one.
      {std::numeric_limits<std::uint64_t>::max(), 1, RATE, std::numeric_limits<std::int64_t>::max(), 0},
  };
  for (const Fall& f : faelle) {
    const Zeitstempel z = zeitstempel(f.position, f.frames, f.rate);
    EXPECT_EQ(z.zeit, f.zeit) << f.position << " + " << f.frames << " bei " << f.rate;
    EXPECT_EQ(z.dauer, f.dauer) << f.position << " + " << f.frames << " bei " << f.rate;
  }
}

TEST(Zeitstempel, FolgenOhneDriftAufeinander) {
  // 437 frames last 91,041.67 units: rounding each length on its own would lose a unit per packet.
  std::uint64_t position = 0;
  std::int64_t summe = 0;
  // Whole packets only: 3295 of them fit, ending at frame 1,439,915.
  while (position + 437 <= STUECK_FRAMES) {
    const Zeitstempel z = zeitstempel(position, 437, RATE);
    // Each packet must start exactly where the lengths so far add up to. The assertion stops at
    // the first gap, as later packets would only repeat it.
    ASSERT_EQ(z.zeit, summe) << "Paket bei Frame " << position;
    summe += z.dauer;
    position += 437;
  }
  // The lengths telescope to the truncated time of the last end, 299,982,291 units. Truncating
  // each length to 91,041 would give 299,980,095, which is 2196 units short.
  EXPECT_EQ(summe, static_cast<std::int64_t>(position * 10'000'000 / RATE));
}

// For PCM the byte rate is the sample rate times the block: stereo has 2 channels of 2 bytes, so 4
// * 48,000 = 192,000. For AAC it is the compressed rate: 24,000 bytes are 192 kbit/s, 16,000 are
// 128 kbit/s.
TEST(Audiotyp, AttributeJeArtUndKanalzahl) {
  struct Fall {
    Art art;
    std::uint16_t kanaele;
    GUID subtyp;
    UINT32 bytes_pro_sekunde;
    std::optional<UINT32> block;  // none: must not be set
  };
  const Fall faelle[] = {
      {Art::Aac, 2, MFAudioFormat_AAC, 24'000, std::nullopt},
      {Art::Aac, 1, MFAudioFormat_AAC, 16'000, std::nullopt},
      {Art::Pcm, 2, MFAudioFormat_PCM, 192'000, 4},
      {Art::Pcm, 1, MFAudioFormat_PCM, 96'000, 2},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(testing::Message() << (f.art == Art::Aac ? "AAC " : "PCM ") << f.kanaele << " Kanäle");
    auto typ = audiotyp(f.art, f.kanaele, RATE);
    ASSERT_TRUE(typ) << typ.error();
    // Keeps an attribute that is not set apart from one set to 0, which the AAC rows need for the
    // block alignment.
    auto zahl = [&](const GUID& schluessel) -> std::optional<UINT32> {
      UINT32 wert = 0;
      if (FAILED((*typ)->GetUINT32(schluessel, &wert))) return std::nullopt;
      return wert;
    };
    GUID guid{};
    // The same guid variable serves both reads, so a failed read must stop the test; otherwise the
    // second comparison could look at the major type.
    ASSERT_TRUE(SUCCEEDED((*typ)->GetGUID(MF_MT_MAJOR_TYPE, &guid)));
    EXPECT_TRUE(guid == MFMediaType_Audio);
    ASSERT_TRUE(SUCCEEDED((*typ)->GetGUID(MF_MT_SUBTYPE, &guid)));
    EXPECT_TRUE(guid == f.subtyp);
    EXPECT_EQ(zahl(MF_MT_AUDIO_BITS_PER_SAMPLE), 16u);
    EXPECT_EQ(zahl(MF_MT_AUDIO_SAMPLES_PER_SECOND), RATE);
    EXPECT_EQ(zahl(MF_MT_AUDIO_NUM_CHANNELS), f.kanaele);
    EXPECT_EQ(zahl(MF_MT_AUDIO_AVG_BYTES_PER_SECOND), f.bytes_pro_sekunde);
    EXPECT_EQ(zahl(MF_MT_AUDIO_BLOCK_ALIGNMENT), f.block);
    // Expected exactly where a block size is, that is for PCM; for AAC the attribute must be
    // absent.
    EXPECT_EQ(zahl(MF_MT_ALL_SAMPLES_INDEPENDENT), f.block ? std::optional<UINT32>(1) : std::nullopt);
  }
}

TEST(StromLesen, LiestVomAnfangWoImmerDerZeigerSteht) {
  Com<IStream> strom;
  // TRUE ties the memory to the stream: it is freed with the last reference.
  ASSERT_TRUE(SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, strom.setzen())));
  // A stream without content is a success with no bytes, not an error.
  auto leer = strom_lesen(strom.get());
  ASSERT_TRUE(leer) << leer.error();
  EXPECT_TRUE(leer->empty());

  std::vector<std::uint8_t> inhalt(300'000);
  // The pattern repeats only every 256 bytes, as 7 and 256 share no factor, so most shifted, lost
  // or swapped pieces would show in the comparison.
  for (std::size_t i = 0; i < inhalt.size(); ++i) inhalt[i] = static_cast<std::uint8_t>(i * 7);
  ASSERT_TRUE(SUCCEEDED(strom->Write(inhalt.data(), static_cast<ULONG>(inhalt.size()), nullptr)));
  auto gelesen = strom_lesen(strom.get());  // the seek pointer stands at the end
  ASSERT_TRUE(gelesen) << gelesen.error();
  EXPECT_EQ(*gelesen, inhalt);
}

// The eight bytes need their explicit length, since the leading zero would otherwise end the
// string at once. The literal is split after \x08 because the f of ftyp is a hex digit and would
// be taken into the escape. The braces close the stream before datei_holen has to read and delete
// the file.
TEST(DateiHolen, LiestUndLoescht) {
  test::TempOrdner ordner;
  const auto pfad = ordner.pfad() / L"stück.m4a";
  { std::ofstream(pfad, std::ios::binary) << std::string("\0\0\0\x08" "ftyp", 8); }
  auto bytes = datei_holen(pfad);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes->size(), 8u);
  EXPECT_FALSE(std::filesystem::exists(pfad));

  auto fehlt = datei_holen(pfad);
  ASSERT_FALSE(fehlt);
  // 0x80070002 is the HRESULT for a file that was not found.
  EXPECT_NE(fehlt.error().find("(0x80070002)"), std::string::npos) << fehlt.error();
}

// Zero channels or a zero rate must give E_INVALIDARG, 0x80070057. The test has no skip, so the
// same code is expected on machines without an AAC encoder, where a later step would fail with
// another error.
TEST(AacKodierer, UnsinnigesFormatIstEinFehler) {
  struct Fall {
    std::uint16_t kanaele;
    std::uint32_t rate;
  };
  for (const Fall f : {Fall{0, RATE}, Fall{2, 0}, Fall{0, 0}}) {
    auto k = AacKodierer::neu(f.kanaele, f.rate, Speicher{});
    ASSERT_FALSE(k) << f.kanaele << " Kanäle, " << f.rate << " Hz";
    EXPECT_NE(k.error().find("(0x80070057)"), std::string::npos) << k.error();
  }
}

class Fabrik : public ::testing::Test {
 protected:
  test::Protokollmitschnitt protokoll;
  test::TempOrdner daten;
  // Missing parents too: the data folder itself need not exist yet.
  const std::filesystem::path offen = daten.pfad() / L"Daten Jürgen" / kern::ablage::OFFEN_ORDNER;
  // Members are initialised in the order they are declared: offen takes its path from daten and
  // fabrik takes offen, so this order must stay.
  MfFabrik fabrik{offen};
};

TEST_F(Fabrik, OhneAacKodiererErstSpeicherDannDateiDannFehler) {
  if (aac_kodierer_vorhanden()) GTEST_SKIP() << "AAC-Kodierer vorhanden: das Speicherziel wird nicht abgelehnt";
  auto k = fabrik.neu(2, RATE);
  ASSERT_FALSE(k);
  // The platform's text of the file attempt, which the track writer puts into its log line.
  EXPECT_TRUE(std::regex_search(k.error(), std::regex("\\(?0x[0-9A-F]{8}\\)?$"))) << k.error();

  const auto zeilen = protokoll.zeilen();
  // Only the step from memory to file is logged. The failure of the file attempt comes back as the
  // error of neu and must not show up as a second line.
  ASSERT_EQ(zeilen.size(), 1u);
  EXPECT_TRUE(std::regex_match(zeilen[0], std::regex("Kodierer im Speicher ging nicht \\(.*0x[0-9A-F]{8}\\)?\\), "
                                                     "ersatzweise über eine Datei")))
      << zeilen[0];
  // The scratch folder was made, and the refused attempt left nothing in it.
  ASSERT_TRUE(std::filesystem::is_directory(offen));
  EXPECT_TRUE(std::filesystem::is_empty(offen));
}

TEST_F(Fabrik, MitAacKodiererImSpeicher) {
  OHNE_AAC_UEBERSPRINGEN();
  auto k = fabrik.neu(1, RATE);
  ASSERT_TRUE(k) << k.error();
  const auto samples = ton(0, 4800, 1);
  ASSERT_TRUE((*k)->schreibe(samples));
  auto bytes = (*k)->abschliessen();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_TRUE(hat_mp4_kopf(*bytes));
  // No line means that the memory target was taken at the first attempt, without the fallback.
  EXPECT_TRUE(protokoll.zeilen().empty());
  // The scratch folder is made only for the file attempt, so success in memory leaves the disk
  // untouched.
  EXPECT_FALSE(std::filesystem::exists(offen));
}

// The encoders' success path, the same contract for both: Media Foundation's AAC encoder is there
// on Windows, not under Wine; FFmpeg's everywhere.
enum class Quelle { MediaFoundation, Ffmpeg };
struct Fall {
  Quelle quelle;
  std::uint16_t kanaele;
};

class Kodieren : public ::testing::TestWithParam<Fall> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running. The FFmpeg parameters go on
    // regardless of what Media Foundation offers.
    if (mf()) OHNE_AAC_UEBERSPRINGEN();
  }
  bool mf() const { return GetParam().quelle == Quelle::MediaFoundation; }
  std::uint16_t kanaele() const { return GetParam().kanaele; }

  // The encoder, and the frames it has taken so far.
  struct Neu {
    std::unique_ptr<kern::spur::Kodierer> k;
    // Asks the concrete encoder through a raw pointer, as k holds it only as a
    // kern::spur::Kodierer. It may be called only while k is alive.
    std::function<std::uint64_t()> position;
  };
  // Uses EXPECT because ASSERT needs a function that returns nothing. On failure the result is
  // empty, so each test has to assert k before it uses either part.
  Neu neu() {
    if (mf()) {
      auto k = AacKodierer::neu(kanaele(), RATE, Speicher{});
      EXPECT_TRUE(k) << k.error();
      if (!k) return {};
      EXPECT_TRUE((*k)->im_speicher());
      // Taken before the unique_ptr is moved out. The move changes the owner but not the object's
      // address, so the pointer stays good inside the returned Neu.
      AacKodierer* roh = k->get();
      return {std::move(*k), [roh] { return roh->position(); }};
    }
    auto k = kern::ffmpeg::AacKodierer::neu(kanaele(), RATE);
    EXPECT_TRUE(k) << k.error();
    if (!k) return {};
    kern::ffmpeg::AacKodierer* roh = k->get();
    return {std::move(*k), [roh] { return roh->position(); }};
  }
};

TEST_P(Kodieren, DreissigSekundenWerdenEineMp4DateiVonDreissigSekunden) {
  auto [k, position] = neu();
  ASSERT_TRUE(k);
  // 3000 packets of 10 ms, 30 seconds in all.
  for (std::uint64_t frame = 0; frame < STUECK_FRAMES; frame += 480) {
    auto r = k->schreibe(ton(frame, 480, kanaele()));
    ASSERT_TRUE(r) << "Frame " << frame << ": " << r.error();
  }
  EXPECT_EQ(position(), STUECK_FRAMES);
  auto bytes = k->abschliessen();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_TRUE(hat_mp4_kopf(*bytes));
  // 720 KB for stereo at 192 kbit/s, 480 KB for mono at 128 kbit/s; a steady tone needs less.
  const double erwartet = kanaele() == 2 ? 720'000 : 480'000;
  // The bounds are wide because the bit rate is a target: 360,000 to 936,000 bytes for stereo,
  // 240,000 to 624,000 for mono.
  EXPECT_GT(bytes->size(), erwartet * 0.5);
  EXPECT_LT(bytes->size(), erwartet * 1.3);
  const auto a = test::mp4_angaben(*bytes);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->tonspuren, 1u);
  EXPECT_TRUE(a->aac);
  EXPECT_EQ(a->kanaele, kanaele());
  EXPECT_EQ(a->rate, RATE);
  // FFmpeg's edit list states the frames exactly; Media Foundation's boxes within a frame or so.
  if (mf())
    EXPECT_NEAR(static_cast<double>(a->frames), STUECK_FRAMES, 2048);
  else
    EXPECT_EQ(a->frames, STUECK_FRAMES);
}

// An AAC packet covers 1024 frames, so 100 frames do not even fill one, and the encoder still has
// to make a complete file of them. The exact count is asked only of FFmpeg.
TEST_P(Kodieren, WenigeFramesWerdenEineGueltigeDatei) {
  auto [k, position] = neu();
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->schreibe(ton(0, 100, kanaele())));
  auto bytes = k->abschliessen();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_TRUE(hat_mp4_kopf(*bytes));
  const auto a = test::mp4_angaben(*bytes);
  ASSERT_TRUE(a);
  if (!mf()) {
    EXPECT_EQ(a->frames, 100u);
  }
}

TEST_P(Kodieren, NurGanzeFramesZaehlen) {
  auto [k, position] = neu();
  ASSERT_TRUE(k);
  const auto samples = ton(0, 3, kanaele());
  // Fewer samples than one frame write nothing and succeed; a trailing partial frame is dropped.
  ASSERT_TRUE(k->schreibe(std::span(samples).first(kanaele() - 1u)));
  EXPECT_EQ(position(), 0u);
  // For stereo these are 5 samples: two frames and a rest. The lone sample of the call before must
  // not be carried over either, or 1 + 5 samples would make three frames. For mono the first call
  // is empty and this one has just 2 samples.
  ASSERT_TRUE(k->schreibe(std::span(samples).first(2u * kanaele() + kanaele() - 1u)));
  EXPECT_EQ(position(), 2u);
}

// Media Foundation may give a file with only a header, fail in Finalize or return something
// without a header; all three are accepted. FFmpeg has to refuse with its own text.
TEST_P(Kodieren, OhneSamplesEinKopfOderEinFehler) {
  auto [k, position] = neu();
  ASSERT_TRUE(k);
  auto bytes = k->abschliessen();
  if (bytes) {
    EXPECT_TRUE(mf()) << "FFmpeg schreibt keine Datei ohne Ton";
    EXPECT_TRUE(hat_mp4_kopf(*bytes));
  } else if (mf()) {
    EXPECT_TRUE(bytes.error().starts_with("Finalize: ") || bytes.error().starts_with("Stück ohne MP4-Kopf ("))
        << bytes.error();
  } else {
    EXPECT_EQ(bytes.error(), "FFmpeg Kodierer: Stück ohne Frames");
  }
}

// The first abschliessen ends the encoder for good: both further writing and a second finish
// report an error.
TEST_P(Kodieren, NachDemAbschlussNurNochFehler) {
  auto [k, position] = neu();
  ASSERT_TRUE(k);
  ASSERT_TRUE(k->schreibe(ton(0, 480, kanaele())));
  ASSERT_TRUE(k->abschliessen());
  EXPECT_FALSE(k->schreibe(ton(480, 480, kanaele())));
  EXPECT_FALSE(k->abschliessen());
}

INSTANTIATE_TEST_SUITE_P(BeideKodierer, Kodieren,
                         ::testing::Values(Fall{Quelle::MediaFoundation, 2}, Fall{Quelle::MediaFoundation, 1},
                                           Fall{Quelle::Ffmpeg, 2}, Fall{Quelle::Ffmpeg, 1}),
                         [](const auto& info) {
                           // The names become part of the test name, as in MediaFoundationStereo,
                           // so they have to be unique and free of spaces and punctuation.
                           return std::string(info.param.quelle == Quelle::Ffmpeg ? "Ffmpeg" : "MediaFoundation") +
                                  (info.param.kanaele == 2 ? "Stereo" : "Mono");
                         });

// Media Foundation's scratch file, where memory is refused.
class Dateiziel : public ::testing::TestWithParam<std::uint16_t> {
 protected:
  void SetUp() override { OHNE_AAC_UEBERSPRINGEN(); }
  std::uint16_t kanaele() const { return GetParam(); }
};

TEST_P(Dateiziel, LiefertDieBytesUndRaeumtAuf) {
  test::TempOrdner ordner;
  const auto pfad = ordner.pfad() / L"stück.m4a";
  auto k = AacKodierer::neu(kanaele(), RATE, Datei{pfad});
  ASSERT_TRUE(k) << k.error();
  EXPECT_FALSE((*k)->im_speicher());
  ASSERT_TRUE((*k)->schreibe(ton(0, 48'000, kanaele())));
  auto bytes = (*k)->abschliessen();
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_TRUE(hat_mp4_kopf(*bytes));
  // abschliessen has read the finished file into memory and removed it.
  EXPECT_FALSE(std::filesystem::exists(pfad));

  // An encoder dropped before its end takes its unencrypted scratch file with it.
  const auto pfad2 = ordner.pfad() / L"verworfen.m4a";
  auto verworfen = AacKodierer::neu(kanaele(), RATE, Datei{pfad2});
  ASSERT_TRUE(verworfen) << verworfen.error();
  ASSERT_TRUE((*verworfen)->schreibe(ton(0, 4800, kanaele())));
  // Destroys the encoder through the unique_ptr inside the result, without abschliessen, so the
  // destructor alone has to remove the file.
  verworfen->reset();
  EXPECT_FALSE(std::filesystem::exists(pfad2));
}

INSTANTIATE_TEST_SUITE_P(StereoUndMono, Dateiziel, ::testing::Values<std::uint16_t>(2, 1),
                         [](const auto& info) { return info.param == 2 ? "Stereo" : "Mono"; });

}  // namespace
}  // namespace win::kodierer
