// What the batch commands say, worded as GNU tools word it, and the small texts they share.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/file_system.h"

namespace quillet {

// "quillet COMMAND: TEXT" on standard error.
void SayFor(std::string_view command, const std::string& text);
// The same, then the hint "Try 'quillet COMMAND --help'..."; returns 2, the usage status.
int UsageErrorFor(std::string_view command, const std::string& text);
// `text` with ASCII capitals made small, for option values given in any case.
std::string LowerAscii(std::string text);
// "standard output" for "-", else the file name quoted for a sentence.
std::string ShownOutput(const std::string& output);
// What to say of source `path` that could not be opened, with `message`: the message, or what
// the source is when it is no file to read.
std::string SourceOpenError(const std::string& path, const std::string& message);
// Says each name of a walk that matched and is skipped (a FIFO, a broken link), as no source.
void SaySkipped(std::string_view command, const SourceFiles& found);
// Adds the files a path stands for: itself, or the files of a directory that match `mask`.
// Says each directory that could not be read (counted in `unreadable` when given), and a
// directory with no matching file; false then. Says what is skipped, which changes nothing.
bool ExpandPath(std::string_view command, const std::string& path, const std::string& mask,
                bool recursive, std::vector<std::string>& files, long* unreadable = nullptr);

// The files scanned at a time without -j: a thread per processor, no more than the writer can
// keep up with.
int DefaultJobs();
// The value of -j, --jobs: a number from 1 to 1024; 0 with `error` set when it is not one.
int ParseJobs(const std::string& value, std::string& error);

}  // namespace quillet
