// Model-manager operations of the proxy: create, load, unload, destroy and
// the tensor-information query.
#include <cstring>

#include "model_loader.h"
#include "runtime_state.h"
#include "stderr_line.h"

using npu_host::InfoRecord;
using npu_host::ManagerRecord;
using npu_host::Op;
using npu_host::RuntimeState;

namespace {

// Building a std::string from a null pointer is undefined, so null becomes empty text here;
// callers that must tell the two apart test the pointer themselves.
std::string TextOrEmpty(const char *text)
{
    return text != nullptr ? std::string(text) : std::string();
}

// Keeps what the host passed for later inspection. The texts are copied, because the host's
// pointers need not outlive the call, and the Set flags keep a null pointer apart from an empty
// text.
void RememberDescription(RuntimeState &state, const ORNU_ModelDescription &description, int count)
{
    npu_host::SeenModelDescription &seen = state.lastDescription;
    // Starts from a fresh value so that nothing of an earlier description remains.
    seen = npu_host::SeenModelDescription{};
    seen.seen = true;
    // The length comes from the destination, so `raw` must not be larger than the description
    // struct.
    std::memcpy(seen.raw.data(), &description, seen.raw.size());
    seen.count = count;
    seen.modelNameSet = description.modelName != nullptr;
    seen.modelPathSet = description.modelPath != nullptr;
    seen.text0Set = description.text0 != nullptr;
    seen.text1Set = description.text1 != nullptr;
    seen.text2Set = description.text2 != nullptr;
    seen.modelName = TextOrEmpty(description.modelName);
    seen.modelPath = TextOrEmpty(description.modelPath);
    seen.text0 = TextOrEmpty(description.text0);
    seen.text1 = TextOrEmpty(description.text1);
    seen.text2 = TextOrEmpty(description.text2);
}

// Stores the reason, writes it to stderr and hands `result` back so that a caller can return it
// directly. Name "m" and reason "x" are stored as "model 'm': x"; without a name only "x" is
// stored.
int LoadFailed(RuntimeState &state, int result, const std::string &name, const std::string &why)
{
    state.lastLoadError = name.empty() ? why : "model '" + name + "': " + why;
    npu_host::WriteErrorLine("cannot load " + state.lastLoadError);
    return result;
}

// Needs state.mutex held by the caller. The checks run from the manager to the arguments to the
// file, so a call with several mistakes reports the first in that order. Only the first
// description is used, whatever `count` says, and until the file has been read and parsed neither
// the manager nor the counts change.
int Load(RuntimeState &state, ORNU_ModelManager *manager, const ORNU_ModelDescription *descriptions, int count)
{
    ManagerRecord *record = state.Live(state.managers, manager, false);
    if (record == nullptr) {
        return LoadFailed(state, npu_host::kLoadNoManager, "", "no live model manager");
    }
    // The null and count tests come before descriptions[0] is read; the order keeps an empty array
    // from being touched.
    if (descriptions == nullptr || count < 1 || descriptions[0].modelName == nullptr ||
        descriptions[0].modelPath == nullptr) {
        return LoadFailed(state, npu_host::kLoadBadArguments, "", "no description, or no name or path");
    }
    const std::string name = descriptions[0].modelName;
    // A second load is refused, not swapped in: the host has to unload first, and the model
    // already held stays usable.
    if (record->model) {
        return LoadFailed(state, npu_host::kLoadAlreadyLoaded, name,
                          "the manager already holds '" + record->model->name + "'");
    }
    // The file is read and parsed with the state mutex still held, so other proxy operations wait
    // until this load is done.
    npu_host::LoadOutcome outcome = npu_host::LoadHostModelFile(descriptions[0].modelPath, name);
    if (outcome.result != npu_host::kLoadOk) {
        return LoadFailed(state, outcome.result, name, outcome.error);
    }
    // The one step that can throw (the set allocates) comes first, so that
    // a failed allocation leaves the manager unloaded and the counts right.
    const uint64_t load = state.nextLoad++;
    state.loads.insert(load);
    record->model = std::move(outcome.model);
    // The number ties tensors to this load: a run stamps it on its tensors, and a later run under
    // another number counts them as stale.
    record->load = load;
    ++state.live.loadedModels;
    return npu_host::kLoadOk;
}

// A copy of `shapes` in memory of exactly their size (null for none).
std::unique_ptr<ORNU_TensorShape[]> CopyShapes(const std::vector<ORNU_TensorShape> &shapes)
{
    // No shapes means a null pointer, not an array of length zero; readers go by the count.
    if (shapes.empty()) {
        return nullptr;
    }
    std::unique_ptr<ORNU_TensorShape[]> copy(new ORNU_TensorShape[shapes.size()]);
    std::copy(shapes.begin(), shapes.end(), copy.get());
    return copy;
}

} // namespace

// The proxy object is only a way in: the operations keep their data in RuntimeState. The journal
// shows 1 for a proxy handed out and 0 for a faulted call.
AiModelManagerProxy *AiModelManagerProxy::GetInstance()
{
    static AiModelManagerProxy proxy;
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    int value = 0;
    if (state.TakeFault(Op::GetInstance, value)) {
        state.Record(Op::GetInstance, {}, "", 0, true);
        return nullptr;
    }
    state.Record(Op::GetInstance, {}, "", 1, false);
    return &proxy;
}

// The handle is the address of the new ManagerRecord under another type. Later calls look it up in
// the table before they use it, so a wrong handle can be turned down.
ORNU_ModelManager *AiModelManagerProxy::ORNU_ModelManager_create(ORNU_ModelManagerListener_struct *listener)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A listener has no id of its own, so the journal only notes whether one was given: 0 for
    // null, -1 otherwise.
    const int64_t listenerArg = listener == nullptr ? 0 : -1;
    int value = 0;
    if (state.TakeFault(Op::ModelManagerCreate, value)) {
        state.Record(Op::ModelManagerCreate, {listenerArg}, "", 0, true);
        return nullptr;
    }
    auto record = std::make_unique<ManagerRecord>();
    record->id = state.nextManagerId++;
    ManagerRecord *added = state.managers.Add(std::move(record));
    // Counted after Add, so that an Add that throws leaves the count as it was.
    ++state.live.modelManagers;
    state.Record(Op::ModelManagerCreate, {listenerArg}, "", added->id, false);
    return reinterpret_cast<ORNU_ModelManager *>(added);
}

int AiModelManagerProxy::ORNU_ModelManager_loadFromModelDescriptions(ORNU_ModelManager *manager,
                                                                     ORNU_ModelDescription *descriptions,
                                                                     int count)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    const bool described = descriptions != nullptr && count >= 1;
    // Remembered before the fault check, so a test can see what the host passed even when the load
    // is made to fail.
    if (described) {
        RememberDescription(state, descriptions[0], count);
    }
    std::vector<int64_t> args{RuntimeState::IdOf(state.managers, manager), count};
    std::string path = described ? TextOrEmpty(descriptions[0].modelPath) : std::string();
    int result = 0;
    // An injected fault stands in for the whole load: its value is returned, nothing is loaded and
    // the last load error keeps its text.
    if (state.TakeFault(Op::LoadFromModelDescriptions, result)) {
        state.Record(Op::LoadFromModelDescriptions, std::move(args), std::move(path), result, true);
        return result;
    }
    result = Load(state, manager, descriptions, count);
    state.Record(Op::LoadFromModelDescriptions, std::move(args), std::move(path), result, false);
    return result;
}

// The manager itself stays live and can load again afterwards. A faulted call returns the injected
// value and leaves the model loaded.
int AiModelManagerProxy::ORNU_ModelManager_unloadModel(ORNU_ModelManager *manager)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{RuntimeState::IdOf(state.managers, manager)};
    int result = 0;
    if (state.TakeFault(Op::UnloadModel, result)) {
        state.Record(Op::UnloadModel, std::move(args), "", result, true);
        return result;
    }
    ManagerRecord *record = state.Live(state.managers, manager, false);
    if (record == nullptr) {
        result = npu_host::kUnloadNoManager;
    } else if (!record->model) {
        result = npu_host::kUnloadNotLoaded;
    } else {
        // Drops the manager's reference only. A run in progress holds its own in its plan, so the
        // model lasts until that run ends.
        state.Unload(*record);
        result = npu_host::kUnloadOk;
    }
    state.Record(Op::UnloadModel, std::move(args), "", result, false);
    return result;
}

void AiModelManagerProxy::ORNU_ModelManager_destroy(ORNU_ModelManager *manager)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The id is looked up before the burial, so the journal names the manager as it was when the
    // call came in.
    std::vector<int64_t> args{RuntimeState::IdOf(state.managers, manager)};
    int value = 0;
    // A faulted destroy does nothing but record itself: the manager stays live and counted.
    if (state.TakeFault(Op::ModelManagerDestroy, value)) {
        state.Record(Op::ModelManagerDestroy, std::move(args), "", 0, true);
        return;
    }
    ManagerRecord *record = state.Live(state.managers, manager, true);
    // A handle that is not live is still journalled below, but there is nothing to bury.
    if (record != nullptr) {
        state.Bury(record);
    }
    state.Record(Op::ModelManagerDestroy, std::move(args), "", 0, false);
}

// Answers only for a live manager whose loaded model has exactly this name; otherwise the host
// gets null and the journal 0. The result belongs to the state and is given back through
// releaseModelTensorInfo.
ORNU_ModelTensorInfo *AiModelManagerProxy::ORNU_ModelManager_getModelTensorInfo(ORNU_ModelManager *manager,
                                                                                const char *modelName)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{RuntimeState::IdOf(state.managers, manager)};
    std::string name = TextOrEmpty(modelName);
    int value = 0;
    if (state.TakeFault(Op::GetModelTensorInfo, value)) {
        state.Record(Op::GetModelTensorInfo, std::move(args), std::move(name), 0, true);
        return nullptr;
    }
    ManagerRecord *managerRecord = state.Live(state.managers, manager, false);
    if (managerRecord == nullptr || !managerRecord->model || modelName == nullptr ||
        name != managerRecord->model->name) {
        state.Record(Op::GetModelTensorInfo, std::move(args), std::move(name), 0, false);
        return nullptr;
    }
    const npu_host::HostModel &model = managerRecord->model->model;
    auto record = std::make_unique<InfoRecord>();
    record->id = state.nextInfoId++;
    // Copies, not pointers into the model, so the information stays readable after the model is
    // unloaded.
    record->inputShapes = CopyShapes(model.inputs);
    record->outputShapes = CopyShapes(model.outputs);
    // Kept apart from the counts in `info`, which the host can overwrite; Bury relies on these to
    // know how many shapes to fill.
    record->inputCount = model.inputs.size();
    record->outputCount = model.outputs.size();
    record->info.inputCount = static_cast<int32_t>(model.inputs.size());
    record->info.outputCount = static_cast<int32_t>(model.outputs.size());
    record->info.inputShapes = record->inputShapes.get();
    record->info.outputShapes = record->outputShapes.get();
    InfoRecord *added = state.infos.Add(std::move(record));
    ++state.live.tensorInfos;
    state.Record(Op::GetModelTensorInfo, std::move(args), std::move(name), added->id, false);
    // Points at the struct inside the record, so the record must stay in place for as long as the
    // host may read it.
    return &added->info;
}

void AiModelManagerProxy::ORNU_ModelManager_releaseModelTensorInfo(ORNU_ModelTensorInfo *info)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{RuntimeState::IdOf(state.infos, info)};
    int value = 0;
    if (state.TakeFault(Op::ReleaseModelTensorInfo, value)) {
        state.Record(Op::ReleaseModelTensorInfo, std::move(args), "", 0, true);
        return;
    }
    // Bury fills the record with a poison value instead of freeing it at once, so a later read by
    // the host shows up as such.
    InfoRecord *record = state.Live(state.infos, info, true);
    if (record != nullptr) {
        state.Bury(record);
    }
    state.Record(Op::ReleaseModelTensorInfo, std::move(args), "", 0, false);
}
