#ifndef HELVIN_PLATFORM_RUNTIME_REF_H
#define HELVIN_PLATFORM_RUNTIME_REF_H

// Ref<T> owns one reference to a reference-counted runtime object.
//
// Constructing from a plain pointer retains it; Ref<T>::adopt takes over a
// reference the caller already owns (a +1 result) without retaining. Copies
// retain, moves steal, destruction releases. T needs retain() and release()
// (every MRObject has them); T must be complete wherever a Ref<T> is copied
// or destroyed.

#include <cstddef>
#include <type_traits>
#include <utility>

template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* object) noexcept : ptr_(object) {
    if (ptr_) ptr_->retain();
  }
  Ref(const Ref& other) noexcept : Ref(other.ptr_) {}
  Ref(Ref&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& other) noexcept : Ref(other.get()) {}
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(Ref<U>&& other) noexcept : ptr_(other.leak()) {}
  ~Ref() {
    if (ptr_) ptr_->release();
  }

  // Takes over a reference the caller owns; the count is not changed.
  static Ref adopt(T* object) noexcept {
    Ref r;
    r.ptr_ = object;
    return r;
  }

  Ref& operator=(const Ref& other) noexcept {
    Ref(other).swap(*this);
    return *this;
  }
  Ref& operator=(Ref&& other) noexcept {
    Ref(std::move(other)).swap(*this);
    return *this;
  }
  Ref& operator=(std::nullptr_t) noexcept {
    Ref().swap(*this);
    return *this;
  }

  T* get() const noexcept { return ptr_; }
  T* operator->() const noexcept { return ptr_; }
  T& operator*() const noexcept { return *ptr_; }
  explicit operator bool() const noexcept { return ptr_ != nullptr; }

  // Gives up the reference without releasing it; the caller now owns it.
  [[nodiscard]] T* leak() noexcept {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }

  void swap(Ref& other) noexcept { std::swap(ptr_, other.ptr_); }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.ptr_ == b.ptr_; }
  friend bool operator==(const Ref& a, const T* b) noexcept { return a.ptr_ == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.ptr_ == nullptr; }

 private:
  T* ptr_ = nullptr;
};

// A new object of class T holding the only reference.
template <class T, class... A>
Ref<T> MRMake(A&&... args) {
  return Ref<T>::adopt(new T(std::forward<A>(args)...));
}

#endif
