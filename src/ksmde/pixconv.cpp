// Tile conversion to true-colour and high-colour device formats.
#include "pixconv.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <emmintrin.h>
#define KSMDE_HAVE_SSE2 1
#endif

namespace ksmde {

void convert_to_bgr32(const uint32_t *src, uint8_t *dst) {
    if constexpr (std::endian::native == std::endian::little) {
        // Blue, green, red are the low three bytes of a little-endian word.
        for (int i = 0; i < kTilePixels; ++i, dst += 4) {
            uint32_t old;
            std::memcpy(&old, dst, 4);
            uint32_t word = (old & 0xFF000000u) | (src[i] & 0x00FFFFFFu);
            std::memcpy(dst, &word, 4);
        }
    } else {
        for (int i = 0; i < kTilePixels; ++i, dst += 4) {
            uint32_t p = src[i];
            dst[0] = static_cast<uint8_t>(p);
            dst[1] = static_cast<uint8_t>(p >> 8);
            dst[2] = static_cast<uint8_t>(p >> 16);
        }
    }
}

void convert_to_bgr24(const uint32_t *src, uint8_t *dst) {
    for (int i = 0; i < kTilePixels; ++i, dst += 3) {
        uint32_t p = src[i];
        dst[0] = static_cast<uint8_t>(p);
        dst[1] = static_cast<uint8_t>(p >> 8);
        dst[2] = static_cast<uint8_t>(p >> 16);
    }
}

void convert_to_555_plain(const uint32_t *src, uint16_t *dst) {
    for (int i = 0; i < kTilePixels; ++i) {
        uint32_t p = src[i];
        dst[i] =
            static_cast<uint16_t>(((p >> 9) & 0x7C00) | ((p >> 6) & 0x03E0) | ((p >> 3) & 0x1F));
    }
}

// Green keeps five significant bits: bit 5 of the word is always 0.
void convert_to_565_plain(const uint32_t *src, uint16_t *dst) {
    for (int i = 0; i < kTilePixels; ++i) {
        uint32_t p = src[i];
        dst[i] =
            static_cast<uint16_t>(((p >> 8) & 0xF800) | ((p >> 5) & 0x07C0) | ((p >> 3) & 0x1F));
    }
}

bool vector_conversion_available() {
#ifdef KSMDE_HAVE_SSE2
    return __builtin_cpu_supports("sse2");
#else
    return false;
#endif
}

} // namespace ksmde

#ifdef KSMDE_HAVE_SSE2
namespace {

// Four pixels to four 5-5-5 values in 32-bit lanes: the top five bits of red and blue are
// multiplied into place by one multiply-add of the 16-bit halves (blue x 8, red x 0x2000), green
// is masked in, and a shift by 6 leaves R5 << 10 | G5 << 5 | B5.
inline __m128i four_555(__m128i p) {
    const __m128i rb_mask = _mm_set1_epi32(0x00F800F8);
    const __m128i g_mask = _mm_set1_epi32(0x0000F800);
    const __m128i factors = _mm_set1_epi32(0x20000008);
    __m128i rb = _mm_madd_epi16(_mm_and_si128(p, rb_mask), factors);
    return _mm_srli_epi32(_mm_or_si128(rb, _mm_and_si128(p, g_mask)), 6);
}

template <bool Layout565> void convert_sse2(const uint32_t *src, uint16_t *dst) {
    const __m128i high = _mm_set1_epi16(0x7FE0);
    const __m128i low = _mm_set1_epi16(0x001F);
    for (int i = ksmde::kTilePixels - 8; i >= 0; i -= 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 4));
        // Every value is below 0x8000, so the signed saturation of the pack never bites.
        __m128i w = _mm_packs_epi32(four_555(a), four_555(b));
        if constexpr (Layout565)
            w = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(w, high), 1), _mm_and_si128(w, low));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + i), w);
    }
}

} // namespace
#endif

extern "C" {

void KSMroam_win32_rgb888_to_rgb555_MMX(const uint32_t *src, uint16_t *dst, int, int) {
#ifdef KSMDE_HAVE_SSE2
    convert_sse2<false>(src, dst);
#else
    ksmde::convert_to_555_plain(src, dst);
#endif
}

void KSMroam_win32_rgb888_to_rgb565_MMX(const uint32_t *src, uint16_t *dst, int, int) {
#ifdef KSMDE_HAVE_SSE2
    convert_sse2<true>(src, dst);
#else
    ksmde::convert_to_565_plain(src, dst);
#endif
}

} // extern "C"
