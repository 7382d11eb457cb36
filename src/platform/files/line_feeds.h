// Line feeds counted in bytes held whole, 16 bytes at a time: for the searches that skip from
// one place of a file to the next and must know the line they stand on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

// The line feeds in `text`, counted 16 bytes at a time.
inline long LineFeedsIn(std::string_view text) {
  const char* p = text.data();
  std::size_t left = text.size();
  long count = 0;
#if defined(__SSE2__)
  const __m128i feed = _mm_set1_epi8('\n');
  while (left >= 16) {
    // Each byte of `sums` counts down from 0 for its column's line feeds: 255 chunks at most.
    const std::size_t chunks = std::min<std::size_t>(left / 16, 255);
    __m128i sums = _mm_setzero_si128();
    for (std::size_t i = 0; i < chunks; ++i, p += 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      sums = _mm_add_epi8(sums, _mm_cmpeq_epi8(bytes, feed));
    }
    const __m128i totals =
        _mm_sad_epu8(_mm_sub_epi8(_mm_setzero_si128(), sums), _mm_setzero_si128());
    count += _mm_cvtsi128_si32(totals) + _mm_cvtsi128_si32(_mm_srli_si128(totals, 8));
    left -= chunks * 16;
  }
#endif
  for (; left > 0; --left, ++p) count += *p == '\n';
  return count;
}

}  // namespace quillet
