// The interactive program: the terminal set up, the Main window run, the terminal given back.
//
// interactive/ owns start-up, the global state and the Main window; it may use every layer
// below the shell and shell/cli, never shell/batch.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace quillet {

class Screen;
struct GlobalState;

// `quillet [DIR]`: the interactive program, started in DIR or the current directory.
// Returns the exit status.
int RunInteractive(const std::vector<std::string>& args);

// main: prepares the screen and runs the Main window. What RunInteractive runs once the
// terminal is set up; the monkey driver runs it on the headless back end.
void RunMain(Screen& screen, GlobalState& globals);

// RunMain with the terminal given back on every way out: `stop` (the back end stopped) runs
// before `end` when the program ends on Halt or a signal, and after RunMain returns.
void RunMainThenStop(Screen& screen, GlobalState& globals, std::function<void()> stop,
                     std::function<void(int status, int signal)> end);

}  // namespace quillet
