// The road of one recording: recorded by the session, encrypted with DPAPI, uploaded by the queue
// over WinHTTP to the development service while the service fails in four ways on the way.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "kern/ablage/ablage.hpp"
#include "kern/ablage/kennung.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"
#include "kern/sha256.hpp"
#include "kern/spur/sitzung.hpp"
#include "kern/warteschlange/warteschlange.hpp"
#include "kern/zeit.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"
#include "tests/gemeinsam/warten.hpp"
#include "tests/win/dienst.hpp"
#include "win/dpapi.hpp"

namespace {

using namespace kern;

// The id the service is told to assign next, so the fault paths can be spelled out before the
// recording exists there.
constexpr const char* SID = "srv-weg-1";

// Every chunk a different, reproducible byte pattern of 40 kB: (channels, chunk number) decide it.
class MusterFabrik : public spur::KodiererFabrik {
 public:
  // Numbers the encoders per channel count: the first with two channels yields the bytes of
  // system/0, the next those of system/1. This fits the chunk numbers only while each track has
  // its own channel count and encoders are requested in chunk order.
  std::expected<std::unique_ptr<spur::Kodierer>, std::string> neu(std::uint16_t kanaele, std::uint32_t) const override {
    std::lock_guard lock(sperre_);
    return std::make_unique<Kodierer>(kanaele, zaehler_[kanaele]++);
  }

  // A readable head names the chunk when a comparison fails; filler brings it to exactly 40,000
  // bytes. For mono chunk 1 the filler starts with 8, 39, 70 (i * 31 + 7 + 1). The test calls this
  // again to compute what the service must hold.
  static std::string muster(std::uint16_t kanaele, std::size_t nr) {
    std::string bytes = fmt::format("kodiert {}ch stueck {}|", kanaele, nr);
    for (std::size_t i = 0; bytes.size() < 40'000; ++i) bytes += static_cast<char>((i * 31 + nr * 7 + kanaele) % 251);
    return bytes;
  }

 private:
  class Kodierer : public spur::Kodierer {
   public:
    Kodierer(std::uint16_t kanaele, std::size_t nr) : kanaele_(kanaele), nr_(nr) {}
    // Samples are dropped: the output depends on the two numbers alone, so the expected bytes need
    // no audio.
    std::expected<void, std::string> schreibe(std::span<const std::int16_t>) override { return {}; }
    std::expected<std::vector<std::uint8_t>, std::string> abschliessen() override {
      const std::string m = muster(kanaele_, nr_);
      return std::vector<std::uint8_t>(m.begin(), m.end());
    }

   private:
    std::uint16_t kanaele_;
    std::size_t nr_;
  };

  mutable std::mutex sperre_;
  mutable std::map<std::uint16_t, std::size_t> zaehler_;  // guarded by sperre_
};

class Weg : public test::Dienst {};

TEST_F(Weg, EineAufnahmeVomPcBisZumDienst) {
  const std::string token = steuern("POST", "token", {{"nutzer", "nutzer-1"}})["token"];
  steuern("POST", "einstellungen", {{"naechste_ids", {SID}}});
  const std::string stuecke = std::string("/api/v1/aufnahmen/") + SID + "/stuecke/";
  // Each fault strikes a single request, as the list at the end confirms, so the repeat gets
  // through. All are lodged before the worker starts, because its first request is already meant
  // to meet the 500.
  steuern("POST", "fehler", {{"pfad", "/api/v1/aufnahmen"}, {"methode", "POST"}, {"art", "status"}, {"status", 500}});
  steuern("POST", "fehler", {{"pfad", stuecke + "mic/0"}, {"art", "trennen"}});
  steuern("POST", "fehler",
          {{"pfad", stuecke + "mic/1"}, {"art", "status"}, {"status", 400}, {"koerper", {{"fehler", "X-Sha256 passt nicht zum Körper"}}}});

  test::TempOrdner ordner;
  auto ablage = *ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<win::dpapi::DpapiTresor>());
  const auto klient = schnittstelle::Schnittstelle::neu(basis, token, test::transport());
  auto schlange = warteschlange::Warteschlange::neu(ablage, klient, std::chrono::milliseconds(1),
                                                    std::chrono::milliseconds(50), std::chrono::milliseconds(20));

  ablage::Aufnahme a;
  a.id = ablage::neue_id();
  a.titel = "Weg";
  a.beginn_ms = zeit::jetzt_ms();
  a.beginn = zeit::zeitstempel(a.beginn_ms);
  a.spuren = {"system", "mic"};
  ASSERT_TRUE(ablage->hinzufuegen(a));
  constexpr double B = 1000.0;
  auto sitzung = spur::Sitzung::bauen(ablage, std::make_shared<MusterFabrik>(), a.id, B,
                                      [schlange] { schlange->wecken(); }, std::nullopt, 0);

  auto faden = warteschlange::Warteschlange::starten(schlange);
  ASSERT_TRUE(faden);
  // The recording is created while it runs, after the 500.
  ASSERT_TRUE(test::bis([&] { return ablage->hole(a.id)->server_id.has_value(); }, std::chrono::minutes(2)));
  EXPECT_EQ(ablage->hole(a.id)->server_id, SID);

  // The service already holds other bytes under system/1: our system/1 will meet a real 409.
  const std::string fremd = "ein anderes Stück";
  // Goes past the queue, so the store knows nothing of it. It has to happen before the packets
  // below complete system/1; otherwise our bytes could arrive first and this request would be the
  // one refused.
  const auto vorher = klient.anfrage("PUT", "api/v1/aufnahmen/" + std::string(SID) + "/stuecke/system/1",
                                     {{"Content-Type", "audio/mp4"}, {"X-Sha256", sha256::sha256_hex(fremd)}},
                                     utf8::bytes(fremd), schnittstelle::Token::mit);
  ASSERT_TRUE(vorher && vorher->status == 200);

  // 61 s on both tracks in packets of one second: chunks 0 and 1 full, chunk 2 closed at the end.
  for (int s = 0; s < 61; ++s) {
    for (const spur::Spur sp : spur::SPUREN) {
      // One second at 48 kHz, counted over all channels: 96,000 values for system, 48,000 for mic.
      const std::vector<std::int16_t> proben(48'000 * spur::kanaele(sp), 100);
      const double h = B + s;
      // The last argument is the packet's start in 100 ns units: for s = 1, h is 1001 and the
      // result 10,010,000,000. llround keeps a floating-point error from cutting off a unit.
      sitzung->platzieren(sp, proben, h + 0.01, static_cast<std::uint64_t>(std::llround(h * 1e7)));
    }
  }
  sitzung->beenden(B + 61.0);
  schlange->wecken();

  ASSERT_TRUE(test::bis([&] { return ablage->hole(a.id)->fertig_gemeldet; }, std::chrono::minutes(2))) << schlange->stand().text();
  // Stop first, as join waits for the thread to end; afterwards the worker no longer changes the
  // store or sends requests while the results are read.
  schlange->anhalten();
  faden->join();

  const auto ende = *ablage->hole(a.id);
  EXPECT_EQ(ende.server_status, "queued");
  // system counts three although system/1 was refused: these are chunks recorded, not chunks
  // confirmed.
  EXPECT_EQ(ende.stuecke, (std::map<std::string, std::uint32_t>{{"mic", 3}, {"system", 3}}));
  EXPECT_EQ(ende.fehler, "Stück system/1 passt nicht zum Server (409)");
  // Sorted because faults and repeats influence the order of confirmation.
  auto bestaetigt = ende.bestaetigt;
  std::sort(bestaetigt.begin(), bestaetigt.end());
  EXPECT_EQ(bestaetigt, (std::vector<std::string>{"mic/0", "mic/1", "mic/2", "system/0", "system/2"}));
  // A refused chunk no longer counts as pending, so it does not hold up the finish report; its
  // encrypted file is kept under an added suffix.
  EXPECT_TRUE(ablage->ausstehend(a.id).empty());
  EXPECT_EQ(ablage->beiseite_gelegt(a.id), std::vector<std::string>{"system-00001.enc.konflikt"});

  for (const auto& [spur, kanaele] : {std::pair{"system", 2}, std::pair{"mic", 1}}) {
    for (int nr = 0; nr < 3; ++nr) {
      const std::string key = fmt::format("{}/{}", spur, nr);
      const auto antwort = senden("GET", fmt::format("/_steuerung/aufnahmen/{}/stuecke/{}/{}", SID, spur, nr));
      ASSERT_TRUE(antwort && antwort->status == 200) << key;
      const std::string dort = test::als_text(antwort->koerper);
      if (key == "system/1") {
        EXPECT_EQ(dort, fremd);
        continue;
      }
      // The service holds the plain encoder output, and the stored hash is taken over those bytes,
      // not over the encrypted file.
      EXPECT_EQ(dort, MusterFabrik::muster(kanaele, nr)) << key;
      EXPECT_EQ(ende.hashes.at(key), sha256::sha256_hex(dort)) << key;
    }
  }

  // Every fault took effect, and the finish report went out once, accepted.
  std::vector<std::string> stoerungen;
  int fertig = 0;
  const auto empfangen = steuern("GET", "empfangen");
  for (const auto& e : empfangen["anfragen"]) {
    if (e["stoerung"].is_string()) stoerungen.push_back(e["stoerung"].get<std::string>() + " " + e["pfad"].get<std::string>());
    if (e["pfad"] == "/api/v1/aufnahmen/" + std::string(SID) + "/fertig") {
      ++fertig;
      EXPECT_EQ(e["status"], 202);
    }
    if (e["status"] == 409) {
      EXPECT_EQ(e["pfad"], stuecke + "system/1");
    }
  }
  // Compared unsorted: the faults must have struck in this order, and a second strike would show
  // as a fourth entry.
  EXPECT_EQ(stoerungen, (std::vector<std::string>{"status /api/v1/aufnahmen", "trennen " + stuecke + "mic/0",
                                                  "status " + stuecke + "mic/1"}));
  EXPECT_EQ(fertig, 1);
}

}  // namespace
