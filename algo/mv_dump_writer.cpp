#include "algo/mv_dump_writer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "common/mv_geometry.h"
#include "common/mv_log.h"
#include "securec.h"

// A host build may put a root of its own in front of the device directory;
// the device has none.
#ifndef MV_DUMP_ROOT
#define MV_DUMP_ROOT ""
#endif

using OHOS::HiviewDFX::HiLog;

namespace MotionVector {
namespace {

constexpr const char DUMP_DIRECTORY[] = MV_DUMP_ROOT "/data/vendor/camera/motionvector/";
constexpr mode_t DUMP_DIRECTORY_MODE = 0755;
constexpr size_t PATH_BUFFER_LEN = 255;
constexpr size_t PATH_MAX_CHARS = PATH_BUFFER_LEN - 1;

// Shared by every instance of the process. A call reads the value its file
// names carry and adds one when it is done; being atomic, concurrent dumps
// never lose an increment (they may share a number: their timestamps differ).
std::atomic<int32_t> inputDumpCount {0};
std::atomic<int32_t> flowDumpCount {0};

} // namespace

const char *MvDumpDirectory()
{
    return DUMP_DIRECTORY;
}

int MvCreateDir(const char *path)
{
    if (path == nullptr) {
        return -1;
    }
    DIR *directory = opendir(path);
    if (directory != nullptr) {
        HiLog::Info(MV_LOG_LABEL, "directory %s already exist\n", path);
        closedir(directory);
        return 0;
    }
    HiLog::Info(MV_LOG_LABEL, "directory %s is not exist, create ...", path);
    // Only the last component is made: a missing parent fails.
    if (mkdir(path, DUMP_DIRECTORY_MODE) != 0) {
        // Another thread's dump may have made it since opendir looked; then it
        // opens now. Anything else of that name that cannot be opened is as
        // unusable as a directory that cannot be made.
        if (errno == EEXIST) {
            directory = opendir(path);
            if (directory != nullptr) {
                closedir(directory);
                return 0;
            }
        }
        HiLog::Error(MV_LOG_LABEL, "create dir %s failed.", path);
        return -1;
    }
    return 0;
}

void MvDumpPreProcess(MvModelManager &manager, long long timestamp)
{
    MvDumpPreProcess(&manager, timestamp);
}

void MvDumpPreProcess(MvModelManager *manager, long long timestamp)
{
    const char *directory = MvDumpDirectory();
    if (MvCreateDir(directory) != 0) {
        return;
    }
    // One number for all files of this call, even if another thread finishes
    // a dump meanwhile.
    const int32_t count = inputDumpCount.load();
    for (uint64_t index = 0; manager != nullptr && index < manager->GetInputTensorsSize(); index++) {
        const int tensorIndex = static_cast<int>(index);
        const void *buffer = manager->GetNthInputTensorBuffer(tensorIndex);
        if (buffer == nullptr) {
            HiLog::Error(MV_LOG_LABEL, "get tensor buffer failed\n");
            continue;
        }
        // Never read past a tensor's memory: a smaller tensor is not dumped.
        const size_t tensorBytes = manager->GetNthInputTensorSize(tensorIndex);
        if (tensorBytes < MV_DUMP_INPUT_BYTES) {
            HiLog::Error(MV_LOG_LABEL, "input tensor %lu holds %zu bytes, less than %zu, not saved",
                         static_cast<unsigned long>(index), tensorBytes, MV_DUMP_INPUT_BYTES);
            continue;
        }

        char path[PATH_BUFFER_LEN] = {0};
        if (snprintf_s(path, PATH_BUFFER_LEN, PATH_MAX_CHARS, "%s/yuv%04d_%lu_WHS%dx%dx%d_%lld.yuv", directory,
                       count, static_cast<unsigned long>(index), MV_IN_IMAGE_W, MV_IN_IMAGE_H, MV_IN_IMAGE_W,
                       timestamp) < 0) {
            HiLog::Error(MV_LOG_LABEL, "Fail to snprintf_s inPath\n");
            return;
        }
        HiLog::Info(MV_LOG_LABEL, "save path:%s", path);
        FILE *file = fopen(path, "wb");
        if (file == nullptr) {
            HiLog::Error(MV_LOG_LABEL, "pInFile is null!");
            return;
        }
        // A short write leaves a truncated file; dumps are diagnosis only.
        (void)fwrite(buffer, 1, MV_DUMP_INPUT_BYTES, file);
        (void)fclose(file);
    }
    inputDumpCount.fetch_add(1);
}

void MvDumpFlow(const MVFovParamOut &paramOut, long long timestamp)
{
    const char *directory = MvDumpDirectory();
    if (MvCreateDir(directory) != 0) {
        return;
    }
    const int32_t count = flowDumpCount.load();
    char path[PATH_BUFFER_LEN] = {0};
    if (snprintf_s(path, PATH_BUFFER_LEN, PATH_MAX_CHARS, "%s/flow_%04d_%lld.flo", directory, count, timestamp) <
        0) {
        HiLog::Error(MV_LOG_LABEL, "Fail to snprintf_s flowPath");
        return;
    }

    const float *flow = paramOut.flowImg.flowPtr;
    if (flow == nullptr) {
        // Counted like a file that cannot be opened, so that the flow files of
        // later frames keep the numbers of their input files.
        HiLog::Error(MV_LOG_LABEL, "flow buffer is null, %s not saved", path);
    } else {
        HiLog::Info(MV_LOG_LABEL, "Save flow path:%s", path);
        FILE *file = fopen(path, "wb");
        if (file != nullptr) {
            (void)fwrite(flow, sizeof(float), MV_DUMP_FLOW_FLOATS, file);
            (void)fclose(file);
        }
    }
    flowDumpCount.fetch_add(1);
}

long long MvDumpTimestamp()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + static_cast<long long>(now.tv_nsec);
}

MvDumpCounterValues MvDumpCounters()
{
    return MvDumpCounterValues {inputDumpCount.load(), flowDumpCount.load()};
}

void MvResetDumpCountersForTest(int32_t input, int32_t flow)
{
    inputDumpCount.store(input);
    flowDumpCount.store(flow);
}

} // namespace MotionVector
