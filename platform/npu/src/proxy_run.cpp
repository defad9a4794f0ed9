// The run operation of the proxy: checks a run against the loaded model and
// has the model's engine compute the outputs.
#include <algorithm>
#include <cstring>

#include "engines.h"
#include "runtime_state.h"
#include "stderr_line.h"

using npu_host::InputKind;
using npu_host::InputType;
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

bool SameShape(const ORNU_TensorShape &a, const ORNU_TensorShape &b)
{
    return a.n == b.n && a.c == b.c && a.h == b.h && a.w == b.w;
}

// Every dimension must be the declared one: a float tensor's n, c, h, w, an
// image buffer's n, h, w with the declared C as its samples per pixel. The
// input's type says which kind it takes (outputs take float tensors).
bool Fits(const TensorRecord &tensor, const ORNU_TensorShape &shape, const InputType &type)
{
    switch (type.kind) {
        case InputKind::Any: break;
        case InputKind::Float:
            if (tensor.image) {
                return false;
            }
            break;
        case InputKind::Image:
            if (!tensor.image || tensor.format != type.format) {
                return false;
            }
            break;
    }
    return SameShape(tensor.shape, shape);
}

// Looks every handle up, counting misuse for each bad one; false when any is
// bad. A tensor that ran with another load than `load` is stale here.
bool LiveTensors(RuntimeState &state, ORNU_TensorBuffer **handles, int count, uint64_t load,
                 std::vector<TensorRecord *> &records)
{
    bool allLive = true;
    for (int i = 0; i < count; ++i) {
        TensorRecord *record = state.Live(state.tensors, handles[i], false);
        if (record != nullptr && record->load != 0 && record->load != load) {
            ++state.misuse.staleTensors;
            record = nullptr;
        }
        allLive = allLive && record != nullptr;
        records.push_back(record);
    }
    return allLive;
}

// `types` is empty for outputs, which take float tensors only.
bool AddViews(RunPlan &plan, const std::vector<TensorRecord *> &records,
              const std::vector<ORNU_TensorShape> &shapes, const std::vector<InputType> &types,
              std::vector<TensorView> &views)
{
    static const InputType floatOnly{InputKind::Float, 0};
    for (size_t i = 0; i < records.size(); ++i) {
        const TensorRecord &tensor = *records[i];
        if (!Fits(tensor, shapes[i], types.empty() ? floatOnly : types[i])) {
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
    state.CheckNotReleasedInfo({inputCount, outputCount});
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
    const bool inputsLive = LiveTensors(state, inputs, inputCount, record->load, inputRecords);
    const bool outputsLive = LiveTensors(state, outputs, outputCount, record->load, outputRecords);
    if (!inputsLive || !outputsLive) {
        return npu_host::kRunBadHandle;
    }
    if (!AddViews(plan, inputRecords, model.model.inputs, model.model.inputTypes, plan.inputs) ||
        !AddViews(plan, outputRecords, model.model.outputs, {}, plan.outputs)) {
        return npu_host::kRunWrongSize;
    }
    // From this run on, the tensors belong to this load of the model.
    for (TensorRecord *tensor : inputRecords) {
        tensor->load = record->load;
    }
    for (TensorRecord *tensor : outputRecords) {
        tensor->load = record->load;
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
            npu_host::WriteErrorLine("run of model '" + name + "' failed: " + error);
        }
        lock.lock();
        result = computed ? npu_host::kRunOk : npu_host::kRunEngineFailed;
    }
    state.Record(Op::RunModel, std::move(args), std::move(name), result, false);
    return result;
}
