// Which embed blocks a command takes, by the name of their procedure and their own name:
// --procedure=GLOB and --name=GLOB.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

class BlockFilter {
 public:
  // Each list of globs ("*" any run, "?" one character, any case) takes a block when any of its
  // globs matches; an empty list takes every block.
  BlockFilter() = default;
  BlockFilter(std::vector<std::string> procedures, std::vector<std::string> names);

  // `procedure_title` and `name` in code page 437, as the scanner gives them. The procedure's
  // name is its title's label, before the parameters ("GetName" of "GetName(Id)"); a block
  // before the first procedure has the empty name.
  bool Takes(std::string_view procedure_title, std::string_view name) const;
  // Whether blocks of the procedure may be taken: its name matches.
  bool TakesProcedure(std::string_view procedure_title) const;
  bool TakesAll() const { return procedures_.empty() && names_.empty(); }

 private:
  std::vector<std::string> procedures_;
  std::vector<std::string> names_;
};

// The label of a procedure's title: up to its parameters, a comment or a blank.
std::string_view ProcedureLabel(std::string_view procedure_title);

}  // namespace quillet
