/*
 * Turns procedures and embed blocks into tags and writes them as a ctags or an etags file. The Add
 * functions append to the caller's list through one shared check of the name, and a name that
 * fails it is dropped silently. The ctags text merges the files into one list sorted by name,
 * while the etags text keeps a section per file with its tags as added.
 */
#include "embeds/writers/tags_file.h"

#include <algorithm>

namespace quillet {
namespace {

// Control characters would break the entries, which use tab, line feed, 01 and DEL as separators,
// and a leading "!" marks the ctags header lines. The cast keeps bytes from 80 up from counting as
// negative, and so as control characters, where char is signed.
bool TagFits(std::string_view name) {
  if (name.empty() || name.front() == '!') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 || byte == 0x7F;
  });
}

void AddTag(std::string name, bool embed, std::string_view label, long line, std::size_t offset,
            std::string_view text, std::vector<Tag>& tags) {
  if (!TagFits(name)) return;
  tags.push_back({std::move(name), embed, std::string(embed ? label : std::string_view()), line,
                  offset, std::string(text)});
}

char FoldedAscii(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Folded to capitals as the readers' binary search folds ("_" then sorts after the letters).
bool FoldedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(FoldedAscii(x)) < static_cast<unsigned char>(FoldedAscii(y));
  });
}

// The value 2 for sorted promises the order that FoldedLess gives; the two must change together.
constexpr std::string_view kCtagsHeader =
    "!_TAG_FILE_FORMAT\t2\t/extended format; --format=1 will not append ;\" to lines/\n"
    "!_TAG_FILE_SORTED\t2\t/0=unsorted, 1=sorted, 2=foldcase/\n"
    "!_TAG_KIND_DESCRIPTION!Clarion\te,embed\t/embed blocks/\n"
    "!_TAG_KIND_DESCRIPTION!Clarion\tp,procedure\t/procedures/\n"
    "!_TAG_PROGRAM_NAME\tquillet\t//\n";

}  // namespace

void AddProcedureTag(std::string_view label, long line, std::size_t offset, std::string_view text,
                     std::vector<Tag>& tags) {
  AddTag(std::string(label), false, label, line, offset, text, tags);
}

void AddBlockTags(std::string_view label, std::string_view name, long line, std::size_t offset,
                  std::string_view text, std::vector<Tag>& tags) {
  AddTag(std::string(name), true, label, line, offset, text, tags);
  // "Setup" in B gives the tags "Setup" and "B.Setup". The name is checked again by itself,
  // because "B." or "B.!x" would pass as a whole.
  if (!label.empty() && TagFits(name)) {
    AddTag(std::string(label) + "." + std::string(name), true, label, line, offset, text, tags);
  }
}

std::string TagsPattern(std::string_view line) {
  std::string pattern = "/^";
  for (const char c : line) {
    // "B/C" becomes "B\/C", as a bare slash would end the pattern early.
    if (c == '/' || c == '\\') pattern += '\\';
    pattern += c;
  }
  return pattern + "$/";
}

std::string CtagsText(const std::vector<TaggedFile>& files) {
  // Points into `files`, so sorting moves two pointers and copies no text.
  struct Entry {
    const Tag* tag;
    const std::string* path;
  };
  std::vector<Entry> entries;
  for (const TaggedFile& file : files) {
    for (const Tag& tag : file.tags) entries.push_back({&tag, &file.path});
  }
  // Stable: the tags of one name stay in the order of the files and their lines.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return FoldedLess(a.tag->name, b.tag->name);
  });
  std::string text(kCtagsHeader);
  for (const Entry& entry : entries) {
    const Tag& tag = *entry.tag;
    text += tag.name + "\t" + *entry.path + "\t" + TagsPattern(tag.text) + ";\"\t" +
            (tag.embed ? "e" : "p") + "\tline:" + std::to_string(tag.line);
    if (!tag.procedure.empty()) text += "\tprocedure:" + tag.procedure;
    text += "\n";
  }
  return text;
}

std::string EtagsText(const std::vector<TaggedFile>& files) {
  std::string text;
  for (const TaggedFile& file : files) {
    if (file.tags.empty()) continue;
    std::string section;
    for (const Tag& tag : file.tags) {
      // DEL ends the line's part of an entry, so a line is cut before one.
      section += std::string_view(tag.text).substr(0, tag.text.find('\x7f'));
      section += '\x7f' + tag.name + '\x01' + std::to_string(tag.line) + "," +
                 std::to_string(tag.offset) + "\n";
    }
    text += "\x0c\n" + file.path + "," + std::to_string(section.size()) + "\n" + section;
  }
  return text;
}

}  // namespace quillet
