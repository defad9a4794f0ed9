/*
 * Builds repeatable inputs and expected results for the FOV tests: a smooth network flow, a
 * textured frame pair, and the flow that a separate MvRefine run makes of both. A flow is one
 * float vector, the whole u plane first and the whole v plane after it, and HoldsFlow compares
 * such a vector with the library's output buffer. The log lines of the reference run can be turned
 * into patterns by AsPatterns and handed to FovFrameSteps, which sets them between the geometry
 * line and the timing line of the post-processing.
 */
#include "fov_fixture.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "refine/mv_refine.h"
#include "refine/variational_param.h"

namespace mv_test {
namespace {

// Clamps before rounding, because the narrowing cast keeps only the low eight bits: 300 would
// become 44 instead of 255. Halves round away from zero, so 127.5 gives 128.
uint8_t Sample(float value)
{
    const float clamped = std::fmin(255.0f, std::fmax(0.0f, value));
    return static_cast<uint8_t>(std::lround(clamped));
}

// A smooth colour texture, defined everywhere so that it can be sampled off the grid.
void Texture(float x, float y, uint32_t seed, uint8_t *rgb)
{
    // Red and blue add the phase while green subtracts it, so another seed changes how the
    // channels line up and does not merely slide the same picture.
    const float phase = static_cast<float>(seed) * 0.37f;
    rgb[0] = Sample(128.0f + 70.0f * std::sin(x * 0.071f + phase) * std::cos(y * 0.053f));
    rgb[1] = Sample(120.0f + 60.0f * std::sin((x + y) * 0.043f - phase) + 20.0f * std::cos(y * 0.11f));
    rgb[2] = Sample(110.0f + 80.0f * std::cos(x * 0.029f - y * 0.061f + phase));
}

// Shows the raw bits of a float, since two values that differ in the last bit can print as the
// same decimal. The text takes ten characters and a terminator, which fits the 16.
std::string Hex(uint32_t bits)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%08X", bits);
    return text;
}

} // namespace

std::vector<float> FovNetworkFlow(uint32_t seed)
{
    std::vector<float> flow(FOV_FLOW_FLOATS);
    const float shift = static_cast<float>(seed) * 0.1f;
    for (int y = 0; y < FOV_H; y++) {
        for (int x = 0; x < FOV_W; x++) {
            const size_t k = static_cast<size_t>(y) * FOV_W + x;
            // The u plane varies only with y and the v plane only with x, so swapped planes or
            // swapped axes change the data. For seed 1 the shift is 0.1, which keeps u within 0.9
            // to 1.5 and v within 0.3 to 0.7.
            flow[k] = 1.1f + shift + 0.3f * std::sin(static_cast<float>(y) * 0.013f);
            flow[FOV_PLANE_FLOATS + k] = 0.6f - shift + 0.2f * std::cos(static_cast<float>(x) * 0.017f);
        }
    }
    return flow;
}

FramePair TexturedFovFrames(uint32_t seed)
{
    // The pixels are overwritten in place: both vectors keep their size and storage, and param
    // stays as FovFrames set it.
    FramePair pair = FovFrames(seed);
    for (int y = 0; y < FOV_H; y++) {
        for (int x = 0; x < FOV_W; x++) {
            // Three interleaved bytes a pixel, rows without padding: pixel (2, 1) starts at byte
            // (768 + 2) * 3 = 2310.
            const size_t k = (static_cast<size_t>(y) * FOV_W + x) * 3;
            Texture(static_cast<float>(x), static_cast<float>(y), seed, &pair.first[k]);
            // Sampling further left and up moves the content right and down: pixel (10, 10) here
            // shows what the first frame has at (8.7, 9.3). The texture is evaluated there
            // directly, so the sub-pixel motion involves no interpolation.
            Texture(static_cast<float>(x) - 1.3f, static_cast<float>(y) - 0.7f, seed, &pair.second[k]);
        }
    }
    return pair;
}

std::vector<float> ReferenceRefinement(const FramePair &frames, const std::vector<float> &networkFlow,
                                       LogCapture *capture, std::vector<Line> *lines)
{
    // Height comes before width. A new object for each call keeps the planes of one reference run
    // out of the next.
    MotionVector::MvRefine refine(FOV_H, FOV_W);
    const std::vector<uint8_t> *images[] = {&frames.first, &frames.second};
    MotionVector::MvGrayIm *planes[] = {&refine.im0, &refine.im1};
    for (int image = 0; image < 2; image++) {
        const uint8_t *rgb = images[image]->data();
        for (size_t i = 0; i < FOV_PLANE_FLOATS; i++) {
            const float red = static_cast<float>(rgb[3 * i]);
            const float green = static_cast<float>(rgb[3 * i + 1]);
            const float blue = static_cast<float>(rgb[3 * i + 2]);
            // Luminance stays a float and is not rounded to a byte: (200, 100, 50) gives 59.8 +
            // 58.7 + 5.7 = 124.2. Keep the order of the additions, because regrouping them can
            // change the last bit and the result is compared bit for bit.
            planes[image]->data[i] = (red * 0.299f + green * 0.587f) + blue * 0.114f;
        }
    }
    // flowU and flowV are input and output at once: Process starts from the network's flow and
    // leaves the refined one in the same planes. networkFlow must hold both planes,
    // FOV_FLOW_FLOATS floats in all.
    std::memcpy(refine.flowU.data, networkFlow.data(), FOV_PLANE_FLOATS * sizeof(float));
    std::memcpy(refine.flowV.data, networkFlow.data() + FOV_PLANE_FLOATS, FOV_PLANE_FLOATS * sizeof(float));

    MotionVector::VariationalParam param = MotionVector::BuiltInVariationalParam();
    if (capture != nullptr) {
        // Drops whatever was logged up to here, the caller's earlier steps included, so that
        // `lines` receives only what Process logs.
        capture->Clear();
    }
    refine.Process(param);
    if (capture != nullptr) {
        // The lines are copied out before the second Clear empties the capture. With a capture but
        // no `lines` they are discarded; without a capture `lines` is not written.
        if (lines != nullptr) {
            *lines = capture->Lines();
        }
        capture->Clear();
    }

    std::vector<float> refined(FOV_FLOW_FLOATS);
    std::memcpy(refined.data(), refine.flowU.data, FOV_PLANE_FLOATS * sizeof(float));
    std::memcpy(refined.data() + FOV_PLANE_FLOATS, refine.flowV.data, FOV_PLANE_FLOATS * sizeof(float));
    return refined;
}

std::vector<Expected> AsPatterns(const std::vector<Line> &lines)
{
    std::vector<Expected> patterns;
    for (const Line &line : lines) {
        std::string pattern;
        const std::string &text = line.text;
        size_t k = 0;
        while (k < text.size()) {
            size_t end = k;
            // Takes the longest run of digits from k; end stays at k when there is none. The cast
            // matters because isdigit is undefined for negative char values.
            while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) {
                end++;
            }
            // Only a number directly followed by ")ms" or " ms" is a timing: "w 768 (12)ms"
            // becomes "w 768 (%lld)ms". Near the end of the text compare sees fewer than three
            // characters and reports a difference, so a trailing number is kept.
            const bool isMilliseconds = end > k && (text.compare(end, 3, ")ms") == 0 || text.compare(end, 3, " ms") == 0);
            if (isMilliseconds) {
                pattern += "%lld";
                k = end;
            } else if (end > k) {
                pattern += text.substr(k, end - k);
                k = end;
            } else {
                pattern += text[k++];
            }
        }
        patterns.push_back({line.level, pattern});
    }
    return patterns;
}

std::vector<Expected> FovInputCreationLines()
{
    return {{Level::Info, "inputTensor: index:[0], h[576], w[768]"},
            {Level::Info, "inputTensor: index:[1], h[576], w[768]"}};
}

const Expected &FovGeometryLine()
{
    // Static, so the returned reference stays valid after the call.
    static const Expected line {Level::Info, "Post processing:flowWidth = 768,flowHeight = 576,flowChannel = 2"};
    return line;
}

std::vector<Expected> FovFrameSteps(bool firstFrame, const std::vector<Expected> &postProcess)
{
    std::vector<Expected> lines;
    if (firstFrame) {
        lines = FovInputCreationLines();
    }
    lines.push_back({Level::Info, "MotionVectorAlgo:PreProcess Time_Cost(%lld)us."});
    // The first frame differs in two places: the input tensors are logged ahead of the
    // pre-processing time, the output tensor after it and ahead of the run's result.
    if (firstFrame) {
        lines.push_back({Level::Info, "outputtensor: tensor index:[0], n[1], c[2], h[576], w[768]"});
    }
    lines.push_back({Level::Info, "runAippModel return value:[0], run Mvmodel success"});
    lines.push_back({Level::Info, "MotionVectorAlgo: model Time_Cost(%lld)us."});
    lines.push_back(FovGeometryLine());
    lines.insert(lines.end(), postProcess.begin(), postProcess.end());
    lines.push_back({Level::Info, "MotionVectorAlgo:PostProcess Time_Cost(%lld)us."});
    return lines;
}

::testing::AssertionResult FovTest::HoldsFlow(const FlowBuffer &buffer, const std::vector<float> &expected)
{
    if (buffer.out.flowImg.flowWidth != FOV_W || buffer.out.flowImg.flowHeight != FOV_H ||
        buffer.out.flowImg.flowChannel != 2) {
        return ::testing::AssertionFailure() << "geometry " << buffer.out.flowImg.flowWidth << " x "
                                             << buffer.out.flowImg.flowHeight << " x "
                                             << buffer.out.flowImg.flowChannel;
    }
    // Both sizes are checked before the loop, which indexes both vectors up to FOV_FLOW_FLOATS.
    if (expected.size() != FOV_FLOW_FLOATS || buffer.floats < FOV_FLOW_FLOATS) {
        return ::testing::AssertionFailure() << "sizes " << expected.size() << " and " << buffer.floats;
    }
    for (size_t k = 0; k < FOV_FLOW_FLOATS; k++) {
        uint32_t got = 0;
        uint32_t want = 0;
        // Comparing bits is stricter than comparing floats: 0.0 and -0.0 count as different, while
        // a NaN matches a NaN of the same bits.
        std::memcpy(&got, &buffer.storage[k], sizeof(got));
        std::memcpy(&want, &expected[k], sizeof(want));
        if (got != want) {
            return ::testing::AssertionFailure()
                   << "flow differs first at float " << k << " (plane " << k / FOV_PLANE_FLOATS << "): " << Hex(got)
                   << " instead of " << Hex(want) << " (" << buffer.storage[k] << " instead of " << expected[k]
                   << ")";
        }
    }
    // Checked last, so a wrong flow is reported ahead of a write past its end.
    if (!buffer.GuardIntact()) {
        return ::testing::AssertionFailure() << "written past the flow";
    }
    return ::testing::AssertionSuccess();
}

} // namespace mv_test
