/*
 * Runs the selected benchmarks, prints the usual console table and then one line per registered
 * pair with the ratio of its two results. Pairs arrive through `vergleichen`, which the benchmark
 * sources call from static initialisers, so the list is filled before `main` starts. During the
 * run the reporter stores one figure per benchmark name; `main` then joins pairs and figures by
 * exact name.
 */
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <map>
#include <vector>

#include "bench/vergleich.hpp"

namespace bench {
namespace {

struct Paar {
  std::string titel, unser, referenz;
};

// A function-local static is built on first call, so registration works whatever order the source
// files are initialised in.
std::vector<Paar>& paare() {
  static std::vector<Paar> liste;
  return liste;
}

struct Messwert {
  double bytes_pro_s = 0;
  double sekunden_pro_lauf = 0;
};

class Sammler : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& laeufe) override {
    ConsoleReporter::ReportRuns(laeufe);
    for (const Run& lauf : laeufe) {
      // Aggregate rows such as mean or median, and failed runs, carry no figure to compare.
      if (lauf.run_type != Run::RT_Iteration || lauf.error_occurred) continue;
      Messwert m;
      if (auto it = lauf.counters.find("bytes_per_second"); it != lauf.counters.end()) m.bytes_pro_s = it->second;
      // The adjusted time is per iteration in the benchmark's own unit; dividing makes it seconds,
      // so 2.5 ms becomes 2.5 / 1000 = 0.0025 and pairs may differ in unit.
      m.sekunden_pro_lauf = lauf.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(lauf.time_unit);
      werte[lauf.benchmark_name()] = m;
    }
  }
  std::map<std::string, Messwert> werte;
};

}  // namespace

void vergleichen(std::string titel, std::string unser, std::string referenz) {
  paare().push_back({std::move(titel), std::move(unser), std::move(referenz)});
}

}  // namespace bench

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  bench::Sammler sammler;
  benchmark::RunSpecifiedBenchmarks(&sammler);
  for (const auto& p : bench::paare()) {
    const auto a = sammler.werte.find(p.unser), b = sammler.werte.find(p.referenz);
    // A benchmark left out by a filter, or one that failed, has no entry, and its pair is dropped
    // silently.
    if (a == sammler.werte.end() || b == sammler.werte.end()) continue;
    if (a->second.bytes_pro_s > 0 && b->second.bytes_pro_s > 0) {
      fmt::print("{}: {:.1f} MiB/s, reference {:.1f} MiB/s, ratio {:.3f}\n", p.titel, a->second.bytes_pro_s / 1048576,
                 b->second.bytes_pro_s / 1048576, a->second.bytes_pro_s / b->second.bytes_pro_s);
    } else {
      // Read the other way round from the throughput ratio: here a value above 1 means ours is
      // slower.
      fmt::print("{}: time ratio {:.3f}\n", p.titel, a->second.sekunden_pro_lauf / b->second.sekunden_pro_lauf);
    }
  }
  benchmark::Shutdown();
  return 0;
}
