// Interrupt, hang-up and termination signals: recorded, acted on at safe points.
#pragma once

namespace glyfo {

// Installs the handler for SIGINT, SIGHUP and SIGTERM. The handler only
// records the signal; the run then ends with status 3 at the next safe point.
// SIGPIPE is ignored: a write to a reader that went away fails with EPIPE.
void InstallSignalHandlers();
// The recorded signal, 0 when none.
int PendingSignal();
// A safe point: ends the run with Terminate(3) when a signal was recorded.
void CheckInterrupt();

}  // namespace glyfo
