// ImageWarp on wild flows: NaN, infinite and huge displacements. Their
// positions convert to cells as the AArch64 instruction converts them (NaN to
// 0, saturation at the int range) on every build, without undefined
// behaviour: this binary is built with the float-to-int cast check of
// UndefinedBehaviorSanitizer where the compiler has it, so a cast of an
// out-of-range value aborts the test. The output is compared bit for bit with
// a reference written here from the rule, in double precision and 64-bit
// integers; the source plane sits between guard values, so a read outside it
// would change a result.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "refine/float_to_int.h"
#include "refine/mv_refine.h"
#include "tests/support/float_bits.h"

namespace {

using namespace MotionVector;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();

// The hex form of a float's bits.
std::string Hex(float x) { return mv_test::Hex(mv_test::BitsOf(x)); }

TEST(WarpWildFlow, ConversionSaturatesAndMapsNanToZero)
{
    struct Case {
        float x;
        int32_t expected;
    };
    const Case cases[] = {
        {kNaN, 0},
        {-kNaN, 0},
        {kInf, kIntMax},
        {-kInf, kIntMin},
        {3e9f, kIntMax},
        {-3e9f, kIntMin},
        {2147483648.0f, kIntMax},         // 2^31, just outside
        {2147483520.0f, 2147483520},      // the float below 2^31, inside
        {-2147483648.0f, kIntMin},        // -2^31, the last value inside
        {-2147483904.0f, kIntMin},        // the float below -2^31
        {std::numeric_limits<float>::max(), kIntMax},
        {-0.75f, 0},
        {-1.5f, -1},
        {1.9999999f, 1},
        {767.0f, 767},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TruncToInt32Saturated(c.x), c.expected) << "input " << c.x << " (" << Hex(c.x) << ")";
    }
}

// The rule for one position, from scratch: truncation in double precision,
// saturated to the int range, NaN to 0; indices in 64 bits.
int64_t ReferenceCell(float position)
{
    if (std::isnan(position)) {
        return 0;
    }
    const double t = std::trunc(static_cast<double>(position));
    if (t > 2147483647.0) {
        return kIntMax;
    }
    if (t < -2147483648.0) {
        return kIntMin;
    }
    return static_cast<int64_t>(t);
}

int64_t ClampIndex(int64_t i, int last) { return i < 0 ? 0 : (i > last ? last : i); }

struct Sample {
    float value;
    float mask;
};

Sample ReferenceSample(const std::vector<float> &src, int w, int h, int r, int c, float u, float v)
{
    const float x = u + static_cast<float>(c);
    const float y = v + static_cast<float>(r);
    const bool inside = x >= 0.0f && x <= static_cast<float>(w - 1) && y >= 0.0f && y <= static_cast<float>(h - 1);
    const int64_t xi = ReferenceCell(x);
    const int64_t yi = ReferenceCell(y);
    const float fx = x - static_cast<float>(xi);
    const float fy = y - static_cast<float>(yi);
    const int64_t x0 = ClampIndex(xi, w - 1);
    const int64_t x1 = ClampIndex(xi + 1, w - 1);
    const int64_t y0 = ClampIndex(yi, h - 1);
    const int64_t y1 = ClampIndex(yi + 1, h - 1);
    const float a = (1.0f - fy) * ((1.0f - fx) * src[y0 * w + x0]);
    const float b = (1.0f - fy) * (fx * src[y0 * w + x1]);
    const float cc = fy * ((1.0f - fx) * src[y1 * w + x0]);
    const float d = fy * (fx * src[y1 * w + x1]);
    return Sample{((a + b) + cc) + d, inside ? 1.0f : 0.0f};
}

TEST(WarpWildFlow, WildPositionsFollowTheRuleInsideThePlanes)
{
    const int w = 9;
    const int h = 6;
    const int n = w * h;
    // The source between guards that no cell may reach.
    const int guard = 64;
    std::vector<float> storage(static_cast<size_t>(n + 2 * guard), 1e30f);
    std::vector<float> values(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        values[i] = 3.0f + static_cast<float>((i * 37) % 101) * 0.5f;
    }
    std::copy(values.begin(), values.end(), storage.begin() + guard);
    MvGrayIm src(w, h, w, storage.data() + guard);

    struct Wild {
        int r;
        int c;
        float u;
        float v;
    };
    const Wild wild[] = {
        {0, 0, kNaN, 0.0f},          {0, 1, 0.0f, kNaN},         {0, 2, kNaN, kNaN},
        {1, 0, kInf, 0.0f},          {1, 1, -kInf, 0.0f},        {1, 2, 0.0f, kInf},
        {1, 3, 0.0f, -kInf},         {2, 4, 3e9f, 0.0f},         {2, 5, -3e9f, 0.0f},
        {3, 6, 0.0f, 3e9f},          {3, 7, 0.0f, -3e9f},        {4, 8, 3e9f, -3e9f},
        {5, 8, -3e9f, 3e9f},         {0, 8, 2147483648.0f, 0.0f}, {5, 0, -2147483648.0f, 0.0f},
        {4, 0, -2147483904.0f, 0.0f}, {2, 0, 2147483520.0f, 0.0f}, {3, 3, 1.25f, -0.5f},
    };
    MvGrayIm flowX(w, h);
    MvGrayIm flowY(w, h);
    std::fill(flowX.data, flowX.data + n, 0.0f);
    std::fill(flowY.data, flowY.data + n, 0.0f);
    for (const Wild &p : wild) {
        flowX.data[p.r * w + p.c] = p.u;
        flowY.data[p.r * w + p.c] = p.v;
    }
    MvGrayIm dst(w, h);
    MvGrayIm mask(w, h);
    ImageWarp(dst, mask, src, flowX, flowY);

    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            const int i = r * w + c;
            const Sample expected = ReferenceSample(values, w, h, r, c, flowX.data[i], flowY.data[i]);
            SCOPED_TRACE("row " + std::to_string(r) + " column " + std::to_string(c) + ", flow " +
                         std::to_string(flowX.data[i]) + ", " + std::to_string(flowY.data[i]));
            EXPECT_EQ(Hex(dst.data[i]), Hex(expected.value));
            EXPECT_EQ(mask.data[i], expected.mask);
        }
    }
    // Every wild position is outside; the huge finite ones sample the clamped
    // corner cells with finite weights, so their values are finite.
    for (const Wild &p : wild) {
        const int i = p.r * w + p.c;
        if (p.u != 1.25f) {
            EXPECT_EQ(mask.data[i], 0.0f) << p.r << "," << p.c;
        }
    }
    EXPECT_TRUE(std::isfinite(dst.data[2 * w + 4]));
    EXPECT_TRUE(std::isfinite(dst.data[4 * w + 8]));
    EXPECT_TRUE(std::isnan(dst.data[0]));
    // Untouched positions sample themselves.
    EXPECT_EQ(dst.data[4 * w + 4], values[4 * w + 4]);
}

} // namespace
