/*
 * Checks ReadWhole by its result, the text it leaves, the error it sets and the room it keeps. One
 * table drives both overloads: a row with a path reads from an in-memory system, a row with a
 * maker of scripted files reads an open file whose stated size and contents can disagree. Each row
 * also picks the RoomMaker, so running out of memory is played out without using any up. A second
 * test follows one string through two reads to see its buffer reused.
 */
#include "platform/files/whole_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "platform/os/in_memory_system.h"

namespace quillet {
namespace {

constexpr std::size_t kGiB = std::size_t{1} << 30;

// A file that says it holds `size` bytes and hands out `chunks`, then fails with EIO when
// `fails` is set, else ends. Nothing of a huge size is ever held.
class ScriptedFile final : public ReadableFile {
 public:
  ScriptedFile(long long size, std::vector<std::string> chunks, bool fails)
      : size_(size), chunks_(std::move(chunks)), fails_(fails) {}
  long long Read(char* buffer, std::size_t size, ErrorState& error) override {
    // The end or the failure comes only once the chunks are used up, so a failing file has already
    // given its earlier bytes to the reader.
    if (next_ == chunks_.size()) {
      if (!fails_) return 0;
      error.SetFromErrno(EIO);
      return -1;
    }
    const std::string& chunk = chunks_[next_++];
    // Each call hands out one whole chunk and never splits it, so a chunk must fit the caller's
    // buffer, which is 64 KiB in ReadWhole.
    EXPECT_LE(chunk.size(), size);
    std::memcpy(buffer, chunk.data(), chunk.size());
    return static_cast<long long>(chunk.size());
  }
  bool Rewind(ErrorState&) override { return false; }
  // Kept apart from what the chunks add up to, so that a file can claim 4 bytes and give 10.
  long long Size() const override { return size_; }

 private:
  long long size_;
  std::vector<std::string> chunks_;
  bool fails_;
  std::size_t next_ = 0;
};

// Memory that runs out past 4 bytes.
void NoRoom(std::string&, std::size_t size) {
  // Makes no room when it returns; the append in ReadWhole then grows the string itself.
  if (size > 4) throw std::bad_alloc();
}

TEST(WholeFile, SaysWhetherAFileWasReadAndWhyNot) {
  InMemorySystem system;
  // Rows with a path are opened through System(), so this system has to be the one in use while
  // they run.
  const ScopedSystem use(system);
  system.AddFile("/ten.cla", "0123456789");
  system.AddFile("/eleven.cla", "0123456789A");
  system.AddFile("/empty.cla", "");
  system.AddDirectory("/dir");
  system.AddOther("/fifo");
  struct Case {
    const char* what;
    std::string path;                                     // read by name, or
    std::function<std::unique_ptr<ReadableFile>()> file;  // the file read
    std::size_t largest;
    RoomMaker make_room;
    WholeFile read;
    std::string bytes;    // when read
    std::string message;  // when not
    std::string named;    // the file the error names
  };
  // The inner lambda captures by copy, since the arguments are gone by the time a row calls it,
  // and builds a new file at each call.
  const auto scripted = [](long long size, std::vector<std::string> chunks, bool fails = false) {
    return [=] { return std::make_unique<ScriptedFile>(size, chunks, fails); };
  };
  // The row that says it is huge pairs a size of 1 << 40 with NoRoom: kTooLarge rather than
  // kNoMemory shows that the limit is checked before room is asked for. In "grows with no memory"
  // the stated 4 bytes pass NoRoom, then 4 + 40 = 44 outgrow the room left by the 25-character
  // starting text, and the second request throws. Past the limit, 2048 + 2048 = 4096 exceeds 3 <<
  // 10 = 3072 only at the second chunk.
  const Case cases[] = {
      {"at the limit", "/ten.cla", {}, 10, MakeRoom, WholeFile::kRead, "0123456789", "", ""},
      {"empty", "/empty.cla", {}, 10, MakeRoom, WholeFile::kRead, "", "", ""},
      {"one past the limit",
       "/eleven.cla",
       {},
       10,
       MakeRoom,
       WholeFile::kTooLarge,
       "",
       "too large to search (more than 10 bytes)",
       "/eleven.cla"},
      {"missing",
       "/none.cla",
       {},
       10,
       MakeRoom,
       WholeFile::kUnreadable,
       "",
       ErrnoMessage(ENOENT),
       "/none.cla"},
      {"a directory",
       "/dir",
       {},
       10,
       MakeRoom,
       WholeFile::kUnreadable,
       "",
       ErrnoMessage(EISDIR),
       "/dir"},
      {"no regular file",
       "/fifo",
       {},
       10,
       MakeRoom,
       WholeFile::kUnreadable,
       "",
       ErrnoMessage(EINVAL),
       "/fifo"},
      {"memory runs out",
       "/ten.cla",
       {},
       10,
       NoRoom,
       WholeFile::kNoMemory,
       "",
       "not enough memory to search it",
       "/ten.cla"},
      {"says it is huge", "", scripted(1LL << 40, {"x"}), kGiB, NoRoom, WholeFile::kTooLarge, "",
       "too large to search (more than 1 GiB)", ""},
      {"grows within the limit", "", scripted(4, {"abcd", "efgh", "ij"}), 3 << 10, MakeRoom,
       WholeFile::kRead, "abcdefghij", "", ""},
      {"grows past the limit", "", scripted(4, {std::string(2048, 'a'), std::string(2048, 'b')}),
       3 << 10, MakeRoom, WholeFile::kTooLarge, "", "too large to search (more than 3 KiB)", ""},
      {"grows with no memory", "", scripted(4, {"abcd", std::string(40, 'e')}), 100, NoRoom,
       WholeFile::kNoMemory, "", "not enough memory to search it", ""},
      {"fails to read", "", scripted(8, {"abcd"}, true), 10, MakeRoom, WholeFile::kUnreadable, "",
       ErrnoMessage(EIO), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts filled, so a path that forgot to empty the string would show up, even where the file
    // never opens.
    std::string bytes = "left from the file before";
    ErrorState error;
    const WholeFileLimit limit{c.largest, "search"};
    std::unique_ptr<ReadableFile> file = c.file ? c.file() : nullptr;
    const WholeFile read = file ? ReadWhole(*file, limit, bytes, error, c.make_room)
                                : ReadWhole(c.path, limit, bytes, error, c.make_room);
    EXPECT_EQ(read, c.read);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(error.Failed(), read != WholeFile::kRead);
    EXPECT_EQ(error.message, c.message);
    // Only the overload taking a path knows a name to put in the error, so the scripted rows
    // expect none.
    EXPECT_EQ(error.file, c.named);
    if (read == WholeFile::kTooLarge || read == WholeFile::kNoMemory) {
      // An unreadable file is left out here because ReadWhole only clears the string then and
      // keeps its room.
      EXPECT_EQ(bytes.capacity(), std::string().capacity());  // the memory is given back
    }
  }
}

TEST(WholeFile, KeepsItsRoomForTheNextFileAndMakesItAnewWithRoomToSpare) {
  InMemorySystem system;
  const ScopedSystem use(system);
  system.AddFile("/big.cla", std::string(8000, 'b'));
  system.AddFile("/small.cla", std::string(100, 's'));
  const WholeFileLimit limit{kGiB, "search"};
  std::string bytes;
  ErrorState error;
  ASSERT_EQ(ReadWhole("/big.cla", limit, bytes, error), WholeFile::kRead);
  // The string is empty at the first read, so MakeRoom reserves 8000 + 8000 / 8 = 9000.
  EXPECT_GE(bytes.capacity(), 9000u);  // an eighth to spare
  const char* const held = bytes.data();
  ASSERT_EQ(ReadWhole("/small.cla", limit, bytes, error), WholeFile::kRead);
  EXPECT_EQ(bytes, std::string(100, 's'));
  // The same address means no new buffer was made: 100 bytes fit the capacity, and MakeRoom
  // returned at once.
  EXPECT_EQ(bytes.data(), held);
}

}  // namespace
}  // namespace quillet
