// A software rasteriser drawing into a bitmap of its own, with the
// root Gstate (the whole bitmap as clip, no transform) a frame starts from.
#pragma once

#include <cstdint>
#include <vector>

#include "compositor/software/sw_context.h"
#include "toolkit/shape.h"

struct SoftwareTarget {
  explicit SoftwareTarget(int side) : SoftwareTarget(side, side) {}
  SoftwareTarget(int width, int height)
      : pixels(size_t(width) * size_t(height)), clip(LV::Bounds{0, 0, width, height}) {
    ctx.set_feature_flags(LV::OGL::kFeatureFlippedDestination);
    ctx.set_destination(pixels.data(), width * 4, 32, pixels.data(), width * 4, 0, 0, width, height);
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
