// Helpers of the refinement tests: bit-exact comparison of float arrays, plane
// filling, workspace copies and captured log lines of the library's tag.
#ifndef MV_TESTS_REFINE_TEST_UTIL_H
#define MV_TESTS_REFINE_TEST_UTIL_H

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "common/mv_geometry.h"
#include "hilog/log_capture.h"
#include "refine/mv_gray_im.h"
#include "refine/mv_refine.h"
#include "scene_refine.h"
#include "tests/support/float_bits.h"

namespace mv_refine_test {

// The refinement's tests are written in this namespace: the library's names
// and the scenes' kinds at hand, the FOV workspace's size as W x H.
using namespace MotionVector;
using mv_synthetic::FlowKind;
using mv_synthetic::Motion;
constexpr int W = MV_IN_IMAGE_W;
constexpr int H = MV_IN_IMAGE_H;

using Level = OHOS::HiviewDFX::host::Level;

using mv_test::BitsOf;
using mv_test::FloatOf;

// Identical bits over `count` floats; on failure names the first differing
// index and both values in hex.
::testing::AssertionResult SameBits(const float *expected, const float *actual, size_t count);
::testing::AssertionResult SameBits(const std::vector<float> &expected, const std::vector<float> &actual);
::testing::AssertionResult SamePlaneBits(const MotionVector::MvGrayIm &expected, const MotionVector::MvGrayIm &actual);

// Every element of the plane's height x stride floats.
size_t Elements(const MotionVector::MvGrayIm &plane);
void Fill(MotionVector::MvGrayIm &plane, const std::vector<float> &values);
void Fill(MotionVector::MvGrayIm &plane, float value);
std::vector<float> Contents(const MotionVector::MvGrayIm &plane);

// All 24 planes and the two derived weights of `from` into `to` (same size).
void CopyWorkspace(const MotionVector::MvRefine &from, MotionVector::MvRefine &to);
// The 24 planes of a workspace, in member order.
std::vector<MotionVector::MvGrayIm *> Planes(MotionVector::MvRefine &refine);


// A plane over caller memory: width, height and stride of its own.
struct PaddedPlane {
    PaddedPlane(int width, int height, int stride, float fill);
    PaddedPlane(const PaddedPlane &) = delete;
    PaddedPlane &operator=(const PaddedPlane &) = delete;
    // Copies the values into the plane's memory (which stays where it is).
    void Set(const std::vector<float> &values);
    // Never resized or reassigned: the plane points into it.
    std::vector<float> storage;
    MotionVector::MvGrayIm plane;
};

struct Line {
    Level level;
    std::string text;
};

// Captures the lines of the library's tag while alive.
class LogLines {
public:
    LogLines();
    ~LogLines();
    std::vector<Line> Take();
};

// The lines whose text matches `pattern`, where each "%lld" stands for a
// decimal number.
size_t CountMatching(const std::vector<Line> &lines, Level level, const std::string &pattern);
bool Matches(const std::string &pattern, const std::string &text);
// The lines other than Debug ones, as "LEVEL text".
std::vector<std::string> NonDebug(const std::vector<Line> &lines);

} // namespace mv_refine_test

#endif
