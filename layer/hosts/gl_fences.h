// Two GL fences a host sets after the frames it draws, each remembering the
// seed of the frame it follows, so that a later frame can tell the
// compositor which earlier frame the GPU has finished (the retired seed).
// The calls need the context current.
#pragma once

#include <cstdint>

#include "platform/dizuzi/gl/dxl.h"

namespace LV {

class FenceRing {
 public:
  // Generates the two fences on ctx (not retained: the host holds it).
  void create(DXLContextObj ctx);
  void destroy();
  bool made() const { return ctx_ != nullptr; }

  // The pending seed of the slot used next when its fence has completed
  // (the slot is freed), else 0. Without fences a pending seed is retired
  // at once.
  uint32_t take_retired();
  // When the slot used next is free: sets its fence and records the seed,
  // then moves to the other slot.
  void set_if_free(uint32_t seed);

 private:
  DXLContextObj ctx_ = nullptr;
  unsigned fences_[2] = {0, 0};
  uint32_t pending_[2] = {0, 0};
  unsigned index_ = 0;
};

}  // namespace LV
