// Termination signals and the terminal's safety net. SIGINT, SIGTERM, SIGHUP and SIGQUIT are
// only noted by their handler, so that the program restores the terminal and cleans up
// before it ends; crashes and other abrupt ends put the terminal back as well as they can.
#pragma once

#ifdef _WIN32
// The same calls for the Windows console.
#include "platform/os/signals_windows.h"
#else

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace quillet {

// Catches the termination signals with a handler that notes the signal (without SA_RESTART,
// so that a blocking wait returns). Installed before curses starts, so that its own handlers,
// which end the program with status 1, stay out. Repeated calls do nothing.
void CatchTerminationSignals();
// Gives the termination signals back the dispositions they had before.
void ReleaseTerminationSignals();
// The first termination signal noted and not yet taken, or 0.
int PendingTerminationSignal();
// Like PendingTerminationSignal, and forgets it.
int TakeTerminationSignal();
// The termination signals as a set, for waits that must wake on them.
sigset_t TerminationSignals();

// Ends the program as signal `signal` would (exit status 128 + signal), after putting the
// terminal back if a back end still holds it. Call it after the program's own clean-ups.
[[noreturn]] void EndWithSignal(int signal);

// Makes a write past the limit on a file's size (ulimit -f) fail with EFBIG, to be said as
// any failed write is, rather than end the program without a word. An inherited disposition
// other than the default is kept.
void FailWritesPastTheFileSizeLimit();

// Puts the terminal back now if a back end holds it, e.g. before a fatal message is printed.
// The back end draws nothing more afterwards.
void RestoreTerminal();

// Registers how to put the terminal back: `restore` on orderly ways out (std::terminate, exit,
// EndWithSignal); for crashes, where only async-signal-safe work is allowed, `reset_bytes`
// written to `fd` and the terminal modes `modes` set on it. One terminal at a time.
void GuardTerminal(void (*restore)(), std::string_view reset_bytes, int fd, const termios& modes);
// Forgets the terminal registered by GuardTerminal (it has been put back).
void UnguardTerminal();

}  // namespace quillet

#endif  // _WIN32
