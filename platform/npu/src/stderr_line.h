// The runtime stand-in's own lines on standard error ("npu_host: ...").
#ifndef HOST_NPU_STDERR_LINE_H
#define HOST_NPU_STDERR_LINE_H

#include <string>

namespace npu_host {

// Writes "npu_host: TEXT" as an error line: shown unless HILOG_HOST_LEVEL
// asks for fewer than errors, as the logger's own lines are, and noted in
// the calling thread's record of Error lines (hilog/thread_errors.h).
void WriteErrorLine(const std::string &text);

} // namespace npu_host

#endif
