// The SHA-256 compression on the x86 SHA instructions: two rounds per SHA256RNDS2, the message
// schedule with SHA256MSG1/MSG2. The state is kept in the instructions' own order, ABEF and CDGH,
// across all blocks of a buffer.

#include "kern/sha256_intern.hpp"

#if defined(__x86_64__) || defined(__i386__)

#include <cpuid.h>
#include <immintrin.h>

#define KERN_SHA_ZIEL __attribute__((target("sha,sse4.1")))

namespace kern::sha256::x86 {
namespace {

// Four message words W[t..t+3] from the sixteen before them, each group of four in one register.
KERN_SHA_ZIEL inline __m128i weiter(__m128i w16, __m128i w12, __m128i w8, __m128i w4) {
  const __m128i w = _mm_add_epi32(_mm_sha256msg1_epu32(w16, w12), _mm_alignr_epi8(w4, w8, 4));
  return _mm_sha256msg2_epu32(w, w4);
}

// Four rounds with the words `w`; `abef` and `cdgh` move on by four rounds.
KERN_SHA_ZIEL inline void runden(__m128i& abef, __m128i& cdgh, __m128i w, int gruppe) {
  const __m128i wk = _mm_add_epi32(w, _mm_load_si128(reinterpret_cast<const __m128i*>(K.data() + 4 * gruppe)));
  cdgh = _mm_sha256rnds2_epu32(cdgh, abef, wk);
  abef = _mm_sha256rnds2_epu32(abef, cdgh, _mm_shuffle_epi32(wk, 0x0E));
}

}  // namespace

bool sha_erweiterung_da() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return false;
  const bool ssse3 = (c & bit_SSSE3) != 0, sse41 = (c & bit_SSE4_1) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d)) return false;
  const bool sha = (b & bit_SHA) != 0;
  return ssse3 && sse41 && sha;
}

KERN_SHA_ZIEL void bloecke(std::array<std::uint32_t, 8>& zustand, const std::uint8_t* daten, std::size_t anzahl) {
  // Big-endian words out of the bytes of each 32-bit lane.
  const __m128i WORTE = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);

  // DCBA and HGFE in memory order to ABEF and CDGH.
  __m128i dcba = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zustand.data()));
  __m128i hgfe = _mm_loadu_si128(reinterpret_cast<const __m128i*>(zustand.data() + 4));
  const __m128i cdab = _mm_shuffle_epi32(dcba, 0xB1);
  const __m128i efgh = _mm_shuffle_epi32(hgfe, 0x1B);
  __m128i abef = _mm_alignr_epi8(cdab, efgh, 8);
  __m128i cdgh = _mm_blend_epi16(efgh, cdab, 0xF0);

  for (std::size_t n = 0; n < anzahl; ++n, daten += 64) {
    const __m128i abef_vorher = abef, cdgh_vorher = cdgh;
    const auto* p = reinterpret_cast<const __m128i*>(daten);
    __m128i w0 = _mm_shuffle_epi8(_mm_loadu_si128(p), WORTE);
    __m128i w1 = _mm_shuffle_epi8(_mm_loadu_si128(p + 1), WORTE);
    __m128i w2 = _mm_shuffle_epi8(_mm_loadu_si128(p + 2), WORTE);
    __m128i w3 = _mm_shuffle_epi8(_mm_loadu_si128(p + 3), WORTE);
    runden(abef, cdgh, w0, 0);
    runden(abef, cdgh, w1, 1);
    runden(abef, cdgh, w2, 2);
    runden(abef, cdgh, w3, 3);
    // Rounds 16..63, four groups of four registers; each new group replaces the oldest.
#pragma GCC unroll 3
    for (int gruppe = 4; gruppe < 16; gruppe += 4) {
      w0 = weiter(w0, w1, w2, w3);
      runden(abef, cdgh, w0, gruppe);
      w1 = weiter(w1, w2, w3, w0);
      runden(abef, cdgh, w1, gruppe + 1);
      w2 = weiter(w2, w3, w0, w1);
      runden(abef, cdgh, w2, gruppe + 2);
      w3 = weiter(w3, w0, w1, w2);
      runden(abef, cdgh, w3, gruppe + 3);
    }
    abef = _mm_add_epi32(abef, abef_vorher);
    cdgh = _mm_add_epi32(cdgh, cdgh_vorher);
  }

  // And back: ABEF, CDGH to DCBA, HGFE.
  const __m128i feba = _mm_shuffle_epi32(abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(cdgh, 0xB1);
  dcba = _mm_blend_epi16(feba, dchg, 0xF0);
  hgfe = _mm_alignr_epi8(dchg, feba, 8);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(zustand.data()), dcba);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(zustand.data() + 4), hgfe);
}

}  // namespace kern::sha256::x86

#else

namespace kern::sha256::x86 {

bool sha_erweiterung_da() { return false; }
// Never chosen where the CPU has no SHA extensions.
void bloecke(std::array<std::uint32_t, 8>&, const std::uint8_t*, std::size_t) {}

}  // namespace kern::sha256::x86

#endif
