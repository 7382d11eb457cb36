// grep's quick search against its plain way: the quick one finds the blocks by reading only the
// lines that can move the scan and, for a plain string, searches only the lines that hold it;
// the plain one scans every line for the blocks and searches every line of each block. Over any
// bytes and any pattern, in every output form, both must write the same bytes, count the same
// hits and blocks and give up on the same lines.
//
// Input: an option byte, a pattern up to the first line feed, then the file's bytes.
//   bits 0-2  the form: lines, -o, -c, -l, -L, -q, JSON (7: lines again)
//   bit 3     the pattern is a plain string (-F)
//   bit 4     case respected (-s); otherwise ignored
//   bit 5     colours
//   bit 6     one line of context around each hit
//   bit 7     at most two hits
#include <cstdint>
#include <string>
#include <string_view>

#include "embeds/search/file_search.h"
#include "embeds/search/line_matcher.h"
#include "fuzz_support.h"

namespace quillet {
namespace {

using fuzz::ByteReader;
using fuzz::Check;

struct Written {
  std::string output;
  long hits;
  long blocks;
  std::vector<std::string> failures;
  bool operator==(const Written&) const = default;
};

Written SearchOnce(const LineMatcher& matcher, const GrepSettings& settings,
                   const std::string& path) {
  FileSearcher searcher(matcher, settings);
  FileSearch found;
  searcher.Search(path, found);
  Check(found.opened, "the file did not open");
  return {found.output, found.hits, found.blocks, found.failures};
}

}  // namespace
}  // namespace quillet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  ByteReader input(data, size);
  const std::uint8_t options = input.Byte();
  const std::string_view rest = input.Rest();
  const std::size_t feed = rest.find('\n');
  PatternOptions patterns;
  patterns.patterns.emplace_back(rest.substr(0, feed == std::string_view::npos ? 0 : feed));
  const std::string_view source = feed == std::string_view::npos ? rest : rest.substr(feed + 1);
  patterns.fixed = (options & 8) != 0;
  patterns.case_rule = (options & 16) != 0 ? CaseRule::kRespect : CaseRule::kIgnore;
  std::string error;
  const auto matcher = LineMatcher::Compile(patterns, error);
  if (!matcher) return 0;  // a pattern that does not compile is the command's to refuse

  static constexpr GrepForm kForms[] = {GrepForm::kLines,         GrepForm::kOnlyMatching,
                                        GrepForm::kCountPerBlock, GrepForm::kFilesWithHits,
                                        GrepForm::kFilesWithout,  GrepForm::kQuiet,
                                        GrepForm::kJson,          GrepForm::kLines};
  GrepSettings settings;
  settings.form = kForms[options & 7];
  settings.colour = (options & 32) != 0;
  settings.before = settings.after = (options & 64) != 0 ? 1 : 0;
  settings.most_hits = (options & 128) != 0 ? 2 : 0;
  GrepSettings plain = settings;
  plain.every_line = true;

  const std::string path = (fuzz::ScratchDirectory() / "GREP.CLA").string();
  fuzz::WriteFile(path, source);
  Check(SearchOnce(*matcher, settings, path) == SearchOnce(*matcher, plain, path),
        "the quick search and the plain one write other things");
  return 0;
}
