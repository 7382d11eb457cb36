// The process's signals on Windows: the console's control events noted as the signals Linux
// would send, and the console put back on every way out.
#include "platform/os/signals_windows.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <exception>

#include "platform/base/windows_api.h"

namespace quillet {
namespace {

std::atomic<int> g_pending_signal{0};
HANDLE g_termination_event = nullptr;
void (*g_restore)() = nullptr;
std::atomic<bool> g_main_done{false};

BOOL WINAPI OnConsoleControl(DWORD type) {
  int signal = SIGINT;
  if (type == CTRL_CLOSE_EVENT || type == CTRL_LOGOFF_EVENT || type == CTRL_SHUTDOWN_EVENT) {
    signal = kHangupSignal;
  }
  int expected = 0;
  g_pending_signal.compare_exchange_strong(expected, signal);
  SetEvent(g_termination_event);
  if (signal == kHangupSignal) {
    // The system ends the process when this returns: give the program time to clean up.
    for (int waited = 0; waited < 4000 && !g_main_done; waited += 50) Sleep(50);
  }
  return TRUE;
}

}  // namespace

void CatchTerminationSignals() {
  static const bool installed = [] {
    g_termination_event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(&OnConsoleControl, TRUE);
    std::atexit([] {
      RestoreTerminal();
      g_main_done = true;
    });
    // A fatal error or a crash still gives the user's console back.
    static const std::terminate_handler previous = std::set_terminate([] {
      RestoreTerminal();
      if (previous != nullptr) previous();
      std::abort();
    });
    SetUnhandledExceptionFilter([](EXCEPTION_POINTERS*) -> LONG {
      RestoreTerminal();
      return EXCEPTION_CONTINUE_SEARCH;
    });
    return true;
  }();
  (void)installed;
}

int PendingTerminationSignal() {
  return g_pending_signal.load();
}

int TakeTerminationSignal() {
  const int signal = g_pending_signal.exchange(0);
  if (g_termination_event != nullptr) ResetEvent(g_termination_event);
  return signal;
}

void* TerminationEvent() {
  return g_termination_event;
}

void GuardConsole(void (*restore)()) {
  g_restore = restore;
}

void RestoreTerminal() {
  if (void (*restore)() = g_restore) restore();
}

void EndWithSignal(int signal) {
  RestoreTerminal();
  g_main_done = true;
  std::exit(128 + signal);
}

}  // namespace quillet
