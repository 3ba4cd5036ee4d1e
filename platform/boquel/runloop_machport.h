// Ports as run-loop sources: a port object wraps a receive right (or port
// set) and hands each message that arrives to its callback, on the thread
// whose run loop serves it.
//
// The port's run-loop source waits on the descriptor that the port layer
// keeps readable while messages are queued, and receives one message each
// time it is handled. Invalidate the port object (which removes its source
// from every run loop) before destroying the right: the descriptor goes
// with the right.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/boquel/runloop_items.h"
#include "platform/mach/mach_types.h"

class BQMachPort : public MRObject {
  MR_DECLARE_CLASS(BQMachPort, MRObject)

 public:
  // Called with the received message (header first) and its size. The
  // buffer is the port's own and valid only during the call; rights and
  // out-of-line memory carried by the message become the callback's.
  using Callout = std::function<void(BQMachPort *port, mach_msg_header_t *message, size_t size)>;

  // A port object for a receive right or port set; null when the name has
  // no descriptor to wait on. The right stays the caller's.
  static BQMachPort *create(mach_port_name_t port, Callout callout);

  mach_port_name_t port() const { return port_; }
  bool isValid() const;
  // The port's run-loop source (a new reference; one source per port). The
  // source keeps the port alive until the port is invalidated.
  BQRunLoopSource *createRunLoopSource(int64_t order);
  // Removes the source from every run loop; no callback follows.
  void invalidate();

  BQMachPort() = default;
  ~BQMachPort() override;

 private:
  void receive();

  mach_port_name_t port_ = MACH_PORT_NULL;
  int fd_ = -1;
  Callout callout_;
  std::mutex mutex_;  // guards source_ and valid_
  Ref<BQRunLoopSource> source_;
  bool valid_ = true;
  std::vector<unsigned char> buffer_;
};

typedef BQMachPort *BQMachPortRef;

typedef void (*BQMachPortCallBack)(BQMachPortRef port, void *message, long size, void *info);
BQMachPortRef BQMachPortCreateWithPort(mach_port_name_t port, BQMachPortCallBack callout, void *info);
mach_port_name_t BQMachPortGetPort(BQMachPortRef port);
BQRunLoopSourceRef BQMachPortCreateRunLoopSource(BQMachPortRef port, int64_t order);
void BQMachPortInvalidate(BQMachPortRef port);
bool BQMachPortIsValid(BQMachPortRef port);
