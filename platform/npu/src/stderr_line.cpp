#include "stderr_line.h"

#include <cstdio>

#include "hilog/log_capture.h"

namespace npu_host {

void WriteErrorLine(const std::string &text)
{
    namespace host = OHOS::HiviewDFX::host;
    const std::string line = "npu_host: " + text;
    if (host::EnvironmentLevel() <= host::Level::Error) {
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // A host that records its thread's errors learns the runtime's reason too.
    host::NoteThreadError(line);
}

} // namespace npu_host
