// Tensor and image buffer operations of the proxy.
#include <new>

#include "runtime_state.h"
#include "tensor_size.h"

using npu_host::Op;
using npu_host::RuntimeState;
using npu_host::TensorRecord;

namespace {

// A new live tensor of `bytes` zeroed bytes, or null when `bytes` is invalid
// or the memory cannot be had.
TensorRecord *AddTensor(RuntimeState &state, int64_t bytes, bool image, int32_t format, ORNU_TensorShape shape)
{
    // Callers pass on a bad size as it is; an image format without samples per pixel, for
    // instance, arrives here as -1.
    if (bytes <= 0) {
        return nullptr;
    }
    auto record = std::make_unique<TensorRecord>();
    record->image = image;
    record->format = format;
    record->shape = shape;
    record->bytes = static_cast<size_t>(bytes);
    // With nothrow a failed buffer allocation gives null, tested next, instead of an exception;
    // the closing () sets the bytes to zero.
    record->memory.reset(new (std::nothrow) unsigned char[record->bytes]());
    if (!record->memory) {
        return nullptr;
    }
    // Taken after the memory is there, so a refused size or a failed allocation uses up no id.
    record->id = state.nextTensorId++;
    // Counted once it is in the table: a table that cannot grow throws
    // before anything is counted.
    TensorRecord *added = state.tensors.Add(std::move(record));
    ++state.live.tensors;
    return added;
}

// The shared path of both float tensor calls: lock, fault check, creation, journal. `args` is what
// the journal shows and may differ from `shape`, which decides the size.
ORNU_TensorBuffer *CreateFloatTensor(Op op, std::vector<int64_t> args, ORNU_TensorShape shape)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    int value = 0;
    if (state.TakeFault(op, value)) {
        state.Record(op, std::move(args), "", 0, true);
        return nullptr;
    }
    // Comes before the creation, so that values taken from released tensor information are counted
    // even when no tensor results.
    state.CheckNotReleasedInfo(args);
    TensorRecord *record = AddTensor(state, npu_host::TensorBytes(shape), false, 0, shape);
    state.Record(op, std::move(args), "", record != nullptr ? record->id : 0, false);
    return reinterpret_cast<ORNU_TensorBuffer *>(record);
}

} // namespace

ORNU_TensorBuffer *AiModelManagerProxy::ORNU_TensorBuffer_create(int n, int c, int h, int w)
{
    return CreateFloatTensor(Op::TensorBufferCreate, {n, c, h, w}, ORNU_TensorShape{n, c, h, w});
}

ORNU_TensorBuffer *AiModelManagerProxy::ORNU_TensorBuffer_createFromTensorDesc(ORNU_TensorDescription *description)
{
    // Null still goes through the common path, so that faults and the journal cover this call too;
    // it is recorded without arguments.
    if (description == nullptr) {
        return CreateFloatTensor(Op::TensorBufferCreateFromTensorDesc, {}, ORNU_TensorShape{0, 0, 0, 0});
    }
    const ORNU_TensorDescription d = *description;
    // Only 32-bit float tensors (type 1) exist on the host.
    ORNU_TensorShape shape = d.dataType == 1 ? ORNU_TensorShape{d.n, d.c, d.h, d.w} : ORNU_TensorShape{0, 0, 0, 0};
    // The journal gets the dimensions and type as the host gave them, even where the type turned
    // the shape into zeros.
    return CreateFloatTensor(Op::TensorBufferCreateFromTensorDesc, {d.n, d.c, d.h, d.w, d.dataType}, shape);
}

// Image buffers live in the same table as float tensors and draw their ids from the same sequence,
// so destroy and getRawBuffer work on both. The `image` flag tells them apart when a run checks
// its inputs.
ORNU_ImageBuffer *AiModelManagerProxy::ORNU_ImageBuffer_create(int n, int h, int w, ORNU_ImageFormat format)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{n, h, w, static_cast<int64_t>(format)};
    int value = 0;
    if (state.TakeFault(Op::ImageBufferCreate, value)) {
        state.Record(Op::ImageBufferCreate, std::move(args), "", 0, true);
        return nullptr;
    }
    state.CheckNotReleasedInfo(args);
    const int32_t samples = npu_host::SamplesPerPixel(format);
    const int64_t bytes = samples > 0 ? npu_host::CheckedProduct({n, h, w}, samples, npu_host::kMaxTensorBytes) : -1;
    // The samples per pixel take the place of C, which lets a run compare image and float shapes
    // alike: n 1, h 2, w 5 with 3 samples is stored as 1, 3, 2, 5.
    TensorRecord *record = AddTensor(state, bytes, true, format, ORNU_TensorShape{n, samples, h, w});
    state.Record(Op::ImageBufferCreate, std::move(args), "", record != nullptr ? record->id : 0, false);
    return reinterpret_cast<ORNU_ImageBuffer *>(record);
}

void AiModelManagerProxy::ORNU_TensorBuffer_destroy(ORNU_TensorBuffer *tensor)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{RuntimeState::IdOf(state.tensors, tensor)};
    int value = 0;
    if (state.TakeFault(Op::TensorBufferDestroy, value)) {
        state.Record(Op::TensorBufferDestroy, std::move(args), "", 0, true);
        return;
    }
    TensorRecord *record = state.Live(state.tensors, tensor, true);
    if (record != nullptr) {
        // A run in progress shares the memory through its plan, so the bytes stay until that run
        // ends even though the handle is dead.
        state.Bury(record);
    }
    state.Record(Op::TensorBufferDestroy, std::move(args), "", 0, false);
}

void *AiModelManagerProxy::ORNU_TensorBuffer_getRawBuffer(ORNU_TensorBuffer *tensor)
{
    RuntimeState &state = RuntimeState::Get();
    std::lock_guard<std::mutex> lock(state.mutex);
    std::vector<int64_t> args{RuntimeState::IdOf(state.tensors, tensor)};
    int value = 0;
    if (state.TakeFault(Op::TensorBufferGetRawBuffer, value)) {
        state.Record(Op::TensorBufferGetRawBuffer, std::move(args), "", 0, true);
        return nullptr;
    }
    TensorRecord *record = state.Live(state.tensors, tensor, false);
    // A stale tensor is still live and can be destroyed, but its bytes are refused: the misuse is
    // counted and the host gets null.
    if (record != nullptr && state.IsStale(*record)) {
        ++state.misuse.staleTensors;
        record = nullptr;
    }
    // The journal notes the tensor's id, not its address, which would differ from one run of the
    // program to the next.
    state.Record(Op::TensorBufferGetRawBuffer, std::move(args), "", record != nullptr ? record->id : 0, false);
    // The host only borrows the bytes: the record owns them, and the pointer must not be used
    // after the tensor is destroyed.
    return record != nullptr ? record->memory.get() : nullptr;
}
