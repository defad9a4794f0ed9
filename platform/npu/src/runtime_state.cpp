/*
 * Holds the one process-wide state behind the proxy operations, and the functions by which a host
 * steers and inspects it. An operation typically asks TakeFault first, then works on the handle
 * tables, and ends with Record. The RuntimeState methods take no lock and count on the caller
 * holding state.mutex. The free functions that touch the state lock it themselves, so calling one
 * with the mutex held would lock it twice. Burying a record ends its handle's life and lowers its
 * live count in the same step.
 */
#include "runtime_state.h"

#include <algorithm>

namespace npu_host {

RuntimeState &RuntimeState::Get()
{
    // Never destroyed: hosts may still release handles from their own static
    // destructors, after this library's statics would be gone.
    static RuntimeState *state = new RuntimeState();
    return *state;
}

// Says whether this call is to fail, and uses up one step of the fault. With skip 1 and count 2
// the first call passes, the second and third fail, and the fault is then gone. `value` is written
// only when the result is true, so callers set it beforehand.
bool RuntimeState::TakeFault(Op op, int &value)
{
    auto found = faults.find(op);
    if (found == faults.end()) {
        return false;
    }
    Fault &fault = found->second;
    if (fault.skip > 0) {
        --fault.skip;
        return false;
    }
    value = fault.value;
    // A negative count is never lowered, so such a fault stays until it is replaced or cleared.
    if (fault.remaining > 0 && --fault.remaining == 0) {
        faults.erase(found);
    }
    return true;
}

void RuntimeState::Record(Op op, std::vector<int64_t> args, std::string text, int64_t result, bool faulted)
{
    if (!journalEnabled) {
        return;
    }
    // The oldest call makes room for the newest, so a long run keeps its latest calls.
    if (journal.size() >= kJournalLimit) {
        journal.pop_front();
    }
    journal.push_back(Call{op, std::move(args), std::move(text), result, faulted});
}

void RuntimeState::Unload(ManagerRecord &manager)
{
    // Without a model nothing happens, so Bury can call this for every manager and loadedModels is
    // lowered once per load.
    if (manager.model) {
        manager.model.reset();
        // The number has to leave the set before the manager forgets it in the next line.
        loads.erase(manager.load);
        manager.load = 0;
        --live.loadedModels;
    }
}

void RuntimeState::Bury(ManagerRecord *manager)
{
    // Destroying a manager unloads what it still holds.
    Unload(*manager);
    managers.Bury(manager);
    --live.modelManagers;
}

void RuntimeState::Bury(TensorRecord *tensor)
{
    // The record is used again below, so the table has to keep a record it has just buried.
    tensors.Bury(tensor);
    // Only this reference goes; a run that shares the memory keeps it alive.
    tensor->memory.reset();
    --live.tensors;
}

void RuntimeState::Bury(InfoRecord *info)
{
    // The caller may still read the record: every value it finds is poison.
    const ORNU_TensorShape poison{kReleasedInfoValue, kReleasedInfoValue, kReleasedInfoValue, kReleasedInfoValue};
    // With no shapes the pointer is null and the count 0, so the range is empty and nothing is
    // written.
    std::fill(info->inputShapes.get(), info->inputShapes.get() + info->inputCount, poison);
    std::fill(info->outputShapes.get(), info->outputShapes.get() + info->outputCount, poison);
    info->info.inputCount = kReleasedInfoValue;
    info->info.outputCount = kReleasedInfoValue;
    infos.Bury(info);
    --live.tensorInfos;
}

// Counts one misuse per call, however many of the values match.
void RuntimeState::CheckNotReleasedInfo(const std::vector<int64_t> &values)
{
    if (std::find(values.begin(), values.end(), kReleasedInfoValue) != values.end()) {
        ++misuse.releasedInfoReads;
    }
}

const char *OpName(Op op)
{
    // There is no default case, so a compiler that warns about unhandled enum values points to a
    // new Op that lacks a name.
    switch (op) {
        case Op::GetInstance: return "GetInstance";
        case Op::ModelManagerCreate: return "ModelManagerCreate";
        case Op::LoadFromModelDescriptions: return "LoadFromModelDescriptions";
        case Op::UnloadModel: return "UnloadModel";
        case Op::ModelManagerDestroy: return "ModelManagerDestroy";
        case Op::GetModelTensorInfo: return "GetModelTensorInfo";
        case Op::ReleaseModelTensorInfo: return "ReleaseModelTensorInfo";
        case Op::TensorBufferCreate: return "TensorBufferCreate";
        case Op::ImageBufferCreate: return "ImageBufferCreate";
        case Op::TensorBufferCreateFromTensorDesc: return "TensorBufferCreateFromTensorDesc";
        case Op::TensorBufferDestroy: return "TensorBufferDestroy";
        case Op::TensorBufferGetRawBuffer: return "TensorBufferGetRawBuffer";
        case Op::RunModel: return "RunModel";
    }
    return "?";
}

// A count of 0 removes the fault for `op`, a negative one lasts until cleared, and a negative skip
// is taken as 0. A new fault replaces the earlier one for the same operation.
void InjectFault(Op op, int value, int count, int skip)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (count == 0) {
        state.faults.erase(op);
        return;
    }
    state.faults[op] = Fault{value, count, std::max(skip, 0)};
}

void ClearFaults()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.faults.clear();
}

void SetJournalEnabled(bool enabled)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Turning the journal off stops new entries but keeps those already there.
    state.journalEnabled = enabled;
}

bool JournalEnabled()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.journalEnabled;
}

std::vector<Call> Journal()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    // A copy, so that the caller can read it without the lock while other threads go on recording.
    return std::vector<Call>(state.journal.begin(), state.journal.end());
}

void ClearJournal()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.journal.clear();
}

LiveCounts Live()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.live;
}

Violations Misuse()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.misuse;
}

SeenModelDescription LastModelDescription()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lastDescription;
}

std::string LastLoadError()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.lastLoadError;
}

LiveCounts ReclaimLive()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Copied before the burials below bring the counts down.
    const LiveCounts reclaimed = state.live;
    // Collected first: a burial may free the oldest tombstone of the table.
    for (InfoRecord *info : state.infos.LiveRecords()) {
        state.Bury(info);
    }
    for (TensorRecord *tensor : state.tensors.LiveRecords()) {
        state.Bury(tensor);
    }
    // Burying a manager also unloads its model, so no separate pass over the loads is needed.
    for (ManagerRecord *manager : state.managers.LiveRecords()) {
        state.Bury(manager);
    }
    return reclaimed;
}

// Clears what was observed and injected, but leaves live handles, their counts and the journal
// switch alone. The load number is not restarted either: a live tensor may still carry an old one,
// which a new load must not receive again.
void Reset()
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.faults.clear();
    state.journal.clear();
    state.misuse = Violations{};
    state.lastDescription = SeenModelDescription{};
    state.lastLoadError.clear();
    // Ids restart, above any handle still live so that no two live handles share one.
    state.nextManagerId = state.managers.HighestLiveId() + 1;
    // With tensor 7 as the highest still live, the next one gets 8.
    state.nextTensorId = state.tensors.HighestLiveId() + 1;
    state.nextInfoId = state.infos.HighestLiveId() + 1;
}

} // namespace npu_host
