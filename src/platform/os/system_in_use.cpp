/*
 * Holds the pointer that System() follows, null for the real system; nested ScopedSystem objects
 * each save and restore it.
 */
#include "platform/os/system.h"

namespace quillet {
namespace {

SystemInterface* g_system = nullptr;

}  // namespace

SystemInterface& System() {
  return g_system != nullptr ? *g_system : RealSystem();
}

ScopedSystem::ScopedSystem(SystemInterface& system) : previous_(g_system) {
  g_system = &system;
}

ScopedSystem::~ScopedSystem() {
  g_system = previous_;
}

}  // namespace quillet
