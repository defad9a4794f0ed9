// A model file written at configure time by npu_host_write_model.
#include <gtest/gtest.h>

#include "npu_test_support.h"

namespace {

// Loads a model file whose path is fixed at build time, checks the shapes the manager reports for
// it, and runs it with a mix of tensor and image inputs. A second run with two inputs swapped
// checks that the declared input kind is enforced.
class NpuGeneratedModel : public npu_test::NpuTest {};

TEST_F(NpuGeneratedModel, LoadsAndRunsWithItsDeclaredShapesAndEngine)
{
    // With a root set, ResolvePath would put it in front of the path; an empty root leaves the
    // path as it is.
    npu_host::SetHostRoot("");
    ORNU_ModelManager *manager = proxy_->ORNU_ModelManager_create(nullptr);
    npu_test::Description description("Generated", NPU_GENERATED_MODEL);
    ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1),
              npu_host::kLoadOk)
        << npu_host::LastLoadError();
    ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager, "Generated");
    ASSERT_NE(info, nullptr);
    // Asserted before the shape arrays are indexed.
    ASSERT_EQ(info->inputCount, 3);
    ASSERT_EQ(info->outputCount, 2);
    EXPECT_EQ(info->inputShapes[0].w, 6);
    EXPECT_EQ(info->inputShapes[1].c, 3);
    EXPECT_EQ(info->outputShapes[1].c, 3);
    proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);

    // A float tensor, an RGB image, and either kind for the untyped input.
    auto *image = reinterpret_cast<ORNU_TensorBuffer *>(
        proxy_->ORNU_ImageBuffer_create(1, 4, 6, ORNU_IMAGE_FORMAT_RGB888));
    auto *gray = reinterpret_cast<ORNU_TensorBuffer *>(
        proxy_->ORNU_ImageBuffer_create(1, 4, 6, ORNU_IMAGE_FORMAT_GRAY8));
    ORNU_TensorBuffer *inputs[3] = {proxy_->ORNU_TensorBuffer_create(1, 1, 4, 6), image, gray};
    ORNU_TensorBuffer *outputs[2] = {proxy_->ORNU_TensorBuffer_create(1, 2, 4, 6),
                                     proxy_->ORNU_TensorBuffer_create(1, 3, 1, 1)};
    ASSERT_EQ(proxy_->ORNU_ModelManager_runModel(manager, inputs, 3, outputs, 2, 200, "Generated"), 0);
    const auto *flow = static_cast<const float *>(proxy_->ORNU_TensorBuffer_getRawBuffer(outputs[0]));
    EXPECT_EQ(flow[0], 1.5f);
    // Each channel holds 4 * 6 = 24 floats, so index 24 is the first value of the second channel.
    EXPECT_EQ(flow[24], -2.0f);
    // The typed first input takes no image.
    ORNU_TensorBuffer *swapped[3] = {gray, image, inputs[0]};
    EXPECT_EQ(proxy_->ORNU_ModelManager_runModel(manager, swapped, 3, outputs, 2, 200, "Generated"),
              npu_host::kRunWrongSize);
    for (ORNU_TensorBuffer *tensor : {inputs[0], image, gray, outputs[0], outputs[1]}) {
        proxy_->ORNU_TensorBuffer_destroy(tensor);
    }
    DropManager(manager);
}

} // namespace
