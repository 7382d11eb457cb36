// Files for tests: a private scratch directory and a whole file's bytes.
#pragma once

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace quillet {

// Creates a new directory under the system's temporary directory whose name starts with `prefix`.
// mkdtemp makes it unique, so runs of one test at the same time (two checkouts, two users) never
// share it. Throws std::filesystem::filesystem_error when it cannot.
inline std::filesystem::path MakeScratchDirectory(std::string_view prefix) {
  std::string pattern =
      (std::filesystem::temp_directory_path() / std::string(prefix)).string() + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                            std::error_code(errno, std::generic_category()));
  return pattern;
}

// Every byte of the file `path`; empty when it cannot be read.
inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `body` in a child process as the unprivileged user "nobody" (65534), for checks that
// permission bits must stop, which they don't for root. The child's exit status is `body`'s
// result: true when the child ran and `body` returned true. Only root can switch users; for
// anyone else this returns false at once.
inline bool RunAsNobody(const std::function<bool()>& body) {
  if (geteuid() != 0) return false;
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(3);
    _exit(body() ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quillet
