/*
 * Words and prints the batch commands' diagnostics on standard error, and turns path and job
 * arguments into values a command can use. SayFor puts the command's name in front of a message,
 * and the other functions that print go through it. ExpandPath reports trouble as it appends
 * files, whereas ParseJobs prints nothing and leaves its error text to the caller.
 */
#include "shell/batch/command_messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "platform/base/path_names.h"
#include "platform/files/file_system.h"
#include "platform/files/text_file.h"
#include "platform/os/system.h"
#include "shell/cli/command_options.h"

namespace quillet {

void SayFor(std::string_view command, const std::string& text) {
  std::fputs(("quillet " + std::string(command) + ": " + text + "\n").c_str(), stderr);
}

int UsageErrorFor(std::string_view command, const std::string& text) {
  SayFor(command, text);
  std::fputs(("Try 'quillet " + std::string(command) + " --help' for more information.\n").c_str(),
             stderr);
  return 2;
}

std::string LowerAscii(std::string text) {
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string ShownOutput(const std::string& output) {
  return output == "-" ? std::string("standard output") : QuotedName(output, true);
}

std::string SourceOpenError(const std::string& path, const std::string& message) {
  // The system refuses a FIFO (it could block for ever) as an invalid argument.
  if (message == ErrnoMessage(EINVAL) && System().KindOf(path) == FileKind::kFifo) {
    return "a FIFO, not a source file; skipped";
  }
  return message;
}

void SaySkipped(std::string_view command, const SourceFiles& found) {
  for (const ErrorState& skipped : found.skipped) {
    SayFor(command,
           QuotedName(UnmixedSeparators(skipped.file)) + ": " + skipped.message + "; skipped");
  }
}

bool ExpandPath(std::string_view command, const std::string& path, const std::string& mask,
                bool recursive, std::vector<std::string>& files, long* unreadable) {
  // What is not a directory is added whether or not it fits the mask, and counts as success.
  if (!IsDirectory(path)) {
    files.push_back(UnmixedSeparators(path));
    return true;
  }
  const SourceFiles found = FindSourceFiles(path, mask, recursive);
  SaySkipped(command, found);
  for (const ErrorState& error : found.unreadable) {
    SayFor(command, QuotedName(error.file) + ": " + error.message);
  }
  if (unreadable != nullptr) *unreadable += static_cast<long>(found.unreadable.size());
  // Unreadable directories were reported above, so this is said only when the whole walk could be
  // made and still found nothing.
  if (found.files.empty() && found.unreadable.empty()) {
    SayFor(command, QuotedName(path) + ": no " + mask + " files in the directory" +
                        (recursive ? " or below it" : ""));
  }
  for (const std::string& file : found.files) files.push_back(UnmixedSeparators(file));
  // Files found beside an unreadable directory are added all the same, though the result is false.
  return !found.files.empty() && found.unreadable.empty();
}

int DefaultJobs() {
  return std::min(UsableProcessorCount(), 8);
}

int ParseJobs(const std::string& value, std::string& error) {
  // The length limit keeps std::stoi from overflowing: "1025" is converted and then refused by the
  // range check, while "", "-1" and "00008" become 0 and are refused there too.
  const bool digits = !value.empty() && value.size() <= 4 &&
                      value.find_first_not_of("0123456789") == std::string::npos;
  const int jobs = digits ? std::stoi(value) : 0;
  if (jobs < 1 || jobs > 1024) {
    error = "the number of jobs '" + value + "' is not from 1 to 1024";
    return 0;
  }
  return jobs;
}

}  // namespace quillet
