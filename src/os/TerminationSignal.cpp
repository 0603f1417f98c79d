#include "os/TerminationSignal.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t g_requested = 0;

extern "C" void OnTerminationSignal(int) { g_requested = 1; }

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
