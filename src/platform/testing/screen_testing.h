// A screen over the headless back end for tests of windows: a manual clock, and an end handler
// that throws ProgramEnded instead of ending the test program.
#pragma once

#include "platform/display/headless_backend.h"
#include "platform/screen/screen.h"
#include "platform/testing/manual_clock.h"

namespace quillet {

struct ProgramEnded {
  int status;
  int signal;
};

struct HeadlessScreen {
  explicit HeadlessScreen(int rows = CellGrid::kStandardRows)
      : backend(rows), screen(backend, clock) {
    screen.SetEndHandler([](int status, int signal) { throw ProgramEnded{status, signal}; });
  }
  HeadlessBackend backend;
  ManualClock clock;
  Screen screen;
};

}  // namespace quillet
