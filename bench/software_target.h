// A software rasteriser drawing into a square bitmap of its own, with the
// root Gstate (the whole bitmap as clip, no transform) a frame starts from.
#pragma once

#include <cstdint>
#include <vector>

#include "compositor/software/sw_context.h"
#include "toolkit/shape.h"

struct SoftwareTarget {
  explicit SoftwareTarget(int side)
      : pixels(size_t(side) * size_t(side)), clip(LV::Bounds{0, 0, side, side}) {
    ctx.set_feature_flags(LV::OGL::kFeatureFlippedDestination);
    ctx.set_destination(pixels.data(), side * 4, 32, pixels.data(), side * 4, 0, 0, side, side);
    root.clip = &clip;
    root.transform = &identity;
    root.translation_only = true;
  }
  SoftwareTarget(const SoftwareTarget &) = delete;
  SoftwareTarget &operator=(const SoftwareTarget &) = delete;

  std::vector<uint32_t> pixels;
  LV::OGL::SWContext ctx;
  LV::Shape clip;
  LVTransform3D identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  LV::OGL::Gstate root;
};
