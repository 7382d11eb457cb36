#include "shell/command_messages.h"

#include <cstdio>

#include "platform/command_options.h"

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

}  // namespace quillet
