// For tests that change the real process: an environment variable or the working directory
// for one scope, with what was there before put back afterwards.
#pragma once

#include <stdlib.h>

#include <optional>
#include <string>

#include "platform/base/error_state.h"
#include "platform/os/system.h"

namespace quillet {

// Sets (or, with nullopt, unsets) an environment variable.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Puts the working directory back to where it was when made, whatever the scope did to it.
class ScopedCurrentDirectory {
 public:
  ScopedCurrentDirectory() {
    ErrorState ignored;
    saved_ = RealSystem().CurrentDirectory(ignored);
  }
  ~ScopedCurrentDirectory() {
    ErrorState ignored;
    if (!saved_.empty()) RealSystem().ChangeDirectory(saved_, ignored);
  }
  ScopedCurrentDirectory(const ScopedCurrentDirectory&) = delete;
  ScopedCurrentDirectory& operator=(const ScopedCurrentDirectory&) = delete;

 private:
  std::string saved_;
};

}  // namespace quillet
