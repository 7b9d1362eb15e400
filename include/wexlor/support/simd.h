#pragma once
// The few vector steps the hot loops use: SSE2 on x86-64 (always there),
// plain code elsewhere. WEXLOR_NO_SIMD (the CMake option WEXLOR_SIMD=OFF)
// selects the plain code on x86-64 too, so that the tests cover it.

#include <bit>
#include <cstdint>
#include <cstring>

#if (defined(__SSE2__) || defined(_M_X64)) && !defined(WEXLOR_NO_SIMD)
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

// Widens the sixteen bytes at s to sixteen units at out and returns how
// many of them, from the first, are plain ASCII in 0x0E..0x7F (no CR, LF or
// byte of a double-byte character); only those units count.
inline unsigned WidenPlainAscii16(const unsigned char* s, char16_t* out) noexcept
{
#ifdef WEXLOR_SSE2
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(x, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(x, zero));
    // Signed compare: bytes >= 0x80 are negative and count as below 0x0E.
    const unsigned special = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(x, _mm_set1_epi8(0x0E))));
    return static_cast<unsigned>(std::countr_zero(special | 0x10000u));
#else
    unsigned k = 0;
    while (k < 16 && s[k] >= 0x0E && s[k] < 0x80) {
        out[k] = s[k];
        ++k;
    }
    return k;
#endif
}

// Whether the 32 bytes before `end` are all lead bytes of code page 936.
inline bool AllLeadBytes32(const unsigned char* end) noexcept
{
#ifdef WEXLOR_SSE2
    // As signed bytes, 0x81..0xFE are -127..-2.
    const __m128i low = _mm_set1_epi8(-128);
    const __m128i high = _mm_set1_epi8(-1);
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 32));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(end - 16));
    const __m128i ok = _mm_and_si128(_mm_and_si128(_mm_cmpgt_epi8(a, low), _mm_cmplt_epi8(a, high)),
                                     _mm_and_si128(_mm_cmpgt_epi8(b, low), _mm_cmplt_epi8(b, high)));
    return _mm_movemask_epi8(ok) == 0xFFFF;
#else
    for (int k = 1; k <= 32; ++k)
        if (end[-k] < 0x81 || end[-k] > 0xFE)
            return false;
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

// Bit k set when byte k of the 64 at s is a lead byte (0x81..0xFE).
inline std::uint64_t LeadMask64(const unsigned char* s) noexcept
{
    std::uint64_t mask = 0;
#ifdef WEXLOR_SSE2
    const __m128i low = _mm_set1_epi8(-128);
    const __m128i high = _mm_set1_epi8(-1);
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const __m128i lead = _mm_and_si128(_mm_cmpgt_epi8(x, low), _mm_cmplt_epi8(x, high));
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lead))) << (16 * k);
    }
#else
    for (int k = 0; k < 64; ++k)
        mask |= static_cast<std::uint64_t>(s[k] >= 0x81 && s[k] <= 0xFE) << k;
#endif
    return mask;
}

// Copies 64 bytes from s to out; the bytes in [first, last] whose bit is
// set in `allowed` get bit 5 flipped (a case map).
inline void FlipCaseMasked64(const unsigned char* s, unsigned char* out, unsigned char first, unsigned char last,
                             std::uint64_t allowed) noexcept
{
#ifdef WEXLOR_SSE2
    const __m128i below = _mm_set1_epi8(static_cast<char>(first - 1));
    const __m128i above = _mm_set1_epi8(static_cast<char>(last + 1));
    const __m128i select = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    const __m128i flip = _mm_set1_epi8(0x20);
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const unsigned bits = static_cast<unsigned>(allowed >> (16 * k)) & 0xFFFFu;
        // The 16 bits of `allowed` spread to 16 bytes of all ones or zeros.
        const __m128i spread = _mm_set_epi64x(static_cast<long long>((bits >> 8) * kOnes8),
                                              static_cast<long long>((bits & 0xFF) * kOnes8));
        const __m128i allowed_bytes = _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
        const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(x, below), _mm_cmplt_epi8(x, above));
        const __m128i mask = _mm_and_si128(_mm_and_si128(letters, allowed_bytes), flip);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * k), _mm_xor_si128(x, mask));
    }
#else
    for (int k = 0; k < 64; ++k) {
        const bool flip = s[k] >= first && s[k] <= last && ((allowed >> k) & 1);
        out[k] = flip ? static_cast<unsigned char>(s[k] ^ 0x20) : s[k];
    }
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

// The bytes of the sixteen at s that are zero, as a bit mask.
inline unsigned ZeroMask16(const unsigned char* s) noexcept
{
#ifdef WEXLOR_SSE2
    return static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)), _mm_setzero_si128())));
#else
    unsigned mask = 0;
    for (int k = 0; k < 16; ++k)
        mask |= s[k] == 0 ? 1u << k : 0u;
    return mask;
#endif
}

// The bytes of the 64 at s that are lead bytes (0x81..0xFE), trail bytes of
// a pair (0x40..0x7E, 0x80..0xFE), CR and LF, as four bit masks (bit k for
// byte k).
inline void CharMasks64(const unsigned char* s, std::uint64_t& lead, std::uint64_t& trail, std::uint64_t& cr,
                        std::uint64_t& lf) noexcept
{
    lead = trail = cr = lf = 0;
#ifdef WEXLOR_SSE2
    const __m128i v_lowest = _mm_set1_epi8(-128);
    const __m128i v_ff = _mm_set1_epi8(-1);
    const __m128i v_3f = _mm_set1_epi8(0x3F);
    const __m128i v_7f = _mm_set1_epi8(0x7F);
    const __m128i v_cr = _mm_set1_epi8('\r');
    const __m128i v_lf = _mm_set1_epi8('\n');
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const __m128i below_ff = _mm_cmplt_epi8(x, v_ff);  // 0x80..0xFE (signed: below -1)
        const __m128i is_lead = _mm_and_si128(_mm_cmpgt_epi8(x, v_lowest), below_ff);
        const __m128i ascii_trail = _mm_and_si128(_mm_cmpgt_epi8(x, v_3f), _mm_cmplt_epi8(x, v_7f));
        const int shift = 16 * k;
        auto bits = [](__m128i m) { return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m))); };
        lead |= bits(is_lead) << shift;
        trail |= bits(_mm_or_si128(ascii_trail, below_ff)) << shift;
        cr |= bits(_mm_cmpeq_epi8(x, v_cr)) << shift;
        lf |= bits(_mm_cmpeq_epi8(x, v_lf)) << shift;
    }
#else
    for (int k = 0; k < 64; ++k) {
        lead |= static_cast<std::uint64_t>(s[k] >= 0x81 && s[k] <= 0xFE) << k;
        trail |= static_cast<std::uint64_t>(s[k] >= 0x40 && s[k] <= 0xFE && s[k] != 0x7F) << k;
        cr |= static_cast<std::uint64_t>(s[k] == '\r') << k;
        lf |= static_cast<std::uint64_t>(s[k] == '\n') << k;
    }
#endif
}

// The bytes of the 64 at s that are LF, CR and zero, as three bit masks
// (bit k for byte k), from one load of each 16 bytes.
inline void LineBreakMasks64(const unsigned char* s, std::uint64_t& lf, std::uint64_t& cr, std::uint64_t& zero) noexcept
{
    lf = cr = zero = 0;
#ifdef WEXLOR_SSE2
    const __m128i v_lf = _mm_set1_epi8('\n');
    const __m128i v_cr = _mm_set1_epi8('\r');
    const __m128i v_zero = _mm_setzero_si128();
    for (int k = 0; k < 4; ++k) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * k));
        const int shift = 16 * k;
        lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v_lf)))) << shift;
        cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v_cr)))) << shift;
        zero |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, v_zero))))
                << shift;
    }
#else
    for (int k = 0; k < 64; ++k) {
        lf |= static_cast<std::uint64_t>(s[k] == '\n') << k;
        cr |= static_cast<std::uint64_t>(s[k] == '\r') << k;
        zero |= static_cast<std::uint64_t>(s[k] == 0) << k;
    }
#endif
}

}  // namespace wexlor::simd
