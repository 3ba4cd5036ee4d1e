// The render server's port set, installed once with a compare-and-swap
// (and forgotten in a forked child).

#include "render/context/server_port_set.h"

#include <pthread.h>

#include <atomic>

#include "platform/mach/mach_port.h"

namespace LV::Render {
namespace {

std::atomic<mach_port_t> _server_port_set{MACH_PORT_NULL};

// A forked child's space holds none of its parent's names: the set it knew
// is made anew on first use there, and the name it had may by then name
// another right of the child.
void after_fork_in_child() { _server_port_set.store(MACH_PORT_NULL); }

[[maybe_unused]] const int _fork_handler = pthread_atfork(nullptr, nullptr, after_fork_in_child);

}  // namespace

mach_port_t server_port_set() {
  mach_port_t set = _server_port_set.load();
  if (set) return set;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_PORT_SET, &set) != KERN_SUCCESS) return MACH_PORT_NULL;
  mach_port_t expected = MACH_PORT_NULL;
  if (_server_port_set.compare_exchange_strong(expected, set)) return set;
  // Another thread installed its set first: give ours up and use theirs.
  mach_port_destroy(mach_task_self(), set);
  return expected;
}

}  // namespace LV::Render
