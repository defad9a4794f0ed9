// Dumps from several threads at once: no increment of the shared counters is
// lost, and every file is whole. Also run under ThreadSanitizer.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "dump_fixture.h"
#include "algo/mv_dump_writer.h"
#include "model/mv_model_manager.h"

namespace mv_test {
namespace {

using MotionVector::MvDumpCounters;
using MotionVector::MvDumpFlow;
using MotionVector::MvDumpPreProcess;

constexpr int THREADS = 8;
constexpr size_t FLOW_FILE_BYTES = 3538944;

// Runs `body(thread)` on THREADS threads released together.
template <typename Body>
void RunTogether(Body body)
{
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; t++) {
        threads.emplace_back([&go, &body, t] {
            while (!go.load()) {
                std::this_thread::yield();
            }
            body(t);
        });
    }
    go.store(true);
    for (std::thread &thread : threads) {
        thread.join();
    }
}

class DumpConcurrencyTest : public DumpTest {};

TEST_F(DumpConcurrencyTest, FlowCounterAdvancesOncePerCall)
{
    constexpr int FILES_PER_THREAD = 3;
    constexpr int NULL_DUMPS_PER_THREAD = 300;
    std::vector<std::vector<uint8_t>> patterns;
    for (int t = 0; t < THREADS; t++) {
        patterns.push_back(PatternBytes(FLOW_FILE_BYTES, 100 + t));
    }

    RunTogether([&patterns](int t) {
        std::vector<float> flow(FLOW_FILE_BYTES / sizeof(float));
        std::memcpy(flow.data(), patterns[t].data(), FLOW_FILE_BYTES);
        MVFovParamOut written {};
        written.flowImg.flowPtr = flow.data();
        MVFovParamOut missing {};
        for (int i = 0; i < NULL_DUMPS_PER_THREAD; i++) {
            if (i % (NULL_DUMPS_PER_THREAD / FILES_PER_THREAD) == 0) {
                MvDumpFlow(written, 1000LL * t + i);
            }
            MvDumpFlow(missing, -1);
        }
    });

    EXPECT_EQ(MvDumpCounters().flow, THREADS * (FILES_PER_THREAD + NULL_DUMPS_PER_THREAD));
    // Every written file is whole and holds its own thread's flow; the
    // timestamp at the end of its name tells the thread.
    const std::vector<std::string> files = Files();
    EXPECT_EQ(files.size(), static_cast<size_t>(THREADS * FILES_PER_THREAD));
    for (const std::string &name : files) {
        const size_t stampStart = name.rfind('_') + 1;
        const long long stamp = std::stoll(name.substr(stampStart));
        const int thread = static_cast<int>(stamp / 1000);
        ASSERT_GE(thread, 0);
        ASSERT_LT(thread, THREADS);
        EXPECT_EQ(Read(name), patterns[thread]) << name;
    }
}

TEST_F(DumpConcurrencyTest, InputCounterAdvancesOncePerCall)
{
    constexpr int CALLS_PER_THREAD = 500;
    RunTogether([](int) {
        // A manager without tensors: each call completes without a file.
        MotionVector::MvModelManager manager("/vendor/none.om", "MvModel", nullptr);
        for (int i = 0; i < CALLS_PER_THREAD; i++) {
            MvDumpPreProcess(manager, i);
        }
    });
    EXPECT_EQ(MvDumpCounters().input, THREADS * CALLS_PER_THREAD);
    EXPECT_TRUE(Files().empty());
}

} // namespace
} // namespace mv_test
