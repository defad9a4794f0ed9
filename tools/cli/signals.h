// How the tool takes the signals that would otherwise end it part way
// through a write.
#ifndef MV_TOOLS_SIGNALS_H
#define MV_TOOLS_SIGNALS_H

#include <string>

namespace mvtool {

// SIGINT, SIGTERM and SIGHUP no longer end the process where it stands: the
// handler notes the first of them, and the run stops at its next safe point
// (ReceivedInterrupt), with its outputs whole and its temporary files and
// folders removed as on any other way out. SIGXFSZ is ignored, so a write
// above the file-size limit (ulimit -f) fails with EFBIG and is reported as
// any other write error. Call once, before anything is written.
void TakeOverSignals();

// The first interrupt received since TakeOverSignals, 0 if none.
int ReceivedInterrupt();

// The exit status of a run an interrupt stopped: 128 + the signal's number,
// as a shell reports a process the signal ended (130 for SIGINT, 143 for
// SIGTERM).
int InterruptExitStatus(int signalNumber);

// "SIGINT", "SIGTERM", "SIGHUP", else "signal N".
std::string SignalName(int signalNumber);

} // namespace mvtool

#endif
