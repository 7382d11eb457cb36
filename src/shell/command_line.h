// The program's ways in: the interactive program and the batch commands.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class Screen;
struct GlobalState;

// Printed after the version line by --version.
inline constexpr const char* kCopyrightNotice =
    "Copyright (c) 2026 The Quillet authors\n"
    "This is free software under the MIT licence; there is no warranty.\n";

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

// `quillet report [OPTIONS] PATH...`: writes the report without windows. `args` are the words
// after "report". Returns the exit status (0 all read, 1 a file could not be opened, 2 usage or
// output error).
int RunReportCommand(const std::vector<std::string>& args);

// `quillet list [OPTIONS] PATH...`: one row per embed block. Exit statuses as the report's.
int RunListCommand(const std::vector<std::string>& args);

// `quillet diff [OPTIONS] OLD NEW`: what happened to the embed blocks between two versions.
// Returns 0 no differences, 1 differences, 2 trouble.
int RunDiffCommand(const std::vector<std::string>& args);

// Prints the version text with its copyright line on standard output; returns 0, or 2 when it
// could not be written (said on standard error as "quillet COMMAND: ...", or "quillet: ..."
// for an empty `command`).
int PrintVersion(std::string_view command);
// The same for a help text.
int PrintHelp(std::string_view command, std::string_view text);

}  // namespace quillet
