#include "os/processes/TerminationSignal.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_requested = 0;
volatile std::sig_atomic_t g_count = 0;

// The handler's own signal is blocked while it runs, so the count is not
// raced by a second one of the same kind.
extern "C" void OnTerminationSignal(int) {
  g_requested = 1;
  g_count = g_count + 1;
}

void Install(int sig, void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  sigaction(sig, &sa, nullptr);
}

}  // namespace

void CatchTerminationSignals() {
  Install(SIGTERM, OnTerminationSignal);
  Install(SIGINT, OnTerminationSignal);
  Install(SIGHUP, OnTerminationSignal);
  Install(SIGPIPE, SIG_IGN);
}

void CatchTerminateSignal() { Install(SIGTERM, OnTerminationSignal); }

bool TerminationRequested() { return g_requested != 0; }

int TerminationSignalCount() { return static_cast<int>(g_count); }
