/*
 * Starts the interactive program: checks the arguments, enters the directory, sets up the terminal
 * and runs the Main window. Failures before the window opens are printed on standard error and
 * return 2. An end handler restores the terminal when the program is ended from within the screen
 * code.
 */
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/backend.h"
#include "platform/file_system.h"
#include "platform/screen.h"
#include "select/tag_files.h"
#include "shell/command_line.h"
#include "shell/globals.h"
#include "shell/main_window.h"
#include "viewer/message_window.h"

namespace quillet {

namespace {

constexpr const char* kProgramVersion = "Quillet version 1.0";

// main: prepares the screen and runs the Main window.
void RunMain(Screen& screen, GlobalState& globals) {
  screen.ResetFont();
  // Bright backgrounds are the back end's only mode; nothing to switch.
  screen.PlaceMouse(1, 1);
  // The forced colour covers just this clearing; left on, it would still be in force when Main
  // draws.
  screen.SetForcedColour(0x07);
  screen.ClearScreen(0x07);
  screen.CancelForcedColour();
  MainActions actions;
  actions.tag_files = [&](Queue<std::string>& q) {
    TagFiles(screen, q, [&](std::string_view a, std::string_view b, std::string_view c) {
      // ShowMessage takes its text from the globals, so the three lines must be stored first.
      globals.MessageLines = {FixedText<45>(a), FixedText<45>(b), FixedText<45>(c)};
      ShowMessage(screen, globals);
    });
  };
  Main(screen, globals, actions);
}

}  // namespace

int RunInteractive(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fputs("quillet: too many arguments\nUsage: quillet [DIR]\n", stderr);
    return 2;
  }
  ErrorState error;
  // Done before the terminal back end exists, so the message reaches an ordinary standard error.
  if (args.size() == 1 && !ChangeDirectory(args[0], error)) {
    std::fprintf(stderr, "quillet: cannot enter directory '%s': %s\n", args[0].c_str(),
                 error.message.c_str());
    return 2;
  }

  GlobalState globals;
  InitialiseGlobals(globals);

  std::unique_ptr<DisplayBackend> backend = MakeTerminalBackend(error);
  if (!backend) {
    std::fprintf(stderr, "quillet: cannot start the interactive program: %s\n",
                 error.message.c_str());
    return 2;
  }
  Screen screen(*backend);
  screen.SetProgramVersion(kProgramVersion);
  screen.SetEndHandler([&backend](int status, int signal) {
    backend.reset();  // restores the terminal
    if (signal != 0) {
      // Raising the signal again with its default action lets the parent process see a death by
      // signal, not a plain exit status.
      std::signal(signal, SIG_DFL);
      std::raise(signal);
    }
    // std::exit does not destroy local objects, so the back end had to be reset explicitly above.
    std::exit(status);
  });
  RunMain(screen, globals);
  return 0;
}

}  // namespace quillet
