// A file read whole into memory, for the commands that need all of it at once. A file past the
// command's limit, or one the memory cannot hold, is refused with a message that names what it
// was to be read for, so that a run names it and goes on rather than taking the machine's
// memory (or the process) with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/error_state.h"
#include "platform/os/system.h"

namespace quillet {

// The largest file a command reads whole, and what for: `purpose` "search" gives "too large to
// search (more than 1 GiB)" and "not enough memory to search it".
struct WholeFileLimit {
  std::size_t largest = 0;
  std::string_view purpose;
};

enum class WholeFile : std::uint8_t {
  kRead,
  kUnreadable,  // it could not be opened or read
  kTooLarge,    // it holds more than the limit
  kNoMemory,
};

// Gives `bytes` room for `size` bytes, keeping those it holds; throws std::bad_alloc when memory
// runs out. A test puts one that fails in MakeRoom's place.
using RoomMaker = void (*)(std::string& bytes, std::size_t size);
void MakeRoom(std::string& bytes, std::size_t size);

// Reads `path` (or the open `file`, from where it stands) whole into `bytes`, whose room is kept
// from one file to the next. Anything but kRead sets `error` to why, and leaves `bytes` empty; past
// the limit or out of memory its room is given back too.
WholeFile ReadWhole(std::string_view path, const WholeFileLimit& limit, std::string& bytes,
                    ErrorState& error, RoomMaker make_room = MakeRoom);
WholeFile ReadWhole(ReadableFile& file, const WholeFileLimit& limit, std::string& bytes,
                    ErrorState& error, RoomMaker make_room = MakeRoom);

}  // namespace quillet
