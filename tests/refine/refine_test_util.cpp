/*
 * Compares float arrays and planes by their bits, fills and copies refinement workspaces, and
 * reads back the log lines a test caused. The plane comparison covers height x stride elements,
 * padding included, and ends in the pointer form of SameBits, which also writes the report. For
 * the log, a LogLines object must exist before the code under test runs; Take() then empties the
 * capture, and its lines go to Matches(), CountMatching() or NonDebug().
 */
#include "refine_test_util.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace mv_refine_test {

::testing::AssertionResult SameBits(const float *expected, const float *actual, size_t count)
{
    // Bytes are compared, so NaNs of equal bits pass and 0.0f against -0.0f fails. The count is
    // tested first because an empty vector may give a null data() pointer, which memcmp must not
    // receive.
    if (count == 0 || std::memcmp(expected, actual, count * sizeof(float)) == 0) {
        return ::testing::AssertionSuccess();
    }
    size_t first = 0;
    size_t differing = 0;
    for (size_t i = 0; i < count; ++i) {
        if (BitsOf(expected[i]) != BitsOf(actual[i])) {
            if (differing == 0) {
                first = i;
            }
            ++differing;
        }
    }
    char message[256];
    std::snprintf(message, sizeof message,
                  "%zu of %zu floats differ; first at index %zu: expected 0x%08X (%.9g), actual 0x%08X (%.9g)",
                  differing, count, first, BitsOf(expected[first]), expected[first], BitsOf(actual[first]),
                  actual[first]);
    return ::testing::AssertionFailure() << message;
}

::testing::AssertionResult SameBits(const std::vector<float> &expected, const std::vector<float> &actual)
{
    if (expected.size() != actual.size()) {
        return ::testing::AssertionFailure() << "sizes differ: " << expected.size() << " and " << actual.size();
    }
    return SameBits(expected.data(), actual.data(), expected.size());
}

::testing::AssertionResult SamePlaneBits(const MvGrayIm &expected, const MvGrayIm &actual)
{
    // Only the element counts are compared: planes of 4 x 6 and 6 x 4 have 24 elements each and go
    // on to the bit comparison.
    if (Elements(expected) != Elements(actual)) {
        return ::testing::AssertionFailure() << "plane sizes differ";
    }
    return SameBits(expected.data, actual.data, Elements(expected));
}

size_t Elements(const MvGrayIm &plane)
{
    return static_cast<size_t>(plane.height) * static_cast<size_t>(plane.stride);
}

void Fill(MvGrayIm &plane, const std::vector<float> &values)
{
    // A failed ASSERT only returns from this function: the caller goes on with the plane
    // unchanged.
    ASSERT_EQ(values.size(), Elements(plane));
    std::memcpy(plane.data, values.data(), values.size() * sizeof(float));
}

void Fill(MvGrayIm &plane, float value)
{
    for (size_t i = 0; i < Elements(plane); ++i) {
        plane.data[i] = value;
    }
}

std::vector<float> Contents(const MvGrayIm &plane)
{
    return std::vector<float>(plane.data, plane.data + Elements(plane));
}

std::vector<MvGrayIm *> Planes(MvRefine &r)
{
    return {&r.im0, &r.im1, &r.flowU, &r.flowV, &r.du, &r.dv, &r.warpMask, &r.smoothHoriz,
            &r.smoothVert, &r.a11, &r.a12, &r.a22, &r.b1, &r.b2, &r.dpsisWeight, &r.im1Warped,
            &r.ix, &r.iy, &r.iz, &r.ixx, &r.ixy, &r.iyy, &r.ixz, &r.iyz};
}

void CopyWorkspace(const MvRefine &from, MvRefine &to)
{
    // Planes() takes a non-const workspace; the source planes are only read here. Both lists have
    // the same order, which is what pairs each plane with its counterpart.
    std::vector<MvGrayIm *> source = Planes(const_cast<MvRefine &>(from));
    std::vector<MvGrayIm *> target = Planes(to);
    for (size_t i = 0; i < source.size(); ++i) {
        ASSERT_EQ(Elements(*source[i]), Elements(*target[i]));
        std::memcpy(target[i]->data, source[i]->data, Elements(*source[i]) * sizeof(float));
    }
    // The derivative kernels are not copied, so the target has to prepare its own before a pass
    // that uses them.
    to.halfSmoothWeight = from.halfSmoothWeight;
    to.dataFactor = from.dataFactor;
}

// storage is declared before plane and so is built first; plane can then take the address of its
// data.
PaddedPlane::PaddedPlane(int width, int height, int stride, float fill)
    : storage(static_cast<size_t>(height) * stride, fill), plane(width, height, stride, storage.data())
{
}

void PaddedPlane::Set(const std::vector<float> &values)
{
    ASSERT_EQ(values.size(), storage.size());
    std::copy(values.begin(), values.end(), storage.begin());
}

LogLines::LogLines()
{
    OHOS::HiviewDFX::host::StartCapture();
}

LogLines::~LogLines()
{
    OHOS::HiviewDFX::host::StopCapture();
}

std::vector<Line> LogLines::Take()
{
    std::vector<Line> lines;
    for (const auto &record : OHOS::HiviewDFX::host::Captured()) {
        if (record.tag == "MotionVecotr" && record.domain == 0xD002BA1 &&
            record.type == OHOS::HiviewDFX::LOG_CORE) {
            lines.push_back(Line{record.level, record.text});
        }
    }
    // Drops the records of other tags as well, so the next Take() starts from nothing.
    OHOS::HiviewDFX::host::ClearCaptured();
    return lines;
}

// Walks both strings once, without backtracking: "Time_Cost(%lld)ms" against "Time_Cost(12)ms"
// takes 12 for the number and then needs ")ms". Since a number takes all the digits it finds, a
// pattern with a digit right after %lld cannot match.
bool Matches(const std::string &pattern, const std::string &text)
{
    size_t p = 0;
    size_t t = 0;
    const std::string number = "%lld";
    while (p < pattern.size()) {
        if (pattern.compare(p, number.size(), number) == 0) {
            if (t < text.size() && text[t] == '-') {
                ++t;
            }
            size_t digits = t;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9') {
                ++t;
            }
            // A minus sign without digits is not a number.
            if (t == digits) {
                return false;
            }
            p += number.size();
        } else {
            if (t >= text.size() || text[t] != pattern[p]) {
                return false;
            }
            ++p;
            ++t;
        }
    }
    return t == text.size();
}

size_t CountMatching(const std::vector<Line> &lines, Level level, const std::string &pattern)
{
    size_t count = 0;
    for (const Line &line : lines) {
        if (line.level == level && Matches(pattern, line.text)) {
            ++count;
        }
    }
    return count;
}

std::vector<std::string> NonDebug(const std::vector<Line> &lines)
{
    std::vector<std::string> texts;
    for (const Line &line : lines) {
        if (line.level != Level::Debug) {
            texts.push_back(std::string(OHOS::HiviewDFX::host::LevelName(line.level)) + " " + line.text);
        }
    }
    return texts;
}

} // namespace mv_refine_test
