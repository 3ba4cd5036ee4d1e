// Thread-specific data: per-thread slots whose destructor runs at thread
// exit with the slot's last value (when it is not null).
//
// A destructor may store a value again (for example to finish work that
// needs the slot) and clear it before returning; the slot is then not
// destroyed a second time. A value left set by a destructor gets further
// destructor calls, a bounded number of times.
#pragma once

#include <pthread.h>

namespace sys {

using ThreadKeyDestructor = void (*)(void *value);

class ThreadKey {
 public:
  // Makes the slot; check valid() (creation fails only when the system
  // runs out of keys).
  explicit ThreadKey(ThreadKeyDestructor destructor = nullptr);
  // The system slot is kept for the life of the process: threads that
  // outlive the owner of this object still get their destructor calls.
  ~ThreadKey() = default;
  ThreadKey(const ThreadKey &) = delete;
  ThreadKey &operator=(const ThreadKey &) = delete;

  bool valid() const { return valid_; }
  void *get() const { return valid_ ? pthread_getspecific(key_) : nullptr; }
  // Returns false when the slot is invalid or the system refuses.
  bool set(void *value) const { return valid_ && pthread_setspecific(key_, value) == 0; }

 private:
  pthread_key_t key_{};
  bool valid_ = false;
};

}  // namespace sys
