// The luminance of PostProcessMain's frames, eight pixels at a time:
// (red x 0.299 + green x 0.587) + blue x 0.114 of the three bytes of each
// pixel, as the one-by-one loop of post_process.cpp computes it.
//
// Compiled once per kernel target: include only from a kernels_*.cpp file.
namespace MotionVector {
namespace fast {
namespace MV_KERNEL_TARGET {

inline void Luminance(const uint8_t *rgb, float *plane)
{
    constexpr size_t kPixels = static_cast<size_t>(kWidth) * kHeight;
    static_assert(kPixels % kLanes == 0, "whole vectors");
#if MV_SIMD_NEON
    // Sixteen pixels a step: NEON deals out 48 bytes in one load.
    static_assert(kPixels % (2 * kLanes) == 0, "whole steps");
    const Splat redOf = SplatOf(0.299f);
    const Splat greenOf = SplatOf(0.587f);
    const Splat blueOf = SplatOf(0.114f);
    Writer out(plane);
    for (size_t i = 0; i < kPixels; i += 2 * kLanes) {
        Vec8 r[2];
        Vec8 g[2];
        Vec8 b[2];
        LoadRgb16(rgb + 3 * i, r, g, b);
        out.Put(Add(Add(Mul(r[0], redOf), Mul(g[0], greenOf)), Mul(b[0], blueOf)));
        out.Put(Add(Add(Mul(r[1], redOf), Mul(g[1], greenOf)), Mul(b[1], blueOf)));
    }
#else
    const Vec8 red = Set1(0.299f);
    const Vec8 green = Set1(0.587f);
    const Vec8 blue = Set1(0.114f);
    for (size_t i = 0; i < kPixels; i += kLanes) {
        Vec8 r;
        Vec8 g;
        Vec8 b;
        LoadRgb8(rgb + 3 * i, r, g, b);
        Store(plane + i, Add(Add(Mul(r, red), Mul(g, green)), Mul(b, blue)));
    }
#endif
}

} // namespace MV_KERNEL_TARGET
} // namespace fast
} // namespace MotionVector
