// Fixture of the model manager tests: a host root of the test's own, a clean
// runtime journal, captured log lines, and a check that every runtime handle
// was released and none misused.
#ifndef MV_MODEL_TEST_FIXTURE_H
#define MV_MODEL_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/mv_model_manager.h"
#include "mv_test_support.h"
#include "npu/npu_host.h"

namespace mv_test {

using npu_host::Op;

class ModelManagerTest : public HostRuntimeTest {
protected:
    // The device path the manager is given; the model file is written there.
    const std::string modelPath = "/vendor/etc/camera/cnnmodel/test/model.om";
    const char *const modelName = "MvModel";

    void WriteModel(const std::vector<ORNU_TensorShape> &inputs, const std::vector<ORNU_TensorShape> &outputs,
                    const std::string &engine = "zero")
    {
        root.WriteModel(modelPath, inputs, outputs, engine);
    }

    // A manager on the test's model, loaded; the journal and log start empty after it.
    std::unique_ptr<MotionVector::MvModelManager> LoadedManager()
    {
        auto manager = std::make_unique<MotionVector::MvModelManager>(modelPath.c_str(), modelName, nullptr);
        EXPECT_EQ(manager->LoadModel(), 0);
        npu_host::ClearJournal();
        log.Clear();
        return manager;
    }
};

} // namespace mv_test

#endif
