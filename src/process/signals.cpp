// Interrupt, hang-up and termination signals: recorded, acted on at safe points.
#include "process/signals.h"

#include <signal.h>

#include <initializer_list>

#include "process/terminate.h"

namespace glyfo {

namespace {

// The signal recorded by OnSignal; 0 when none. Written only by the
// handler, read at safe points and by Terminate.
volatile sig_atomic_t recorded_signal = 0;

void OnSignal(int signal) {
  if (recorded_signal == 0) recorded_signal = signal;
}

}  // namespace

void InstallSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a child returns EINTR
  for (int signal : {SIGINT, SIGHUP, SIGTERM}) sigaction(signal, &action, nullptr);
  // A reader that goes away (a caller killed, `glyfopk ... | head`) makes our
  // writes fail with EPIPE instead of killing us before the clean-up: the
  // run then ends like any failed write of its result. Children get the
  // default back when they start.
  signal(SIGPIPE, SIG_IGN);
}

int PendingSignal() {
  return recorded_signal;
}

void CheckInterrupt() {
  if (recorded_signal != 0 && !Terminating()) Terminate(3);
}

}  // namespace glyfo
