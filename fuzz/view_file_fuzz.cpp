// The viewer loading any file, then taking a few keys, on the headless screen.
//
// Input: an option byte (bit 0 a 50-row terminal, bit 1 a large file's warning first, bits 2
// to 4 how many key bytes follow), the key bytes (each picks a list key, or Alt+M), then the
// file's bytes. Esc is pressed until the viewer leaves; a script that runs dry ends the
// program, which here is caught. The file must be left unchanged.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fuzz_support.h"
#include "platform/display/headless_backend.h"
#include "platform/display/keys.h"
#include "platform/testing/manual_clock.h"
#include "viewer/view_file.h"

namespace {

struct ProgramEnded {};

constexpr quillet::KeyCode kKeys[] = {
    quillet::key::kDown,  quillet::key::kUp,       quillet::key::kPageDown, quillet::key::kPageUp,
    quillet::key::kRight, quillet::key::kLeft,     quillet::key::kHome,     quillet::key::kEnd,
    quillet::key::kTab,   quillet::key::kShiftTab, quillet::key::kEnter,    quillet::key::Alt('M'),
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quillet;
  fuzz::ByteReader in(data, size);
  const std::uint8_t options = in.Byte();
  HeadlessBackend backend((options & 1) ? 50 : 25);
  for (int i = (options >> 2) & 7; i > 0; --i) {
    backend.Key(kKeys[in.Byte() % std::size(kKeys)]);
  }
  for (int i = 0; i < 4; ++i) backend.Key(key::kEsc);
  std::string file;
  // Past 150 KiB the viewer warns first, in a message box that takes a key.
  if (options & 2) file.assign(160 * 1024, '\n');
  file += in.Rest();

  const std::filesystem::path path = fuzz::ScratchDirectory() / "view.txt";
  fuzz::WriteFile(path, file);
  ManualClock clock;
  Screen screen(backend, clock);
  screen.SetEndHandler([](int, int) { throw ProgramEnded{}; });
  auto messages = std::make_unique<MessageState>();
  try {
    ViewFile(screen, path.string(), *messages);
  } catch (const ProgramEnded&) {
    // The keys ran out inside a window: the program would have ended there.
  }
  std::ifstream back(path, std::ios::binary);
  fuzz::Check(std::string(std::istreambuf_iterator<char>(back), {}) == file,
              "the viewed file changed");
  return 0;
}
