// Memory of a long run: the journal records nothing unless a test asks, and
// the tombstones of destroyed handles are bounded, so a host tool's long
// sequence keeps flat memory. Sampled as the resident set of this process
// (its own executable, so no other test's allocations interfere), against a
// bound far below what recording every call of the run would take.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "npu_test_support.h"

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedAllocator = true;   // keeps freed memory in quarantine
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedAllocator = true;
#else
constexpr bool kSanitizedAllocator = false;
#endif
#else
constexpr bool kSanitizedAllocator = false;
#endif

// Enough frames to fill every kind's tombstones, so that what follows is the
// steady state.
constexpr int kWarmUpFrames = 6000;
constexpr int kMeasuredFrames = 10000;
// Growth allowed over the measured frames. Recording every call, as the
// journal did in every run, takes well over a kilobyte per frame.
constexpr long kAllowedGrowthBytes = 2L << 20;

long ResidentBytes()
{
    FILE *statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return -1;
    }
    long pages = 0;
    long resident = -1;
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = -1;
    }
    std::fclose(statm);
    return resident < 0 ? -1 : resident * sysconf(_SC_PAGESIZE);
}

// The runtime calls of the library's instances on a small two-input model:
// a start (manager, load), per frame two tensor-information queries with
// their releases, the tensors made on the first frame, the inputs' and the
// output's raw buffers and the run; a stop (destroys, unload, destroy).
class Instances {
public:
    Instances(AiModelManagerProxy *proxy, std::string modelPath) : proxy_(proxy), path_(std::move(modelPath)) {}
    ~Instances() { Stop(); }

    void Frame()
    {
        if (manager_ == nullptr) {
            Start();
        }
        for (int query = 0; query < 2; ++query) {
            ORNU_ModelTensorInfo *info = proxy_->ORNU_ModelManager_getModelTensorInfo(manager_, "MvModel");
            ASSERT_NE(info, nullptr);
            proxy_->ORNU_ModelManager_releaseModelTensorInfo(info);
        }
        if (tensors_.empty()) {
            tensors_ = {proxy_->ORNU_TensorBuffer_create(1, 1, 4, 6), proxy_->ORNU_TensorBuffer_create(1, 1, 4, 6),
                        proxy_->ORNU_TensorBuffer_create(1, 2, 4, 6)};
        }
        proxy_->ORNU_TensorBuffer_getRawBuffer(tensors_[0]);
        proxy_->ORNU_TensorBuffer_getRawBuffer(tensors_[1]);
        ASSERT_EQ(proxy_->ORNU_ModelManager_runModel(manager_, tensors_.data(), 2, tensors_.data() + 2, 1, 200,
                                                     "MvModel"),
                  npu_host::kRunOk);
        proxy_->ORNU_TensorBuffer_getRawBuffer(tensors_[2]);
    }

    void Stop()
    {
        for (ORNU_TensorBuffer *tensor : tensors_) {
            proxy_->ORNU_TensorBuffer_destroy(tensor);
        }
        tensors_.clear();
        if (manager_ != nullptr) {
            proxy_->ORNU_ModelManager_unloadModel(manager_);
            proxy_->ORNU_ModelManager_destroy(manager_);
            manager_ = nullptr;
        }
    }

private:
    void Start()
    {
        manager_ = proxy_->ORNU_ModelManager_create(nullptr);
        npu_test::Description description("MvModel", path_.c_str());
        ASSERT_EQ(proxy_->ORNU_ModelManager_loadFromModelDescriptions(manager_, &description.record, 1),
                  npu_host::kLoadOk)
            << npu_host::LastLoadError();
    }

    AiModelManagerProxy *proxy_;
    std::string path_;
    ORNU_ModelManager *manager_ = nullptr;
    std::vector<ORNU_TensorBuffer *> tensors_;
};

struct RunCase {
    const char *name;
    int framesPerInstance;
};

void PrintTo(const RunCase &c, std::ostream *os)
{
    *os << c.name;
}

class NpuLongRun : public testing::TestWithParam<RunCase> {};

TEST_P(NpuLongRun, KeepsFlatMemory)
{
    if (kSanitizedAllocator) {
        GTEST_SKIP() << "the sanitizer's allocator keeps freed memory in quarantine";
    }
    // Off unless asked: nothing in this process turns it on.
    ASSERT_FALSE(npu_host::JournalEnabled());
    const std::string scratch = npu_test::TestScratchDir();
    npu_test::WriteText(scratch + "/model.om", "input float 1 1 4 6\ninput 1 1 4 6\noutput 1 2 4 6\nengine zero\n");
    npu_host::SetHostRoot("");
    npu_host::Reset();
    AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
    ASSERT_NE(proxy, nullptr);

    Instances instances(proxy, scratch + "/model.om");
    auto run = [&](int frames) {
        for (int frame = 0; frame < frames && !HasFatalFailure(); ++frame) {
            if (frame % GetParam().framesPerInstance == 0) {
                instances.Stop();
            }
            instances.Frame();
        }
    };
    run(kWarmUpFrames);
    const long before = ResidentBytes();
    ASSERT_GT(before, 0);
    run(kMeasuredFrames);
    const long after = ResidentBytes();
    instances.Stop();

    EXPECT_LT(after - before, kAllowedGrowthBytes) << "resident set grew from " << before << " to " << after;
    EXPECT_TRUE(npu_host::Journal().empty());
    EXPECT_EQ(npu_host::Misuse().Total(), 0);
    const npu_host::LiveCounts live = npu_host::Live();
    EXPECT_EQ(live.modelManagers + live.loadedModels + live.tensors + live.tensorInfos, 0);
}

// One instance for the whole run, as a host tool's sequence; and a new
// instance every few frames, so that every kind of handle is destroyed often.
INSTANTIATE_TEST_SUITE_P(Runs, NpuLongRun,
                         testing::Values(RunCase{"one_instance", kWarmUpFrames + kMeasuredFrames},
                                         RunCase{"instance_every_four_frames", 4}),
                         [](const testing::TestParamInfo<RunCase> &info) { return info.param.name; });

} // namespace
