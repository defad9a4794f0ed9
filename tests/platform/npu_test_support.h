// Shared helpers of the runtime stand-in's tests: scratch folders inside the
// build tree, model files, and a fixture that starts every test from a
// clean, recording journal and checks that the test left no handle alive
// and misused none but on purpose.
#ifndef TESTS_PLATFORM_NPU_TEST_SUPPORT_H
#define TESTS_PLATFORM_NPU_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "npu/ai_model_manager.h"
#include "npu/npu_host.h"

namespace npu_test {

// A journalled call as text: the operation's name, its arguments, its text
// in quotes if any, and its result, e.g. "TensorBufferCreate(1,1,2,2)=1", with
// " faulted" after a faulted call.
std::string Show(const npu_host::Call &call);
std::vector<std::string> ShowAll(const std::vector<npu_host::Call> &calls);

// A fresh, empty folder for the running test under the build tree's scratch.
std::string TestScratchDir();

void WriteText(const std::string &path, const std::string &text);
void WriteBytes(const std::string &path, const void *data, size_t size);

// The library's way of describing a model: name, path, empty texts, 1, 1, 3.
struct Description {
    ORNU_ModelDescription record{};
    explicit Description(const char *name, const char *path);
};

class NpuTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes `text` as the model file at device path `devicePath` under the root.
    void WriteModel(const std::string &devicePath, const std::string &text);
    // A new manager with `text` loaded from "/models/<name>.om" under `name`.
    ORNU_ModelManager *LoadModel(const std::string &text, const char *name);
    // Unloads and destroys a manager from LoadModel.
    void DropManager(ORNU_ModelManager *manager);
    // The misuse counted so far was meant; TearDown checks that no more follows.
    void AcceptMisuse() { acceptedMisuse_ = npu_host::Misuse().Total(); }

    AiModelManagerProxy *proxy_ = nullptr;
    std::string scratch_;
    std::string root_;

private:
    npu_host::LiveCounts liveAtStart_{};
    int acceptedMisuse_ = 0;
};

} // namespace npu_test

#endif
