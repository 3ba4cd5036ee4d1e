// Working memory of a compile kept for the next compile on the same thread.
// The parser's arena, the common-subexpression tables and the text buffer of
// a large kernel are hundreds of kilobytes that live for one compile; handed
// back to the system allocator after each, they are trimmed from its heap
// (or unmapped) and faulted in again, page by page, by the next compile.
// Each thread keeps one block of each kind instead, up to kScratchKeptLimit
// bytes in all (what does not fit is freed as before), and frees them when
// it exits.
//
// Blocks come from malloc. A kind's block is lent to one user at a time: a
// second user of the same kind on the thread (a compile inside a compile)
// gets a block of its own, and of the two given back the larger is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

struct x_heap_struct;

enum sl_scratch_kind : int {
  SL_SCRATCH_PARSER_ARENA = 0,  // the parser's nodes, names and list cells
  SL_SCRATCH_CSE_ARENA,         // expression records and user lists
  SL_SCRATCH_CSE_EXPRS,         // the expression table
  SL_SCRATCH_CSE_EXPRS_SPARE,   // the table being rehashed into
  SL_SCRATCH_CSE_USERS,         // register -> expressions reading it
  SL_SCRATCH_CSE_COPIES,        // register -> value moved into it
  SL_SCRATCH_CSE_COPY_USERS,    // register -> registers copied from it
  SL_SCRATCH_TEXT,              // the writer's text buffer
  SL_SCRATCH_KINDS
};

// The most bytes a thread keeps in all, and in one block: a block asked
// for beyond it is made and freed as any other memory.
inline constexpr size_t kScratchKeptLimit = size_t(2) << 20;
inline constexpr size_t kScratchBlockLimit = size_t(1) << 20;

struct sl_scratch_block {
  void *data;  // malloc memory, or null
  size_t size;
};

// A block of at least least bytes, and at least what the kind's last user
// asked for (up to kScratchBlockLimit): the thread's kept one when it is
// large enough, else a new one. {null, 0} when memory is short.
sl_scratch_block sl_scratch_take(int kind, size_t least);
// Gives a block back. want is the size the kind's next user should get (0:
// the block's own). The block is kept when the thread's kept blocks stay
// within the limit and it is the kind's largest, else freed. Null is
// ignored.
void sl_scratch_give(int kind, sl_scratch_block block, size_t want);
// Bytes the calling thread keeps.
size_t sl_scratch_kept_bytes();
// Frees the calling thread's kept blocks (also done when it exits).
void sl_scratch_release();

// An arena whose first block is the kind's kept block (at least least
// bytes); further blocks are the arena's own, as in any arena. *block
// receives the lent block ({null, 0} when the arena is an ordinary one).
x_heap_struct *sl_scratch_arena_new(int kind, size_t least, sl_scratch_block *block);
// Frees the arena's own blocks and gives the lent block back, asking that
// the next arena of the kind start with room for all this one used.
void sl_scratch_arena_free(int kind, x_heap_struct *arena, sl_scratch_block block);

// A growable array of plain values in the kind's kept block: a vector whose
// capacity outlives it on the thread.
template <typename T>
class sl_scratch_array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  explicit sl_scratch_array(int kind) : kind_(kind) {}
  sl_scratch_array(const sl_scratch_array &) = delete;
  sl_scratch_array &operator=(const sl_scratch_array &) = delete;
  ~sl_scratch_array() { sl_scratch_give(kind_, sl_scratch_block{data_, capacity_ * sizeof(T)}, 0); }

  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  T &operator[](size_t i) { return data_[i]; }
  const T &operator[](size_t i) const { return data_[i]; }
  T *begin() { return data_; }
  T *end() { return data_ + size_; }
  const T *begin() const { return data_; }
  const T *end() const { return data_ + size_; }

  // n values: those kept, then copies of fill. False, unchanged, when
  // memory is short.
  bool resize(size_t n, const T &fill) {
    if (n > capacity_ && !grow(n)) return false;
    for (size_t i = size_; i < n; i++) data_[i] = fill;
    size_ = n;
    return true;
  }
  // n copies of fill.
  bool assign(size_t n, const T &fill) {
    size_ = 0;
    return resize(n, fill);
  }
  void swap(sl_scratch_array &other) {
    std::swap(data_, other.data_);
    std::swap(size_, other.size_);
    std::swap(capacity_, other.capacity_);
  }

 private:
  bool grow(size_t n) {
    if (n > SIZE_MAX / sizeof(T) / 2) return false;
    if (!data_) {
      // The first growth takes the kept block.
      sl_scratch_block b = sl_scratch_take(kind_, n * sizeof(T));
      if (!b.data) return false;
      data_ = static_cast<T *>(b.data);
      capacity_ = b.size / sizeof(T);
      return true;
    }
    size_t room = capacity_ * 2 > n ? capacity_ * 2 : n;
    sl_scratch_block b = sl_scratch_take(kind_, room * sizeof(T));
    if (!b.data) return false;
    memcpy(b.data, data_, size_ * sizeof(T));
    sl_scratch_give(kind_, sl_scratch_block{data_, capacity_ * sizeof(T)}, 0);
    data_ = static_cast<T *>(b.data);
    capacity_ = b.size / sizeof(T);
    return true;
  }

  int kind_;
  T *data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};
