#include "stderr_line.h"

#include <cstdio>

#include "hilog/log_capture.h"

namespace npu_host {

void WriteErrorLine(const std::string &text)
{
    namespace host = OHOS::HiviewDFX::host;
    if (host::EnvironmentLevel() <= host::Level::Error) {
        std::fprintf(stderr, "npu_host: %s\n", text.c_str());
    }
}

} // namespace npu_host
