// The tags files that editors read to go to a procedure or an embed block: the extended ctags
// format (vim, and the editors that read it) and Emacs' TAGS.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quillet {

// One name to jump by, bytes as the source holds them (code page 437).
struct Tag {
  std::string name;
  bool embed = false;     // a block; else a procedure header
  std::string procedure;  // a block's procedure label: its scope (empty for none)
  long line = 0;
  std::size_t offset = 0;  // of the line's first byte in the file
  std::string text;        // the line, without its line end
};

// A source's tags, in the order of the file.
struct TaggedFile {
  std::string path;  // as the tags file names it: from its directory, "/" between names
  std::vector<Tag> tags;
};

// The tags that lead to a procedure header labelled `label` and to the block `name` of it
// (`label` empty: before the first procedure): a procedure by its label; a block by its name
// and, in a procedure, by "LABEL.NAME". Names no tags file can hold (empty, holding a control
// byte, or starting with "!", which marks the file's own lines) give no tag.
void AddProcedureTag(std::string_view label, long line, std::size_t offset, std::string_view text,
                     std::vector<Tag>& tags);
void AddBlockTags(std::string_view label, std::string_view name, long line, std::size_t offset,
                  std::string_view text, std::vector<Tag>& tags);

// The ctags search pattern that finds `line` whole: /^...$/ with "/" and "\" escaped. Of lines
// that read alike, vim takes the one nearest the tag's line: field.
std::string TagsPattern(std::string_view line);

// The extended ctags file of `files`: its header, then a line a tag sorted by name with ASCII
// case folded (Clarion's names ignore case), as its !_TAG_FILE_SORTED 2 says.
std::string CtagsText(const std::vector<TaggedFile>& files);
// Emacs' TAGS of `files`: a section a file with tags, each tag's line start, name, line and
// byte offset.
std::string EtagsText(const std::vector<TaggedFile>& files);

}  // namespace quillet
