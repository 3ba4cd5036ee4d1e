// Reply ports: a new receive right on request, or the calling thread's own,
// kept until the thread ends.

#include "platform/mach/ipc_space.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"

namespace {

struct ThreadReplyPort {
  uint64_t generation = 0;  // the space the name belongs to
  mach_port_t name = MACH_PORT_NULL;

  // A name means something only in the space it was allocated in. Under another generation the
  // same number may belong to a different port.
  bool current() const { return name != MACH_PORT_NULL && generation == mach::detail::space().generation; }

  ~ThreadReplyPort() {
    if (current()) mach_port_mod_refs(mach_task_self(), name, MACH_PORT_RIGHT_RECEIVE, -1);
  }
};

thread_local ThreadReplyPort t_reply_port;

}  // namespace

mach_port_t mach_reply_port() {
  mach_port_t name = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name) != KERN_SUCCESS) return MACH_PORT_NULL;
  return name;
}

mach_port_t mig_get_reply_port() {
  ThreadReplyPort &mine = t_reply_port;
  if (mine.current()) {
    mach_port_type_t type = 0;
    // The name may have been destroyed or reused through other calls, so it is handed out again
    // only while it still carries a receive right.
    if (mach_port_type(mach_task_self(), mine.name, &type) == KERN_SUCCESS && (type & MACH_PORT_TYPE_RECEIVE))
      return mine.name;
  }
  // On failure the name becomes MACH_PORT_NULL, so current() is false and the next call tries
  // again.
  mine.name = mach_reply_port();
  mine.generation = mach::detail::space().generation;
  return mine.name;
}

void mig_put_reply_port(mach_port_t) {}

void mig_dealloc_reply_port(mach_port_t reply_port) {
  ThreadReplyPort &mine = t_reply_port;
  if (!mine.current() || mine.name != reply_port) return;
  mach_port_mod_refs(mach_task_self(), mine.name, MACH_PORT_RIGHT_RECEIVE, -1);
  // Without this the destructor would give up the same name a second time.
  mine.name = MACH_PORT_NULL;
}
