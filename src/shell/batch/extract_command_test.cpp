/*
 * Runs the extract command in-process against an in-memory file system and compares the whole
 * resulting tree, the exit status and the messages with what is expected. The fixture fills /src
 * with two sources and makes / the working directory, and a test reads /out back through TreeOf as
 * a map from path to bytes, so that "nothing written" can be checked by comparing two maps. Runs
 * within one test share that file system, which is why a second extraction into the same directory
 * needs --force. The path helpers and the index reader are also called directly, and one test
 * drives ExtractTree by hand to stop it at a chosen moment.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "embeds/extract/content_hash.h"
#include "embeds/extract/extract_tree.h"
#include "embeds/run/embed_report.h"
#include "embeds/writers/silent_writer.h"
#include "platform/os/in_memory_system.h"
#include "shell/batch/batch_commands.h"
#include "shell/batch/command_testing.h"

namespace quillet {
namespace {

// Arguments are given as on the command line, without the command's own name; the Outcome holds
// the status and the captured output and error text.
Outcome RunExtract(const std::vector<std::string>& args) {
  return RunCapturing(RunExtractCommand, args);
}

// Two procedures, a repeated name, CR LF and LF line ends, a blank line and a block the file
// ends inside.
constexpr const char* kSource =
    "Browse  PROCEDURE\r\n"
    "  CODE\r\n"
    "  EMBED(~~~~Setup~~~~)\r\n"
    "  DO Init\r\n"
    "\r\n"
    "  x = 1\n"
    "  ENDEMBED\r\n"
    "  EMBED(~~~~Setup~~~~)\r\n"
    "  second\r\n"
    "  ENDEMBED\r\n"
    "Print  FUNCTION(Id)\r\n"
    "  EMBED(~~~~Last\x81~~~~)\r\n"
    "  tail line\r\n";

// Every file below `directory` with its bytes.
std::map<std::string, std::string> TreeOf(InMemorySystem& system, const std::string& directory) {
  // Walks with a stack instead of recursion. Paths in `pending` are "" for the root or start with
  // a slash, such as "/app", so they append straight to `directory`, and substr(1) drops that
  // slash for the key.
  std::map<std::string, std::string> tree;
  std::vector<std::string> pending{""};
  while (!pending.empty()) {
    const std::string relative = pending.back();
    pending.pop_back();
    std::vector<DirectoryItem> items;
    ErrorState error;
    system.ListDirectory(directory + relative, {}, items, error);
    for (const DirectoryItem& item : items) {
      const std::string path = relative + "/" + item.name;
      if (item.kind == FileKind::kDirectory) {
        pending.push_back(path);
        // A directory gets a key ending in a slash and no bytes, so an empty directory, or one
        // left behind, also makes two trees differ.
        tree[path.substr(1) + "/"] = "";
      } else {
        tree[path.substr(1)] = *system.FileBytes(directory + path);
      }
    }
  }
  return tree;
}

// Each test gets a fresh file system, so no extraction is carried over from one test to the next.
class ExtractCommandTest : public ::testing::Test {
 protected:
  // BROWSE.CLA lies one directory deeper than other.cla, so it is reached through "src" only with
  // -r. Working from / lets the tests say "out" and "src" for /out and /src.
  void SetUp() override {
    system_.AddFile("/src/app/BROWSE.CLA", kSource);
    system_.AddFile("/src/other.cla",
                    "P  PROCEDURE\r\n  EMBED(~~~~One~~~~)\r\n  1\r\n  ENDEMBED\r\n");
    ErrorState error;
    system_.ChangeDirectory("/", error);
  }
  std::map<std::string, std::string> Tree(const std::string& directory = "/out") {
    return TreeOf(system_, directory);
  }

  InMemorySystem system_;
  // Declared after system_, so it is built after it and destroyed before it; swapping the two
  // members would hand it a system that does not exist yet.
  ScopedSystem scoped_{system_};
};

TEST_F(ExtractCommandTest, WritesEachBlockAsItStandsWithAnIndex) {
  const Outcome o = RunExtract({"-r", "-o", "out", "src"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const auto tree = Tree();
  // The mixed line ends survive: two lines keep CR LF and the third its bare LF, since without
  // --encoding=utf-8 the block's bytes are copied as they are.
  EXPECT_EQ(tree.at("app/BROWSE.CLA/Browse/Setup.clw"), "  DO Init\r\n\r\n  x = 1\n");
  // Byte 81h of the source is u with diaeresis in code page 437, and the file name carries it as
  // that letter in UTF-8. The block has no ENDEMBED, so it runs to the end of the source.
  EXPECT_EQ(tree.at("app/BROWSE.CLA/Print(Id)/Last\u00fc.clw"), "  tail line\r\n");
  EXPECT_EQ(tree.at("other.cla/P/One.clw"), "  1\r\n");
  // A repeated name is written too, its twin name keeping it apart.
  EXPECT_EQ(tree.at("app/BROWSE.CLA/Browse/Setup (2).clw"), "  second\r\n");
  // The header records the options in force, here the defaults: cp437, with repeated names
  // written.
  const std::string& index = tree.at("index.json");
  EXPECT_TRUE(
      index.starts_with("{\"version\": 1, \"options\": {\"encoding\": \"cp437\", "
                        "\"repeats\": true}, \"blocks\": [\n"))
      << index;
  EXPECT_NE(index.find("{\"path\":\"app/BROWSE.CLA/Browse/Setup.clw\",\"file\":\"../src/app/"
                       "BROWSE.CLA\",\"line\":3,\"end_line\":7,\"procedure\":\"Browse\","
                       "\"procedure_line\":1,\"name\":\"Setup\",\"lines\":4,\"state\":\"reported\","
                       "\"name_line\":3,\"sha256\":"
                       "\"57ca6af0146b6560b76f50da162e4b0369b871de05a6656f8e804c66dc6bbfc3\"},\n"),
            std::string::npos)
      << index;
  EXPECT_NE(index.find("\"path\":\"app/BROWSE.CLA/Print(Id)/Last\u00fc.clw\""), std::string::npos);
  EXPECT_NE(index.find("\"state\":\"unterminated\""), std::string::npos);
  EXPECT_TRUE(index.ends_with("}\n]}\n"));
  // Nothing is left beside the tree.
  std::vector<DirectoryItem> top;
  ErrorState error;
  system_.ListDirectory("/", {}, top, error);
  // The two entries are src and out; a third would be a working directory that the run failed to
  // clear away.
  EXPECT_EQ(top.size(), 2u);
}

TEST_F(ExtractCommandTest, LinesEndAsTheReportCountsThem) {
  // A lone CR is no line end; 1Ah ends the file, inside a block too; a last line without its
  // line feed is still a line.
  system_.AddFile("/eof.cla",
                  "P  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  b\rc\r\n  ENDEMBED\r\n"
                  "  EMBED(~~~~B~~~~)\r\n  d\r\n\x1a  ENDEMBED\r\n");
  // The block is never closed and the last line has no line feed; the expected "  e\n  f" shows
  // that none is added.
  system_.AddFile("/last.cla", "P  PROCEDURE\n  EMBED(~~~~C~~~~)\n  e\n  f");
  ASSERT_EQ(RunExtract({"-o", "out", "eof.cla", "last.cla"}).status, 0);
  const auto tree = Tree();
  // The CR between b and c stays inside the line, so the block has one line, not two.
  EXPECT_EQ(tree.at("eof.cla/P/A.clw"), "  b\rc\r\n");
  // The ENDEMBED after 1Ah is not read as one: block B ends where the file ends, with the 1Ah
  // itself left out.
  EXPECT_EQ(tree.at("eof.cla/P/B.clw"), "  d\r\n");
  EXPECT_EQ(tree.at("last.cla/P/C.clw"), "  e\n  f");
}

TEST_F(ExtractCommandTest, RepeatsAndUtf8) {
  const Outcome o =
      RunExtract({"--repeats", "--encoding=utf-8", "-o", "out", "src/app/BROWSE.CLA"});
  EXPECT_EQ(o.status, 0) << o.err;
  const auto tree = Tree();
  // In UTF-8 output the CR LF ends become LF, unlike the byte copy of the default encoding. A
  // source named directly is placed by its file name alone, so there is no "app/" in front as
  // there is when "src" is walked.
  EXPECT_EQ(tree.at("BROWSE.CLA/Browse/Setup.clw"), "  DO Init\n\n  x = 1\n");
  EXPECT_EQ(tree.at("BROWSE.CLA/Browse/Setup (2).clw"), "  second\n");
  EXPECT_NE(tree.at("index.json").find("{\"encoding\": \"utf-8\", \"repeats\": true}"),
            std::string::npos);
}

// --repeats changes nothing; --no-repeats leaves the repeated names out as the report does and
// says how many.
TEST_F(ExtractCommandTest, NoRepeatsLeavesRepeatedNamesOutAndCountsThem) {
  const struct {
    std::vector<std::string> options;
    bool second_written;
    std::string err;
  } cases[] = {
      {{}, true, ""},
      {{"--repeats"}, true, ""},
      {{"--no-repeats"},
       false,
       "quillet extract: 1 block was left out for a name its file had before (--no-repeats)\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = c.options;
    // The cases share one file system, so --force lets each replace the tree of the case before.
    // The last case thereby also shows that the "Setup (2).clw" written by the second is taken
    // away again.
    for (const char* arg : {"--force", "-o", "out", "src/app/BROWSE.CLA"}) args.push_back(arg);
    const Outcome o = RunExtract(args);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.err, c.err);
    const auto tree = Tree();
    EXPECT_EQ(tree.contains("BROWSE.CLA/Browse/Setup (2).clw"), c.second_written);
    EXPECT_NE(
        tree.at("index.json").find(c.second_written ? "\"repeats\": true" : "\"repeats\": false"),
        std::string::npos);
  }
}

// --procedure and --name take blocks as they do for list and report, and the index says so.
TEST_F(ExtractCommandTest, ProcedureAndNameWriteOnlyTheBlocksTaken) {
  // Patterns ignore case and match the whole name: "print" takes Print(Id) without its parameters,
  // and "p" takes P but not Print. Several --procedure options are alternatives, while --name
  // narrows further, so the third case leaves only One out of P and Browse. A filter that takes
  // nothing is no error and still writes an index.
  const struct {
    std::vector<std::string> filters;
    std::vector<std::string> files;
  } cases[] = {
      {{"--procedure=print"}, {"app/BROWSE.CLA/Print(Id)/Last\u00fc.clw"}},
      {{"--name=s*"}, {"app/BROWSE.CLA/Browse/Setup (2).clw", "app/BROWSE.CLA/Browse/Setup.clw"}},
      {{"--procedure=p", "--procedure=browse", "--name=one"}, {"other.cla/P/One.clw"}},
      {{"--name=nothing"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.filters.front());
    std::vector<std::string> args = c.filters;
    args.insert(args.end(), {"--force", "-r", "-o", "out", "src"});
    const Outcome o = RunExtract(args);
    EXPECT_EQ(o.status, 0) << o.err;
    auto tree = Tree();
    // Copied, not bound by reference, because the entry is erased on the next line and the text is
    // still searched below.
    const std::string index = tree.at("index.json");
    tree.erase("index.json");
    std::vector<std::string> files;
    for (const auto& [path, bytes] : tree) {
      if (!path.ends_with("/")) files.push_back(path);
    }
    EXPECT_EQ(files, c.files);
    // The kind of the first filter decides which key to look for: "names" for a --name,
    // "procedures" otherwise.
    EXPECT_NE(
        index.find(c.filters.front().find("--name") == 0 ? "\"names\": [" : "\"procedures\": ["),
        std::string::npos)
        << index;
  }
}

TEST_F(ExtractCommandTest, RefusesADirectoryThatIsNotAnExtraction) {
  // Without an index.json there is no record of what an extraction wrote, so even --force does not
  // touch a directory that has something in it.
  system_.AddFile("/out/thesis.txt", "mine");
  const Outcome o = RunExtract({"--force", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err,
            "quillet extract: 'out' is not empty and holds no index.json of an earlier "
            "extraction; nothing written\n");
  EXPECT_EQ(Tree(), (std::map<std::string, std::string>{{"thesis.txt", "mine"}}));
  system_.AddFile("/file", "x");
  EXPECT_EQ(RunExtract({"-o", "file", "src"}).err,
            "quillet extract: 'file' is not a directory; nothing written\n");
  EXPECT_EQ(RunExtract({"src"}).status, 2);  // no -o
  // A dash, which many commands read as standard output, is refused here, since the result is a
  // tree of files.
  EXPECT_EQ(RunExtract({"-o", "-", "src"}).status, 2);
}

// Goes through the steps of a replacement: without --force nothing changes, with --force an edited
// file still blocks the run, and only --discard-edits lets it through. Files that the extraction
// did not write survive all three.
TEST_F(ExtractCommandTest, ReplacesAnEarlierExtractionOnlyWithForceAndKeepsTheUsersFiles) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/app/BROWSE.CLA", "src/other.cla"}).status, 0);
  const auto first = Tree();
  EXPECT_EQ(RunExtract({"-o", "out", "src/other.cla"}).err,
            "quillet extract: 'out' holds an earlier extraction; --force replaces it; nothing "
            "written\n");
  EXPECT_EQ(Tree(), first);

  system_.AddFile("/out/.git/HEAD", "ref: main\n");
  system_.AddFile("/out/BROWSE.CLA/Browse/notes.txt", "a note");
  system_.AddDirectory("/out/empty");
  // The index still holds the digest of "  1\r\n", so the changed bytes no longer match it, and
  // that is how the edit is noticed.
  system_.AddFile("/out/other.cla/P/One.clw", "edited by hand");  // a file of the extraction
  const auto edited = Tree();
  const Outcome refused = RunExtract({"--force", "-o", "out", "src/other.cla"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err,
            "quillet extract: 'out/other.cla/P/One.clw' was edited since the extraction wrote it: "
            "keep the edits (copy or commit them) and run again, or give --discard-edits to "
            "replace them; nothing written\n");
  EXPECT_EQ(Tree(), edited);
  const Outcome o = RunExtract({"--force", "--discard-edits", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err, "");
  const auto tree = Tree();
  EXPECT_EQ(tree.at(".git/HEAD"), "ref: main\n");
  EXPECT_EQ(tree.at("BROWSE.CLA/Browse/notes.txt"), "a note");
  EXPECT_TRUE(tree.contains("empty/"));
  EXPECT_EQ(tree.at("other.cla/P/One.clw"), "  1\r\n");
  // BROWSE.CLA is not among the sources of this run, so its blocks from the first run go, while
  // the user's note in the same directory stays.
  EXPECT_FALSE(tree.contains("BROWSE.CLA/Browse/Setup.clw"));
  // The ten are .git/ and HEAD, BROWSE.CLA/, Browse/ and notes.txt, empty/, other.cla/, P/ and
  // One.clw, and index.json. Print(Id)/ is not among them: a directory emptied by the replacement
  // goes, while the user's own empty directory is kept.
  EXPECT_EQ(tree.size(), 10u) << ::testing::PrintToString(tree);  // dirs and files above, index
  std::vector<DirectoryItem> top;
  ErrorState error;
  system_.ListDirectory("/", {}, top, error);
  EXPECT_EQ(top.size(), 2u);  // no old tree left beside
}

// --force removes only what the tree wrote: a hand-edited index cannot make it delete a file
// of the user's, and an index written before digests were kept is trusted once.
TEST_F(ExtractCommandTest, ForceRemovesOnlyTheFilesTheTreeWroteUnchanged) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/other.cla"}).status, 0);
  system_.AddFile("/out/.git/config", "[core]\n");
  system_.AddFile("/out/notes/x.clw", "mine");
  // Every digest here is right for its file, so a matching digest alone would allow all three to
  // be removed. What holds back the first two is that their paths do not have the form of a block
  // file.
  system_.AddFile("/out/index.json",
                  "{\"version\": 1, \"blocks\": [\n{\"path\":\".git/config\",\"sha256\":\"" +
                      Sha256Hex("[core]\n") + "\"},\n{\"path\":\"notes/x.clw\",\"sha256\":\"" +
                      Sha256Hex("mine") + "\"},\n{\"path\":\"other.cla/P/One.clw\",\"sha256\":\"" +
                      Sha256Hex("  1\r\n") + "\"}\n]}\n");
  // The new extraction writes no block, so a One.clw still present afterwards could only be the
  // old one.
  system_.AddFile("/src/other.cla", "P  PROCEDURE\r\n");  // no block any more
  Outcome o = RunExtract({"--force", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 0) << o.err;
  auto tree = Tree();
  EXPECT_EQ(tree.at(".git/config"), "[core]\n");  // no name the tree gives
  EXPECT_EQ(tree.at("notes/x.clw"), "mine");      // nor this: a source's place is below a file
  EXPECT_FALSE(tree.contains("other.cla/P/One.clw"));

  // An index of an earlier version, without digests, and a file edited under it.
  system_.AddFile("/src/other.cla",
                  "P  PROCEDURE\r\n  EMBED(~~~~One~~~~)\r\n  2\r\n  ENDEMBED\r\n");
  // With no digest in the index there is nothing to compare this edit with, so the run replaces
  // the file and says so instead of refusing.
  system_.AddFile("/out/other.cla/P/One.clw", "edited");
  system_.AddFile("/out/index.json",
                  "{\"version\": 1, \"blocks\": [\n{\"path\":\"other.cla/P/One.clw\"}\n]}\n");
  o = RunExtract({"--force", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.err,
            "quillet extract: the index.json of 'out' had no digests of its files (an earlier "
            "version wrote it): they were trusted as written, this once, and the new index.json "
            "has them\n");
  tree = Tree();
  EXPECT_EQ(tree.at("other.cla/P/One.clw"), "  2\r\n");
  EXPECT_NE(tree.at("index.json").find("\"sha256\":\"" + Sha256Hex("  2\r\n") + "\"}"),
            std::string::npos);
  // From then on an edit is seen, in a dry run too.
  system_.AddFile("/out/other.cla/P/One.clw", "edited again");
  // The run before stored the digest of "  2\r\n", so the check works again. A dry run ends with
  // the status of the real one and lists no paths when it is refused.
  o = RunExtract({"--force", "--dry-run", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("'out/other.cla/P/One.clw' was edited"), std::string::npos) << o.err;
  EXPECT_EQ(o.out, "");
}

// A dry run over an earlier extraction shows what it would remove too; an index that is not
// one is said to be so.
TEST_F(ExtractCommandTest, ADryRunNamesWhatForceWouldRemoveAndAnInvalidIndexIsSaid) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/app/BROWSE.CLA", "src/other.cla"}).status, 0);
  const auto before = Tree();
  // Only other.cla is extracted, so One.clw is in both the old and the new tree and is listed as
  // written, not as removed. The three blocks of BROWSE.CLA get a "removes" line each.
  const Outcome o = RunExtract({"--force", "--dry-run", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out,
            "out/other.cla/P/One.clw\nout/index.json\nremoves out/BROWSE.CLA/Browse/Setup "
            "(2).clw\nremoves out/BROWSE.CLA/Browse/Setup.clw\nremoves "
            "out/BROWSE.CLA/Print(Id)/Last\u00fc.clw\n");
  EXPECT_EQ(Tree(), before);
  // Cut off in the middle of an entry. An index that cannot be read gives no list of files to
  // replace, so the run stops even with --force.
  system_.AddFile("/out/index.json", "{\"version\": 1, \"blocks\": [{\"path\":");
  EXPECT_EQ(RunExtract({"--force", "-o", "out", "src/other.cla"}).err,
            "quillet extract: 'out/index.json' is not a valid index of an extraction (edited or "
            "cut short?): put back the one the extraction wrote, or give a new DIR; nothing "
            "written\n");
}

// index.json names each source from DIR, so a run from another directory writes the same index.
TEST_F(ExtractCommandTest, TheIndexIsTheSameFromEveryWorkingDirectory) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/other.cla"}).status, 0);
  const auto from_root = Tree();
  EXPECT_NE(from_root.at("index.json").find("\"file\":\"../src/other.cla\""), std::string::npos);
  ErrorState error;
  system_.ChangeDirectory("/src/app", error);
  // From /src/app these arguments lead to the same /out and /src/other.cla as in the first run.
  // Comparing whole trees then compares the index byte for byte.
  ASSERT_EQ(RunExtract({"--force", "-o", "../../out", "../other.cla"}).status, 0);
  system_.ChangeDirectory("/", error);
  EXPECT_EQ(Tree(), from_root);
}

// Two sources of one name from two PATHs are told apart by the order of their paths from DIR,
// not by the order they were typed in; a source given by two names is extracted once.
TEST_F(ExtractCommandTest, TheTreeDoesNotHangOnTheOrderOfThePaths) {
  system_.AddFile("/src/b/X.CLA", "P  PROCEDURE\r\n  EMBED(~~~~B~~~~)\r\n  b\r\n  ENDEMBED\r\n");
  system_.AddFile("/src/a/X.CLA", "P  PROCEDURE\r\n  EMBED(~~~~A~~~~)\r\n  a\r\n  ENDEMBED\r\n");
  // The third path is the second one spelled differently. Were it extracted twice, this tree would
  // differ from the later one, where the source is given once.
  ASSERT_EQ(RunExtract({"-o", "out", "src/b/X.CLA", "src/a/X.CLA", "src/./a/X.CLA"}).status, 0);
  const auto typed_one_way = Tree();
  EXPECT_EQ(typed_one_way.at("X.CLA/P/A.clw"), "  a\r\n");
  // Seen from out the sources are ../src/a/X.CLA and ../src/b/X.CLA; the first in that order keeps
  // the plain name and the second gets " (2)", although it was typed first.
  EXPECT_EQ(typed_one_way.at("X.CLA (2)/P/B.clw"), "  b\r\n");
  ASSERT_EQ(RunExtract({"--force", "-o", "out", "src/a/X.CLA", "src/b/X.CLA"}).status, 0);
  EXPECT_EQ(Tree(), typed_one_way);
}

// The UTF-8 files keep every byte below 80h as it stands, control bytes too, so that each can be
// turned back into the source's bytes; the upper half becomes its letters.
TEST_F(ExtractCommandTest, Utf8KeepsControlBytesAsTheyStand) {
  // The length is given because the text holds a NUL, at which a string built from the bare
  // literal would end. It is 14 bytes for the first line, 20 for EMBED, 16 for the body and 12 for
  // ENDEMBED, so it must be changed together with the text.
  system_.AddFile(
      "/ctl.cla",
      std::string("P  PROCEDURE\r\n  EMBED(~~~~C~~~~)\r\n  a\0b\x1b[1m\x7f\t\f\x81\xdb\r\n"
                  "  ENDEMBED\r\n",
                  62));
  ASSERT_EQ(RunExtract({"--encoding=utf-8", "-o", "out", "ctl.cla"}).status, 0);
  // Twelve bytes stay as they are, 81h becomes two bytes and DBh, the full block, three, and CR LF
  // becomes one LF: 12 + 2 + 3 + 1 = 18.
  EXPECT_EQ(Tree().at("ctl.cla/P/C.clw"), std::string("  a\0b\x1b[1m\x7f\t\f\u00fc\u2588\n", 18));
}

TEST(PathFromDirectory, LeadsFromDirToTheSource) {
  InMemorySystem system;
  ScopedSystem scoped(system);
  system.AddDirectory("/work/here");
  ErrorState error;
  system.ChangeDirectory("/work/here", error);
  // Both arguments may be relative to the working directory, /work/here. In the third case
  // ../tree/embeds is /work/tree/embeds, so two steps up reach /work and here/A.CLA leads down
  // again. Neither the directories nor the sources exist, so the paths are worked out from their
  // text alone.
  const struct {
    const char *directory, *path, *expected;
  } cases[] = {
      {"out", "A.CLA", "../A.CLA"},
      {"/work/here/out", "src/./x/../A.CLA", "../src/A.CLA"},
      {"../tree/embeds", "/work/here/A.CLA", "../../here/A.CLA"},
      {"/", "/A.CLA", "A.CLA"},
      {"out/deep", "out/deep/A.CLA", "A.CLA"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(PathFromDirectory(c.directory, c.path), c.expected) << c.directory << " " << c.path;
  }
}

TEST(BlockFileNames, AreTheNamesTheTreeGives) {
  // A block file lies at least three parts deep: the source's place, the procedure and the file.
  // The "~" and " (2)" endings that keep names apart belong to the accepted form.
  for (const char* name : {"A.CLA/P/Init.clw", "sub/A.CLA/(before the first procedure)/x.clw",
                           "A.CLA/P/Init~de1f93.clw", "A.CLA/P/Init (2).clw"}) {
    EXPECT_TRUE(IsBlockFileName(name)) << name;
  }
  // The refused names fail in different ways: too few parts, another extension, a Windows device
  // name, a colon, or a part ending in a dot. ".git/hooks/x.clw" has the depth and the extension
  // and is refused all the same, which keeps --force away from such a directory.
  for (const char* name : {".git/config", "index.json", "A.CLA/Init.txt", "A.CLA/P/CON.clw",
                           ".git/hooks/x.clw", "A.CLA/P/a:b.clw", "A.CLA/P./x.clw", "x.clw"}) {
    EXPECT_FALSE(IsBlockFileName(name)) << name;
  }
}

TEST_F(ExtractCommandTest, AUserFileWhereTheNewTreeWritesIsRefused) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/other.cla"}).status, 0);
  system_.AddFile("/src/other.cla",
                  "P  PROCEDURE\r\n  EMBED(~~~~Two~~~~)\r\n  2\r\n  ENDEMBED\r\n");
  // The earlier index lists only One.clw, so this file is the user's, although it lies exactly
  // where the renamed block would now go. The run refuses as a whole, and One.clw is not removed
  // either.
  system_.AddFile("/out/other.cla/P/Two.clw", "the user's");
  const auto before = Tree();
  const Outcome o = RunExtract({"--force", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.err.find("'out/other.cla/P/Two.clw' is not a file of the earlier extraction"),
            std::string::npos)
      << o.err;
  EXPECT_EQ(Tree(), before);
}

TEST_F(ExtractCommandTest, AnIndexThatPointsOutsideIsNoExtraction) {
  // If this path were followed, replacing the tree would delete the source itself; the check below
  // that /src/other.cla still exists guards against that.
  system_.AddFile("/out/index.json",
                  "{\"version\": 1, \"blocks\": [{\"path\": \"../src/other.cla\"}]}");
  const Outcome o = RunExtract({"--force", "-o", "out", "src/other.cla"});
  EXPECT_EQ(o.status, 2);
  EXPECT_TRUE(system_.FileBytes("/src/other.cla").has_value());
  std::set<std::string> paths;
  EXPECT_FALSE(ReadIndexPaths("{\"blocks\": [{\"path\": \"a/../../b\"}]}", paths));
  EXPECT_FALSE(ReadIndexPaths("{\"blocks\": [{\"path\": \"/etc/passwd\"}]}", paths));
  EXPECT_FALSE(ReadIndexPaths("{\"blocks\": [{\"path\": \"a\\\\..\\\\b\"}]}", paths));
  EXPECT_FALSE(ReadIndexPaths("not json", paths));
  EXPECT_FALSE(ReadIndexPaths("{\"blocks\": [{\"path\": \"a\\uZZZZ\"}]}", paths));
  EXPECT_FALSE(ReadIndexPaths("{\"blocks\": [{\"path\": \"a", paths));
  // Escaped quotes are decoded, and a value that happens to be "path" is not taken for the key.
  // The same set went through the refused calls above, so the comparison also shows that they left
  // nothing in it.
  ASSERT_TRUE(ReadIndexPaths(
      "{\"blocks\": [{\"path\": \"a/\\\"b\\\".clw\", \"name\": \"path\"}, {\"path\":\"c\"}]}",
      paths));
  EXPECT_EQ(paths, (std::set<std::string>{"a/\"b\".clw", "c"}));
}

TEST_F(ExtractCommandTest, AFullDiskLeavesTheEarlierTreeAsItWas) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/other.cla"}).status, 0);
  const auto before = Tree();
  // The sizes make the disk fill up at different points: 5 bytes is exactly the block One, and 200
  // is less than a single index entry takes. Wherever writing fails, the old tree must still be
  // whole.
  for (const long long space : {0LL, 5LL, 40LL, 200LL}) {
    system_.SetSpaceLeft(space);
    const Outcome o = RunExtract({"--force", "-r", "-o", "out", "src"});
    // The limit is lifted before the checks, so the next round starts from an unlimited disk
    // again.
    system_.SetSpaceLeft(std::nullopt);
    EXPECT_EQ(o.status, 2) << space;
    EXPECT_NE(o.err.find("No space left on device; 'out' is as it was"), std::string::npos)
        << o.err;
    EXPECT_EQ(Tree(), before);
    std::vector<DirectoryItem> top;
    ErrorState error;
    system_.ListDirectory("/", {}, top, error);
    EXPECT_EQ(top.size(), 2u) << space;  // the new tree is gone
  }
  // And a new DIR is not made at all.
  system_.SetSpaceLeft(3);
  EXPECT_EQ(RunExtract({"-o", "fresh", "src/other.cla"}).status, 2);
  system_.SetSpaceLeft(std::nullopt);
  EXPECT_FALSE(system_.Exists("/fresh"));
}

TEST_F(ExtractCommandTest, ADryRunShowsThePathsAndWritesNothing) {
  const Outcome o = RunExtract({"--dry-run", "-r", "-o", "out", "src"});
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.out,  // in report order: a directory's files before those below it
            "out/other.cla/P/One.clw\n"
            "out/app/BROWSE.CLA/Browse/Setup.clw\n"
            "out/app/BROWSE.CLA/Browse/Setup (2).clw\n"
            "out/app/BROWSE.CLA/Print(Id)/Last\u00fc.clw\n"
            "out/index.json\n");
  EXPECT_FALSE(system_.Exists("/out"));
  // One unreadable source empties the whole listing, since the real run would write nothing for
  // other.cla either.
  const Outcome missing = RunExtract({"--dry-run", "-o", "out", "src/none.cla", "src/other.cla"});
  EXPECT_EQ(missing.status, 2);  // as the run would end
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("src/none.cla"), std::string::npos);
}

// A tree swapped in without the blocks of a source it could not read would delete them: the run
// names every such source and leaves DIR as it was.
TEST_F(ExtractCommandTest, ASourceThatCannotBeReadLeavesTheEarlierTree) {
  ASSERT_EQ(RunExtract({"-r", "-o", "out", "src"}).status, 0);
  const auto before = Tree();
  system_.AddFile("/src/sub/deep/D.CLA", "P  PROCEDURE\r\n");
  // The directory exists but cannot be listed. Only a run with -r gets that far, so the first case
  // below reports just the two missing files.
  system_.FailListing("/src/sub/deep", EACCES);
  const struct {
    std::vector<std::string> paths;
    std::string err;
  } cases[] = {
      {{"src", "src/none.cla", "src/gone.cla"},
       "quillet extract: src/gone.cla: No such file or directory\n"  // in the order of the paths
       "quillet extract: src/none.cla: No such file or directory\n"
       "quillet extract: 2 sources could not be read, so 'out' is as it was; make them readable, "
       "or leave them out of the PATHs\n"},
      {{"-r", "src"},
       "quillet extract: src/sub/deep: Permission denied\n"
       "quillet extract: a source could not be read, so 'out' is as it was; make it readable, or "
       "leave it out of the PATHs\n"},
  };
  for (const auto& c : cases) {
    // One job and three must give the same messages in the same order, however the work is shared
    // among threads.
    for (const char* jobs : {"1", "3"}) {
      std::vector<std::string> args = {"--force", "-j", jobs, "-o", "out"};
      args.insert(args.end(), c.paths.begin(), c.paths.end());
      const Outcome o = RunExtract(args);
      EXPECT_EQ(o.status, 2) << jobs;
      EXPECT_EQ(o.err, c.err) << jobs;
      EXPECT_EQ(Tree(), before) << jobs;
    }
  }
  std::vector<DirectoryItem> top;
  ErrorState error;
  system_.ListDirectory("/", {}, top, error);
  EXPECT_EQ(top.size(), 2u);  // nothing left beside DIR
}

TEST_F(ExtractCommandTest, AFileTooLargeToReadWholeIsNamedAndTheRestExtracted) {
  // It says it holds 2 GiB, and reads as a few bytes.
  system_.AddFile("/src/huge.cla", "P  PROCEDURE\r\n  EMBED(~~~~Big~~~~)\r\n  2\r\n  ENDEMBED\r\n");
  // 2LL << 30 is 2 GiB, twice the limit. Since the content is tiny, only the stated size can be
  // the reason for the refusal.
  system_.SetShownSize("/src/huge.cla", 2LL << 30);
  for (const char* jobs : {"1", "3"}) {  // on the caller's thread, and replayed from workers
    SCOPED_TRACE(jobs);
    const Outcome o =
        RunExtract({"-j", jobs, "--force", "-o", "out", "src/huge.cla", "src/other.cla"});
    // Status 1, not 2: unlike an unreadable source, one that is too large is left out and the tree
    // is still replaced. Neither its directory nor an index entry is made for it.
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "quillet extract: src/huge.cla: too large to extract (more than 1 GiB)\n");
    const auto tree = Tree();
    EXPECT_EQ(tree.at("other.cla/P/One.clw"), "  1\r\n");
    EXPECT_FALSE(tree.contains("huge.cla/"));
    EXPECT_EQ(tree.at("index.json").find("huge"), std::string::npos);
  }
}

// Puts together by hand the parts the command uses, to control when the stop comes. Begin must
// succeed before anything is written, and Finish is the step that would swap the new tree in.
TEST_F(ExtractCommandTest, AStopBeforeTheSwapLeavesTheEarlierTree) {
  ASSERT_EQ(RunExtract({"-o", "out", "src/other.cla"}).status, 0);
  const auto before = Tree();
  for (int stop_at : {1, 2}) {
    ReportState state;
    std::vector<ExtractSource> sources = {{"src/app/BROWSE.CLA", {"app", "BROWSE.CLA"}},
                                          {"src/other.cla", {"other.cla"}}};
    ExtractSettings settings;
    settings.directory = "out";
    settings.force = true;
    settings.options_json = "{}";
    int asked = 0;
    // The stop is asked for through this function. With stop_at 1 the first question is answered
    // yes; with 2 the first passes and the second stops the run.
    ExtractTree tree(settings, sources, [&] { return ++asked >= stop_at; });
    ASSERT_TRUE(tree.Begin());
    SilentReportWriter writer;
    NoOutput nothing;
    ReportProgress progress;
    SourceCutter cutter(tree.Settings());
    EmbedReportRun run(state.Parts(), progress, writer);
    run.LocateOnly();
    // The cutter collects its blocks from the events of the run, so it is added before Open and
    // before any file is reported.
    run.AddEvents(cutter);
    run.Open(nothing);
    for (std::size_t i = 0; i < sources.size(); ++i) {
      run.ReportFile(sources[i].path);
      // Cut follows ReportFile for the same source, because the blocks it hands over come from the
      // file just reported. Place(i) goes by the index in `sources`, so both must keep the same
      // order.
      tree.Write(cutter.Cut(sources[i], tree.Place(i)));
    }
    run.Close();
    EXPECT_FALSE(tree.Finish());
    EXPECT_TRUE(tree.Stopped());
    EXPECT_EQ(Tree(), before);
    std::vector<DirectoryItem> top;
    ErrorState error;
    system_.ListDirectory("/", {}, top, error);
    // `tree` is still alive here, so it is Finish, not the destructor, that has cleared the
    // unfinished tree away.
    EXPECT_EQ(top.size(), 2u);
  }
}

}  // namespace
}  // namespace quillet
