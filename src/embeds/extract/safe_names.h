// embeds/extract/ owns `quillet extract`'s tree: the names of its files and directories and the
// writing of the tree beside its place, swapped in when whole. It uses embeds/run and below,
// never a window.
//
// Names safe on every system. A name from a source (a procedure's title, an embed's name) or
// from the file system (a source file's path) becomes a file name that Linux and Windows both
// take and that stays where it is put:
//   1. The text becomes UTF-8: a source's text is code page 437; a file system's name stays as
//      it is when it is UTF-8, else it is read as code page 437.
//   2. Each of / \ : * ? " < > | and each control byte (00h-1Fh, 7Fh) becomes "_".
//   3. A trailing dot or space becomes "_", so "." and ".." become "_" and "__".
//   4. A Windows device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM0-9, LPT0-9, the last two
//      also with ¹ ² ³; any case, before any extension) gets "_" after it: "con.txt" is "con_.txt".
//   5. The name is cut to 120 bytes at a character's end.
// In one directory, names that would then differ only in case, or not at all although their
// texts differed, each get "~" and six hex digits of a hash of their text; a name that is still
// taken (the same text twice, as for a repeated embed name) gets " (2)", " (3)"... in order.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillet {

enum class NameText {
  kCp437,       // text from a source file
  kFileSystem,  // a name found on the disk
};

// Steps 1 to 5 for one name.
std::string SafeName(std::string_view text, NameText kind);

// The names of the entries of one directory, in order: each text's safe name, told apart from
// the others and from `taken` (case ignored), with `extension` (".clw", or empty) added.
std::vector<std::string> NamesInDirectory(const std::vector<std::string>& texts, NameText kind,
                                          std::string_view extension,
                                          const std::vector<std::string>& taken = {});

// `name` as the file systems that ignore case compare it: letters of ASCII, Latin-1 and Greek
// made capitals.
std::string FoldedName(std::string_view name);

}  // namespace quillet
