/*
 * Words a command's messages on standard error and turns its path arguments into a list of files.
 * UsageErrorFor and ExpandPath both report through SayFor, so their lines begin with the command's
 * name.
 */
#include "shell/command_messages.h"

#include <cstdio>

#include "platform/command_options.h"
#include "platform/file_system.h"
#include "platform/text_file.h"

namespace quillet {

void SayFor(std::string_view command, const std::string& text) {
  std::fputs(("quillet " + std::string(command) + ": " + text + "\n").c_str(), stderr);
}

int UsageErrorFor(std::string_view command, const std::string& text) {
  SayFor(command, text);
  std::fputs(("Try 'quillet " + std::string(command) + " --help' for more information.\n").c_str(),
             stderr);
  // The usage-error exit status, handed back so that a caller can return it directly.
  return 2;
}

std::string LowerAscii(std::string text) {
  // Only the bytes A to Z change, so UTF-8 sequences pass through whole.
  for (char& c : text) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return text;
}

std::string ShownOutput(const std::string& output) {
  return output == "-" ? std::string("standard output") : QuotedName(output, true);
}

bool ExpandPath(std::string_view command, const std::string& path, const std::string& mask,
                bool recursive, std::vector<std::string>& files) {
  // A path that is not a directory is taken as given, without applying the mask.
  if (!IsDirectory(path)) {
    files.push_back(path);
    return true;
  }
  const SourceFiles found = FindSourceFiles(path, mask, recursive);
  for (const ErrorState& error : found.unreadable) {
    SayFor(command, QuotedName(error.file) + ": " + error.message);
  }
  // Said only when no unreadable entry was reported, since that already explains an empty result.
  if (found.files.empty() && found.unreadable.empty()) {
    SayFor(command, QuotedName(path) + ": no " + mask + " files in the directory" +
                        (recursive ? " or below it" : ""));
  }
  // Files that were found are appended even when the result is false.
  files.insert(files.end(), found.files.begin(), found.files.end());
  return !found.files.empty() && found.unreadable.empty();
}

}  // namespace quillet
