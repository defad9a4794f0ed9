// The guarded copies of the flow: which values the network copy replaces and
// the copy-out canonicalises, and the four-lane forms against their scalar
// twins, bit for bit, at every lane position, length and alignment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <vector>

#include "refine/flow_copy.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

constexpr uint32_t kQuietNan = 0x7FC00000u;
constexpr float kLimit = static_cast<float>(MV_NETWORK_FLOW_LIMIT_PX);
// Longer than a step of the four-lane forms (sixteen floats, on NEON
// thirty-two), shorter than two.
constexpr size_t kCopyLength = 45;

struct Value {
    const char *name;
    uint32_t bits;
};

// Values the copies must tell apart, as bit patterns.
std::vector<Value> SpecialValues()
{
    const float inf = std::numeric_limits<float>::infinity();
    return {
        {"+0", BitsOf(0.0f)},
        {"-0", BitsOf(-0.0f)},
        {"1.5", BitsOf(1.5f)},
        {"-767.25", BitsOf(-767.25f)},
        {"smallest subnormal", 0x00000001u},
        {"negative subnormal", 0x80400000u},
        {"limit", BitsOf(kLimit)},
        {"-limit", BitsOf(-kLimit)},
        {"just above the limit", BitsOf(std::nextafter(kLimit, inf))},
        {"just below -limit", BitsOf(std::nextafter(-kLimit, -inf))},
        {"300", BitsOf(300.0f)},
        {"-800", BitsOf(-800.0f)},
        {"1e6", BitsOf(1e6f)},
        {"-3e9", BitsOf(-3e9f)},
        {"1e30", BitsOf(1e30f)},
        {"largest float", BitsOf(std::numeric_limits<float>::max())},
        {"+inf", BitsOf(inf)},
        {"-inf", BitsOf(-inf)},
        {"quiet NaN", kQuietNan},
        {"negative quiet NaN (x86-64's default)", 0xFFC00000u},
        {"quiet NaN with payload", 0x7FC12345u},
        {"signalling NaN", 0x7F800001u},
        {"negative signalling NaN", 0xFFBFFFFFu},
    };
}

bool IsNan(uint32_t bits)
{
    return (bits & 0x7F800000u) == 0x7F800000u && (bits & 0x007FFFFFu) != 0;
}

// What the network copy keeps: finite values of magnitude up to the limit.
bool Kept(uint32_t bits)
{
    const float x = FloatOf(bits);
    return std::isfinite(x) && std::fabs(x) <= kLimit;
}

TEST(FlowCopy, NetworkCopyReplacesWhatIsNotAFlowValue)
{
    for (const Value &v : SpecialValues()) {
        SCOPED_TRACE(v.name);
        // The value at each place of a step and in the scalar end.
        for (size_t lane = 0; lane < kCopyLength; ++lane) {
            std::vector<float> src(kCopyLength, 2.5f);
            src[lane] = FloatOf(v.bits);
            std::vector<float> dst(kCopyLength, -1.0f);
            const size_t replaced = CopyNetworkFlow(dst.data(), src.data(), src.size());
            const bool kept = Kept(v.bits);
            EXPECT_EQ(replaced, kept ? 0u : 1u) << "lane " << lane;
            EXPECT_EQ(BitsOf(dst[lane]), kept ? v.bits : 0u) << "lane " << lane;
            for (size_t k = 0; k < src.size(); ++k) {
                if (k != lane) {
                    EXPECT_EQ(dst[k], 2.5f) << "lane " << k;
                }
            }
        }
    }
}

TEST(FlowCopy, CopyOutGivesEveryNanOneBitPattern)
{
    for (const Value &v : SpecialValues()) {
        SCOPED_TRACE(v.name);
        for (size_t lane = 0; lane < kCopyLength; ++lane) {
            std::vector<float> src(kCopyLength, 2.5f);
            src[lane] = FloatOf(v.bits);
            std::vector<float> dst(kCopyLength, -1.0f);
            CopyCanonicalNan(dst.data(), src.data(), src.size());
            EXPECT_EQ(BitsOf(dst[lane]), IsNan(v.bits) ? kQuietNan : v.bits) << "lane " << lane;
            for (size_t k = 0; k < src.size(); ++k) {
                if (k != lane) {
                    EXPECT_EQ(dst[k], 2.5f) << "lane " << k;
                }
            }
        }
    }
}

// Mostly values around the limit, with special values and random bit patterns
// (half of them beyond the limit, one in 256 NaN or infinite) mixed in sparsely
// enough that some steps of sixteen need no replacement; at offsets that
// misalign both buffers, with lengths that leave every kind of scalar end.
TEST(FlowCopy, FourLaneFormsEqualTheirScalarTwins)
{
    const std::vector<Value> specials = SpecialValues();
    mv_synthetic::Rng rng(71);
    std::vector<float> source(4099);
    for (float &x : source) {
        const uint32_t r = rng.Next();
        if (r % 64 == 0) {
            x = FloatOf(specials[(r >> 8) % specials.size()].bits);
        } else if (r % 64 == 1) {
            x = FloatOf(rng.Next());
        } else {
            x = rng.Uniform(-4100.0f, 4100.0f);
        }
    }
    for (size_t srcOffset : {0u, 1u, 3u}) {
        for (size_t dstOffset : {0u, 2u}) {
            for (size_t count : {0u, 1u, 3u, 4u, 5u, 15u, 16u, 17u, 31u, 33u, 64u, 4093u, 4096u}) {
                SCOPED_TRACE(testing::Message() << "src +" << srcOffset << ", dst +" << dstOffset << ", count "
                                                << count);
                const float *src = source.data() + srcOffset;
                std::vector<float> lanes(count + dstOffset + 1, -7.0f);
                std::vector<float> scalar(lanes);
                const size_t replaced = CopyNetworkFlow(lanes.data() + dstOffset, src, count);
                EXPECT_EQ(replaced, CopyNetworkFlowScalar(scalar.data() + dstOffset, src, count));
                EXPECT_TRUE(SameBits(scalar, lanes));
                size_t expected = 0;
                for (size_t k = 0; k < count; ++k) {
                    expected += Kept(BitsOf(src[k])) ? 0 : 1;
                }
                EXPECT_EQ(replaced, expected);

                std::vector<float> canonical(count + dstOffset + 1, -7.0f);
                std::vector<float> canonicalScalar(canonical);
                CopyCanonicalNan(canonical.data() + dstOffset, src, count);
                CopyCanonicalNanScalar(canonicalScalar.data() + dstOffset, src, count);
                EXPECT_TRUE(SameBits(canonicalScalar, canonical));
            }
        }
    }
}

} // namespace
} // namespace mv_refine_test
