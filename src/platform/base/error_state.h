// The error state that every service sets and its caller reads right after the operation:
// a code (0 = success), a message text and the name of the file concerned.
#pragma once

#include <string>
#include <utility>

namespace quillet {

// Codes the program's own services fix; file-system failures use the errno number.
enum ErrorCode : int {
  kNoError = 0,
  kQueueFull = 8,      // a queue refused an append
  kNoQueueEntry = 30,  // no such queue entry
  kEndOfFile = 33,     // read past the last line of a text file
};

struct ErrorState {
  int code = kNoError;
  std::string message;
  std::string file;

  bool Failed() const { return code != kNoError; }
  void Clear() {
    code = kNoError;
    message.clear();
    file.clear();
  }
  void Set(int new_code, std::string new_message, std::string new_file = {}) {
    code = new_code;
    message = std::move(new_message);
    file = std::move(new_file);
  }
  // Sets the state from an errno value with the C library's English message.
  void SetFromErrno(int err, std::string new_file = {});
};

// The C library's message for `err` in the C locale, whatever the program's locale is.
std::string ErrnoMessage(int err);

}  // namespace quillet
