// Runs the report viewer on one file in the terminal, for end-to-end tests and trying it by
// hand: `view_file_demo FILE`. Once the viewer is left it says on how many lines, and the next
// key ends it with status 0.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display/backend.h"
#include "platform/os/system.h"
#include "platform/screen/screen.h"
#include "viewer/view_file.h"

int main(int argc, char** argv) {
  using namespace quillet;
  if (argc != 2) {
    std::fputs("Usage: view_file_demo FILE\n", stderr);
    return 2;
  }
  ErrorState error;
  std::unique_ptr<DisplayBackend> backend = MakeTerminalBackend(error);
  if (!backend) {
    std::fprintf(stderr, "view_file_demo: %s\n", error.message.c_str());
    return 2;
  }
  Screen screen(*backend);
  screen.SetEndHandler([&backend](int status, int signal) {
    backend.reset();  // restores the terminal
    EndProcess(status, signal);
  });
  screen.ClearScreen(0x07);
  MessageState messages;
  ViewFile(screen, argv[1], messages);
  screen.WriteText(
      1, 1, 0x07, "Viewer left on " + std::to_string(screen.DisplayLines()) + " lines; a key ends");
  screen.ReadKey();
  backend.reset();
  return 0;
}
