// The AAC encoder of the Windows build as it runs under Wine (FFmpeg's, statically linked): one
// 30-second chunk per track, as a multiple of real time, and its bytes.

#include <windows.h>

#include <cstdio>

#include "bench/kodieren.hpp"
#include "kern/ffmpeg/kodierer.hpp"

int main() {
  const kern::ffmpeg::Fabrik fabrik;
  int code = 0;
  for (const auto& [spur, kanaele] : {std::pair{"system", 2}, std::pair{"mic", 1}}) {
    const auto k = static_cast<std::uint16_t>(kanaele);
    bench::probe(k);
    // The first run warms the caches; the best of three counts, the machine being shared.
    (void)bench::kodieren_messen(fabrik, k);
    std::optional<bench::Kodiermessung> beste;
    for (int i = 0; i < 3; ++i) {
      const auto m = bench::kodieren_messen(fabrik, k);
      if (m && (!beste || m->x_echtzeit > beste->x_echtzeit)) beste = m;
    }
    if (!beste) {
      std::printf("AAC encoder (FFmpeg %s, Windows build under Wine), %s: failed\n", kern::ffmpeg::fassung().c_str(), spur);
      code = 1;
      continue;
    }
    std::printf("AAC encoder (FFmpeg %s, Windows build under Wine), %s track (%d ch): %.0f x real time, %zu bytes per 30 s\n",
                kern::ffmpeg::fassung().c_str(), spur, kanaele, beste->x_echtzeit, beste->bytes);
  }
  return code;
}
