// The reference-counted base of run loops and their observers, timers and
// sources.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

// An object starts with a count of one, which belongs to its creator, and deletes itself when the
// count reaches zero.
class BQRunLoopObject {
 public:
  BQRunLoopObject() noexcept = default;
  BQRunLoopObject(const BQRunLoopObject &) = delete;
  BQRunLoopObject &operator=(const BQRunLoopObject &) = delete;

  BQRunLoopObject *retain() noexcept {
    count_.fetch_add(1, std::memory_order_relaxed);
    return this;
  }
  void release() noexcept {
    // fetch_sub returns the old count, so 1 means this was the last reference. The acq_rel order
    // makes writes from other threads' earlier releases visible before the delete.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  uintptr_t retainCount() const noexcept { return count_.load(std::memory_order_relaxed); }

 protected:
  virtual ~BQRunLoopObject() = default;

 private:
  std::atomic<uintptr_t> count_{1};
};

// Holds one reference; adopt() takes over a +1 reference.
template <class T>
class BQRetained {
 public:
  BQRetained() noexcept = default;
  BQRetained(T *object) noexcept : ptr_(object) {
    if (ptr_) ptr_->retain();
  }
  BQRetained(const BQRetained &other) noexcept : BQRetained(other.ptr_) {}
  BQRetained(BQRetained &&other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  ~BQRetained() {
    if (ptr_) ptr_->release();
  }
  // Does not retain. Passing a new object to the constructor instead would raise its count to 2,
  // and the creator's reference would leak.
  static BQRetained adopt(T *object) noexcept {
    BQRetained r;
    r.ptr_ = object;
    return r;
  }
  // Taking the argument by value serves both copy and move. The old pointer leaves with it and is
  // released, which also makes self-assignment work.
  BQRetained &operator=(BQRetained other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }
  T *get() const noexcept { return ptr_; }
  T *operator->() const noexcept { return ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }
  [[nodiscard]] T *leak() noexcept { return std::exchange(ptr_, nullptr); }

 private:
  T *ptr_ = nullptr;
};
