/*
 * Checks the conversion of a flow field from the model's size to the input's. ResizeFlowToInput
 * has to do two things: resample the field, and scale the vectors, because a displacement counted
 * in model pixels is a different number of input pixels. The two axes have separate factors, which
 * ScaleToInput computes and FlowSizeNote puts into words.
 */
#include "flow/flow_resize.h"

#include <gtest/gtest.h>

namespace mvtool {
namespace {

// Fills a field from one function per component. They are plain function pointers, so the lambdas
// passed in cannot capture anything.
Flow FlowOf(int width, int height, float (*u)(int x, int y), float (*v)(int x, int y))
{
    Flow flow;
    flow.width = width;
    flow.height = height;
    flow.planes.resize(2 * flow.Pixels());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            flow.planes[static_cast<size_t>(y) * width + x] = u(x, y);
            flow.planes[flow.Pixels() + static_cast<size_t>(y) * width + x] = v(x, y);
        }
    }
    return flow;
}

float At(const float *plane, const Flow &flow, int x, int y)
{
    return plane[static_cast<size_t>(y) * flow.width + x];
}

TEST(FlowResize, ConstantFlowIsScaledPerAxis)
{
    // 24x12 model pixels to 16x18 input pixels: u x 2/3, v x 3/2.
    const Flow model = FlowOf(24, 12, [](int, int) { return 3.0f; }, [](int, int) { return -2.0f; });
    // 3 * 16 / 24 = 2 and -2 * 18 / 12 = -3. One factor shrinks and the other grows, so mixed-up
    // axes show.
    const Flow input = ResizeFlowToInput(model, 16, 18);
    ASSERT_EQ(input.width, 16);
    ASSERT_EQ(input.height, 18);
    ASSERT_EQ(input.planes.size(), 2u * 16u * 18u);
    for (int y = 0; y < 18; ++y) {
        for (int x = 0; x < 16; ++x) {
            EXPECT_FLOAT_EQ(At(input.U(), input, x, y), 2.0f) << x << "," << y;
            EXPECT_FLOAT_EQ(At(input.V(), input, x, y), -3.0f) << x << "," << y;
        }
    }
}

// Bilinear with pixel centres aligned: input pixel x sits at model position
// (x + 0.5) * modelWidth / inputWidth - 0.5, where a ramp is exact away from
// the border.
TEST(FlowResize, RampIsInterpolatedAtAlignedPixelCentres)
{
    const Flow model = FlowOf(40, 30, [](int x, int) { return static_cast<float>(x); },
                              [](int, int y) { return static_cast<float>(2 * y); });
    const Flow input = ResizeFlowToInput(model, 64, 24);
    const double sx = 40.0 / 64.0;
    const double sy = 30.0 / 24.0;
    // Two pixels are left out at each border: input column 0 maps to model position -0.1875, left
    // of the first pixel centre, where there is nothing to interpolate between.
    for (int y = 2; y < 22; ++y) {
        for (int x = 2; x < 62; ++x) {
            const double modelX = (x + 0.5) * sx - 0.5;
            const double modelY = (y + 0.5) * sy - 0.5;
            // For x = 2 the model position is 2.5 * 0.625 - 0.5 = 1.0625, and dividing by 0.625
            // turns that ramp value into 1.7 input pixels.
            EXPECT_NEAR(At(input.U(), input, x, y), modelX / sx, 1e-3) << x << "," << y;
            EXPECT_NEAR(At(input.V(), input, x, y), 2.0 * modelY / sy, 1e-3) << x << "," << y;
        }
    }
}

TEST(FlowResize, SameSizeIsTheSameFlow)
{
    const Flow model = FlowOf(8, 6, [](int x, int y) { return x * 0.25f - y; }, [](int x, int) { return x * 1.5f; });
    const Flow same = ResizeFlowToInput(model, 8, 6);
    EXPECT_EQ(same.width, 8);
    EXPECT_EQ(same.height, 6);
    // Compared without tolerance: at equal sizes not even rounding may change a value.
    EXPECT_EQ(same.planes, model.planes);
}

TEST(FlowResize, ScaleFactorsAndTheNote)
{
    const FlowScale scale = ScaleToInput(768, 576, 640, 480);
    EXPECT_DOUBLE_EQ(scale.u, 640.0 / 768.0);
    EXPECT_DOUBLE_EQ(scale.v, 480.0 / 576.0);
    // With FlowSize::Input the note reports factors already applied; with FlowSize::Model it gives
    // those the reader still has to apply.
    EXPECT_EQ(FlowSizeNote(FlowSize::Input, 768, 576, 512, 432),
              "; the flow is resized back to 512x432, u scaled by 512/768 = 0.6667, v by 432/576 = 0.75");
    EXPECT_EQ(FlowSizeNote(FlowSize::Model, 1472, 1120, 768, 576),
              "; the flow stays at 1472x1120 (--flow-size model): u times 768/1472 = 0.5217, v times "
              "576/1120 = 0.5143 give input pixels");
}

} // namespace
} // namespace mvtool
