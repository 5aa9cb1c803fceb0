// The queue's steady cost: a pass over 1,000 recordings that are all reported (nothing to send,
// no request made), beside listing those 1,000 folders alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <chrono>
#include <filesystem>

#include "bench/vergleich.hpp"
#include "kern/ablage/ablage.hpp"
#include "kern/schnittstelle/schnittstelle.hpp"
#include "kern/warteschlange/warteschlange.hpp"
#include "tests/gemeinsam/attrappen.hpp"
#include "tests/gemeinsam/datei.hpp"
#include "tests/gemeinsam/netz_attrappe.hpp"
#include "tests/gemeinsam/temp_ordner.hpp"

namespace {

using namespace kern;

// The shared fixture. `ordner` is declared first and so destroyed last, after the store and queue
// that work in it.
struct Gemeldet {
  test::TempOrdner ordner;
  std::shared_ptr<ablage::Ablage> ablage;
  std::shared_ptr<test::NetzAttrappe> netz = std::make_shared<test::NetzAttrappe>();
  std::shared_ptr<warteschlange::Warteschlange> schlange;
  std::vector<std::string> ids;

  Gemeldet() {
    for (int i = 0; i < 1000; ++i) {
      ablage::Aufnahme a;
      // The id doubles as the folder name below, and `Ablage::oeffnen` skips a record where the
      // two differ. For i = 1 it is "195a1b20001-0000000000001eef", 7919 being 1eef in hex.
      a.id = fmt::format("195a1b2{:04x}-{:016x}", i, i * 7919);
      a.beginn_ms = 1'741'338'900'000 + static_cast<std::uint64_t>(i) * 1000;
      a.spuren = {"system", "mic"};
      // Only the counts say three chunks per track; no chunk file is written, so each folder holds
      // just its record and `ausstehend` finds nothing.
      a.stuecke = {{"system", 3}, {"mic", 3}};
      a.server_id = "s-" + a.id;
      a.lokal_fertig = true;
      a.fertig_gemeldet = true;
      a.server_status = "ready";
      const auto pfad = ordner.pfad() / "aufnahmen" / a.id;
      std::filesystem::create_directories(pfad);
      test::schreiben(pfad / "aufnahme.json", a.als_datei());
      ids.push_back(a.id);
    }
    // Must come after the loop: opening is what loads the records from disk into the store.
    ablage = *ablage::Ablage::oeffnen(ordner.pfad(), std::make_shared<test::ProbeTresor>());
    // Requests go to the `netz` object, which keeps them for the check after the benchmark.
    schlange = warteschlange::Warteschlange::neu(ablage, schnittstelle::Schnittstelle::neu("http://dienst", "t", netz),
                                                 std::chrono::seconds(1), std::chrono::seconds(60),
                                                 std::chrono::seconds(5));
  }
};

// Built on the first call and shared by both benchmarks, so the pass and its reference see the
// same folders. Both fetch it before their timing loop.
Gemeldet& gemeldet() {
  static Gemeldet g;
  return g;
}

void durchlauf_1000_gemeldet(benchmark::State& state) {
  auto& g = gemeldet();
  for (auto _ : state) benchmark::DoNotOptimize(g.schlange->durchlauf());
  // Checked once after the loop, outside the timing: a single recorded request turns the result
  // into an error, as the figure would no longer be that of an idle pass.
  if (!g.netz->anfragen().empty()) state.SkipWithError("a pass over reported recordings sent a request");
}

// The reference: one `ausstehend` call per recording, which works on the file system without the
// store's lock. Handing on the sum, 0 here, keeps the calls from being optimised away.
void ordner_1000_auflisten(benchmark::State& state) {
  auto& g = gemeldet();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const auto& id : g.ids) n += g.ablage->ausstehend(id).size();
    benchmark::DoNotOptimize(n);
  }
}

BENCHMARK(durchlauf_1000_gemeldet)->Unit(benchmark::kMicrosecond);
BENCHMARK(ordner_1000_auflisten)->Unit(benchmark::kMicrosecond);

// Exists for its initialiser, which registers the pair before `main` runs. The names must equal
// those of the functions given to BENCHMARK; neither sets a byte count, so a time ratio is
// printed.
const bool registriert =
    (bench::vergleichen("Queue pass over 1,000 reported recordings vs. listing their folders", "durchlauf_1000_gemeldet",
                        "ordner_1000_auflisten"),
     true);

}  // namespace
