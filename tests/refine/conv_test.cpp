// Separable convolution: kernel preparation, dispatch and its log lines,
// border handling on short rows and columns, padding, the generic passes and
// the four-lane passes against their scalar twins.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "refine/mv_conv.h"
#include "refine/mv_refine.h"
#include "refine_test_util.h"
#include "synthetic_scene.h"

namespace mv_refine_test {
namespace {

// Half tables run from the centre outwards. As antisymmetric kernels they expand so that the tap
// at distance k before the centre takes half[k] and the tap at distance k after it takes -half[k].
// Here the entries are 0, -2/3 and 1/12, so the five taps read 1/12, -2/3, -0, 2/3, -1/12. Writing
// the values as bit patterns fixes their exact rounding, which the bit comparisons below rely on.
const float kDeriv5Half[] = {0.0f, FloatOf(0xBF2AAAABu), FloatOf(0x3DAAAAABu)};
// Expands to -0.5, -0, 0.5, the central difference (s[x+1] - s[x-1]) / 2.
const float kDeriv3Half[] = {0.0f, -0.5f};

// A NaN pattern no pass produces: marks elements not written.
const float kUnwritten = FloatOf(0x7FBADBADu);

// The first argument counts the taps on one side, so the half table must hold one entry more than
// that. Passing false asks for the negated mirror image that a derivative needs.
void PrepareDeriv5(MvConv &conv) { conv.PrepairConv(2, kDeriv5Half, false); }
void PrepareDeriv3(MvConv &conv) { conv.PrepairConv(1, kDeriv3Half, false); }

// Sigma decides the order: GenerateGaussianFilter reports the half length through its second
// argument, and that becomes the kernel's order. A failed ASSERT leaves this helper alone and not
// the calling test, which then carries on with the kernel as it is.
void PrepareGaussian(MvConv &conv, float sigma)
{
    int halfLength = 0;
    float *half = MvRefine::GenerateGaussianFilter(sigma, halfLength);
    ASSERT_NE(half, nullptr);
    conv.PrepairConv(halfLength, half, true);
    // The array has to be released here with delete[], before any pass runs, so the kernel must
    // not need it once PrepairConv has returned.
    delete[] half;
    ASSERT_TRUE(conv.isReady);
}

// Clamp-to-edge correlation computed in double from the kernel's taps: the
// definition the passes implement, up to the rounding of their sums.
// Output position x may lie beyond the samples (padding).
double ReferenceAt(const MvConv &conv, const std::vector<float> &samples, int x)
{
    // The samples must not be empty, because an index can then not be clamped into range.
    const int n = static_cast<int>(samples.size());
    double sum = 0.0;
    for (int j = 0; j <= 2 * conv.order; ++j) {
        int k = x + j - conv.order;
        // Positions beyond either end repeat the end sample. With four samples and order 2, x = 0
        // reads indices 0, 0, 0, 1, 2. With seven samples and order 1, the padding position x = 7
        // reads index 6 three times.
        k = k < 0 ? 0 : (k > n - 1 ? n - 1 : k);
        // Widening the tap before the product keeps both product and sum in double, so the
        // rounding seen in a comparison comes from the pass under test.
        sum += static_cast<double>(conv.coeffs[j]) * samples[k];
    }
    return sum;
}

// Gives one result per sample, using the kernel's own float taps. A wrong tap would therefore go
// unnoticed here, which is why the MvConvPrepare tests check the taps separately.
std::vector<double> ReferenceFilter(const MvConv &conv, const std::vector<float> &samples)
{
    std::vector<double> out(samples.size());
    for (size_t x = 0; x < samples.size(); ++x) {
        out[x] = ReferenceAt(conv, samples, static_cast<int>(x));
    }
    return out;
}

// Checks the expansion bit for bit, since == would accept +0 where the centre tap has to be -0.
// Below the centre, coeffs_accu[j] is the sum of taps 0 to j; above it, the sum of taps j to the
// last. Under clamping these are the combined weights of neighbouring taps that all land on the
// same edge sample.
TEST(MvConvPrepare, DerivativeTablesGiveTheTapsAndBorderSums)
{
    MvConv conv5;
    PrepareDeriv5(conv5);
    ASSERT_TRUE(conv5.isReady);
    EXPECT_EQ(conv5.order, 2);
    const uint32_t taps5[] = {0x3DAAAAABu, 0xBF2AAAABu, 0x80000000u, 0x3F2AAAABu, 0xBDAAAAABu};
    for (int j = 0; j < 5; ++j) {
        EXPECT_EQ(BitsOf(conv5.coeffs[j]), taps5[j]) << "tap " << j;
    }
    // The prefix sums are formed in float, like the values they are compared with: 1/12 and 1/12 -
    // 2/3 = -7/12. Antisymmetry makes the sums on the far side their negatives, for example 2/3 -
    // 1/12 = 7/12 at index 3.
    const float prefix0 = conv5.coeffs[0];
    const float prefix1 = conv5.coeffs[0] + conv5.coeffs[1];
    EXPECT_EQ(BitsOf(conv5.coeffs_accu[0]), BitsOf(prefix0));
    EXPECT_EQ(BitsOf(conv5.coeffs_accu[1]), BitsOf(prefix1));
    EXPECT_EQ(BitsOf(conv5.coeffs_accu[3]), BitsOf(-prefix1));
    EXPECT_EQ(BitsOf(conv5.coeffs_accu[4]), BitsOf(-prefix0));

    MvConv conv3;
    PrepareDeriv3(conv3);
    ASSERT_TRUE(conv3.isReady);
    EXPECT_EQ(BitsOf(conv3.coeffs[0]), BitsOf(-0.5f));
    EXPECT_EQ(BitsOf(conv3.coeffs[1]), 0x80000000u) << "the antisymmetric centre is negative zero";
    EXPECT_EQ(BitsOf(conv3.coeffs[2]), BitsOf(0.5f));
    EXPECT_EQ(conv3.coeffs_accu[0], -0.5f);
    EXPECT_EQ(conv3.coeffs_accu[2], 0.5f);
}

TEST(MvConvPrepare, SymmetricKernelMirrorsItsHalf)
{
    // Powers of two keep every tap and partial sum exact in float, so plain equality is enough.
    // For example, entry 2 of the sums is 0.0625 + 0.125 + 0.25 = 0.4375.
    const float half[] = {0.5f, 0.25f, 0.125f, 0.0625f};
    MvConv conv;
    conv.PrepairConv(3, half, true);
    ASSERT_TRUE(conv.isReady);
    const float taps[] = {0.0625f, 0.125f, 0.25f, 0.5f, 0.25f, 0.125f, 0.0625f};
    // The 0 in the middle is a filler: the centre has no border sum to compare, and the checks
    // below skip index 3.
    const float accu[] = {0.0625f, 0.1875f, 0.4375f, 0.0f, 0.4375f, 0.1875f, 0.0625f};
    for (int j = 0; j < 7; ++j) {
        EXPECT_EQ(conv.coeffs[j], taps[j]) << "tap " << j;
    }
    EXPECT_EQ(conv.coeffs_accu[0], accu[0]);
    EXPECT_EQ(conv.coeffs_accu[1], accu[1]);
    EXPECT_EQ(conv.coeffs_accu[2], accu[2]);
    EXPECT_EQ(conv.coeffs_accu[4], accu[4]);
    EXPECT_EQ(conv.coeffs_accu[5], accu[5]);
    EXPECT_EQ(conv.coeffs_accu[6], accu[6]);
}

TEST(MvConvPrepare, FailuresLogAndLeaveTheKernelNotReady)
{
    struct Case {
        const char *name;
        int order;
        bool nullCoefficients;
        const char *line;
    };
    const Case cases[] = {
        {"negative order", -1, false, "Allocate buffer fail, coeffs or coeffs_accu is null pointer"},
        {"very negative order", -1000, false, "Allocate buffer fail, coeffs or coeffs_accu is null pointer"},
        {"no coefficients", 2, true, "halfCoeffs is nullptr!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A kernel that was ready before must not stay ready after a failed
        // preparation: its old taps are gone.
        MvConv conv;
        // Starting from a ready kernel shows that the failed call itself clears isReady, which a
        // newly constructed kernel could not show.
        PrepareDeriv5(conv);
        ASSERT_TRUE(conv.isReady);
        // Capturing starts after the successful preparation, so the first Take holds what the
        // failing call logged. That Take also empties the log, which lets the later one expect
        // just the two lines of the refused passes.
        LogLines log;
        conv.PrepairConv(c.order, c.nullCoefficients ? nullptr : kDeriv5Half, false);
        EXPECT_FALSE(conv.isReady);
        EXPECT_EQ(NonDebug(log.Take()), std::vector<std::string>{std::string("E ") + c.line});

        PaddedPlane src(8, 5, 8, 3.0f);
        PaddedPlane dst(8, 5, 8, -7.0f);
        conv.ConvHoriz(dst.plane, src.plane);
        conv.ConvVert(dst.plane, src.plane);
        EXPECT_EQ(NonDebug(log.Take()), (std::vector<std::string>{"E isReady is false", "E isReady is false"}));
        // 40 is the stride of 8 times 5 rows, so the comparison covers the whole destination: a
        // refused pass must not write a single element.
        EXPECT_EQ(dst.storage, std::vector<float>(40, -7.0f));
    }
}

TEST(MvConvDispatch, OrdersLogTheirTraceAndReachTheirPass)
{
    struct Case {
        int order;
        const char *horizontal;  // nullptr: no line
        const char *vertical;
    };
    const Case cases[] = {
        {2, "JCC2h, order=2", "JCC2, order=2"},
        {1, "JCC1h, order=1", "JCC1 order=1"},
        {3, nullptr, "JCC error, order=3"},
        {0, nullptr, "JCC error, order=0"},
    };
    // Four entries are enough for order 3, the largest here; smaller orders use the leading ones.
    // The taps need not sum to 1, as the reference takes its weights from the prepared kernel.
    const float half[] = {0.4f, 0.2f, 0.1f, 0.05f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.order);
        MvConv conv;
        conv.PrepairConv(c.order, half, true);
        ASSERT_TRUE(conv.isReady);
        PaddedPlane src(12, 9, 12, 0.0f);
        std::vector<float> values = mv_synthetic::RandomPlane(c.order + 11, 108, 0.0f, 255.0f);
        src.Set(values);
        PaddedPlane horiz(12, 9, 12, -1.0f);
        PaddedPlane vert(12, 9, 12, -1.0f);
        LogLines log;
        // The log is taken after each direction, so a line can be attributed to the pass that
        // wrote it. The filtered values are then checked for all four orders, including 3 and 0:
        // their vertical trace reads as an error, yet it is a Debug line and the plane is still
        // filtered.
        conv.ConvHoriz(horiz.plane, src.plane);
        std::vector<Line> lines = log.Take();
        if (c.horizontal == nullptr) {
            EXPECT_TRUE(lines.empty());
        } else {
            ASSERT_EQ(lines.size(), 1u);
            EXPECT_EQ(lines[0].level, Level::Debug);
            EXPECT_EQ(lines[0].text, c.horizontal);
        }
        conv.ConvVert(vert.plane, src.plane);
        lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, Level::Debug);
        EXPECT_EQ(lines[0].text, c.vertical);
        // Row 4 and column 5 filtered as the definition says.
        std::vector<float> row(values.begin() + 48, values.begin() + 60);
        std::vector<double> rowRef = ReferenceFilter(conv, row);
        std::vector<float> column;
        for (int y = 0; y < 9; ++y) {
            column.push_back(values[y * 12 + 5]);
        }
        std::vector<double> columnRef = ReferenceFilter(conv, column);
        for (int x = 0; x < 12; ++x) {
            EXPECT_NEAR(horiz.storage[48 + x], rowRef[x], 1e-4) << "x " << x;
        }
        for (int y = 0; y < 9; ++y) {
            EXPECT_NEAR(vert.storage[y * 12 + 5], columnRef[y], 1e-4) << "y " << y;
        }
    }
}

// Each entry point has to test readiness for itself, because the fast passes can be called without
// going through ConvHoriz or ConvVert. The free functions word their line differently from the
// members.
TEST(MvConvDispatch, NotReadyKernelLogsOnlyItsOwnLine)
{
    MvConv conv;
    PaddedPlane src(8, 5, 8, 1.0f);
    PaddedPlane dst(8, 5, 8, 42.0f);
    // All the cases share this destination, so a stray write by one call also shows up in the
    // cases after it.
    const std::vector<float> untouched = dst.storage;
    struct Case {
        const char *name;
        std::function<void()> call;
        const char *line;
    };
    const Case cases[] = {
        {"GrayImageConvHoriz", [&] { GrayImageConvHoriz(dst.plane, src.plane, conv); }, "E conv is not ready"},
        {"GrayImageConvVert", [&] { GrayImageConvVert(dst.plane, src.plane, conv); }, "E conv is not ready"},
        {"ConvHoriz", [&] { conv.ConvHoriz(dst.plane, src.plane); }, "E isReady is false"},
        {"ConvVert", [&] { conv.ConvVert(dst.plane, src.plane); }, "E isReady is false"},
        {"ConvHorizFast3", [&] { conv.ConvHorizFast3(dst.plane, src.plane); }, "E isReady is false"},
        {"ConvHorizFast5", [&] { conv.ConvHorizFast5(dst.plane, src.plane); }, "E isReady is false"},
        {"ConvVertFast3", [&] { conv.ConvVertFast3(dst.plane, src.plane); }, "E isReady is false"},
        {"ConvVertFast5", [&] { conv.ConvVertFast5(dst.plane, src.plane); }, "E isReady is false"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LogLines log;
        c.call();
        std::vector<Line> lines = log.Take();
        EXPECT_EQ(NonDebug(lines), std::vector<std::string>{c.line});
        // Counting the Debug lines too proves that the readiness test comes before any trace line
        // of the dispatch.
        EXPECT_EQ(lines.size(), 1u);
        EXPECT_EQ(dst.storage, untouched);
    }
}

// The row 1, 2, 4, 8: three-tap central differences, and the five-tap
// derivative (s[x-2] - 8 s[x-1] + 8 s[x+1] - s[x+2]) / 12 with clamped ends.
TEST(MvConvBorders, ShortRowsAndColumnsClampToTheEdge)
{
    struct Case {
        const char *name;
        int order;
        std::vector<double> expected;
    };
    // Worked from the row 1, 2, 4, 8 with its ends repeated. Three taps at x = 0 give (2 - 1) / 2
    // = 0.5 and at x = 3 give (8 - 4) / 2 = 2. Five taps at x = 0 give (1 - 8 + 16 - 4) / 12 =
    // 5/12 and at x = 3 give (2 - 32 + 64 - 8) / 12 = 26/12.
    const Case cases[] = {
        {"three taps", 1, {0.5, 1.5, 3.0, 2.0}},
        {"five taps", 2, {5.0 / 12, 17.0 / 12, 41.0 / 12, 26.0 / 12}},
    };
    const float values[] = {1.0f, 2.0f, 4.0f, 8.0f};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MvConv conv;
        c.order == 1 ? PrepareDeriv3(conv) : PrepareDeriv5(conv);
        // Four samples are too few for five taps to fit anywhere, so each output clamps on one
        // side and a pass that assumes an interior would fail here.
        PaddedPlane row(4, 1, 4, 0.0f);
        std::memcpy(row.storage.data(), values, sizeof values);
        PaddedPlane rowOut(4, 1, 4, -1.0f);
        conv.ConvHoriz(rowOut.plane, row.plane);
        // A 4 x 4 plane whose rows hold 1, 2, 4 and 8.
        PaddedPlane columns(4, 4, 4, 0.0f);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                columns.storage[y * 4 + x] = values[y];
            }
        }
        PaddedPlane columnsOut(4, 4, 4, -1.0f);
        conv.ConvVert(columnsOut.plane, columns.plane);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(rowOut.storage[k], c.expected[k], 1e-6) << "x " << k;
            for (int x = 0; x < 4; ++x) {
                EXPECT_NEAR(columnsOut.storage[k * 4 + x], c.expected[k], 1e-6) << "row " << k;
            }
        }
        if (c.order == 1) {
            // Halves and sums of small integers are exact.
            EXPECT_EQ(rowOut.storage, std::vector<float>({0.5f, 1.5f, 3.0f, 2.0f}));
        }
    }
}

TEST(MvConvBorders, ConstantPlane)
{
    const float constant = 137.37f;
    // The spacing of floats at the constant, 2^-16 for values from 128 to 256, so the tolerances
    // below scale with the sample and not with the result near zero.
    const float ulp = std::nextafter(constant, 1000.0f) - constant;
    PaddedPlane src(20, 9, 20, constant);
    struct Case {
        const char *name;
        std::function<void(MvConv &)> prepare;
        bool vertical;
        bool exactZero;
    };
    // A derivative of a constant is zero, but whether it is exactly zero depends on the order in
    // which a pass adds its terms. Three cases must give +0 in every bit, so even -0 fails; the
    // five-tap column pass may leave a residue of up to four ulps.
    const Case cases[] = {
        {"derivConv3 rows", PrepareDeriv3, false, true},
        {"derivConv3 columns", PrepareDeriv3, true, true},
        {"derivConv5 rows", PrepareDeriv5, false, true},
        {"derivConv5 columns", PrepareDeriv5, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MvConv conv;
        c.prepare(conv);
        PaddedPlane dst(20, 9, 20, -1.0f);
        c.vertical ? conv.ConvVert(dst.plane, src.plane) : conv.ConvHoriz(dst.plane, src.plane);
        for (size_t i = 0; i < dst.storage.size(); ++i) {
            if (c.exactZero) {
                ASSERT_EQ(BitsOf(dst.storage[i]), 0u) << "index " << i << " value " << dst.storage[i];
            } else {
                ASSERT_LE(std::fabs(dst.storage[i]), 4 * ulp) << "index " << i;
            }
        }
    }
    for (float sigma : {0.3f, 0.5f, 1.0f}) {
        SCOPED_TRACE(sigma);
        MvConv gauss;
        // A Gaussian's taps sum to 1 up to rounding, so the constant must come back, also at the
        // borders where several taps share the edge sample.
        PrepareGaussian(gauss, sigma);
        PaddedPlane rows(20, 9, 20, -1.0f);
        PaddedPlane columns(20, 9, 20, -1.0f);
        gauss.ConvHoriz(rows.plane, src.plane);
        gauss.ConvVert(columns.plane, src.plane);
        for (size_t i = 0; i < src.storage.size(); ++i) {
            ASSERT_NEAR(rows.storage[i], constant, 4 * ulp) << "index " << i;
            ASSERT_NEAR(columns.storage[i], constant, 4 * ulp) << "index " << i;
        }
    }
}

TEST(MvConvBorders, OrderZeroScalesEverySample)
{
    const float k = 1.5f;
    const std::vector<float> values = mv_synthetic::RandomPlane(5, 8 * 6, -100.0f, 100.0f);
    for (bool symmetric : {true, false}) {
        SCOPED_TRACE(symmetric);
        MvConv conv;
        // Order 0 reads a single coefficient, so the address of one float serves as the table.
        conv.PrepairConv(0, &k, symmetric);
        ASSERT_TRUE(conv.isReady);
        PaddedPlane src(8, 6, 8, 0.0f);
        src.Set(values);
        PaddedPlane rows(8, 6, 8, -1.0f);
        PaddedPlane columns(8, 6, 8, -1.0f);
        LogLines log;
        conv.ConvHoriz(rows.plane, src.plane);
        EXPECT_TRUE(log.Take().empty());
        conv.ConvVert(columns.plane, src.plane);
        std::vector<Line> lines = log.Take();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, Level::Debug);
        EXPECT_EQ(lines[0].text, "JCC error, order=0");
        // The antisymmetric expansion negates the centre as well, so 1.5 becomes a tap of -1.5.
        // One product is rounded once in either calculation, which allows exact comparison.
        const float factor = symmetric ? k : -k;
        for (size_t i = 0; i < values.size(); ++i) {
            EXPECT_EQ(rows.storage[i], factor * values[i]) << "index " << i;
            EXPECT_EQ(columns.storage[i], factor * values[i]) << "index " << i;
        }
    }
}

// Width 7 in a stride of 8: the four-lane passes cover the padding element,
// the generic passes leave it alone.
TEST(MvConvPadding, WidthSevenStrideEight)
{
    const int h = 9;
    const float sentinel = -999.0f;
    struct Case {
        const char *name;
        float sigma;  // Gaussian of order 1 (0.3), 2 (0.5) or 3 (0.7)
        bool vertical;
    };
    const Case cases[] = {
        {"order 1 rows", 0.3f, false}, {"order 2 rows", 0.5f, false}, {"order 3 rows", 0.7f, false},
        {"order 1 columns", 0.3f, true}, {"order 2 columns", 0.5f, true}, {"order 3 columns", 0.7f, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MvConv conv;
        PrepareGaussian(conv, c.sigma);
        PaddedPlane src(7, h, 8, 0.0f);
        // Eight values per row fill the padding too, with data unrelated to the row. A pass that
        // took a padding element for a neighbour would miss the reference.
        src.Set(mv_synthetic::RandomPlane(3, 8 * h, 0.0f, 255.0f));
        // The references must come from this copy, because the row passes of order 1 and 2
        // overwrite the padding of their source.
        const std::vector<float> before = src.storage;
        PaddedPlane dst(7, h, 8, sentinel);
        c.vertical ? conv.ConvVert(dst.plane, src.plane) : conv.ConvHoriz(dst.plane, src.plane);
        const bool generic = conv.order > 2;
        for (int y = 0; y < h; ++y) {
            const float *s = &src.storage[y * 8];
            const float *d = &dst.storage[y * 8];
            if (generic) {
                EXPECT_EQ(d[7], sentinel) << "row " << y;
                EXPECT_EQ(s[7], before[y * 8 + 7]) << "row " << y;
            } else if (!c.vertical) {
                // The source's padding takes the row's last sample, and the
                // destination's padding the clamp result there.
                EXPECT_EQ(s[7], s[6]) << "row " << y;
                std::vector<float> real(before.begin() + y * 8, before.begin() + y * 8 + 7);
                EXPECT_NEAR(d[7], ReferenceAt(conv, real, 7), 1e-3) << "row " << y;
            } else {
                EXPECT_EQ(s[7], before[y * 8 + 7]) << "row " << y;
                // A four-lane column pass treats the padding as one more column, so the expected
                // values come from the source's own padding elements and not from the row's last
                // sample.
                std::vector<float> column;
                for (int r = 0; r < h; ++r) {
                    column.push_back(before[r * 8 + 7]);
                }
                EXPECT_NEAR(d[7], ReferenceFilter(conv, column)[y], 1e-3) << "row " << y;
            }
            std::vector<float> row(before.begin() + y * 8, before.begin() + y * 8 + 7);
            std::vector<double> ref = ReferenceFilter(conv, row);
            if (!c.vertical) {
                for (int x = 0; x < 7; ++x) {
                    EXPECT_NEAR(d[x], ref[x], 1e-3) << "row " << y << " x " << x;
                }
            }
        }
    }
}

// Summation order of the generic passes: taps in decreasing j along rows and
// in increasing j along columns. With all taps 1 and the samples 1e8, -1e8 and
// five ones, the first order absorbs the ones into -1e8 and leaves 8, the
// second cancels first and leaves 5.
TEST(MvConvGeneric, SummationOrderOfRowsAndColumns)
{
    const float ones[] = {1.0f, 1.0f, 1.0f, 1.0f};
    MvConv conv;
    conv.PrepairConv(3, ones, true);
    ASSERT_TRUE(conv.isReady);
    // Floats near 1e8 are 8 apart. Along the row the ones add up to 5 first, and -1e8 + 5 rounds
    // to -99999992, so adding 1e8 leaves 8. Down the column 1e8 - 1e8 is 0 and the ones then give
    // exactly 5. Changing the order of either loop changes these results.
    const float samples[] = {1e8f, -1e8f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    PaddedPlane row(7, 1, 8, 0.0f);
    std::memcpy(row.storage.data(), samples, sizeof samples);
    PaddedPlane rowOut(7, 1, 8, 0.0f);
    conv.ConvHoriz(rowOut.plane, row.plane);
    // Position 3 is the one output whose seven taps meet seven different samples without clamping.
    EXPECT_EQ(rowOut.storage[3], 8.0f);

    PaddedPlane column(4, 7, 4, 0.0f);
    for (int y = 0; y < 7; ++y) {
        column.storage[y * 4 + 2] = samples[y];
    }
    PaddedPlane columnOut(4, 7, 4, 0.0f);
    conv.ConvVert(columnOut.plane, column.plane);
    EXPECT_EQ(columnOut.storage[3 * 4 + 2], 5.0f);
}

TEST(MvConvGeneric, OrdersThreeAndFourFollowTheDefinition)
{
    for (float sigma : {0.7f, 1.0f}) {
        MvConv conv;
        PrepareGaussian(conv, sigma);
        SCOPED_TRACE(conv.order);
        // With order 4, eleven columns leave x = 4 to 6 and ten rows leave y = 4 and 5 free of
        // clamping, so borders and interior are both covered.
        const int w = 11;
        const int h = 10;
        PaddedPlane src(w, h, 12, 0.0f);
        src.Set(mv_synthetic::RandomPlane(9, 12 * h, 0.0f, 255.0f));
        PaddedPlane rows(w, h, 12, -5.0f);
        PaddedPlane columns(w, h, 12, -5.0f);
        conv.ConvHoriz(rows.plane, src.plane);
        conv.ConvVert(columns.plane, src.plane);
        for (int y = 0; y < h; ++y) {
            std::vector<float> row(src.storage.begin() + y * 12, src.storage.begin() + y * 12 + w);
            std::vector<double> ref = ReferenceFilter(conv, row);
            for (int x = 0; x < w; ++x) {
                EXPECT_NEAR(rows.storage[y * 12 + x], ref[x], 1e-3) << y << "," << x;
            }
            EXPECT_EQ(rows.storage[y * 12 + 11], -5.0f);
            EXPECT_EQ(columns.storage[y * 12 + 11], -5.0f);
        }
        for (int x = 0; x < w; ++x) {
            std::vector<float> column;
            for (int y = 0; y < h; ++y) {
                column.push_back(src.storage[y * 12 + x]);
            }
            std::vector<double> ref = ReferenceFilter(conv, column);
            for (int y = 0; y < h; ++y) {
                EXPECT_NEAR(columns.storage[y * 12 + x], ref[y], 1e-3) << y << "," << x;
            }
        }
    }
}

// The four-lane passes against their scalar twins, bit for bit, over sizes
// (short, padded, odd, full frame) and contents (scene, random, flat).
TEST(MvConvTwins, FastPassesMatchTheirScalarTwins)
{
    struct Size {
        int width;
        int stride;
        int height;
    };
    // The strides are multiples of four because the passes work on whole groups of four lanes.
    // Widths 7, 13 and 61 leave one, three and three padding elements.
    const Size sizes[] = {{4, 4, 4}, {7, 8, 5}, {13, 16, 6}, {61, 64, 9}, {768, 768, 576}};
    enum class Content { Scene, Random, Flat };
    struct Kernel {
        const char *name;
        std::function<void(MvConv &)> prepare;
    };
    // Two kernels have order 2 and two have order 1, so each fast pass runs with both an
    // antisymmetric and a symmetric kernel.
    const Kernel kernels[] = {
        {"derivConv5", PrepareDeriv5},
        {"derivConv3", PrepareDeriv3},
        {"gauss 0.5", [](MvConv &c) { PrepareGaussian(c, 0.5f); }},
        {"gauss 0.3", [](MvConv &c) { PrepareGaussian(c, 0.3f); }},
    };
    for (const Kernel &kernel : kernels) {
        MvConv conv;
        kernel.prepare(conv);
        ASSERT_TRUE(conv.isReady);
        for (const Size &size : sizes) {
            for (Content content : {Content::Scene, Content::Random, Content::Flat}) {
                SCOPED_TRACE(std::string(kernel.name) + " " + std::to_string(size.width) + "/" +
                             std::to_string(size.stride) + "x" + std::to_string(size.height) + " content " +
                             std::to_string(static_cast<int>(content)));
                std::vector<float> values;
                if (content == Content::Scene) {
                    std::vector<float> scene = mv_synthetic::SceneFrame(21, size.stride, size.height,
                                                                        mv_synthetic::Motion::Rotate);
                    values = scene;
                } else if (content == Content::Random) {
                    values = mv_synthetic::RandomPlane(22, size.stride * size.height, -300.0f, 300.0f);
                } else {
                    values.assign(static_cast<size_t>(size.stride) * size.height, 77.25f);
                }
                const bool horizontal[] = {true, false};
                for (bool rows : horizontal) {
                    // Each twin gets its own source, since the row passes write into the source's
                    // padding. With a shared plane the second pass would start from what the first
                    // had written, and a difference between those writes would stay hidden.
                    PaddedPlane srcVector(size.width, size.height, size.stride, 0.0f);
                    PaddedPlane srcScalar(size.width, size.height, size.stride, 0.0f);
                    srcVector.Set(values);
                    srcScalar.Set(values);
                    PaddedPlane dstVector(size.width, size.height, size.stride, kUnwritten);
                    PaddedPlane dstScalar(size.width, size.height, size.stride, kUnwritten);
                    // The passes are called directly, so the kernel's order must match the pass
                    // chosen here: 2 for the five-tap passes, 1 for the three-tap ones.
                    if (rows && conv.order == 2) {
                        conv.ConvHorizFast5(dstVector.plane, srcVector.plane);
                        conv.ConvHorizFast5Scalar(dstScalar.plane, srcScalar.plane);
                    } else if (rows) {
                        conv.ConvHorizFast3(dstVector.plane, srcVector.plane);
                        conv.ConvHorizFast3Scalar(dstScalar.plane, srcScalar.plane);
                    } else if (conv.order == 2) {
                        conv.ConvVertFast5(dstVector.plane, srcVector.plane);
                        conv.ConvVertFast5Scalar(dstScalar.plane, srcScalar.plane);
                    } else {
                        conv.ConvVertFast3(dstVector.plane, srcVector.plane);
                        conv.ConvVertFast3Scalar(dstScalar.plane, srcScalar.plane);
                    }
                    EXPECT_TRUE(SameBits(dstScalar.storage, dstVector.storage)) << (rows ? "rows" : "columns");
                    EXPECT_TRUE(SameBits(srcScalar.storage, srcVector.storage)) << "source after the pass";
                    // Matching bits alone would also hold if both twins skipped the same element,
                    // so the marker must be gone from the whole stride. It is compared by bits
                    // because a NaN never equals itself.
                    EXPECT_EQ(std::count_if(dstVector.storage.begin(), dstVector.storage.end(),
                                            [](float v) { return BitsOf(v) == BitsOf(kUnwritten); }),
                              0)
                        << "every element of the stride is written";
                }
            }
        }
    }
}

} // namespace
} // namespace mv_refine_test
