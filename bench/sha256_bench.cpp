#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "bench/vergleich.hpp"
#include "kern/sha256.hpp"

namespace {

// A chunk of 30 s of AAC is well below this; 8 MiB keeps the figure about the block loop.
const std::vector<std::uint8_t>& puffer() {
  static const std::vector<std::uint8_t> daten = [] {
    std::vector<std::uint8_t> v(8u << 20);
    std::uint32_t x = 2463534242u;
    for (auto& b : v) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      b = static_cast<std::uint8_t>(x);
    }
    return v;
  }();
  return daten;
}

// The fastest way this CPU has, as every chunk is hashed.
void sha256_unser(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kern::sha256::sha256_hex(puffer()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * puffer().size()));
}

// The plain C++ way of CPUs without the SHA extensions.
void sha256_portabel(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(kern::sha256::sha256_hex(puffer(), kern::sha256::Weg::Portabel));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * puffer().size()));
}

void sha256_openssl(benchmark::State& state) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int laenge = 0;
  for (auto _ : state) {
    EVP_Digest(puffer().data(), puffer().size(), digest, &laenge, EVP_sha256(), nullptr);
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * puffer().size()));
}

BENCHMARK(sha256_unser)->Unit(benchmark::kMillisecond);
BENCHMARK(sha256_portabel)->Unit(benchmark::kMillisecond);
BENCHMARK(sha256_openssl)->Unit(benchmark::kMillisecond);

const bool registriert = (bench::vergleichen("SHA-256 ours vs. OpenSSL", "sha256_unser", "sha256_openssl"),
                          bench::vergleichen("SHA-256 portable vs. OpenSSL", "sha256_portabel", "sha256_openssl"),
                          true);

}  // namespace
