/*
 * Keeps the first interrupting signal in a global that the run polls, and turns its number into an
 * exit status and a name.
 */
#include "cli/signals.h"

#include <signal.h>

namespace mvtool {
namespace {

// This type lets a handler store the value in one piece, and volatile makes each poll read it
// afresh.
volatile sig_atomic_t g_interrupt = 0;

void NoteInterrupt(int signalNumber)
{
    // A SIGTERM after a SIGINT changes nothing, so the exit status stays 130.
    if (g_interrupt == 0) {
        g_interrupt = signalNumber;
    }
}

} // namespace

void TakeOverSignals()
{
    struct sigaction noting = {};
    noting.sa_handler = NoteInterrupt;
    sigemptyset(&noting.sa_mask);
    // Reads and writes carry on after the handler: the run itself decides
    // where to stop.
    noting.sa_flags = SA_RESTART;
    for (int interrupt : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(interrupt, &noting, nullptr);
    }
    signal(SIGXFSZ, SIG_IGN);
}

int ReceivedInterrupt()
{
    return g_interrupt;
}

int InterruptExitStatus(int signalNumber)
{
    return 128 + signalNumber;
}

std::string SignalName(int signalNumber)
{
    switch (signalNumber) {
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(signalNumber);
    }
}

} // namespace mvtool
