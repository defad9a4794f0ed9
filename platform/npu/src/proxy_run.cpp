// The run operation of the proxy: checks a run against the loaded model and
// has the model's engine compute the outputs.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engines.h"
#include "runtime_state.h"

using npu_host::LoadedModel;
using npu_host::ManagerRecord;
using npu_host::Op;
using npu_host::RuntimeState;
using npu_host::TensorRecord;
using npu_host::TensorView;

namespace {

// Handles listed per array in the journal, at most.
constexpr int kJournalledHandles = 64;

struct RunPlan {
    std::shared_ptr<const LoadedModel> model;
    std::vector<TensorView> inputs;
    std::vector<TensorView> outputs;
    std::vector<std::shared_ptr<unsigned char[]>> memory;   // kept alive while the engine runs
};

void AppendHandleIds(const RuntimeState &state, std::vector<int64_t> &args, ORNU_TensorBuffer **handles,
                     int count)
{
    args.push_back(count);
    if (handles == nullptr) {
        return;
    }
    for (int i = 0; i < std::min(count, kJournalledHandles); ++i) {
        args.push_back(RuntimeState::IdOf(state.tensors, handles[i]));
    }
}

// A float tensor must hold n*c*h*w floats; an image buffer h*w pixels per
// item with the model's channel count as its samples per pixel.
bool FitsShape(const TensorRecord &tensor, const ORNU_TensorShape &shape, bool imageAllowed)
{
    const int64_t floatBytes = npu_host::TensorBytes(shape);
    if (!tensor.image) {
        return floatBytes > 0 && static_cast<int64_t>(tensor.bytes) == floatBytes;
    }
    return imageAllowed && tensor.shape.c == shape.c &&
           static_cast<int64_t>(tensor.bytes) == floatBytes / static_cast<int64_t>(sizeof(float));
}

// Looks every handle up, counting misuse for each bad one; false when any is bad.
bool LiveTensors(RuntimeState &state, ORNU_TensorBuffer **handles, int count, std::vector<TensorRecord *> &records)
{
    bool allLive = true;
    for (int i = 0; i < count; ++i) {
        TensorRecord *record = state.Live(state.tensors, handles[i], false);
        allLive = allLive && record != nullptr;
        records.push_back(record);
    }
    return allLive;
}

bool AddViews(RunPlan &plan, const std::vector<TensorRecord *> &records,
              const std::vector<ORNU_TensorShape> &shapes, bool imagesAllowed, std::vector<TensorView> &views)
{
    for (size_t i = 0; i < records.size(); ++i) {
        const TensorRecord &tensor = *records[i];
        if (!FitsShape(tensor, shapes[i], imagesAllowed)) {
            return false;
        }
        TensorView view;
        view.image = tensor.image;
        view.format = tensor.format;
        view.shape = shapes[i];
        view.data = tensor.memory.get();
        view.bytes = tensor.bytes;
        views.push_back(view);
        plan.memory.push_back(tensor.memory);
    }
    return true;
}

int PrepareRun(RuntimeState &state, ORNU_ModelManager *manager, ORNU_TensorBuffer **inputs, int inputCount,
               ORNU_TensorBuffer **outputs, int outputCount, const char *modelName, RunPlan &plan)
{
    ManagerRecord *record = state.Live(state.managers, manager, false);
    if (record == nullptr) {
        return npu_host::kRunNoManager;
    }
    if (!record->model) {
        return npu_host::kRunNotLoaded;
    }
    const LoadedModel &model = *record->model;
    if (modelName == nullptr || model.name != modelName) {
        return npu_host::kRunWrongName;
    }
    const size_t wantedInputs = model.model.inputs.size();
    const size_t wantedOutputs = model.model.outputs.size();
    if (inputCount < 0 || static_cast<size_t>(inputCount) != wantedInputs || outputCount < 0 ||
        static_cast<size_t>(outputCount) != wantedOutputs || (inputCount > 0 && inputs == nullptr) ||
        (outputCount > 0 && outputs == nullptr)) {
        return npu_host::kRunWrongCounts;
    }
    std::vector<TensorRecord *> inputRecords;
    std::vector<TensorRecord *> outputRecords;
    const bool inputsLive = LiveTensors(state, inputs, inputCount, inputRecords);
    const bool outputsLive = LiveTensors(state, outputs, outputCount, outputRecords);
    if (!inputsLive || !outputsLive) {
        return npu_host::kRunBadHandle;
    }
    if (!AddViews(plan, inputRecords, model.model.inputs, true, plan.inputs) ||
        !AddViews(plan, outputRecords, model.model.outputs, false, plan.outputs)) {
        return npu_host::kRunWrongSize;
    }
    plan.model = record->model;
    return npu_host::kRunOk;
}

} // namespace

int AiModelManagerProxy::ORNU_ModelManager_runModel(ORNU_ModelManager *manager, ORNU_TensorBuffer **inputs,
                                                    int inputCount, ORNU_TensorBuffer **outputs,
                                                    int outputCount, int timeout, const char *modelName)
{
    RuntimeState &state = RuntimeState::Get();
    std::unique_lock<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{RuntimeState::IdOf(state.managers, manager)};
    AppendHandleIds(state, args, inputs, inputCount);
    AppendHandleIds(state, args, outputs, outputCount);
    args.push_back(timeout);
    std::string name = modelName != nullptr ? std::string(modelName) : std::string();
    int result = 0;
    if (state.TakeFault(Op::RunModel, result)) {
        state.Record(Op::RunModel, std::move(args), std::move(name), result, true);
        return result;
    }
    RunPlan plan;
    result = PrepareRun(state, manager, inputs, inputCount, outputs, outputCount, modelName, plan);
    if (result == npu_host::kRunOk) {
        // The engine may take a while (dis on full frames): other threads'
        // managers go on meanwhile. The plan holds the model and the memory.
        lock.unlock();
        std::string error;
        const bool computed = npu_host::RunEngine(plan.model->model.engine, plan.model->directory, plan.inputs,
                                                  plan.outputs, error);
        if (!computed) {
            std::fprintf(stderr, "npu_host: run of model '%s' failed: %s\n", name.c_str(), error.c_str());
        }
        lock.lock();
        result = computed ? npu_host::kRunOk : npu_host::kRunEngineFailed;
    }
    state.Record(Op::RunModel, std::move(args), std::move(name), result, false);
    return result;
}
