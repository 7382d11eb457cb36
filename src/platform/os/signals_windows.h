// Windows only: Ctrl+C, Ctrl+Break and closing the console window, caught through
// SetConsoleCtrlHandler and noted as the signals Linux would send (SIGINT, SIGINT and
// SIGHUP), so that the program cleans up as it does there before it ends.
#pragma once

namespace quillet {

// Windows has no SIGHUP; closing the console, logging off and shutting down count as it.
inline constexpr int kHangupSignal = 1;

// Installs the console control handler. Repeated calls do nothing.
void CatchTerminationSignals();
// The first termination signal noted and not yet taken, or 0.
int PendingTerminationSignal();
// Like PendingTerminationSignal, and forgets it.
int TakeTerminationSignal();
// An event (a HANDLE) set while a signal is noted, for waits that must wake on it.
void* TerminationEvent();

// Windows has no limit on a file's size to signal: nothing to do.
inline void FailWritesPastTheFileSizeLimit() {}

// Registers how to put the console back on every way out; null forgets it.
void GuardConsole(void (*restore)());
// Puts the console back now if a back end holds it.
void RestoreTerminal();

// Ends the program with status 128 + `signal`, after putting the console back.
[[noreturn]] void EndWithSignal(int signal);

}  // namespace quillet
