// Writes the bash completion: its script with the tables of every command's options put in
// at the line "@TABLES@", so that the completion offers what the parser takes.
// Usage: completion_tables TEMPLATE OUTPUT
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "shell/batch/batch_commands.h"
#include "shell/batch/batch_options.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: completion_tables TEMPLATE OUTPUT\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string script = text.str();
  std::vector<const quillet::CommandDeclaration*> commands;
  for (const quillet::BatchCommand& command : quillet::BatchCommands()) {
    commands.push_back(&command.declaration());
  }
  const std::string marker = "@TABLES@\n";
  const std::size_t at = script.find(marker);
  if (!in || at == std::string::npos) {
    std::cerr << "completion_tables: " << argv[1] << " has no line @TABLES@\n";
    return 2;
  }
  script.replace(at, marker.size(), quillet::CompletionTables(commands, quillet::ProgramOptions()));
  std::ofstream out(argv[2], std::ios::binary);
  out << script;
  return out.good() ? 0 : 2;
}
