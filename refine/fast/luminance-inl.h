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
    // The three factors in one register (FactorsOf).
    const Factors factors = FactorsOf(0.299f, 0.587f, 0.114f, 0.0f);
    const auto luminance = [factors](Vec8 r, Vec8 g, Vec8 b) {
        return Add(Add(Mul(r, LaneOf<0>(factors)), Mul(g, LaneOf<1>(factors))), Mul(b, LaneOf<2>(factors)));
    };
    Writer out(plane);
    for (size_t i = 0; i < kPixels; i += 2 * kLanes) {
        Vec8 r[2];
        Vec8 g[2];
        Vec8 b[2];
        LoadRgb16(rgb + 3 * i, r, g, b);
        out.Put(luminance(r[0], g[0], b[0]));
        out.Put(luminance(r[1], g[1], b[1]));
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
