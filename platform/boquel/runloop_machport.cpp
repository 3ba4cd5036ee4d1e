/*
 * Delivers Mach messages through a run loop by watching the port's descriptor for POLLIN. When it
 * is readable, the source's callout makes the port receive one message into its own buffer and
 * pass it to the callback. The mutex covers the validity flag and the source pointer, but is not
 * held while the callback runs.
 */
#include "platform/boquel/runloop_machport.h"

#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"

MR_DEFINE_CLASS_NAMED(BQMachPort, "__BQMachPort", MRObject)

namespace {

constexpr size_t kInitialBuffer = 4096;

}  // namespace

BQMachPort *BQMachPort::create(mach_port_name_t port, Callout callout) {
  int fd = -1;
  if (port == MACH_PORT_NULL || mach::port_event_fd(mach_task_self(), port, &fd) != KERN_SUCCESS || fd < 0) return nullptr;
  auto *object = MRMake<BQMachPort>().leak();
  object->port_ = port;
  object->fd_ = fd;
  object->callout_ = std::move(callout);
  // The size given to mach_msg includes the trailer that the kernel appends, so its space comes on
  // top of the message's.
  object->buffer_.resize(kInitialBuffer + MACH_MSG_TRAILER_SIZE);
  return object;
}

BQMachPort::~BQMachPort() = default;

bool BQMachPort::isValid() const {
  std::lock_guard<std::mutex> guard(const_cast<std::mutex &>(mutex_));
  return valid_;
}

BQRunLoopSource *BQMachPort::createRunLoopSource(int64_t order) {
  std::lock_guard<std::mutex> guard(mutex_);
  if (!valid_) return nullptr;
  // The source is made once; later calls return the same one and their order argument has no
  // effect.
  if (!source_) {
    // The source holds the port while it is valid (a loop may be about to
    // call it on another thread); invalidate() breaks the cycle.
    Ref<BQMachPort> self(this);
    source_ = Ref<BQRunLoopSource>::adopt(BQRunLoopSource::createWithFileDescriptor(
        fd_, POLLIN, order, [self](BQRunLoopSource *, int, short revents) {
          if (revents & POLLIN) self->receive();
        }));
  }
  // One reference stays in source_, and this one is for the caller to release.
  source_->retain();
  return source_.get();
}

void BQMachPort::invalidate() {
  Ref<BQRunLoopSource> source;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    if (!valid_) return;
    valid_ = false;
    source = std::move(source_);
  }
  // Runs after the lock is dropped: letting go of the source can free its lambda and with it the
  // last reference to this port, mutex included.
  if (source) source->invalidate();
}


// Takes one queued message, growing the buffer when it does not fit (the
// message stays queued until it does).
void BQMachPort::receive() {
  // The callback may invalidate the port and drop its other references, so this one keeps the
  // object alive until the return.
  Ref<BQMachPort> keep(this);
  for (;;) {
    if (!isValid()) return;
    auto *header = reinterpret_cast<mach_msg_header_t *>(buffer_.data());
    // With a timeout of 0 the call returns at once on an empty queue, so the loop's thread does
    // not block here.
    mach_msg_return_t result = mach_msg(header, MACH_RCV_MSG | MACH_RCV_LARGE | MACH_RCV_TIMEOUT, 0,
                                        mach_msg_size_t(buffer_.size()), port_, 0, MACH_PORT_NULL);
    if (result == MACH_RCV_TOO_LARGE) {
      // Rounds the reported size up to 4 bytes and adds the trailer: 5001 becomes 5004 plus the
      // trailer. If that already fits, a retry would fail the same way forever.
      size_t needed = (size_t(header->size) + 3) / 4 * 4 + MACH_MSG_TRAILER_SIZE;
      if (needed <= buffer_.size()) return;  // nothing sensible to grow to
      buffer_.assign(needed, 0);
      continue;
    }
    if (result != KERN_SUCCESS) return;  // nothing queued after all, or the right went away
    if (callout_) callout_(this, header, header->size);
    return;
  }
}

BQMachPortRef BQMachPortCreateWithPort(mach_port_name_t port, BQMachPortCallBack callout, void *info) {
  // The lambda below makes a non-empty std::function, so the test in receive() would not catch a
  // null callout.
  if (!callout) return nullptr;
  return BQMachPort::create(port, [callout, info](BQMachPort *p, mach_msg_header_t *message, size_t size) {
    callout(p, message, long(size), info);
  });
}

mach_port_name_t BQMachPortGetPort(BQMachPortRef port) { return port ? port->port() : MACH_PORT_NULL; }

BQRunLoopSourceRef BQMachPortCreateRunLoopSource(BQMachPortRef port, int64_t order) {
  return port ? port->createRunLoopSource(order) : nullptr;
}

void BQMachPortInvalidate(BQMachPortRef port) {
  if (port) port->invalidate();
}

bool BQMachPortIsValid(BQMachPortRef port) { return port && port->isValid(); }
