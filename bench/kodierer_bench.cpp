// FFmpeg's AAC encoder on one 30-second chunk per track, natively.

#include <benchmark/benchmark.h>

#include "bench/kodieren.hpp"
#include "kern/ffmpeg/kodierer.hpp"

namespace {

void kodieren(benchmark::State& state, std::uint16_t kanaele) {
  const kern::ffmpeg::Fabrik fabrik;
  // Builds the cached samples before the loop, so that the first iteration's time does not include
  // generating them.
  bench::probe(kanaele);
  double echtzeit = 0;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto m = bench::kodieren_messen(fabrik, kanaele);
    if (!m) {
      state.SkipWithError("Kodierer gescheitert");
      return;
    }
    // Each run yields its own multiple of real time; the counter below is their arithmetic mean,
    // while the byte count is the last run's.
    echtzeit += m->x_echtzeit;
    bytes = m->bytes;
  }
  state.counters["x_echtzeit"] = echtzeit / static_cast<double>(state.iterations());
  state.counters["bytes_je_30s"] = static_cast<double>(bytes);
}

BENCHMARK_CAPTURE(kodieren, aac_system_stereo, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(kodieren, aac_mic_mono, 1)->Unit(benchmark::kMillisecond);

}  // namespace
