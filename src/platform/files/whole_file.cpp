#include "platform/files/whole_file.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

namespace quillet {
namespace {

// "1 GiB", "64 KiB", "10 bytes": a limit as the messages show it.
std::string SizeText(std::size_t bytes) {
  constexpr std::pair<std::size_t, const char*> kUnits[] = {{std::size_t{1} << 30, " GiB"},
                                                            {std::size_t{1} << 20, " MiB"},
                                                            {std::size_t{1} << 10, " KiB"}};
  for (const auto& [unit, name] : kUnits) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

WholeFile Refused(WholeFile why, const WholeFileLimit& limit, std::string& bytes,
                  ErrorState& error) {
  std::string().swap(bytes);
  const std::string purpose(limit.purpose);
  if (why == WholeFile::kTooLarge) {
    error.Set(EFBIG, "too large to " + purpose + " (more than " + SizeText(limit.largest) + ")");
  } else {
    error.Set(ENOMEM, "not enough memory to " + purpose + " it");
  }
  return why;
}

}  // namespace

void MakeRoom(std::string& bytes, std::size_t size) {
  if (size <= bytes.capacity()) return;
  if (!bytes.empty()) {
    bytes.reserve(size);
    return;
  }
  // Made anew with an eighth to spare, not doubled as reserve would: the files of a tree are of
  // like sizes, and every page of a bigger buffer is one more fault to clear.
  std::string().swap(bytes);
  bytes.reserve(size + size / 8);
}

WholeFile ReadWhole(ReadableFile& file, const WholeFileLimit& limit, std::string& bytes,
                    ErrorState& error, RoomMaker make_room) {
  bytes.clear();
  const auto size = static_cast<std::size_t>(std::max(file.Size(), 0LL));
  try {
    if (size > limit.largest) return Refused(WholeFile::kTooLarge, limit, bytes, error);
    make_room(bytes, size);
    // Through a buffer that stays in the cache: the kernel's copy straight into a buffer of the
    // file's size, fresh pages, costs more than the copy after it.
    char buffer[64 * 1024];
    for (;;) {
      const long long got = file.Read(buffer, sizeof buffer, error);
      if (got == 0) return WholeFile::kRead;
      if (got < 0) {
        if (!error.Failed()) error.SetFromErrno(EIO);
        bytes.clear();
        return WholeFile::kUnreadable;
      }
      // The file may have grown since it was opened.
      const std::size_t total = bytes.size() + static_cast<std::size_t>(got);
      if (total > limit.largest) return Refused(WholeFile::kTooLarge, limit, bytes, error);
      if (total > bytes.capacity()) make_room(bytes, total);
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
  } catch (const std::length_error&) {
    return Refused(WholeFile::kTooLarge, limit, bytes, error);
  } catch (const std::bad_alloc&) {
    return Refused(WholeFile::kNoMemory, limit, bytes, error);
  }
}

WholeFile ReadWhole(std::string_view path, const WholeFileLimit& limit, std::string& bytes,
                    ErrorState& error, RoomMaker make_room) {
  std::unique_ptr<ReadableFile> file = System().OpenForReading(path, error);
  if (!file) {
    bytes.clear();
    return WholeFile::kUnreadable;
  }
  const WholeFile read = ReadWhole(*file, limit, bytes, error, make_room);
  if (read != WholeFile::kRead && error.file.empty()) error.file = std::string(path);
  return read;
}

}  // namespace quillet
