/*
 * Runs the interactive program from argument check to exit status. RunInteractive prepares the
 * directory, globals and terminal, then RunMainThenStop installs the end handler and calls
 * RunMain, which connects the Main window to the dialogs, report and viewer. The windows work on
 * one GlobalState, passed by reference or in parts.
 */
#include "shell/interactive/interactive.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "embeds/interactive/interactive_report.h"
#include "platform/display/backend.h"
#include "platform/files/file_system.h"
#include "platform/os/system.h"
#include "platform/screen/screen.h"
#include "select/tag_files.h"
#include "shell/cli/command_options.h"
#include "shell/cli/version.h"
#include "shell/interactive/globals.h"
#include "shell/interactive/main_window.h"
#include "viewer/message_window.h"
#include "viewer/view_file.h"

namespace quillet {

void RunMain(Screen& screen, GlobalState& globals) {
  screen.ResetFont();
  // Bright backgrounds are the back end's only mode; nothing to switch.
  screen.PlaceMouse(1, 1);
  screen.SetForcedColour(0x07);
  screen.ClearScreen(0x07);
  screen.CancelForcedColour();
  // The actions capture the screen and globals by reference, so both must outlive the call to
  // Main.
  MainActions actions;
  actions.tag_files = [&](TaggedFileQueue& tagged_files) {
    TagFiles(screen, tagged_files,
             [&](std::string_view line1, std::string_view line2, std::string_view line3) {
               globals.Messages.MessageLines = {FixedText<45>(line1), FixedText<45>(line2),
                                                FixedText<45>(line3)};
               ShowMessage(screen, globals.Messages);
             });
  };
  ReportActions report;
  // Destination is read when the viewer is opened, not here, so it shows the file chosen by then.
  report.view_file = [&] { ViewFile(screen, globals.Destination, globals.Messages); };
  actions.embed_report = [&] { EmbedReport(screen, globals.ForEmbedReport(), report); };
  Main(screen, globals, actions);
}

void RunMainThenStop(Screen& screen, GlobalState& globals, std::function<void()> stop,
                     std::function<void(int status, int signal)> end) {
  // The handler keeps its own copies of both functions, because the screen may hold it after this
  // function has returned. It must be set before RunMain, or an early end would skip `stop`.
  screen.SetEndHandler([stop, end](int status, int signal) {
    stop();
    end(status, signal);
  });
  RunMain(screen, globals);
  stop();
}

int RunInteractive(const std::vector<std::string>& args) {
  if (args.size() > 1) {
    std::fputs("quillet: too many arguments\nTry 'quillet --help' for more information.\n", stderr);
    return 2;
  }
  ErrorState error;
  // With no argument the current directory is kept. A relative DIR is resolved before anything
  // else runs, and a failure is reported while the terminal is still in its normal state.
  if (args.size() == 1 && !ChangeDirectory(args[0], error)) {
    std::fprintf(stderr, "quillet: cannot enter directory %s: %s\n",
                 QuotedName(args[0], true).c_str(), error.message.c_str());
    return 2;
  }

  GlobalState globals;
  InitialiseGlobals(globals);

  std::unique_ptr<DisplayBackend> backend = MakeTerminalBackend(error);
  // A null back end means that the terminal could not be started; `error` then supplies the
  // reason.
  if (!backend) {
    std::fprintf(stderr, "quillet: cannot start the interactive program: %s\n",
                 error.message.c_str());
    return 2;
  }
  Screen screen(*backend);
  screen.SetProgramVersion(kVersionTitle);
  // The lambda refers to the local `backend`, which outlives this call. Resetting it destroys the
  // back end at once, and a repeated reset of an empty pointer does nothing.
  RunMainThenStop(
      screen, globals, [&backend] { backend.reset(); },  // restores the terminal
      EndProcess);
  return 0;
}

}  // namespace quillet
