// The recording path without the platform: how many times real time the session and its writers
// keep up with, what listing the store costs, and how long one chunk close holds the session lock.
// Encoder and cipher do no work here, so the figures are about our code and the disk.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>

#include "kern/ablage/ablage.hpp"
#include "kern/spur/sitzung.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace {

using namespace kern;

// About what 30 s of stereo AAC come to.
constexpr std::size_t STUECK_BYTES = 720'000;

class LeerKodierer : public spur::Kodierer {
 public:
  explicit LeerKodierer(std::size_t bytes) : bytes_(bytes) {}
  std::expected<void, std::string> schreibe(std::span<const std::int16_t>) override { return {}; }
  std::expected<std::vector<std::uint8_t>, std::string> abschliessen() override {
    return std::vector<std::uint8_t>(bytes_, 0x42);
  }

 private:
  std::size_t bytes_;
};

// `bytes`: the size of each finished chunk.
class LeerFabrik : public spur::KodiererFabrik {
 public:
  explicit LeerFabrik(std::size_t bytes) : bytes_(bytes) {}
  std::expected<std::unique_ptr<spur::Kodierer>, std::string> neu(std::uint16_t, std::uint32_t) const override {
    return std::make_unique<LeerKodierer>(bytes_);
  }

 private:
  std::size_t bytes_;
};

class LeerTresor : public ablage::Tresor {
 public:
  std::expected<std::vector<std::uint8_t>, std::string> verschluesseln(std::span<const std::uint8_t> klar,
                                                                       std::string_view) const override {
    return std::vector<std::uint8_t>(klar.begin(), klar.end());
  }
  std::expected<std::vector<std::uint8_t>, std::string> entschluesseln(std::span<const std::uint8_t> geheim,
                                                                       std::string_view) const override {
    return std::vector<std::uint8_t>(geheim.begin(), geheim.end());
  }
};

std::shared_ptr<ablage::Ablage> ablage_mit_aufnahme(const std::filesystem::path& ordner) {
  auto ablage = *ablage::Ablage::oeffnen(ordner, std::make_shared<LeerTresor>());
  ablage::Aufnahme a;
  a.id = "195a1b2c3d4-0123456789abcdef";
  ablage->hinzufuegen(a);
  return ablage;
}

// One 10 ms packet on each track per iteration, through the session as the capture threads do.
// Chunks are tiny here: the disk's share is the figure of the chunk close below.
void sitzung_echtzeit(benchmark::State& state) {
  test::TempOrdner ordner;
  auto ablage = ablage_mit_aufnahme(ordner.pfad());
  auto sitzung = spur::Sitzung::bauen(ablage, std::make_shared<LeerFabrik>(16), "195a1b2c3d4-0123456789abcdef", 1.0,
                                      nullptr, std::nullopt, 0);
  const std::vector<std::int16_t> stereo(480 * 2, 100), mono(480, 100);
  std::uint64_t paket = 0;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    const double jetzt = 1.0 + static_cast<double>(++paket) * 0.01;
    sitzung->platzieren(spur::Spur::System, stereo, jetzt, 0);
    sitzung->platzieren(spur::Spur::Mic, mono, jetzt, 0);
  }
  const std::chrono::duration<double> dauer = std::chrono::steady_clock::now() - start;
  // Seconds of both tracks handled per second: the multiple of real time.
  state.counters["x_echtzeit"] = static_cast<double>(paket) * 0.01 / dauer.count();
}

// The store at its largest plausible size: 1,000 records, each with two pending chunks.
struct GrosseAblage {
  test::TempOrdner ordner;
  std::shared_ptr<ablage::Ablage> ablage;
  std::vector<std::string> ids;

  GrosseAblage() {
    for (int i = 0; i < 1'000; ++i) {
      ablage::Aufnahme a;
      a.id = fmt::format("195a1b2{:04x}-{:016x}", i, i * 7919);
      a.beginn_ms = 1'741'338'900'000 + static_cast<std::uint64_t>(i % 97) * 1000;
      a.spuren = {"system", "mic"};
      a.stuecke = {{"system", 1}, {"mic", 1}};
      a.hashes = {{"system/0", std::string(64, 'a')}, {"mic/0", std::string(64, 'b')}};
      const auto pfad = ordner.pfad() / "aufnahmen" / a.id;
      std::filesystem::create_directories(pfad);
      test::schreiben(pfad / "aufnahme.json", a.als_datei());
      test::schreiben(pfad / "system-00000.enc", "x");
      test::schreiben(pfad / "mic-00000.enc", "x");
      ids.push_back(a.id);
    }
    ablage = *ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<LeerTresor>());
  }
};

GrosseAblage& grosse_ablage() {
  static GrosseAblage g;
  return g;
}

void ablage_alle_1000(benchmark::State& state) {
  auto& g = grosse_ablage();
  for (auto _ : state) benchmark::DoNotOptimize(g.ablage->alle());
}

void ablage_ausstehend_1000(benchmark::State& state) {
  auto& g = grosse_ablage();
  std::size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(g.ablage->ausstehend(g.ids[i++ % g.ids.size()]));
}

// What a chunk close does under the session lock: encoder finish, cipher, flushed file write,
// SHA-256 and the flushed record save.
void stueck_schliessen_gesperrt(benchmark::State& state) {
  test::TempOrdner ordner;
  auto ablage = ablage_mit_aufnahme(ordner.pfad());
  auto schreiber = spur::Spurschreiber::neu(spur::Spur::System, ablage, std::make_shared<LeerFabrik>(STUECK_BYTES),
                                            "195a1b2c3d4-0123456789abcdef", nullptr);
  const std::vector<std::int16_t> frame(2, 0);
  for (auto _ : state) {
    schreiber.setze_stueck_nr(0);  // one file, overwritten: the disk need not fill up
    schreiber.schreibe(frame);
    schreiber.stueck_schliessen();
  }
}

BENCHMARK(sitzung_echtzeit)->Unit(benchmark::kMicrosecond);
BENCHMARK(ablage_alle_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(ablage_ausstehend_1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(stueck_schliessen_gesperrt)->Unit(benchmark::kMillisecond);

}  // namespace
