// The batch commands: the report, the block list and the diff, written without windows.
//
// batch/ owns the commands run from scripts; it may use shell/cli, the embeds' batch core
// (clarion, text, writers, scan, run, diff) and platform's base, os, files and output, never a
// display, a window, the viewer or a dialog.
#pragma once

#include <string>
#include <vector>

namespace quillet {

// `quillet report [OPTIONS] PATH...`: writes the report without windows. `args` are the words
// after "report". Returns the exit status (0 all read, 1 a file could not be opened, 2 usage or
// output error).
int RunReportCommand(const std::vector<std::string>& args);

// `quillet list [OPTIONS] PATH...`: one row per embed block. Exit statuses as the report's.
int RunListCommand(const std::vector<std::string>& args);

// `quillet diff [OPTIONS] OLD NEW`: what happened to the embed blocks between two versions.
// Returns 0 no differences, 1 differences, 2 trouble.
int RunDiffCommand(const std::vector<std::string>& args);

}  // namespace quillet
