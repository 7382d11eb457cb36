// The monkey: the whole interactive program, from main, on the headless back end over a real
// scratch tree, driven by events drawn from input bytes; then the checks of what it left.
//
// Input: every event takes one selector byte and a few more (see NextEvent in the source).
// When the bytes run out, Esc is pressed until the program ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace quillet::monkey {

// What the runs so far did, for the runner's summary.
struct Figures {
  long runs = 0;
  long events = 0;
  std::map<std::string, long> windows;  // window seen waiting for input -> runs
  std::map<int, long> statuses;         // exit status -> runs
  long file_reports_compared = 0;       // FILE destinations checked against the batch report
};

// One run: prepares the tree, runs the program, checks it, removes the tree. A broken check
// aborts with its reason on standard error.
void RunOnce(const std::uint8_t* data, std::size_t size, Figures* figures = nullptr);

}  // namespace quillet::monkey
