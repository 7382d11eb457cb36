// The whole interactive program under random events; the layout of the input and the checks
// are described in monkey_driver.h.
#include <cstddef>
#include <cstdint>

#include "monkey_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  quillet::monkey::RunOnce(data, size);
  return 0;
}
