// Several threads, each driving its own model manager through the shared
// proxy at the same time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "npu_test_support.h"

namespace {

using npu_host::Op;
using npu_test::Description;
using npu_test::NpuTest;

// Runs several managers in parallel threads and checks that results, handles, faults and the
// journal stay correct. WriteModels must come first, as each thread's Instance loads the file
// carrying its index; RunInstances then starts the threads, joins them and returns one
// ThreadOutcome for each. The tests judge those outcomes on the main thread, together with the
// process-wide journal, misuse and live counts of npu_host. The parallel dis test uses threads of
// its own and compares complete flow fields instead.
constexpr int kThreads = 6;
constexpr int kFrames = 40;

// Threads count what went wrong here, and the tests turn the counts into expectations after the
// join. Each thread has an instance to itself, so plain integers are enough.
struct ThreadOutcome {
    int wrongResults = 0;    // runs whose output was not this thread's constant
    int failedRuns = 0;      // runs that returned neither 0 nor the injected value
    int faultedRuns = 0;     // runs that returned the injected value
    int missingHandles = 0;  // create or query calls that gave null
};

class NpuConcurrency : public NpuTest {
protected:
    // One instance's life: its own manager and model (a constant of its own),
    // tensors made once, kFrames runs, then everything released.
    void Instance(int index, ThreadOutcome &outcome)
    {
        // All threads get the same proxy object; the manager, the tensors and the model name are
        // what keep them apart.
        AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
        const std::string name = "Model" + std::to_string(index);
        const std::string path = "/models/" + name + ".om";
        ORNU_ModelManager *manager = proxy->ORNU_ModelManager_create(nullptr);
        Description description(name.c_str(), path.c_str());
        if (manager == nullptr || proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1) != 0) {
            // A failed load is counted here as well, not only a null manager.
            ++outcome.missingHandles;
            proxy->ORNU_ModelManager_destroy(manager);
            return;
        }
        // Null marks the tensors as not yet made; the first frame that gets tensor info creates
        // them.
        ORNU_TensorBuffer *inputs[2] = {};
        ORNU_TensorBuffer *outputs[1] = {};
        for (int frame = 0; frame < kFrames; ++frame) {
            // Queried again on every frame, which puts one query and one release per frame and
            // thread in the journal.
            ORNU_ModelTensorInfo *info = proxy->ORNU_ModelManager_getModelTensorInfo(manager, name.c_str());
            if (info == nullptr) {
                ++outcome.missingHandles;
                continue;
            }
            // inputs[0] stands for all three tensors, which are created together and reused by the
            // later frames.
            if (inputs[0] == nullptr) {
                for (int i = 0; i < 2; ++i) {
                    const ORNU_TensorShape &s = info->inputShapes[i];
                    inputs[i] = proxy->ORNU_TensorBuffer_create(s.n, s.c, s.h, s.w);
                }
                // The output goes through the descriptor call, so both ways of creating a tensor
                // run concurrently.
                ORNU_TensorDescription d{info->outputShapes[0].n, info->outputShapes[0].c, info->outputShapes[0].h,
                                         info->outputShapes[0].w, 1};
                outputs[0] = proxy->ORNU_TensorBuffer_createFromTensorDesc(&d);
            }
            // The shapes have been used by now, so the info can go before the run; nothing below
            // reads it.
            proxy->ORNU_ModelManager_releaseModelTensorInfo(info);
            int result = proxy->ORNU_ModelManager_runModel(manager, inputs, 2, outputs, 1, 200, name.c_str());
            // Tested before the general failure check, since the injected value is also non-zero
            // and would otherwise count as a failed run.
            if (result == kInjected) {
                ++outcome.faultedRuns;
                continue;
            }
            if (result != 0) {
                ++outcome.failedRuns;
                continue;
            }
            const auto *flow = static_cast<const float *>(proxy->ORNU_TensorBuffer_getRawBuffer(outputs[0]));
            if (flow == nullptr) {
                ++outcome.missingHandles;
                continue;
            }
            // The model fills channel 0 with the index and channel 1 with its negative. Thread 3
            // expects 3 at element 0, and -3 at elements 768 and 1535, the first and last of
            // channel 1. Another thread's output would show a different constant. For thread 0
            // both values are zero, and -0 compares equal to 0.
            if (flow[0] != static_cast<float>(index) || flow[kPlane] != static_cast<float>(-index) ||
                flow[2 * kPlane - 1] != static_cast<float>(-index)) {
                ++outcome.wrongResults;
            }
        }
        for (ORNU_TensorBuffer *tensor : {inputs[0], inputs[1], outputs[0]}) {
            proxy->ORNU_TensorBuffer_destroy(tensor);
        }
        // The model is unloaded while its manager still exists, then the manager goes.
        proxy->ORNU_ModelManager_unloadModel(manager);
        proxy->ORNU_ModelManager_destroy(manager);
    }

    void WriteModels()
    {
        for (int index = 0; index < kThreads; ++index) {
            // Each file differs only in its constants: index 2 ends with "engine constant 2 -2".
            // The 24 by 32 size has to agree with kPlane.
            WriteModel("/models/Model" + std::to_string(index) + ".om",
                       "input 1 1 24 32\ninput 1 1 24 32\noutput 1 2 24 32\nengine constant " +
                           std::to_string(index) + " " + std::to_string(-index) + "\n");
        }
    }

    std::vector<ThreadOutcome> RunInstances()
    {
        // Created at full size up front, because the threads hold references to its elements.
        std::vector<ThreadOutcome> outcomes(kThreads);
        std::vector<std::thread> threads;
        for (int index = 0; index < kThreads; ++index) {
            // The index is captured by value, as the loop variable moves on while the thread runs.
            threads.emplace_back([this, index, &outcomes] { Instance(index, outcomes[index]); });
        }
        for (std::thread &thread : threads) {
            // The join orders each thread's writes before the caller's reads of outcomes.
            thread.join();
        }
        return outcomes;
    }

    // Must differ from 0 and from the runtime's own error codes, or a real result would be taken
    // for the injected one.
    static constexpr int kInjected = 1234;
    // Number of floats in one channel, 768, and so the offset of channel 1.
    static constexpr int kPlane = 24 * 32;
};

TEST_F(NpuConcurrency, EachManagerGetsItsOwnResultsAndNothingLeaks)
{
    WriteModels();
    std::vector<ThreadOutcome> outcomes = RunInstances();
    for (int index = 0; index < kThreads; ++index) {
        EXPECT_EQ(outcomes[index].wrongResults, 0) << "thread " << index;
        EXPECT_EQ(outcomes[index].failedRuns, 0) << "thread " << index;
        EXPECT_EQ(outcomes[index].missingHandles, 0) << "thread " << index;
    }
    npu_host::Violations misuse = npu_host::Misuse();
    EXPECT_EQ(misuse.doubleDestroys + misuse.useAfterDestroy + misuse.unknownHandles, 0);

    // Every call is in the journal, each kind's ids are unique.
    std::map<Op, int> calls;
    std::map<Op, std::vector<int64_t>> created;
    for (const npu_host::Call &call : npu_host::Journal()) {
        ++calls[call.op];
        if (call.op == Op::ModelManagerCreate || call.op == Op::TensorBufferCreate ||
            call.op == Op::TensorBufferCreateFromTensorDesc || call.op == Op::GetModelTensorInfo) {
            // Both tensor creation calls draw from one series of ids, so their results are pooled
            // under a single key; kept apart, each list would have gaps.
            created[call.op == Op::TensorBufferCreateFromTensorDesc ? Op::TensorBufferCreate : call.op].push_back(
                call.result);
        }
    }
    EXPECT_EQ(calls[Op::ModelManagerCreate], kThreads);
    // 6 threads times 40 frames makes 240 runs; a frame skipped for want of tensor info would
    // lower this.
    EXPECT_EQ(calls[Op::RunModel], kThreads * kFrames);
    EXPECT_EQ(calls[Op::GetModelTensorInfo], kThreads * kFrames);
    EXPECT_EQ(calls[Op::ReleaseModelTensorInfo], kThreads * kFrames);
    // Two inputs and one output per thread make 18.
    EXPECT_EQ(calls[Op::TensorBufferDestroy], kThreads * 3);
    for (auto &entry : created) {
        std::vector<int64_t> ids = entry.second;
        // Threads reach the journal in no fixed order, so the ids are sorted before being
        // compared.
        std::sort(ids.begin(), ids.end());
        for (size_t i = 0; i < ids.size(); ++i) {
            // Demanding exactly 1 to n rules out duplicates and gaps alike; the 18 tensors must
            // carry 1 to 18.
            EXPECT_EQ(ids[i], static_cast<int64_t>(i + 1)) << npu_host::OpName(entry.first);
        }
    }
}

TEST_F(NpuConcurrency, AFaultForNCallsHitsExactlyNCallsAcrossThreads)
{
    WriteModels();
    // Has to stay below the 240 runs of all threads together, or the fault could not be used up.
    constexpr int kFaulted = 17;
    npu_host::InjectFault(Op::RunModel, kInjected, kFaulted, 5);
    std::vector<ThreadOutcome> outcomes = RunInstances();
    int faulted = 0;
    for (const ThreadOutcome &outcome : outcomes) {
        // Which threads meet the fault depends on scheduling, so only the sum is fixed.
        faulted += outcome.faultedRuns;
        // Runs that were not faulted must still give their own constant, including those right
        // after a fault.
        EXPECT_EQ(outcome.wrongResults, 0);
        EXPECT_EQ(outcome.failedRuns, 0);
    }
    EXPECT_EQ(faulted, kFaulted);
    int journalled = 0;
    for (const npu_host::Call &call : npu_host::Journal()) {
        // The journal marks faulted calls itself, which gives a second count independent of what
        // the threads saw.
        journalled += call.faulted ? 1 : 0;
    }
    EXPECT_EQ(journalled, kFaulted);
}

TEST_F(NpuConcurrency, ObserversMayReadTheJournalAndCountsMeanwhile)
{
    WriteModels();
    std::atomic<bool> done{false};
    // A plain integer will do: only the observer writes it, and it is read after the join.
    int impossible = 0;   // counts outside what the instances can have alive
    std::thread observer([&] {
        // Testing the flag at the end ensures at least one round, even when the instances finish
        // before the observer gets to run.
        do {
            npu_host::LiveCounts live = npu_host::Live();
            // An instance holds at most one manager, three tensors and one tensor info at a time,
            // so the upper limits are 6, 18 and 6.
            if (live.modelManagers < 0 || live.modelManagers > kThreads || live.tensors < 0 ||
                live.tensors > 3 * kThreads || live.tensorInfos < 0 || live.tensorInfos > kThreads) {
                ++impossible;
            }
            (void)npu_host::Journal();
            (void)npu_host::Misuse();
        } while (!done.load());
    });
    std::vector<ThreadOutcome> outcomes = RunInstances();
    // Must precede the join, as the observer loops until it sees the flag.
    done.store(true);
    observer.join();
    for (const ThreadOutcome &outcome : outcomes) {
        EXPECT_EQ(outcome.wrongResults, 0);
        EXPECT_EQ(outcome.failedRuns, 0);
    }
    EXPECT_EQ(impossible, 0);
}

#if NPU_HOST_HAS_DIS

// The dis engine from several threads at once gives each run the flow a lone
// run gives: no state is shared between runs.
TEST_F(NpuConcurrency, ParallelDisRunsMatchALoneRunByteForByte)
{
    constexpr int kW = 96;
    constexpr int kH = 64;
    // The sizes in the text repeat kH and kW and have to change with them.
    const char kDisModel[] = "input 1 1 64 96\ninput 1 1 64 96\noutput 1 2 64 96\nengine dis fast\n";
    WriteModel("/models/dis.om", kDisModel);
    std::vector<float> first(kW * kH);
    std::vector<float> second(kW * kH);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            // Blocks of 4 x 4 pixels; in the second frame they moved 2 pixels left.
            first[y * kW + x] = static_cast<float>(((x / 4) * 37 + (y / 4) * 91) % 251);
            // The first frame has value 37 at x = 4 in the top row; here (2 + 2) / 4 gives the
            // same block at x = 2.
            second[y * kW + x] = static_cast<float>((((x + 2) / 4) * 37 + (y / 4) * 91) % 251);
        }
    }
    // One complete life of a manager, used for the lone run and for each thread. It shares the two
    // frames with the other callers but only reads them, and reports success as a value so that
    // the main thread can assert on it.
    auto flowOf = [&](std::vector<float> &flow) {
        AiModelManagerProxy *proxy = AiModelManagerProxy::GetInstance();
        ORNU_ModelManager *manager = proxy->ORNU_ModelManager_create(nullptr);
        Description description("Dis", "/models/dis.om");
        int loaded = proxy->ORNU_ModelManager_loadFromModelDescriptions(manager, &description.record, 1);
        ORNU_TensorBuffer *inputs[2] = {proxy->ORNU_TensorBuffer_create(1, 1, kH, kW),
                                        proxy->ORNU_TensorBuffer_create(1, 1, kH, kW)};
        ORNU_TensorBuffer *outputs[1] = {proxy->ORNU_TensorBuffer_create(1, 2, kH, kW)};
        std::copy(first.begin(), first.end(), static_cast<float *>(proxy->ORNU_TensorBuffer_getRawBuffer(inputs[0])));
        std::copy(second.begin(), second.end(),
                  static_cast<float *>(proxy->ORNU_TensorBuffer_getRawBuffer(inputs[1])));
        int ran = proxy->ORNU_ModelManager_runModel(manager, inputs, 2, outputs, 1, 200, "Dis");
        const auto *result = static_cast<const float *>(proxy->ORNU_TensorBuffer_getRawBuffer(outputs[0]));
        // The result points into the output tensor, so both planes are copied out before the
        // tensor is destroyed.
        flow.assign(result, result + 2 * kW * kH);
        for (ORNU_TensorBuffer *tensor : {inputs[0], inputs[1], outputs[0]}) {
            proxy->ORNU_TensorBuffer_destroy(tensor);
        }
        proxy->ORNU_ModelManager_unloadModel(manager);
        proxy->ORNU_ModelManager_destroy(manager);
        return loaded == 0 && ran == 0;
    };
    // The reference is made before other threads exist, so nothing runs beside it.
    std::vector<float> alone;
    ASSERT_TRUE(flowOf(alone));
    constexpr int kParallel = 4;
    std::vector<std::vector<float>> flows(kParallel);
    // Integers rather than bool: std::vector<bool> packs its elements into bits, and threads
    // writing neighbouring elements would then race.
    std::vector<int> succeeded(kParallel, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kParallel; ++t) {
        threads.emplace_back([&, t] { succeeded[t] = flowOf(flows[t]) ? 1 : 0; });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }
    for (int t = 0; t < kParallel; ++t) {
        ASSERT_EQ(succeeded[t], 1) << "thread " << t;
        // Equal sizes are needed before memcmp, which reads the reference's length from both
        // buffers.
        ASSERT_EQ(flows[t].size(), alone.size());
        // Compares bit patterns with no tolerance, so even a rounding difference between runs
        // fails.
        EXPECT_EQ(std::memcmp(flows[t].data(), alone.data(), alone.size() * sizeof(float)), 0) << "thread " << t;
    }
}

#endif

} // namespace
