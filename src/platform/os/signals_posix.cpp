/*
 * Termination signals leave only a number in g_pending_signal, which ordinary code looks at or
 * takes. Crash signals write the stored reset bytes and modes straight to the terminal, then go on
 * to the handler that was there before. Orderly ends call the registered restore function instead,
 * from the terminate handler, at exit or in EndWithSignal. GuardTerminal installs the crash
 * handlers on its first call and fills what they read; UnguardTerminal turns both ways of
 * restoring off, but leaves the handlers in place.
 */
#include "platform/os/signals.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <exception>

namespace quillet {
namespace {

constexpr std::array<int, 4> kTerminationSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
constexpr std::array<int, 6> kCrashSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

volatile std::sig_atomic_t g_pending_signal = 0;
bool g_catching = false;
std::array<struct sigaction, kTerminationSignals.size()> g_previous_termination{};

// The guarded terminal. The crash path reads only these plain buffers.
void (*g_restore)() = nullptr;
volatile std::sig_atomic_t g_guarded = 0;
std::array<char, 256> g_reset_bytes{};
std::size_t g_reset_length = 0;
int g_terminal_fd = -1;
termios g_terminal_modes{};
bool g_crash_handlers_installed = false;
std::array<struct sigaction, kCrashSignals.size()> g_previous_crash{};
std::terminate_handler g_previous_terminate = nullptr;

void NoteSignal(int signal) {
  // The first signal wins: SIGINT followed by SIGTERM stays SIGINT until TakeTerminationSignal
  // sets the number back to 0.
  if (g_pending_signal == 0) g_pending_signal = signal;
}

void RestoreGuardedTerminal() {
  if (g_guarded && g_restore != nullptr) g_restore();
}

void OnCrash(int signal) {
  if (g_guarded) {
    // Cleared before the write, so that a second crash signal during the reset does not start it
    // again.
    g_guarded = 0;
    [[maybe_unused]] const ssize_t written =
        write(g_terminal_fd, g_reset_bytes.data(), g_reset_length);
    tcsetattr(g_terminal_fd, TCSANOW, &g_terminal_modes);
  }
  // Hand the signal on to whoever had it before (the default action, or a sanitizer's report).
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    if (kCrashSignals[i] == signal) sigaction(signal, &g_previous_crash[i], nullptr);
  }
  // Linux blocks the signal while its handler runs, so this one is delivered on return, to the
  // disposition just put back.
  raise(signal);
}

void OnTerminate() {
  RestoreGuardedTerminal();
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

void InstallCrashHandlers() {
  if (g_crash_handlers_installed) return;
  g_crash_handlers_installed = true;
  struct sigaction action {};
  action.sa_handler = OnCrash;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kCrashSignals.size(); ++i) {
    sigaction(kCrashSignals[i], &action, &g_previous_crash[i]);
  }
  g_previous_terminate = std::set_terminate(OnTerminate);
  std::atexit(RestoreGuardedTerminal);
}

}  // namespace

void CatchTerminationSignals() {
  if (g_catching) return;
  g_catching = true;
  struct sigaction action {};
  action.sa_handler = NoteSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], &action, &g_previous_termination[i]);
  }
}

void ReleaseTerminationSignals() {
  if (!g_catching) return;
  g_catching = false;
  for (std::size_t i = 0; i < kTerminationSignals.size(); ++i) {
    sigaction(kTerminationSignals[i], &g_previous_termination[i], nullptr);
  }
}

int PendingTerminationSignal() {
  return g_pending_signal;
}

int TakeTerminationSignal() {
  const int signal = g_pending_signal;
  g_pending_signal = 0;
  return signal;
}

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kTerminationSignals) sigaddset(&set, signal);
  return set;
}

void FailWritesPastTheFileSizeLimit() {
  struct sigaction previous {};
  // The first call passes no new action and so only asks; SIG_IGN or a handler already there
  // stays.
  if (sigaction(SIGXFSZ, nullptr, &previous) == 0 && previous.sa_handler == SIG_DFL) {
    std::signal(SIGXFSZ, SIG_IGN);
  }
}

void RestoreTerminal() {
  RestoreGuardedTerminal();
}

void EndWithSignal(int signal) {
  RestoreGuardedTerminal();
  std::signal(signal, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  // A blocked signal would only stay pending after raise, and the process would end through _exit
  // with a plain status instead.
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // a signal whose default is to be ignored
}

void GuardTerminal(void (*restore)(), std::string_view reset_bytes, int fd, const termios& modes) {
  InstallCrashHandlers();
  g_restore = restore;
  // Bytes past the buffer's 256 are cut off: a text of 300 keeps its first 256.
  g_reset_length = std::min(reset_bytes.size(), g_reset_bytes.size());
  std::copy_n(reset_bytes.begin(), g_reset_length, g_reset_bytes.begin());
  g_terminal_fd = fd;
  g_terminal_modes = modes;
  // Set last, so that a crash while a first guard is being filled in finds nothing to reset.
  g_guarded = 1;
}

void UnguardTerminal() {
  g_guarded = 0;
  g_restore = nullptr;
}

}  // namespace quillet
