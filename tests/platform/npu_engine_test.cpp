// What each engine writes into the outputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "npu_test_support.h"

namespace {

using npu_test::NpuTest;

// Loads small text models that each name an engine, runs them on tensors or images, and checks the
// raw output values and the run's result. Model, Tensor and Image record the handles they create,
// so test bodies release nothing and TearDown gives back tensors, then managers, before the base
// class's teardown. Outputs are often poisoned before a run, so that zeros found afterwards must
// have been written by the engine. The dis tests make two frames with a known shift and compare
// the median of the flow with it.
class NpuEngine : public NpuTest {
protected:
    void TearDown() override
    {
        for (ORNU_TensorBuffer *tensor : tensors_) {
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        for (ORNU_ModelManager *manager : managers_) {
            DropManager(manager);
        }
        NpuTest::TearDown();
    }

    ORNU_ModelManager *Model(const std::string &text)
    {
        // The name is the one Run passes, so a model loaded here is always addressed by its right
        // name.
        managers_.push_back(LoadModel(text, "MvModel"));
        return managers_.back();
    }
    ORNU_TensorBuffer *Tensor(int n, int c, int h, int w)
    {
        tensors_.push_back(proxy_->ORNU_TensorBuffer_create(n, c, h, w));
        return tensors_.back();
    }
    ORNU_TensorBuffer *Image(int h, int w, ORNU_ImageFormat format)
    {
        // The cast lets image buffers share the tensor list, Run and the raw buffer call with
        // ordinary tensors; TearDown also releases them through the tensor call.
        tensors_.push_back(reinterpret_cast<ORNU_TensorBuffer *>(proxy_->ORNU_ImageBuffer_create(1, h, w, format)));
        return tensors_.back();
    }
    float *Floats(ORNU_TensorBuffer *tensor)
    {
        // Only meaningful for tensors that hold floats; the image tests cast the raw buffer to
        // bytes themselves.
        return static_cast<float *>(proxy_->ORNU_TensorBuffer_getRawBuffer(tensor));
    }
    // Takes the vectors by value because the runtime wants arrays of non-const pointers, and so
    // that calls can pass brace lists. An empty list gives a count of 0.
    int Run(ORNU_ModelManager *manager, std::vector<ORNU_TensorBuffer *> inputs,
            std::vector<ORNU_TensorBuffer *> outputs)
    {
        return proxy_->ORNU_ModelManager_runModel(manager, inputs.data(), static_cast<int>(inputs.size()),
                                                  outputs.data(), static_cast<int>(outputs.size()), 200, "MvModel");
    }
    // Fills a float tensor with a value that no engine writes.
    void Poison(ORNU_TensorBuffer *tensor, size_t count)
    {
        std::fill_n(Floats(tensor), count, -777.0f);
    }

    std::vector<ORNU_TensorBuffer *> tensors_;
    std::vector<ORNU_ModelManager *> managers_;
};

TEST_F(NpuEngine, ZeroClearsEveryOutput)
{
    ORNU_ModelManager *manager = Model("input 1 1 3 4\noutput 1 2 3 4\noutput 2 3 1 5\nengine zero\n");
    ORNU_TensorBuffer *in = Tensor(1, 1, 3, 4);
    ORNU_TensorBuffer *first = Tensor(1, 2, 3, 4);
    ORNU_TensorBuffer *second = Tensor(2, 3, 1, 5);
    // The counts are the products of the shapes: 1*2*3*4 is 24 and 2*3*1*5 is 30.
    Poison(first, 24);
    Poison(second, 30);
    ASSERT_EQ(Run(manager, {in}, {first, second}), npu_host::kRunOk);
    EXPECT_EQ(std::count(Floats(first), Floats(first) + 24, 0.0f), 24);
    EXPECT_EQ(std::count(Floats(second), Floats(second) + 30, 0.0f), 30);
}

TEST_F(NpuEngine, ConstantFillsChannelZeroAndOnePerItemAndClearsTheRest)
{
    ORNU_ModelManager *manager = Model("output 2 3 2 3\noutput 1 1 1 2\nengine constant 1.25 -4\n");
    ORNU_TensorBuffer *flow = Tensor(2, 3, 2, 3);
    ORNU_TensorBuffer *single = Tensor(1, 1, 1, 2);
    Poison(flow, 36);
    Poison(single, 2);
    ASSERT_EQ(Run(manager, {}, {flow, single}), npu_host::kRunOk);
    const float *values = Floats(flow);
    for (int item = 0; item < 2; ++item) {
        for (int channel = 0; channel < 3; ++channel) {
            // Both constants are exactly representable as floats, so equality needs no tolerance.
            const float expected = channel == 0 ? 1.25f : channel == 1 ? -4.0f : 0.0f;
            for (int i = 0; i < 6; ++i) {
                // Items come first, then channels, then the 2 by 3 plane. Item 1, channel 1 starts
                // at (1*3 + 1) * 6 = 24 and has to hold -4, which shows that the fill restarts for
                // each item.
                EXPECT_EQ(values[(item * 3 + channel) * 6 + i], expected)
                    << "item " << item << " channel " << channel << " element " << i;
            }
        }
    }
    // With a single channel only the first constant has a place; it also shows that the outputs
    // after the first are filled.
    EXPECT_EQ(Floats(single)[0], 1.25f);
    EXPECT_EQ(Floats(single)[1], 1.25f);
}

// A recognisable float pattern of `count` values.
std::vector<float> Pattern(size_t count, float offset)
{
    std::vector<float> values(count);
    for (size_t i = 0; i < count; ++i) {
        // Steps of 0.5 are exact in float and make every value distinct, so a shifted or partial
        // copy is noticed. With offset 0, 30 values run from -3 to 11.5.
        values[i] = offset + static_cast<float>(i) * 0.5f - 3.0f;
    }
    return values;
}

TEST_F(NpuEngine, ReplayCopiesTheFileBytesIntoOutputZeroOnEveryRun)
{
    std::vector<float> flow = Pattern(2 * 3 * 5, 0.0f);
    npu_test::WriteBytes(root_ + "/models/flow.raw", flow.data(), flow.size() * sizeof(float));
    ORNU_ModelManager *manager = Model("output 1 2 3 5\noutput 1 1 2 2\nengine replay flow.raw\n");
    ORNU_TensorBuffer *out = Tensor(1, 2, 3, 5);
    ORNU_TensorBuffer *extra = Tensor(1, 1, 2, 2);
    // The second output gets no file data; the poison shows that the engine clears it instead of
    // leaving it.
    Poison(extra, 4);
    ASSERT_EQ(Run(manager, {}, {out, extra}), npu_host::kRunOk);
    EXPECT_EQ(std::memcmp(Floats(out), flow.data(), flow.size() * sizeof(float)), 0);
    EXPECT_EQ(std::count(Floats(extra), Floats(extra) + 4, 0.0f), 4);

    // The file is read again by every run.
    std::vector<float> next = Pattern(2 * 3 * 5, 100.0f);
    // The file changes under a model that stays loaded. Values now start at 97, beyond the whole
    // first pattern, so data kept from the first run could not pass.
    npu_test::WriteBytes(root_ + "/models/flow.raw", next.data(), next.size() * sizeof(float));
    ASSERT_EQ(Run(manager, {}, {out, extra}), npu_host::kRunOk);
    EXPECT_EQ(std::memcmp(Floats(out), next.data(), next.size() * sizeof(float)), 0);
}

TEST_F(NpuEngine, ReplayUsesTheFirstBytesOfALongerFile)
{
    std::vector<float> flow = Pattern(16, 0.0f);
    npu_test::WriteBytes(root_ + "/models/long.raw", flow.data(), flow.size() * sizeof(float));
    ORNU_ModelManager *manager = Model("output 1 2 2 2\nengine replay long.raw\n");
    ORNU_TensorBuffer *out = Tensor(1, 2, 2, 2);
    ASSERT_EQ(Run(manager, {}, {out}), npu_host::kRunOk);
    // The file has 16 floats and the output takes 8; the surplus is ignored and does not fail the
    // run.
    EXPECT_EQ(std::memcmp(Floats(out), flow.data(), 8 * sizeof(float)), 0);
}

TEST_F(NpuEngine, ReplayResolvesAbsoluteFilesUnderTheHostRoot)
{
    std::vector<float> flow = Pattern(8, 7.0f);
    // The leading slash in the model text means the host root of the test, not the root of the
    // machine's file system.
    npu_test::WriteBytes(root_ + "/data/golden/flow.raw", flow.data(), flow.size() * sizeof(float));
    ORNU_ModelManager *manager = Model("output 1 2 2 2\nengine replay /data/golden/flow.raw\n");
    ORNU_TensorBuffer *out = Tensor(1, 2, 2, 2);
    ASSERT_EQ(Run(manager, {}, {out}), npu_host::kRunOk);
    EXPECT_EQ(std::memcmp(Floats(out), flow.data(), flow.size() * sizeof(float)), 0);
}

TEST_F(NpuEngine, ReplayOfRelativeSubfolderFollowsTheModelFile)
{
    std::vector<float> flow = Pattern(8, -2.0f);
    // The model text says golden/a.raw, which is looked up from the folder of the model file,
    // /models.
    npu_test::WriteBytes(root_ + "/models/golden/a.raw", flow.data(), flow.size() * sizeof(float));
    ORNU_ModelManager *manager = Model("output 1 2 2 2\nengine replay golden/a.raw\n");
    ORNU_TensorBuffer *out = Tensor(1, 2, 2, 2);
    ASSERT_EQ(Run(manager, {}, {out}), npu_host::kRunOk);
    EXPECT_EQ(std::memcmp(Floats(out), flow.data(), flow.size() * sizeof(float)), 0);
}

TEST_F(NpuEngine, ReplayOfAShortOrMissingFileFailsTheRun)
{
    // 28 bytes where the output needs 32. A longer file is accepted, a shorter one is not.
    std::vector<float> flow = Pattern(7, 0.0f);   // one float short
    npu_test::WriteBytes(root_ + "/models/short.raw", flow.data(), flow.size() * sizeof(float));
    ORNU_ModelManager *shortFile = Model("output 1 2 2 2\nengine replay short.raw\n");
    ORNU_ModelManager *missing = Model("output 1 2 2 2\nengine replay nothing.raw\n");
    // A tensor belongs to the model it ran with: one output each.
    EXPECT_EQ(Run(shortFile, {}, {Tensor(1, 2, 2, 2)}), npu_host::kRunEngineFailed);
    EXPECT_EQ(Run(missing, {}, {Tensor(1, 2, 2, 2)}), npu_host::kRunEngineFailed);
    // A failed run is still a journalled run.
    std::vector<npu_host::Call> journal = npu_host::Journal();
    // Guards the calls to back(), which need a journal with at least one entry.
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.back().op, npu_host::Op::RunModel);
    EXPECT_EQ(journal.back().result, npu_host::kRunEngineFailed);
}

#if NPU_HOST_HAS_DIS

// A smooth random texture, so the flow is well defined everywhere.
std::vector<float> Texture(int width, int height, uint32_t seed)
{
    std::vector<float> noise(static_cast<size_t>(width) * height);
    for (float &value : noise) {
        // Unsigned arithmetic wraps by definition, so a seed gives the same texture on every
        // platform.
        seed = seed * 1664525u + 1013904223u;
        // Keeps the top 8 bits, which gives values from 0 to 255.
        value = static_cast<float>(seed >> 24);
    }
    // Two passes of a 5 x 5 box blur.
    for (int pass = 0; pass < 2; ++pass) {
        // Written to a second buffer, so that each sum reads only values from before this pass.
        std::vector<float> blurred(noise.size());
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                float sum = 0.0f;
                for (int dy = -2; dy <= 2; ++dy) {
                    for (int dx = -2; dx <= 2; ++dx) {
                        // Coordinates beyond the edge repeat the border pixel. Each sum therefore
                        // has 25 terms, and the fixed divisor holds at the borders too.
                        int sx = std::clamp(x + dx, 0, width - 1);
                        int sy = std::clamp(y + dy, 0, height - 1);
                        sum += noise[static_cast<size_t>(sy) * width + sx];
                    }
                }
                blurred[static_cast<size_t>(y) * width + x] = sum / 25.0f;
            }
        }
        noise.swap(blurred);
    }
    // Stretch the contrast back to most of 0..255.
    auto [low, high] = std::minmax_element(noise.begin(), noise.end());
    // Copied out of the iterator, because the loop below rewrites the element it points to.
    const float lo = *low;
    // Maps the lowest value to 0 and the highest to 250, within a byte even after rounding.
    const float scale = 250.0f / (*high - lo);
    for (float &value : noise) {
        value = (value - lo) * scale;
    }
    return noise;
}

// The model texts spell this size out as "128 160", height first, and have to agree with it.
constexpr int kW = 160;
constexpr int kH = 128;
// Must be at least as large as either shift, so that the moved frame is still cut from inside the
// big texture.
constexpr int kMargin = 16;
constexpr int kShiftX = 3;
constexpr int kShiftY = -2;

// Frame 0 and frame 1 = frame 0 moved by (kShiftX, kShiftY): a point at x in
// frame 0 is at x + shift in frame 1.
struct FramePair {
    std::vector<float> first;
    std::vector<float> second;
};

FramePair ShiftedPair()
{
    const int bigW = kW + 2 * kMargin;
    const int bigH = kH + 2 * kMargin;
    // Both frames are windows on one larger texture, so what moves in at an edge is real texture
    // rather than filler.
    std::vector<float> big = Texture(bigW, bigH, 99);
    FramePair pair{std::vector<float>(kW * kH), std::vector<float>(kW * kH)};
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            pair.first[y * kW + x] = big[(y + kMargin) * bigW + x + kMargin];
            // Subtracting the shift moves the content forward. Pixel (3, 0) here reads column 16
            // and row 18 of the big texture, the same spot that pixel (0, 2) of the first frame
            // reads: a move by (3, -2).
            pair.second[y * kW + x] = big[(y + kMargin - kShiftY) * bigW + x + kMargin - kShiftX];
        }
    }
    return pair;
}

// Median of a flow plane over the interior, away from the borders.
float InteriorMedian(const float *plane, int width, int height)
{
    std::vector<float> values;
    // Takes the middle half in each direction; for 160 by 128 that is columns 40 to 119 and rows
    // 32 to 95.
    for (int y = height / 4; y < height * 3 / 4; ++y) {
        for (int x = width / 4; x < width * 3 / 4; ++x) {
            values.push_back(plane[y * width + x]);
        }
    }
    // Only the middle element has to be in its sorted place, so a full sort is not needed. The
    // median also keeps a few stray vectors from moving the result as a mean would.
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

TEST_F(NpuEngine, DisOnGrayFloatTensorsFindsTheShift)
{
    FramePair pair = ShiftedPair();
    ORNU_ModelManager *manager = Model("input 1 1 128 160\ninput 1 1 128 160\noutput 1 3 128 160\nengine dis fast\n");
    ORNU_TensorBuffer *first = Tensor(1, 1, kH, kW);
    ORNU_TensorBuffer *second = Tensor(1, 1, kH, kW);
    ORNU_TensorBuffer *flow = Tensor(1, 3, kH, kW);
    std::copy(pair.first.begin(), pair.first.end(), Floats(first));
    std::copy(pair.second.begin(), pair.second.end(), Floats(second));
    // Covers all three channels, so the check of channel 2 below cannot pass on memory that was
    // zero before.
    Poison(flow, 3 * kW * kH);
    ASSERT_EQ(Run(manager, {first, second}, {flow}), npu_host::kRunOk);
    const float *planes = Floats(flow);
    EXPECT_NEAR(InteriorMedian(planes, kW, kH), kShiftX, 0.5);
    // Horizontal displacement is in the first plane and vertical in the second, kW * kH floats
    // further on.
    EXPECT_NEAR(InteriorMedian(planes + kW * kH, kW, kH), kShiftY, 0.5);
    EXPECT_EQ(std::count(planes + 2 * kW * kH, planes + 3 * kW * kH, 0.0f), kW * kH) << "channel 2 is cleared";
}

TEST_F(NpuEngine, DisOnRgbImagesFindsTheShiftAndScalesToASmallerOutput)
{
    FramePair pair = ShiftedPair();
    // The flow output is half the frame in each direction, and a second output follows that has to
    // be cleared.
    ORNU_ModelManager *manager =
        Model("input 1 3 128 160\ninput 1 3 128 160\noutput 1 2 64 80\noutput 1 1 2 2\nengine dis medium\n");
    ORNU_TensorBuffer *first = Image(kH, kW, ORNU_IMAGE_FORMAT_RGB888);
    ORNU_TensorBuffer *second = Image(kH, kW, ORNU_IMAGE_FORMAT_RGB888);
    ORNU_TensorBuffer *flow = Tensor(1, 2, 64, 80);
    ORNU_TensorBuffer *extra = Tensor(1, 1, 2, 2);
    Poison(extra, 4);
    // Gray pictures in colour: the same value in R, G and B.
    auto *rgb0 = static_cast<uint8_t *>(proxy_->ORNU_TensorBuffer_getRawBuffer(first));
    auto *rgb1 = static_cast<uint8_t *>(proxy_->ORNU_TensorBuffer_getRawBuffer(second));
    for (int i = 0; i < kW * kH; ++i) {
        for (int s = 0; s < 3; ++s) {
            // The three colour bytes of a pixel lie side by side, hence 3 * i + s. The texture
            // ends at 250, so the rounded value fits a byte.
            rgb0[3 * i + s] = static_cast<uint8_t>(std::lround(pair.first[i]));
            rgb1[3 * i + s] = static_cast<uint8_t>(std::lround(pair.second[i]));
        }
    }
    ASSERT_EQ(Run(manager, {first, second}, {flow, extra}), npu_host::kRunOk);
    const float *planes = Floats(flow);
    // Half the size: displacements in the output's pixels are halved.
    EXPECT_NEAR(InteriorMedian(planes, 80, 64), kShiftX / 2.0, 0.3);
    EXPECT_NEAR(InteriorMedian(planes + 80 * 64, 80, 64), kShiftY / 2.0, 0.3);
    EXPECT_EQ(std::count(Floats(extra), Floats(extra) + 4, 0.0f), 4);
}

TEST_F(NpuEngine, DisOfIdenticalFramesIsStill)
{
    FramePair pair = ShiftedPair();
    ORNU_ModelManager *manager = Model("input 1 1 128 160\ninput 1 1 128 160\noutput 1 2 128 160\nengine dis ultrafast\n");
    // One byte per pixel feeds the one-channel input that other tests fill with floats.
    ORNU_TensorBuffer *first = Image(kH, kW, ORNU_IMAGE_FORMAT_GRAY8);
    ORNU_TensorBuffer *second = Image(kH, kW, ORNU_IMAGE_FORMAT_GRAY8);
    ORNU_TensorBuffer *flow = Tensor(1, 2, kH, kW);
    auto *gray0 = static_cast<uint8_t *>(proxy_->ORNU_TensorBuffer_getRawBuffer(first));
    auto *gray1 = static_cast<uint8_t *>(proxy_->ORNU_TensorBuffer_getRawBuffer(second));
    for (int i = 0; i < kW * kH; ++i) {
        // Both frames get the same bytes from the first picture; the shifted one is not used.
        gray0[i] = gray1[i] = static_cast<uint8_t>(std::lround(pair.first[i]));
    }
    ASSERT_EQ(Run(manager, {first, second}, {flow}), npu_host::kRunOk);
    const float *planes = Floats(flow);
    float largest = 0.0f;
    for (int i = 0; i < 2 * kW * kH; ++i) {
        // Takes the largest magnitude over both planes, borders included, where a median would
        // hide single wrong vectors.
        largest = std::max(largest, std::fabs(planes[i]));
    }
    EXPECT_LT(largest, 0.1f);
}

#endif

} // namespace
