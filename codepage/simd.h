#pragma once
// The few vector steps the hot loops use: SSE2 on x86-64 (always there),
// plain code elsewhere.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define WEXLOR_SSE2 1
#endif

namespace wexlor::simd {

constexpr std::uint64_t kOnes8 = 0x0101010101010101ull;
constexpr std::uint64_t kHighBits8 = 0x8080808080808080ull;

inline std::uint64_t Load64(const void* p) noexcept
{
    std::uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether any byte of w is zero.
constexpr bool HasZeroByte(std::uint64_t w) noexcept { return ((w - kOnes8) & ~w & kHighBits8) != 0; }

// Whether all eight bytes of w are lead bytes of code page 936 (0x81..0xFE).
constexpr bool AllLeadBytes(std::uint64_t w) noexcept
{
    return (w & kHighBits8) == kHighBits8 && !HasZeroByte(w ^ kHighBits8) && !HasZeroByte(~w);
}

// Sixteen bytes at s that are all in 0x0E..0x7F (plain ASCII: no CR, LF
// or byte of a double-byte character) are widened to sixteen units at out.
inline bool WidenPlainAscii16(const unsigned char* s, char16_t* out) noexcept
{
#ifdef WEXLOR_SSE2
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Signed compare: bytes >= 0x80 are negative and count as below 0x0E.
    if (_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(0x0E))) != 0)
        return false;
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
    return true;
#else
    for (int k = 0; k < 16; ++k)
        if (s[k] < 0x0E || s[k] >= 0x80)
            return false;
    for (int k = 0; k < 16; ++k)
        out[k] = s[k];
    return true;
#endif
}

// Sixteen units at u that are all below 0x80 are narrowed to sixteen bytes.
inline bool NarrowAscii16(const char16_t* u, char* out) noexcept
{
#ifdef WEXLOR_SSE2
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + 8));
    const __m128i high = _mm_and_si128(_mm_or_si128(a, b), _mm_set1_epi16(static_cast<short>(0xFF80)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(a, b));
    return true;
#else
    for (int k = 0; k < 16; ++k)
        if (u[k] >= 0x80)
            return false;
    for (int k = 0; k < 16; ++k)
        out[k] = static_cast<char>(u[k]);
    return true;
#endif
}

// Sixteen bytes at s below 0x80 are copied to out, those in [first, last]
// with bit 5 flipped (a case map); false, with nothing written, when any
// byte is 0x80 or above.
inline bool FlipCaseAscii16(const unsigned char* s, unsigned char* out, unsigned char first, unsigned char last) noexcept
{
#ifdef WEXLOR_SSE2
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    if (_mm_movemask_epi8(x) != 0)
        return false;
    const __m128i in_range = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8(static_cast<char>(first - 1))),
                                           _mm_cmplt_epi8(x, _mm_set1_epi8(static_cast<char>(last + 1))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_xor_si128(x, _mm_and_si128(in_range, _mm_set1_epi8(0x20))));
    return true;
#else
    for (int k = 0; k < 16; ++k)
        if (s[k] >= 0x80)
            return false;
    for (int k = 0; k < 16; ++k)
        out[k] = (s[k] >= first && s[k] <= last) ? static_cast<unsigned char>(s[k] ^ 0x20) : s[k];
    return true;
#endif
}

// Whether the sixteen bytes at s are all below 0x80.
inline bool Ascii16(const unsigned char* s) noexcept
{
#ifdef WEXLOR_SSE2
    return _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))) == 0;
#else
    return ((Load64(s) | Load64(s + 8)) & kHighBits8) == 0;
#endif
}

}  // namespace wexlor::simd
