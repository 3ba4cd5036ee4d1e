// LVMLOutputText: the growing byte buffer the markup writer prints into.
// A caller asks for room for the most it may write, writes through the
// pointer it gets and says where it stopped, so that each piece of a tag
// costs one copy and no check of its own.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

class LVMLOutputText {
 public:
  size_t size() const { return size_; }
  const char* data() const { return bytes_.get(); }
  void clear() { size_ = 0; }

  // Where the next n bytes may be written.
  char* room(size_t n) {
    if (capacity_ - size_ < n) grow(n);
    return bytes_.get() + size_;
  }
  // The text now ends at end (a pointer room gave, moved past what was
  // written).
  void commit(const char* end) { size_ = static_cast<size_t>(end - bytes_.get()); }

  void append(std::string_view s) { commit(put(room(s.size()), s)); }

  // Copies the text to `to`; the short texts tags are made of are copied
  // in a few fixed-size moves (which may overlap) instead of a call.
  static char* put(char* to, std::string_view s) {
    const size_t n = s.size();
    const char* from = s.data();
    if (n >= 8 && n <= 16) {
      std::memcpy(to, from, 8);
      std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4 && n < 8) {
      std::memcpy(to, from, 4);
      std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n > 16) {
      std::memcpy(to, from, n);
    } else {
      for (size_t i = 0; i < n; ++i) to[i] = from[i];
    }
    return to + n;
  }

 private:
  struct Free {
    void operator()(char* p) const { std::free(p); }
  };
  void grow(size_t n) {
    size_t capacity = capacity_ < 4096 ? 4096 : capacity_;
    while (capacity - size_ < n) {
      if (capacity > SIZE_MAX / 2) throw std::bad_alloc();
      capacity += capacity / 2;
    }
    char* grown = static_cast<char*>(std::realloc(bytes_.get(), capacity));
    if (!grown) throw std::bad_alloc();
    (void)bytes_.release();
    bytes_.reset(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char, Free> bytes_;
  size_t size_ = 0, capacity_ = 0;
};
