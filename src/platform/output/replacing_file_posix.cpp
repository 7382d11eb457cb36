#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>

#include "platform/output/replacing_file_system.h"

namespace quillet::replacing_file_system {
namespace {

// The temporary file that a termination signal removes. The handler reads only these.
constexpr std::array<int, 4> kGuardedSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
std::array<char, PATH_MAX + 1> g_guarded_path{};
volatile sig_atomic_t g_guarding = 0;
std::array<struct sigaction, kGuardedSignals.size()> g_previous{};
std::array<bool, kGuardedSignals.size()> g_installed{};

void RemoveGuardedFile(int signal) {
  if (g_guarding) unlink(g_guarded_path.data());
  g_guarding = 0;
  // Then the signal does what it did before: as a rule, it ends the program.
  for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) {
    if (kGuardedSignals[i] == signal && g_installed[i]) sigaction(signal, &g_previous[i], nullptr);
  }
  raise(signal);
}

void Guard(const std::string& path) {
  if (path.size() >= g_guarded_path.size()) return;
  g_guarding = 0;
  std::memcpy(g_guarded_path.data(), path.c_str(), path.size() + 1);
  g_guarding = 1;
  for (const bool installed : g_installed) {
    if (installed) return;
  }
  struct sigaction action {};
  action.sa_handler = RemoveGuardedFile;
  sigemptyset(&action.sa_mask);
  for (const int signal : kGuardedSignals) sigaddset(&action.sa_mask, signal);
  action.sa_flags = SA_RESETHAND;
  for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) {
    struct sigaction previous {};
    sigaction(kGuardedSignals[i], nullptr, &previous);
    // A signal ignored (nohup) stays ignored.
    g_installed[i] = previous.sa_handler != SIG_IGN;
    if (g_installed[i]) sigaction(kGuardedSignals[i], &action, &g_previous[i]);
  }
}

void Unguard() {
  for (std::size_t i = 0; i < kGuardedSignals.size(); ++i) {
    if (g_installed[i]) sigaction(kGuardedSignals[i], &g_previous[i], nullptr);
    g_installed[i] = false;
  }
  g_guarding = 0;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The end of the chain of symbolic links that `path` starts, which need not exist; false with
// ELOOP after as many links as the system follows.
bool FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int links = 0; links < 40; ++links) {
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

mode_t CreationMode() {
  // The umask can only be read by setting it; nothing else runs while an output is opened.
  const mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

}  // namespace

int OpenReplacement(const std::string& path, std::string& target, std::string& temporary,
                    ErrorState& error) {
  temporary.clear();
  if (!FollowLinks(path, target)) {
    error.SetFromErrno(errno, path);
    return -1;
  }
  struct stat status {};
  const bool exists = stat(target.c_str(), &status) == 0;
  if (exists && !S_ISREG(status.st_mode)) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) error.SetFromErrno(errno, path);
    return fd;
  }
  // Hidden, as editors hide theirs, and random, so that it is never a name planted there.
  const std::size_t slash = target.find_last_of('/');
  std::string name = slash == std::string::npos
                         ? "." + target + ".XXXXXX"
                         : target.substr(0, slash + 1) + "." + target.substr(slash + 1) + ".XXXXXX";
  // Blocked until the file is guarded, so that no signal in between leaves it behind.
  sigset_t blocked, before;
  sigemptyset(&blocked);
  for (const int signal : kGuardedSignals) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, &before);
  const int fd = mkostemp(name.data(), O_CLOEXEC);
  const int error_number = errno;
  if (fd >= 0) Guard(name);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (fd < 0) {
    error.SetFromErrno(error_number, path);
    return -1;
  }
  temporary = name;
  if (exists) {
    // The owner kept where the system lets the writer keep it, as other tools that replace do.
    [[maybe_unused]] const int owned = fchown(fd, status.st_uid, status.st_gid);
  }
  fchmod(fd, exists ? (status.st_mode & 07777) : CreationMode());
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
