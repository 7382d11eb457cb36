// For benchmarks and tests: other programs run as child processes, without a shell.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace quillet {
namespace process_detail {

// Runs `args` (args[0] looked up on PATH) with `actions` and waits; true when it exited 0.
inline bool SpawnAndWait(const std::vector<std::string>& args, posix_spawn_file_actions_t* actions,
                         int parent_closes = -1, std::string* output = nullptr,
                         int output_fd = -1) {
  std::vector<std::string> copies = args;
  std::vector<char*> argv;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const bool started = posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), environ) == 0;
  if (parent_closes >= 0) close(parent_closes);
  if (output != nullptr && output_fd >= 0) {
    char block[4096];
    for (ssize_t n; (n = read(output_fd, block, sizeof block)) > 0;)
      output->append(block, static_cast<std::size_t>(n));
    close(output_fd);
  }
  if (!started) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace process_detail

// Runs `args` with its standard output collected into `output`; true when it exited 0.
inline bool RunCapturingOutput(const std::vector<std::string>& args, std::string& output) {
  int pipe_fds[2];
  if (pipe(pipe_fds) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, pipe_fds[0]);
  const bool ok = process_detail::SpawnAndWait(args, &actions, pipe_fds[1], &output, pipe_fds[0]);
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

// Runs `args` with its standard output thrown away; true when it exited 0.
inline bool RunDiscardingOutput(const std::vector<std::string>& args) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const bool ok = process_detail::SpawnAndWait(args, &actions);
  posix_spawn_file_actions_destroy(&actions);
  return ok;
}

}  // namespace quillet
