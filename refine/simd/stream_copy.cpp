#include "refine/simd/stream_copy.h"

#include "refine/simd/simd_config.h"

#if MV_SIMD_NEON
#include <arm_neon.h>
#elif MV_SIMD_SSE
#include <emmintrin.h>
#endif

namespace MotionVector {
namespace simd {
namespace {

// Streaming stores are 16 bytes wide; SSE2 needs them aligned to that, and
// STNP is fastest so. The ends of a buffer go through the scalar twins.
constexpr uintptr_t STORE_ALIGN = 16;
constexpr size_t COPY_BLOCK = 64;   // bytes per step of StreamCopy
constexpr size_t CONVERT_BLOCK = 16; // bytes (and floats) per step of StreamBytesToFloats

// How many bytes lie between `p` and the next 16-byte boundary (0 when aligned).
size_t BytesToAlignment(const void *p)
{
    return static_cast<size_t>((STORE_ALIGN - reinterpret_cast<uintptr_t>(p) % STORE_ALIGN) % STORE_ALIGN);
}

#if MV_SIMD_SSE

inline void StreamBlock(uint8_t *dst, const uint8_t *src)
{
    const __m128i *in = reinterpret_cast<const __m128i *>(src);
    __m128i *out = reinterpret_cast<__m128i *>(dst);
    const __m128i a = _mm_loadu_si128(in);
    const __m128i b = _mm_loadu_si128(in + 1);
    const __m128i c = _mm_loadu_si128(in + 2);
    const __m128i d = _mm_loadu_si128(in + 3);
    _mm_stream_si128(out, a);
    _mm_stream_si128(out + 1, b);
    _mm_stream_si128(out + 2, c);
    _mm_stream_si128(out + 3, d);
}

inline void ConvertBlock(float *dst, const uint8_t *src)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    _mm_stream_ps(dst, _mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)));
    _mm_stream_ps(dst + 4, _mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)));
    _mm_stream_ps(dst + 8, _mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)));
    _mm_stream_ps(dst + 12, _mm_cvtepi32_ps(_mm_unpackhi_epi16(high, zero)));
}

// Streaming stores are weakly ordered; the fence puts them before everything
// the thread does afterwards.
inline void FinishStreaming()
{
    _mm_sfence();
}

#elif MV_SIMD_NEON

// STNP of two q registers: 32 bytes at `dst`, a non-temporal hint. There is no
// intrinsic for it.
inline void StorePairNonTemporal(void *dst, uint8x16_t first, uint8x16_t second)
{
    __asm__ volatile("stnp %q0, %q1, [%2]" : : "w"(first), "w"(second), "r"(dst) : "memory");
}

inline void StreamBlock(uint8_t *dst, const uint8_t *src)
{
    const uint8x16_t a = vld1q_u8(src);
    const uint8x16_t b = vld1q_u8(src + 16);
    const uint8x16_t c = vld1q_u8(src + 32);
    const uint8x16_t d = vld1q_u8(src + 48);
    StorePairNonTemporal(dst, a, b);
    StorePairNonTemporal(dst + 32, c, d);
}

inline uint8x16_t FloatsOf(uint16x4_t values)
{
    return vreinterpretq_u8_f32(vcvtq_f32_u32(vmovl_u16(values)));
}

inline void ConvertBlock(float *dst, const uint8_t *src)
{
    const uint8x16_t bytes = vld1q_u8(src);
    const uint16x8_t low = vmovl_u8(vget_low_u8(bytes));
    const uint16x8_t high = vmovl_u8(vget_high_u8(bytes));
    StorePairNonTemporal(dst, FloatsOf(vget_low_u16(low)), FloatsOf(vget_high_u16(low)));
    StorePairNonTemporal(dst + 8, FloatsOf(vget_low_u16(high)), FloatsOf(vget_high_u16(high)));
}

// STNP stores keep program order for the issuing thread like ordinary stores;
// nothing to wait for.
inline void FinishStreaming() {}

#endif

// dst[k] from src[k] for k below count: the elements up to the first 16-byte
// boundary of dst and those after the last whole block through `scalar`,
// the blocks of kBlock elements between through `block`, then the fence.
template <size_t kBlock, typename Out, typename In, typename Block, typename Scalar>
void StreamInBlocks(Out *dst, const In *src, size_t count, Block block, Scalar scalar)
{
    size_t head = BytesToAlignment(dst) / sizeof(Out);
    if (head > count) {
        head = count;
    }
    scalar(dst, src, head);
    size_t k = head;
    for (; count - k >= kBlock; k += kBlock) {
        block(dst + k, src + k);
    }
    FinishStreaming();
    scalar(dst + k, src + k, count - k);
}

} // namespace

void StreamCopy(void *dst, const void *src, size_t bytes)
{
    StreamInBlocks<COPY_BLOCK>(static_cast<uint8_t *>(dst), static_cast<const uint8_t *>(src), bytes, StreamBlock,
                               StreamCopyScalar);
}

void StreamCopyScalar(void *dst, const void *src, size_t bytes)
{
    uint8_t *out = static_cast<uint8_t *>(dst);
    const uint8_t *in = static_cast<const uint8_t *>(src);
    for (size_t k = 0; k < bytes; k++) {
        out[k] = in[k];
    }
}

void StreamBytesToFloats(float *dst, const uint8_t *src, size_t count)
{
    // A float pointer off its natural alignment can never reach a 16-byte one.
    if (reinterpret_cast<uintptr_t>(dst) % sizeof(float) != 0) {
        BytesToFloatsScalar(dst, src, count);
        return;
    }
    StreamInBlocks<CONVERT_BLOCK>(dst, src, count, ConvertBlock, BytesToFloatsScalar);
}

void BytesToFloatsScalar(float *dst, const uint8_t *src, size_t count)
{
    for (size_t k = 0; k < count; k++) {
        dst[k] = static_cast<float>(src[k]);
    }
}

} // namespace simd
} // namespace MotionVector
