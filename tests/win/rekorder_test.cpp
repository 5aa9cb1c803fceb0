#include "win/rekorder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "tests/win/aufnahme.hpp"
#include "tests/win/tonserver.hpp"
#include "win/gemeinsam/faeden.hpp"
#include "win/geraete.hpp"

namespace win::rekorder {
namespace {

using kern::spur::Spur;
using Stuecke = std::map<std::string, std::uint32_t>;

// Starts the recorder's threads for real, keeps a handle of each and can refuse one of them.
class Starterprobe {
 public:
  explicit Starterprobe(std::optional<std::size_t> scheitert_bei = std::nullopt) : scheitert_bei_(scheitert_bei) {}

  Starter starter() {
    return [this](std::wstring name, std::function<void()> rumpf) -> std::expected<Kerngriff, std::string> {
      namen.push_back(name);
      if (namen.size() - 1 == scheitert_bei_) return std::unexpected("Probe: kein Faden");
      auto faden = faeden::starten(std::move(name), std::move(rumpf));
      if (!faden) return faden;
      HANDLE kopie = nullptr;
      DuplicateHandle(GetCurrentProcess(), faden->get(), GetCurrentProcess(), &kopie, 0, FALSE, DUPLICATE_SAME_ACCESS);
      kopien.emplace_back(kopie);
      systemnamen.push_back(faeden::name(kopien.back()));
      return faden;
    };
  }
  bool alle_beendet() const {
    return std::all_of(kopien.begin(), kopien.end(),
                       [](const Kerngriff& k) { return WaitForSingleObject(k.get(), 0) == WAIT_OBJECT_0; });
  }

  std::vector<std::wstring> namen;        // asked for, in order
  std::vector<std::wstring> systemnamen;  // as the system reports them
  std::vector<Kerngriff> kopien;

 private:
  std::optional<std::size_t> scheitert_bei_;
};

using RekorderTest = test::Aufnahme;

TEST_F(RekorderTest, FaedenTragenIhreNamen) {
  Starterprobe probe;
  auto r = Rekorder::mit(sitzung_bauen(), probe.starter());
  ASSERT_TRUE(r) << r.error();
  const std::vector<std::wstring> namen{L"erfassung-system", L"erfassung-mic", L"geraete"};
  EXPECT_EQ(probe.namen, namen);
  EXPECT_EQ(probe.systemnamen, namen);
  EXPECT_FALSE(probe.alle_beendet());
  (void)Rekorder::beenden(std::move(*r));
  EXPECT_TRUE(probe.alle_beendet());
}

TEST_F(RekorderTest, FaedenVorEinemFehlschlagWerdenAngehalten) {
  for (std::size_t scheitert : {0u, 1u, 2u}) {
    SCOPED_TRACE(scheitert);
    Starterprobe probe(scheitert);
    const auto r = Rekorder::mit(sitzung_bauen(), probe.starter());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Probe: kein Faden");
    EXPECT_EQ(probe.namen.size(), scheitert + 1) << "nach dem Fehlschlag wird nichts mehr gestartet";
    EXPECT_EQ(probe.kopien.size(), scheitert);
    EXPECT_TRUE(probe.alle_beendet());
  }
}

TEST_F(RekorderTest, VerworfenerRekorderHaeltSeineFaedenAn) {
  Starterprobe probe;
  {
    auto r = Rekorder::mit(sitzung_bauen(), probe.starter());
    ASSERT_TRUE(r) << r.error();
    Rekorder verschoben = std::move(*r);
  }
  ASSERT_EQ(probe.kopien.size(), 3u);
  EXPECT_TRUE(probe.alle_beendet());
}

using MitTonserver = test::AufnahmeMitTonserver;

TEST_F(MitTonserver, MikrofonspurBekommtTon) {
  const auto sitzung = sitzung_bauen();
  auto r = Rekorder::mit(sitzung);
  ASSERT_TRUE(r) << r.error();
  EXPECT_TRUE(test::bis([&] { return sitzung->pegel_nehmen(Spur::Mic) > 1000; }));
  (void)Rekorder::beenden(std::move(*r));
  const auto proben = this->proben(Spur::Mic);
  ASSERT_FALSE(proben.empty());
  EXPECT_GT(*std::max_element(proben.begin(), proben.end()), 1000);
}

TEST_F(MitTonserver, SystemspurHoertUeberDasAusgabegeraetWasDortSpielt) {
  const auto sitzung = sitzung_bauen();
  auto r = Rekorder::mit(sitzung);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(
      test::bis([&] { return steht_im_log("system läuft") || steht_im_log("system: Aufbau fehlgeschlagen"); }));
  // Without process loopback the system track takes the output device.
  const bool prozess_loopback = steht_im_log("Systemton über Process Loopback");
  if (!prozess_loopback) {
    EXPECT_TRUE(steht_im_log("Systemton über das Ausgabegerät, Process Loopback nicht verfügbar: "));
  }
  if (steht_im_log("system: Aufbau fehlgeschlagen: 0x88890003")) {
    (void)Rekorder::beenden(std::move(*r));
    GTEST_SKIP() << "kein Loopback-Mitschnitt des Ausgabegeräts (Wine gibt dafür keinen IAudioCaptureClient)";
  }
  ASSERT_FALSE(prozess_loopback) << "der Ton des Tonservers kommt nur über das Ausgabegerät";
  test::Sinuston ton;
  ASSERT_TRUE(ton) << "module-sine ließ sich nicht laden";
  EXPECT_TRUE(test::bis([&] { return sitzung->pegel_nehmen(Spur::System) > 1000; }));
  (void)Rekorder::beenden(std::move(*r));
}

// The sine source unloaded and loaded again, as a microphone unplugged and plugged in.
class Sinusquelle {
 public:
  bool entladen() { return weg_ = test::pactl("unload-module module-sine-source"); }
  bool laden() { return !(weg_ = !test::pactl("load-module module-sine-source source_name=mikro frequency=440")); }
  ~Sinusquelle() {
    if (weg_) laden();
  }

 private:
  bool weg_ = false;
};

TEST_F(MitTonserver, AbgezogenesMikrofonWirdEineLueckeVonEtwaDerAusfallzeit) {
  const auto sinus = test::geraet_namens("Sine source");
  ASSERT_TRUE(sinus) << "die Sinusquelle fehlt";
  mikrofon::setze_wahl(sinus->id);
  const auto sitzung = sitzung_bauen();
  auto r = Rekorder::mit(sitzung);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(test::bis([&] { return sitzung->pegel_nehmen(Spur::Mic) > 1000; }));

  Sinusquelle quelle;
  ASSERT_TRUE(quelle.entladen());
  const double weg = uhr::jetzt();
  // Wine sends no device notifications: the one Windows sends for the unplugged device, by hand.
  Com<geraete::Horcher> horcher(new geraete::Horcher(r->system_wechsel(), r->mikrofon_wechsel()));
  horcher->OnDeviceStateChanged(text::breit(sinus->id).c_str(), DEVICE_STATE_UNPLUGGED);
  ASSERT_TRUE(test::bis([&] { return steht_im_log("mic: Aufbau fehlgeschlagen: "); }));
  // Long enough for a few retries every second.
  ASSERT_TRUE(test::bis([&] { return uhr::jetzt() >= weg + 2.5; }));
  ASSERT_TRUE(quelle.laden());
  const double zurueck = uhr::jetzt();
  ASSERT_TRUE(test::bis([&] { return steht_im_log("Lücke mic bei "); }));
  const auto ende = Rekorder::beenden(std::move(*r));

  EXPECT_EQ(zeilen_mit("Gewähltes Mikrofon: Zustand 8"), 1u);
  EXPECT_EQ(zeilen_mit("mic: Aufbau fehlgeschlagen: "), 1u);
  const auto mic = test::luecken(ende.luecken, "mic", "Standardgerät geändert");
  ASSERT_EQ(mic.size(), 1u);
  const double ausfall_ms = (zurueck - weg) * 1000.0;
  // The next retry comes at most a second after the source is back.
  EXPECT_GE(static_cast<double>(mic[0].dauer_ms), ausfall_ms - 200.0);
  EXPECT_LE(static_cast<double>(mic[0].dauer_ms), ausfall_ms + 1500.0);
  EXPECT_EQ(ende.luecken.size() - test::luecken(ende.luecken, "system", "Systemton nicht verfügbar").size(), 1u)
      << "außer dem Ausfall keine Lücke auf dem Mikrofon";
}

// Wine picks its audio driver once per process: this runs in a process of its own that never saw
// a sound server (ctest win_tests_ohne_tonserver).
class OhneTonserver : public test::Aufnahme {
 protected:
  void SetUp() override {
    if (!test::ohne_tonserver())
      GTEST_SKIP() << "läuft in einem eigenen Prozess ohne Tonserver (ctest win_tests_ohne_tonserver)";
    auto aufzaehler = mikrofon::aufzaehler();
    Com<IMMDevice> geraet;
    for (EDataFlow fluss : {eCapture, eRender})
      if (aufzaehler && SUCCEEDED((*aufzaehler)->GetDefaultAudioEndpoint(fluss, eConsole, geraet.setzen())))
        GTEST_SKIP() << "ein Tongerät ist da";
    test::Aufnahme::SetUp();
  }
};

TEST_F(OhneTonserver, BeideSpurenVersuchenEsWeiterUndEndenGleichLang) {
  const double beginn = uhr::jetzt();
  const auto sitzung = sitzung_bauen(beginn);
  auto r = Rekorder::mit(sitzung);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(test::bis([&] {
    return steht_im_log("system: Aufbau fehlgeschlagen: ") && steht_im_log("mic: Aufbau fehlgeschlagen: ");
  }));
  // A few rounds of retrying.
  ASSERT_TRUE(test::bis([&] { return uhr::jetzt() >= beginn + 2.5; }));
  const double stopp = uhr::jetzt();
  const auto ende = Rekorder::beenden(std::move(*r));
  // The retry waits look at the flag every 100 ms, the device watcher every 200 ms: the stop never
  // waits out the retrying. The bound is loose because one failing rebuild itself takes a while on
  // a loaded machine.
  EXPECT_LT(uhr::jetzt() - stopp, 5.0) << "der Stopp wird in der Wartesekunde bemerkt";

  for (const std::string t : {"system", "mic"}) EXPECT_EQ(zeilen_mit(t + ": Aufbau fehlgeschlagen: "), 1u) << t;
  EXPECT_EQ(ende.stuecke, (Stuecke{{"mic", 1}, {"system", 1}}));
  EXPECT_EQ(stueck_frames(Spur::System), stueck_frames(Spur::Mic));
  EXPECT_GE(stueck_frames(Spur::Mic).at(0), 2 * 48'000u);
  const auto system = test::luecken(ende.luecken, "system", "Systemton nicht verfügbar");
  const auto mic = test::luecken(ende.luecken, "mic", "Kein Mikrofon verfügbar");
  ASSERT_EQ(system.size(), 1u);
  ASSERT_EQ(mic.size(), 1u);
  EXPECT_EQ(ende.luecken.size(), 2u);
  for (const auto& l : {system[0], mic[0]}) {
    EXPECT_LT(l.bei_ms, 500u) << l.spur;
    // Both cut to whole milliseconds on their own.
    EXPECT_NEAR(static_cast<double>(l.bei_ms + l.dauer_ms), static_cast<double>(ende.dauer_ms), 1.0)
        << l.spur << ": die Lücke reicht bis zum Ende";
  }
}

// A stop two seconds after the start. Both tracks are padded: here, because there is no device, so
// that a generated source's first burst of audio (a sine source delivers its latency's worth at
// once) cannot run ahead of the time line.
TEST_F(OhneTonserver, ZweiSekundenGebenJeSpurEinStueckVon96000Frames) {
  // Whole seconds keep the arithmetic of the time line exact; the pause fixes its end at 2 s,
  // whenever `beenden` reads the clock.
  const double beginn = std::floor(uhr::jetzt());
  const auto sitzung = sitzung_bauen(beginn);
  auto r = Rekorder::mit(sitzung);
  ASSERT_TRUE(r) << r.error();
  ASSERT_TRUE(test::bis([&] { return uhr::jetzt() >= beginn + 2.0; }));
  sitzung->pausieren(beginn + 2.0);
  EXPECT_TRUE(Rekorder::pausiert(sitzung));
  const auto ende = Rekorder::beenden(std::move(*r));

  EXPECT_EQ(ende.dauer_ms, 2000u);
  EXPECT_EQ(ende.stuecke, (Stuecke{{"mic", 1}, {"system", 1}}));
  EXPECT_EQ(stueck_frames(Spur::System), std::vector<std::uint64_t>{96'000});
  EXPECT_EQ(stueck_frames(Spur::Mic), std::vector<std::uint64_t>{96'000});
  for (const char* datei : {"system-00000.enc", "mic-00000.enc"})
    EXPECT_TRUE(std::filesystem::exists(daten.pfad() / "aufnahmen" / "r-1" / datei)) << datei;
  EXPECT_TRUE(steht_im_log("Aufnahme r-1 beendet: 2.0 s, Stücke {\"mic\": 1, \"system\": 1}"));
}

}  // namespace
}  // namespace win::rekorder
