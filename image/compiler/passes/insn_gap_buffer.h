// A sequence of instructions with a movable gap: erasing or inserting at a
// position costs the distance from the previous edit, not the length of the
// program. A pass that sweeps forward and edits near its position (the
// peephole rules) thus edits in constant time where a vector would move the
// whole rest of the program each time.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "image/compiler/passes/pass_support.h"

class sl_insn_gap_buffer {
 public:
  void assign(sl_insn_vector insns) {
    slots_ = std::move(insns);
    gap_begin_ = gap_end_ = slots_.size();
  }
  // The instructions in order; the buffer is empty afterwards.
  sl_insn_vector take() {
    move_gap(size());
    slots_.resize(gap_begin_);
    gap_begin_ = gap_end_ = 0;
    return std::move(slots_);
  }

  size_t size() const { return slots_.size() - (gap_end_ - gap_begin_); }
  sl_insn_struct *operator[](size_t k) const { return slots_[slot(k)]; }
  sl_insn_struct *&operator[](size_t k) { return slots_[slot(k)]; }

  // Removes the instruction at k (without freeing it).
  void erase(size_t k) {
    move_gap(k);
    gap_end_++;
  }
  // Puts insn at k; the instructions from k on move up by one.
  void insert(size_t k, sl_insn_struct *insn) {
    if (gap_begin_ == gap_end_) widen();
    move_gap(k);
    slots_[gap_begin_++] = insn;
  }

 private:
  size_t slot(size_t k) const { return k < gap_begin_ ? k : k + (gap_end_ - gap_begin_); }

  // Makes the gap start at position k.
  void move_gap(size_t k) {
    if (k < gap_begin_) {
      const size_t n = gap_begin_ - k;
      std::copy_backward(slots_.begin() + std::ptrdiff_t(k), slots_.begin() + std::ptrdiff_t(gap_begin_),
                         slots_.begin() + std::ptrdiff_t(gap_end_));
      gap_begin_ -= n;
      gap_end_ -= n;
    } else if (k > gap_begin_) {
      const size_t n = k - gap_begin_;
      std::copy(slots_.begin() + std::ptrdiff_t(gap_end_), slots_.begin() + std::ptrdiff_t(gap_end_ + n),
                slots_.begin() + std::ptrdiff_t(gap_begin_));
      gap_begin_ += n;
      gap_end_ += n;
    }
  }

  // Doubles the room, keeping the gap where it is.
  void widen() {
    const size_t old_size = slots_.size();
    const size_t extra = std::max<size_t>(old_size, 16);
    slots_.resize(old_size + extra);
    std::copy_backward(slots_.begin() + std::ptrdiff_t(gap_end_), slots_.begin() + std::ptrdiff_t(old_size),
                       slots_.end());
    gap_end_ += extra;
  }

  sl_insn_vector slots_;
  size_t gap_begin_ = 0;  // first slot of the gap
  size_t gap_end_ = 0;    // first slot after it
};
