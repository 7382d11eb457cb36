// Golden screen dumps for window tests: the text and colour of every presented cell, checked
// against a file under the test's testdata/ folder. When the environment variable
// QUILLET_UPDATE_GOLDEN is set (scripts/update-golden.sh sets it), the file is rewritten
// instead, for a change of a window that is meant.
//
// A dump has three lines per screen row: the row's text (code page 437 as the characters a
// terminal shows), then the background and the foreground digit of each cell's attribute:
//
//   01 text |████Quillet version 1.0 ...|
//   01 back |7777666666666666666666666...|
//   01 fore |6666FFFFFFFFFFFFFFFFFFFFF...|
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/cp437.h"
#include "platform/display/headless_backend.h"

namespace quillet {

// Cells whose text changes from run to run (a scratch directory's name): the dump shows them
// as "~", their colours as they are.
struct MaskedCells {
  int row = 0, column = 0, width = 0;
};

// Golden files are named relative to the directory the test program started in, the test's
// own folder under ctest, whatever directory a test makes current meanwhile.
inline const std::filesystem::path kGoldenBase = std::filesystem::current_path();

inline void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

inline bool Masked(const std::vector<MaskedCells>& masks, int row, int column) {
  for (const MaskedCells& m : masks) {
    if (m.row == row && column >= m.column && column < m.column + m.width) return true;
  }
  return false;
}

inline std::string ScreenDump(const HeadlessBackend& backend,
                              const std::vector<MaskedCells>& masks = {}) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::ostringstream dump;
  for (int row = 1; row <= backend.Shown().Rows(); ++row) {
    std::string text, back, fore;
    for (int column = 1; column <= CellGrid::kColumns; ++column) {
      const bool masked = Masked(masks, row, column);
      AppendUtf8(text, masked ? U'~' : GlyphFor(backend.CharAt(row, column)));
      back += kDigits[backend.AttrAt(row, column) >> 4];
      fore += kDigits[backend.AttrAt(row, column) & 0x0F];
    }
    const std::string label = (row < 10 ? "0" : "") + std::to_string(row);
    dump << label << " text |" << text << "|\n"
         << label << " back |" << back << "|\n"
         << label << " fore |" << fore << "|\n";
  }
  return dump.str();
}

// Compares the presented screen with the golden file `path`, or rewrites the file.
inline ::testing::AssertionResult MatchesGoldenScreen(const HeadlessBackend& backend,
                                                      const std::string& path,
                                                      const std::vector<MaskedCells>& masks = {}) {
  const std::filesystem::path file = kGoldenBase / path;
  const std::string dump = ScreenDump(backend, masks);
  if (std::getenv("QUILLET_UPDATE_GOLDEN") != nullptr) {
    std::ofstream(file, std::ios::binary) << dump;
    return ::testing::AssertionSuccess() << "rewrote " << file;
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    return ::testing::AssertionFailure()
           << "no golden file " << file << "; scripts/update-golden.sh writes it";
  }
  std::string line;
  std::istringstream shown(dump);
  for (std::string got; std::getline(shown, got);) {
    if (!std::getline(in, line)) line = "(no more rows)";
    if (line != got) {
      return ::testing::AssertionFailure()
             << file << " differs:\n  golden: " << line << "\n  screen: " << got
             << "\nscripts/update-golden.sh rewrites it when the change is meant";
    }
  }
  if (std::getline(in, line))
    return ::testing::AssertionFailure() << file << " has more rows than the screen";
  return ::testing::AssertionSuccess();
}

}  // namespace quillet
