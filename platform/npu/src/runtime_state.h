// The runtime stand-in's process-wide state: handle tables, faults, journal
// and misuse counts, all behind one mutex. Every entry point locks it for its
// bookkeeping; only a run's engine computes outside the lock.
#ifndef HOST_NPU_RUNTIME_STATE_H
#define HOST_NPU_RUNTIME_STATE_H

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "npu/ai_model_manager.h"
#include "npu/host_model_file.h"
#include "npu/npu_host.h"

namespace npu_host {

struct LoadedModel {
    std::string name;
    HostModel model;
    std::string directory;   // of the model file: relative replay files start here
};

struct ManagerRecord {
    int64_t id = 0;
    bool live = true;
    std::shared_ptr<const LoadedModel> model;   // null while nothing is loaded
    uint64_t load = 0;                          // serial of the model's load, 0 while nothing is loaded
};

struct TensorRecord {
    int64_t id = 0;
    bool live = true;
    bool image = false;
    int32_t format = 0;           // image buffers: the ORNU_ImageFormat
    ORNU_TensorShape shape{};     // image buffers: c is the samples per pixel
    size_t bytes = 0;
    uint64_t load = 0;            // serial of the load it first ran with, 0 until then
    // Exactly `bytes` long, so overreads hit the allocator's guard. A run in
    // progress holds a reference, so a concurrent destroy cannot free it under it.
    std::shared_ptr<unsigned char[]> memory;
};

struct InfoRecord {
    ORNU_ModelTensorInfo info{};  // handed out by address
    int64_t id = 0;
    bool live = true;
    // Kept, poisoned, after the release: the caller may still hold the pointers.
    std::unique_ptr<ORNU_TensorShape[]> inputShapes;
    std::unique_ptr<ORNU_TensorShape[]> outputShapes;
    size_t inputCount = 0;
    size_t outputCount = 0;
};

// The address a record is handed out as.
inline const void *HandleKey(const ManagerRecord *record)
{
    return record;
}
inline const void *HandleKey(const TensorRecord *record)
{
    return record;
}
inline const void *HandleKey(const InfoRecord *record)
{
    return &record->info;
}

// Handles of one kind. Destroyed records stay as tombstones, so their
// addresses are not reused and a stale handle is told from an unknown one;
// the oldest tombstones beyond kTombstoneLimit are freed, so that a long run
// keeps flat memory.
template <typename Record>
class HandleTable {
public:
    Record *Add(std::unique_ptr<Record> record)
    {
        Record *raw = record.get();
        records_[HandleKey(raw)] = std::move(record);
        return raw;
    }
    Record *Find(const void *handle) const
    {
        auto found = records_.find(handle);
        return found == records_.end() ? nullptr : found->second.get();
    }
    void Bury(Record *record)
    {
        // The step that can throw first: a record that cannot be buried stays live.
        tombstones_.push_back(HandleKey(record));
        record->live = false;
        if (tombstones_.size() > kTombstoneLimit) {
            records_.erase(tombstones_.front());
            tombstones_.pop_front();
        }
    }
    std::vector<Record *> LiveRecords() const
    {
        std::vector<Record *> live;
        for (const auto &entry : records_) {
            if (entry.second->live) {
                live.push_back(entry.second.get());
            }
        }
        return live;
    }
    int64_t HighestLiveId() const
    {
        int64_t highest = 0;
        for (const auto &entry : records_) {
            if (entry.second->live && entry.second->id > highest) {
                highest = entry.second->id;
            }
        }
        return highest;
    }

private:
    std::unordered_map<const void *, std::unique_ptr<Record>> records_;
    std::deque<const void *> tombstones_;
};

struct Fault {
    int value = -1;
    int remaining = 1;   // negative: every call
    int skip = 0;
};

class RuntimeState {
public:
    static RuntimeState &Get();

    std::mutex mutex;
    // Everything below is guarded by `mutex`.
    HandleTable<ManagerRecord> managers;
    HandleTable<TensorRecord> tensors;
    HandleTable<InfoRecord> infos;
    int64_t nextManagerId = 1;
    int64_t nextTensorId = 1;
    int64_t nextInfoId = 1;
    uint64_t nextLoad = 1;                   // never restarts, unlike the ids
    std::unordered_set<uint64_t> loads;      // serials of the models loaded now
    std::map<Op, Fault> faults;
    bool journalEnabled = false;
    std::deque<Call> journal;
    Violations misuse{};
    LiveCounts live{};
    SeenModelDescription lastDescription;
    std::string lastLoadError;

    // Consumes one call of `op` against its fault; true when it is faulted.
    bool TakeFault(Op op, int &value);
    void Record(Op op, std::vector<int64_t> args, std::string text, int64_t result, bool faulted);

    // The end of a handle's life, counted; the record stays as a tombstone.
    void Unload(ManagerRecord &manager);
    void Bury(ManagerRecord *manager);
    void Bury(TensorRecord *tensor);
    void Bury(InfoRecord *info);

    // Whether a live tensor's model was unloaded since it first ran.
    bool IsStale(const TensorRecord &tensor) const { return tensor.load != 0 && loads.count(tensor.load) == 0; }

    // Counts one misuse when any value came from a released tensor info.
    void CheckNotReleasedInfo(const std::vector<int64_t> &values);

    // A live record for `handle`, or null. A destroyed or unknown (non-null)
    // handle is counted as misuse: a double destroy when `destroying`.
    template <typename Record>
    Record *Live(HandleTable<Record> &table, const void *handle, bool destroying)
    {
        if (handle == nullptr) {
            return nullptr;
        }
        Record *record = table.Find(handle);
        if (record == nullptr) {
            ++misuse.unknownHandles;
            return nullptr;
        }
        if (!record->live) {
            ++(destroying ? misuse.doubleDestroys : misuse.useAfterDestroy);
            return nullptr;
        }
        return record;
    }

    // The journal id of a handle: its id, 0 for null, -1 when unknown.
    template <typename Record>
    static int64_t IdOf(const HandleTable<Record> &table, const void *handle)
    {
        if (handle == nullptr) {
            return 0;
        }
        const Record *record = table.Find(handle);
        return record == nullptr ? -1 : record->id;
    }

private:
    RuntimeState() = default;
};

} // namespace npu_host

#endif
