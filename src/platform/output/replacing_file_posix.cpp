#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "platform/output/replacing_file_system.h"

namespace quillet::replacing_file_system {
namespace {

// The temporary file that a signal ending the program removes. The handler reads only these.
// Signals whose default is to end the program, raised by another process or by the program
// itself (abort on an uncaught exception, a write to a closed pipe, a limit reached).
constexpr std::array kEndingSignals = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM, SIGUSR1, SIGUSR2,
    SIGABRT,   SIGXCPU, SIGXFSZ, SIGPROF, SIGVTALRM, SIGIO,   SIGSYS,
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
};
// Faults: when the system raised one, the handler returns and the faulting instruction
// meets the handler that was there before (a sanitizer's report, or the default end).
constexpr std::array kFaultSignals = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};
std::array<char, PATH_MAX + 1> g_guarded_path{};
volatile sig_atomic_t g_guarding = 0;
std::array<struct sigaction, NSIG> g_previous{};
std::array<bool, NSIG> g_installed{};
bool g_holding = false;

bool IsFault(int signal) {
  return std::find(kFaultSignals.begin(), kFaultSignals.end(), signal) != kFaultSignals.end();
}

// The asynchronous signals that end the program, the real-time ones included.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kEndingSignals) sigaddset(&set, signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) sigaddset(&set, signal);
  return set;
}

void RemoveGuardedFile(int signal, siginfo_t* info, void*) {
  if (g_guarding) unlink(g_guarded_path.data());
  g_guarding = 0;
  // Then the signal does what it did before: as a rule, it ends the program.
  if (signal > 0 && signal < NSIG && g_installed[signal]) {
    sigaction(signal, &g_previous[signal], nullptr);
    g_installed[signal] = false;
  }
  if (IsFault(signal) && info != nullptr && info->si_code > 0) return;
  raise(signal);
}

void HoldSignal(int signal, const struct sigaction& action) {
  struct sigaction previous {};
  if (sigaction(signal, nullptr, &previous) != 0) return;
  // A signal ignored (nohup) stays ignored.
  g_installed[signal] = previous.sa_handler != SIG_IGN;
  if (g_installed[signal]) sigaction(signal, &action, &g_previous[signal]);
}

void Guard(const std::string& path) {
  if (path.size() >= g_guarded_path.size()) return;
  g_guarding = 0;
  std::memcpy(g_guarded_path.data(), path.c_str(), path.size() + 1);
  g_guarding = 1;
  if (g_holding) return;
  g_holding = true;
  struct sigaction action {};
  action.sa_sigaction = RemoveGuardedFile;
  action.sa_mask = EndingSignals();
  action.sa_flags = SA_SIGINFO;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (sigismember(&action.sa_mask, signal) == 1 || IsFault(signal)) HoldSignal(signal, action);
  }
}

void Unguard() {
  g_guarding = 0;
  for (int signal = 1; signal < NSIG; ++signal) {
    if (g_installed[signal]) sigaction(signal, &g_previous[signal], nullptr);
    g_installed[signal] = false;
  }
  g_holding = false;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The descriptor of this process that `path` names, or -1: such a name is the descriptor as
// it was opened (a pipe, a file opened to append), never the file it leads to.
int OwnDescriptorNamed(const std::string& path) {
  if (path == "/dev/stdin") return 0;
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  const std::string own = "/proc/" + std::to_string(getpid()) + "/fd/";
  std::string_view number;
  for (const std::string_view lead :
       {std::string_view("/dev/fd/"), std::string_view("/proc/self/fd/"),
        std::string_view("/proc/thread-self/fd/"), std::string_view(own)}) {
    if (path.starts_with(lead)) number = std::string_view(path).substr(lead.size());
  }
  if (number.empty() || number.size() > 9 ||
      number.find_first_not_of("0123456789") != std::string_view::npos) {
    return -1;
  }
  return std::stoi(std::string(number));
}

// The end of the chain of symbolic links that `path` starts, which need not exist, or the
// first of the process's descriptors named on the way (`descriptor`, else -1); false with
// ELOOP after as many links as the system follows.
bool FollowLinks(const std::string& path, std::string& target, int& descriptor) {
  target = path;
  for (int links = 0; links < 40; ++links) {
    descriptor = OwnDescriptorNamed(target);
    if (descriptor >= 0) return true;
    struct stat status {};
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return true;
    std::array<char, PATH_MAX + 1> link{};
    const ssize_t length = readlink(target.c_str(), link.data(), PATH_MAX);
    if (length < 0) return true;
    const std::string next(link.data(), static_cast<std::size_t>(length));
    target = next.starts_with('/') ? next : DirectoryOf(target) + "/" + next;
  }
  errno = ELOOP;
  return false;
}

// A copy of descriptor `number` to write on, or -1 with `error` set.
int CopyDescriptor(const std::string& path, int number, ErrorState& error) {
  const int flags = fcntl(number, F_GETFL);
  if (flags < 0) {
    error.SetFromErrno(EBADF, path);
    return -1;
  }
  if ((flags & O_ACCMODE) == O_RDONLY) {
    error.Set(EBADF, "the descriptor is open for reading only", path);
    return -1;
  }
  const int fd = fcntl(number, F_DUPFD_CLOEXEC, 3);
  if (fd < 0) error.SetFromErrno(errno, path);
  return fd;
}

mode_t CreationMode() {
  // The umask can only be read by setting it; nothing else runs while an output is opened.
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

// A new temporary file beside `target`, guarded; -1 with errno set.
int MakeTemporary(const std::string& target, std::string& temporary) {
  // Hidden, as editors hide theirs, and random, so that it is never a name planted there.
  const std::size_t slash = target.find_last_of('/');
  std::string name = slash == std::string::npos
                         ? "." + target + ".XXXXXX"
                         : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  // Blocked until the file is guarded, so that no signal in between leaves it behind.
  const sigset_t blocked = EndingSignals();
  sigset_t before;
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  const int error_number = errno;
  if (fd >= 0) Guard(name);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = error_number;
  if (fd >= 0) temporary = name;
  return fd;
}

}  // namespace

int OpenReplacement(const std::string& path, std::string& target, std::string& temporary,
                    OpenFailure& failure, ErrorState& error) {
  temporary.clear();
  failure = OpenFailure::kCreate;
  int descriptor = -1;
  if (!FollowLinks(path, target, descriptor)) {
    error.SetFromErrno(errno, path);
    return -1;
  }
  if (descriptor >= 0) return CopyDescriptor(path, descriptor, error);
  struct stat status {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) error.SetFromErrno(errno, path);
    return fd;
  }
  // A file its owner protected is refused, as the shell's '>' refuses it.
  if (exists && faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
    failure = OpenFailure::kWrite;
    error.SetFromErrno(errno, path);
    return -1;
  }
  const int fd = MakeTemporary(target, temporary);
  if (fd < 0) {
    if (exists) failure = OpenFailure::kTemporary;
    error.SetFromErrno(errno, path);
    return -1;
  }
  if (!exists) {
    fchmod(fd, CreationMode());
    return fd;
  }
  // Another user's file would become the writer's: refused rather than given away.
  if (fchown(fd, status.st_uid, status.st_gid) != 0 && status.st_uid != geteuid()) {
    close(fd);
    RemoveTemporary(std::exchange(temporary, {}));
    failure = OpenFailure::kWrite;
    error.Set(EPERM, "it is another user's file, which replacing would make yours", path);
    return -1;
  }
  fchmod(fd, status.st_mode & 07777);
  return fd;
}

bool PutInPlace(const std::string& path, const std::string& temporary, const std::string& target,
                ErrorState& error) {
  if (rename(temporary.c_str(), target.c_str()) != 0) {
    error.SetFromErrno(errno, path);
    return false;
  }
  Unguard();
  return true;
}

void RemoveTemporary(const std::string& temporary) {
  unlink(temporary.c_str());
  Unguard();
}

}  // namespace quillet::replacing_file_system
