/*
 * Checks how capture streams are opened and run: the activation handler, the log of a build round,
 * the choice of microphone and of the system track's way, then both capture threads feeding one
 * session. The tests on Stroeme and Erfassungsfaeden use the sound server's devices and are
 * skipped without it. In the thread tests the test thread steers the workers through shared flags
 * and follows them through log lines and levels. It joins them before it ends the session or reads
 * samples, since they write until then.
 */
#include "win/erfassung/erfassung.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "tests/win/aufnahme.hpp"
#include "tests/win/tonserver.hpp"
#include "win/rekorder.hpp"
#include "win/gemeinsam/text.hpp"

namespace win::erfassung {
namespace {

using kern::spur::Spur;

TEST(Aktiviert, AgilerAbschlussDerNurSeinEreignisSetzt) {
  auto aktiviert = Aktiviert::neu();
  ASSERT_TRUE(aktiviert) << aktiviert.error();
  Com<IActivateAudioInterfaceCompletionHandler> abschluss;
  EXPECT_EQ(aktiviert->abfragen(abschluss), S_OK);
  Com<IAgileObject> agil;
  EXPECT_EQ(aktiviert->abfragen(agil), S_OK);
  Com<IUnknown> unbekannt;
  EXPECT_EQ(aktiviert->abfragen(unbekannt), S_OK);
  // The casts to void* compare bare addresses, so both queries must have returned the very same
  // pointer.
  EXPECT_EQ(static_cast<void*>(unbekannt.get()), static_cast<void*>(abschluss.get()));
  Com<IStream> fremd;
  EXPECT_EQ(aktiviert->abfragen(fremd), E_NOINTERFACE);
  EXPECT_FALSE(fremd);

  EXPECT_EQ(WaitForSingleObject((*aktiviert)->ereignis(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
  // The handler takes a null operation because it only sets its event; the result of the
  // activation has to be fetched elsewhere.
  EXPECT_EQ(abschluss->ActivateCompleted(nullptr), S_OK);
  // Manual reset: it stays set for a waiter that comes late.
  EXPECT_EQ(WaitForSingleObject((*aktiviert)->ereignis(), 0), WAIT_OBJECT_0);
  // With an auto-reset event the wait before would have used up the signal and this one would time
  // out.
  EXPECT_EQ(WaitForSingleObject((*aktiviert)->ereignis(), 0), WAIT_OBJECT_0);
}

// Seven writes leave four lines: the loop's six count as two, B is new, and A appears again
// because a new round has begun.
TEST(Aufbaulog, JedeZeileEinmalJeRunde) {
  test::Protokollmitschnitt log;
  Aufbaulog aufbau;
  for (int versuch = 0; versuch < 3; ++versuch) {
    aufbau.schreibe("Mikrofon (kommunikation): A");
    aufbau.schreibe("Gewähltes Mikrofon nicht da, nehme das Kommunikationsgerät: x");
  }
  aufbau.schreibe("Mikrofon (kommunikation): B");
  aufbau.neue_runde();
  aufbau.schreibe("Mikrofon (kommunikation): A");
  EXPECT_EQ(log.zeilen(), (std::vector<std::string>{
                              "Mikrofon (kommunikation): A",
                              "Gewähltes Mikrofon nicht da, nehme das Kommunikationsgerät: x",
                              "Mikrofon (kommunikation): B",
                              "Mikrofon (kommunikation): A",
                          }));
}

// A capture stream delivers packets.
bool liefert(Strom& strom) {
  // The result of the wait is ignored, since the packet size alone decides. The packet is not
  // fetched, so it stays queued in the stream.
  return test::bis([&] {
    WaitForSingleObject(strom.ereignis.get(), 100);
    UINT32 bereit = 0;
    return SUCCEEDED(strom.erfassung->GetNextPacketSize(&bereit)) && bereit > 0;
  }, std::chrono::seconds(5));
}

using Stroeme = test::AufnahmeMitTonserver;

TEST_F(Stroeme, MikrofonNachDerWahl) {
  const auto sinus = test::geraet_namens("Sine source");
  ASSERT_TRUE(sinus) << "die Sinusquelle fehlt";
  const std::string kommunikation = mikrofon::standard_name(eCommunications).value_or("?");
  const std::string standard = mikrofon::standard_name(eConsole).value_or("?");
  // An ID that matches no device leads to the communications device. The second log line then
  // pairs the chosen ID with the name of the device really opened.
  const std::string fehlt = "{0.0.1.00000000}.{00000000-0000-0000-0000-000000000000}";
  struct Fall {
    std::string wahl;
    std::vector<std::string> zeilen;
  };
  const Fall faelle[] = {
      {"kommunikation", {"Mikrofon (kommunikation): " + kommunikation}},
      {"standard", {"Mikrofon (standard): " + standard}},
      {sinus->id, {"Mikrofon (" + sinus->id + "): " + sinus->name}},
      {fehlt,
       {"Gewähltes Mikrofon nicht da, nehme das Kommunikationsgerät: " + fehlt,
        "Mikrofon (" + fehlt + "): " + kommunikation}},
  };
  for (const Fall& f : faelle) {
    SCOPED_TRACE(f.wahl);
    mikrofon::setze_wahl(f.wahl);
    // The log keeps growing over the cases, so each one compares only the lines from this index
    // on.
    const std::size_t vorher = log.zeilen().size();
    // A fresh one for each case, so that no line is held back because an earlier case wrote it.
    Aufbaulog aufbau;
    auto strom = mikrofon_oeffnen(aufbau);
    ASSERT_TRUE(strom) << strom.error();
    EXPECT_EQ(strom->kanaele, 1);
    EXPECT_FALSE(strom->wiedergabe);
    EXPECT_TRUE(liefert(*strom));
    (void)strom->client->Stop();
    const auto zeilen = log.zeilen();
    EXPECT_EQ(std::vector<std::string>(zeilen.begin() + static_cast<std::ptrdiff_t>(vorher), zeilen.end()), f.zeilen);
  }
}

// The client is activated but never initialized. starten() must then return an error that carries
// the HRESULT, not a stream that stays silent.
TEST_F(Stroeme, StartenOhneInitialisierungScheitertMitDemFehler) {
  auto aufzaehler = mikrofon::aufzaehler();
  ASSERT_TRUE(aufzaehler) << aufzaehler.error();
  Com<IMMDevice> geraet;
  ASSERT_EQ((*aufzaehler)->GetDefaultAudioEndpoint(eCapture, eConsole, geraet.setzen()), S_OK);
  Com<IAudioClient> client;
  ASSERT_EQ(geraet->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.setzen_void()), S_OK);
  const auto strom = starten(client, 1);
  ASSERT_FALSE(strom);
  EXPECT_NE(strom.error().find("0x88890001"), std::string::npos) << strom.error();  // AUDCLNT_E_NOT_INITIALIZED
}

TEST_F(Stroeme, SystemtonNimmtJedenWegEinmalUndBleibtBeimAusgabegeraet) {
  Systemweg weg;
  Aufbaulog aufbau;
  auto erst = system_oeffnen(weg, aufbau);
  // Either way may be the right one on a given system, so both are counted together. A temporary
  // fallback is logged as "Systemton vorerst" and matches neither prefix.
  const auto wege = [&] {
    return zeilen_mit("Systemton über Process Loopback") + zeilen_mit("Systemton über das Ausgabegerät");
  };
  ASSERT_EQ(wege(), 1u);
  if (steht_im_log("Systemton über Process Loopback")) {
    ASSERT_TRUE(erst) << erst.error();
    EXPECT_FALSE(weg.nur_ausgabegeraet);
  } else {
    EXPECT_TRUE(weg.nur_ausgabegeraet);
    EXPECT_TRUE(steht_im_log("Systemton über das Ausgabegerät, Process Loopback nicht verfügbar: "));
  }
  if (erst) (void)erst->client->Stop();
  erst = {};
  // The new round would let the same line through again. That the count stays at 1 therefore rests
  // on what weg remembers, not on the log's own filter.
  aufbau.neue_runde();
  auto zweit = system_oeffnen(weg, aufbau);
  EXPECT_EQ(wege(), 1u) << "der Weg wird nur einmal gemeldet";
  if (zweit) (void)zweit->client->Stop();
}

// The null sink's monitor as a stereo capture device. Under Wine it stands in for the output
// device's loopback, for which Wine hands out no capture client.
std::expected<Strom, std::string> monitor_oeffnen() {
  const auto monitor = test::geraet_namens("Monitor of");
  if (!monitor) return std::unexpected("kein Monitor");
  auto aufzaehler = mikrofon::aufzaehler();
  if (!aufzaehler) return std::unexpected(aufzaehler.error());
  Com<IMMDevice> geraet;
  Com<IAudioClient> client;
  // The order matters: Activate is reached only if GetDevice has succeeded and filled geraet.
  if (FAILED((*aufzaehler)->GetDevice(text::breit(monitor->id).c_str(), geraet.setzen())) ||
      FAILED(geraet->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.setzen_void())))
    return std::unexpected("Monitor nicht aktivierbar");
  // Stereo at 16 bits makes 2 * 2 = 4 bytes a frame, and 48,000 * 4 = 192,000 bytes a second. The
  // channel count must agree with the 2 passed to starten() below.
  WAVEFORMATEX format{WAVE_FORMAT_PCM, 2, 48'000, 192'000, 4, 16, 0};
  if (FAILED(client->Initialize(AUDCLNT_SHAREMODE_SHARED, FLAGS_MIKROFON, PUFFER_100NS, 0, &format, nullptr)))
    return std::unexpected("Monitor nicht initialisiert");
  return starten(std::move(client), 2);
}

// Both capture threads started directly, the system track on the sink's monitor.
class Erfassungsfaeden : public test::AufnahmeMitTonserver {
 protected:
  // A failed ASSERT leaves the test body with the threads still running. They use members of this
  // fixture, and destroying a joinable std::thread ends the process, so they are joined first.
  void TearDown() override {
    anhalten();
    test::AufnahmeMitTonserver::TearDown();
  }
  // Each thread holds its own reference to the session but reaches the flags through this. Both
  // share stopp, while system and mikro address one track each.
  void starten(const std::shared_ptr<kern::spur::Sitzung>& sitzung) {
    faeden_.emplace_back([=, this] { faden(Spur::System, sitzung, stopp, system, monitor_oeffnen); });
    faeden_.emplace_back([=, this] { faden(Spur::Mic, sitzung, stopp, mikro); });
  }
  // A second call finds the list empty and does nothing. stopp stays set, so threads started
  // afterwards would be told to stop at once.
  void anhalten() {
    stopp->store(true);
    for (auto& f : faeden_) f.join();
    faeden_.clear();
  }
  // The lines are counted from the start of the test, so mal = 2 waits until each track has been
  // rebuilt once.
  bool laufen_beide(std::size_t mal = 1) {
    return test::bis([&] { return zeilen_mit("system läuft") >= mal && zeilen_mit("mic läuft") >= mal; });
  }

  Flagge stopp = neue_flagge(), system = neue_flagge(), mikro = neue_flagge();

 private:
  std::vector<std::thread> faeden_;
};

TEST_F(Erfassungsfaeden, SystemspurNimmtDenTonImAusgabegeraetAuf) {
  const auto sitzung = sitzung_bauen();
  starten(sitzung);
  ASSERT_TRUE(laufen_beide());
  // Silence has to be seen first, otherwise the level further down could come from something other
  // than the tone.
  EXPECT_TRUE(test::bis([&] { return sitzung->pegel_nehmen(Spur::System) == 0; })) << "vor dem Ton ist es still";
  test::Sinuston ton;
  ASSERT_TRUE(ton) << "module-sine ließ sich nicht laden";
  EXPECT_TRUE(test::bis([&] { return sitzung->pegel_nehmen(Spur::System) > 1000; }));
  anhalten();
  const auto proben = this->proben(Spur::System);
  EXPECT_GT(*std::max_element(proben.begin(), proben.end()), 1000);
}

TEST_F(Erfassungsfaeden, GeraetewechselBautBeideSpurenMitKurzerLueckeNeuAuf) {
  const auto sitzung = sitzung_bauen();
  starten(sitzung);
  ASSERT_TRUE(laufen_beide());
  ASSERT_TRUE(test::bis([&] { return sitzung->pegel_nehmen(Spur::Mic) > 0; }));
  rekorder::Rekorder::geraetewechsel_nachstellen(system, mikro);
  ASSERT_TRUE(laufen_beide(2));
  anhalten();
  const auto ende = sitzung->beenden(uhr::jetzt());

  EXPECT_EQ(zeilen_mit("Gerätewechsel nachgestellt"), 1u);
  for (const std::string t : {"system", "mic"}) {
    SCOPED_TRACE(t);
    EXPECT_EQ(zeilen_mit("Neuaufbau " + t + ": Standardgerät geändert"), 1u);
    EXPECT_EQ(zeilen_mit("Lücke " + t + " bei "), 1u);
    const auto gewechselt = test::luecken(ende.luecken, t, "Standardgerät geändert");
    ASSERT_EQ(gewechselt.size(), 1u);
    EXPECT_LT(gewechselt[0].dauer_ms, 1000u) << "der Neuaufbau dauert Bruchteile einer Sekunde";
  }
  // With one gap of the expected reason found for each track, a total of 2 rules out gaps for
  // other reasons.
  EXPECT_EQ(ende.luecken.size(), 2u);
  // Chunk by chunk both tracks must have the same length, so the rebuild has not shifted one
  // against the other.
  EXPECT_EQ(stueck_frames(Spur::System), stueck_frames(Spur::Mic));
}

}  // namespace
}  // namespace win::erfassung
