#include <cstdio>

#include "shell/globals.h"

int main() {
  quillet::GlobalState globals;
  quillet::InitialiseGlobals(globals);
  std::puts("quillet 1.0.0");
  return 0;
}
