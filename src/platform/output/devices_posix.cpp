/*
 * Turns port names into Linux devices and sends print output to a device, a file, a FIFO or an
 * `lp` child process. OpenPath and StartSpooler both leave one descriptor and a name in the
 * OutputDevice, so Write works the same way for either. Write hands its waiting to a callback that
 * watches for signals, a stop request and the stall limit. Close ends the input of `lp` and
 * collects its exit status, so a spooler failure may show only there. The readiness functions test
 * a target without creating, emptying or printing anything.
 */
#include "platform/output/devices.h"

#include <fcntl.h>
#include <linux/lp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <utility>

#include "platform/base/fixed_text.h"
#include "platform/base/write_all.h"
#include "platform/files/file_system.h"
#include "platform/os/signals.h"
#include "platform/output/devices_shared.h"

extern char** environ;

namespace quillet {
namespace {

constexpr unsigned kParallelPrinterMajor = 6;  // the Linux lp driver

// LPGETSTATUS belongs to the lp driver, so PathReady asks only nodes with this major number. A
// FIFO, file or serial line counts as ready once it opens.
bool IsRealParallelPrinter(const struct stat& st) {
  return S_ISCHR(st.st_mode) && major(st.st_rdev) == kParallelPrinterMajor;
}

// SIGPIPE would end the program when `lp` goes away; the write is to fail with EPIPE instead.
class SigpipeBlocked {
 public:
  SigpipeBlocked() {
    sigset_t pipe_only;
    sigemptyset(&pipe_only);
    sigaddset(&pipe_only, SIGPIPE);
    // A SIGPIPE already pending here is not ours; the destructor leaves it for whoever is to
    // receive it.
    sigpending(&pending_before_);
    pthread_sigmask(SIG_BLOCK, &pipe_only, &old_);
  }
  ~SigpipeBlocked() {
    sigset_t pending;
    sigpending(&pending);
    if (sigismember(&pending, SIGPIPE) && !sigismember(&pending_before_, SIGPIPE)) {
      sigset_t pipe_only;
      sigemptyset(&pipe_only);
      sigaddset(&pipe_only, SIGPIPE);
      // The zero timeout takes the pending signal without waiting. This must come before the old
      // mask returns, or unblocking would deliver the signal.
      const timespec now{0, 0};
      sigtimedwait(&pipe_only, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  SigpipeBlocked(const SigpipeBlocked&) = delete;
  SigpipeBlocked& operator=(const SigpipeBlocked&) = delete;

 private:
  sigset_t old_;
  sigset_t pending_before_;
};

}  // namespace

// A nonblank QUILLET_ variable wins over the built-in rule. Without one, port numbers count from 1
// and device numbers from 0: "LPT2" gives '2' - '1' = 1, so /dev/lp1. Digit 0 has no device of its
// own and works only when mapped.
std::string PortDevicePath(std::string_view name) {
  for (const auto& [prefix, device] :
       {std::pair{"LPT", "/dev/lp"}, std::pair{"COM", "/dev/ttyS"}}) {
    const char digit = PortDigit(name, prefix);
    if (digit == 0) continue;
    const std::string mapped = EnvironmentVariable(std::string("QUILLET_") + prefix + digit);
    if (!IsBlankName(mapped)) return mapped;
    if (digit == '0') return {};
    return device + std::to_string(digit - '1');
  }
  return {};
}

std::string PortMappedToDeviceName(std::string_view) {
  return {};
}

// LPT1 stands for the default printer only while it is unmapped and /dev/lp0 is missing or no
// character device.
bool IsDefaultPrinterPort(std::string_view name) {
  if (PortDigit(name, "LPT") != '1') return false;
  if (!IsBlankName(EnvironmentVariable("QUILLET_LPT1"))) return false;
  // Only a device node is a port; a plain file left at that name is not.
  const std::string device = PortDevicePath(name);
  struct stat st;
  return stat(device.c_str(), &st) != 0 || !S_ISCHR(st.st_mode);
}

// The readiness of a device or file path; a file the output may create is ready when its
// directory takes new files.
bool PathReady(const std::string& path, bool may_create, ErrorState& error) {
  // O_NONBLOCK keeps a FIFO without a reader from hanging the check; the open fails with ENXIO
  // instead. Without O_TRUNC an existing file keeps its contents.
  const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    // Kept at once, because the calls below may overwrite errno.
    const int err = errno;
    if (err == ENOENT && may_create && !path.starts_with("/dev/")) {
      const std::size_t slash = path.rfind('/');
      const std::string directory = slash == std::string::npos ? "."
                                    : slash == 0               ? "/"
                                                               : path.substr(0, slash);
      if (access(directory.c_str(), W_OK | X_OK) == 0) {
        error.Clear();
        return true;
      }
      error.SetFromErrno(errno, directory);
      return false;
    }
    error.SetFromErrno(err, path);
    return false;
  }
  struct stat st;
  bool ready = true;
  if (fstat(fd, &st) == 0 && IsRealParallelPrinter(st)) {
    int status = 0;
    if (ioctl(fd, LPGETSTATUS, &status) != 0) {
      error.SetFromErrno(errno, path);
      ready = false;
    } else {
      ready = PrinterStatusReady(status);
      if (!ready) error.Set(EIO, "Printer not ready", path);
    }
  }
  close(fd);
  if (ready) error.Clear();
  return ready;
}

namespace {

// Whether `lp` is an executable in a directory of PATH, as posix_spawnp would find it.
bool SpoolerOnPath() {
  const std::string path = EnvironmentVariable("PATH");
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = path.find(':', start);
    // An empty entry means the current directory. For "/a::/b" the loop tries /a/lp, ./lp and
    // /b/lp, then ends because no colon follows.
    std::string directory = path.substr(start, end == std::string::npos ? end : end - start);
    if (directory.empty()) directory = ".";
    if (access((directory + "/lp").c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) return false;
    start = end + 1;
  }
}

}  // namespace

// Uses the same order of choice as the output itself: a named printer first, whose file may still
// be missing, then `lp`. The spooler is only looked up, not started.
bool DefaultPrinterReady(ErrorState& error) {
  const std::string printer = EnvironmentVariable("QUILLET_PRINTER");
  if (!IsBlankName(printer)) return PathReady(std::string(Clipped(printer)), true, error);
  if (SpoolerOnPath()) {
    error.Clear();
    return true;
  }
  error.SetFromErrno(ENOENT, "lp");
  return false;
}

bool PrinterStatusReady(int status) {
  // LP_PERRORP is active low: set means no error.
  return (status & LP_PSELECD) && !(status & LP_POUTPA) && (status & LP_PERRORP);
}

bool OutputDevice::OpenPath(const std::string& path, bool may_create, ErrorState& error) {
  Release();
  // Devices and FIFOs open without blocking; regular files are emptied, and created only when
  // `may_create` (never a port: a name under /dev that is missing stays missing).
  int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ftruncate(fd, 0) != 0) {
      error.SetFromErrno(errno, path);
      close(fd);
      return false;
    }
  } else if (errno == ENOENT && may_create) {
    // O_EXCL makes this fail with EEXIST if another process has created the file since the first
    // open, so its contents are not overwritten.
    fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
  }
  if (fd < 0) {
    error.SetFromErrno(errno, path);
    return false;
  }
  descriptor_ = fd;
  name_ = path;
  error.Clear();
  return true;
}

bool OutputDevice::StartSpooler(ErrorState& error) {
  Release();
  int pipe_fds[2];
  // Close-on-exec keeps the write end out of `lp`; with a copy of it, `lp` would never see the end
  // of its input. The dup2 action gives the child a standard input that survives exec.
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    error.SetFromErrno(errno, "lp");
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[0], STDIN_FILENO);
  // lp's own chatter ("request id is ...") must not land on the screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  char program[] = "lp";
  char* argv[] = {program, nullptr};
  pid_t pid = -1;
  const int rc = posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent must not stay a reader of its own pipe, or writing after `lp` has gone would fill
  // the pipe instead of failing with EPIPE.
  close(pipe_fds[0]);
  // posix_spawnp returns its error number, so rc is reported and not errno.
  if (rc != 0) {
    close(pipe_fds[1]);
    error.SetFromErrno(rc, "lp");
    return false;
  }
  // Non-blocking, so that a spooler that stops reading runs into the stall limit.
  fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK);
  descriptor_ = pipe_fds[1];
  spooler_ = pid;
  name_ = "lp";
  error.Clear();
  return true;
}

bool OutputDevice::Write(std::string_view bytes, ErrorState& error) {
  if (descriptor_ < 0) {
    error.SetFromErrno(EBADF, name_);
    return false;
  }
  if (stopped_) {
    error.SetFromErrno(ECANCELED, name_);
    return false;
  }
  SigpipeBlocked no_sigpipe;
  using Clock = std::chrono::steady_clock;
  auto last_progress = Clock::now();
  std::size_t written_then = 0;
  // WriteAll calls this when a write cannot go on; true means try again, false gives up with
  // `error` set. The clock restarts whenever the written count has changed, so the limit measures
  // time without progress and a slow device may take longer in total.
  const auto stalled = [&](int error_number, std::size_t written) {
    if (written != written_then) {
      written_then = written;
      last_progress = Clock::now();
    }
    // A device that takes nothing must not keep a termination signal waiting.
    if (PendingTerminationSignal() != 0) {
      error.SetFromErrno(EINTR, name_);
      return false;
    }
    // An interrupted write says nothing about the device, so it is retried without asking the user
    // or waiting.
    if (error_number == EINTR) return true;
    // Nor must it keep the user waiting who asks to stop.
    if (stop_check_ && stop_check_()) {
      stopped_ = true;
      error.SetFromErrno(ECANCELED, name_);
      return false;
    }
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_progress).count();
    if (waited >= stall_limit_ms_) {
      error.SetFromErrno(EAGAIN, name_);
      return false;
    }
    pollfd p{descriptor_, POLLOUT, 0};
    // Short waits bring the checks above round at least about every 100 ms. With a limit of 200
    // and 150 ms already waited, the poll lasts at most 50 ms.
    poll(&p, 1, static_cast<int>(std::min<long long>(100, stall_limit_ms_ - waited)));
    return true;
  };
  if (!WriteAll(descriptor_, bytes, name_, error, stalled)) return false;
  error.Clear();
  return true;
}

bool OutputDevice::Close(ErrorState& error) {
  error.Clear();
  // A stop request holds for all writes up to this point; after Close the object can be used
  // again.
  stopped_ = false;
  if (descriptor_ >= 0) {
    // Linux has released the descriptor even when close reports EINTR, so that is no failure and
    // close is not repeated.
    if (close(descriptor_) != 0 && errno != EINTR) error.SetFromErrno(errno, name_);
    descriptor_ = -1;
  }
  // The pipe had to be closed first: `lp` reads until the end of its input, and waiting for it
  // with the pipe open could last forever.
  if (spooler_ > 0) {
    int status = 0;
    pid_t done;
    do {
      done = waitpid(spooler_, &status, 0);
    } while (done < 0 && errno == EINTR);
    spooler_ = -1;
    if (done < 0) {
      error.SetFromErrno(errno, "lp");
    } else if (WIFEXITED(status) && WEXITSTATUS(status) != 0) {
      error.Set(EIO, "lp ended with status " + std::to_string(WEXITSTATUS(status)), "lp");
    } else if (WIFSIGNALED(status)) {
      error.Set(EIO, "lp ended by signal " + std::to_string(WTERMSIG(status)), "lp");
    }
  }
  return !error.Failed();
}

}  // namespace quillet
