/*
 * C functions of the logger stand-in for hosts that reach the library through
 * a foreign-function interface (the Python package), where the C++ capture
 * sink of log_capture.h is out of reach: the Error and Fatal lines logged on
 * the calling thread between a begin and an end, and the runtime stand-in's
 * own error lines ("npu_host: ..."), so that a failed call can say why. The
 * library runs on its caller's thread, so these are its lines.
 */
#ifndef HOST_HILOG_THREAD_ERRORS_H
#define HOST_HILOG_THREAD_ERRORS_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Starts recording on the calling thread, forgetting what an earlier record held. */
void HiLogHostBeginThreadErrors(void);

/*
 * Stops recording and copies the lines' texts, each without the newlines it
 * ends with and followed by one newline, into `buffer` with a terminating
 * NUL, cut to `size` bytes. Returns the length of the whole text. A record
 * keeps whole lines up to 16 KiB.
 */
size_t HiLogHostEndThreadErrors(char *buffer, size_t size);

#ifdef __cplusplus
}
#endif

#endif
