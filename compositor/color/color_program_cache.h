#ifndef HELVIN_COMPOSITOR_COLOR_COLOR_PROGRAM_CACHE_H
#define HELVIN_COMPOSITOR_COLOR_COLOR_PROGRAM_CACHE_H

// The colour programs of one output colour transform, most recently used
// first, keyed by source colour space, rendering intent, opaque source and
// cube form. A cached program of code 0 stands for a source that needs no
// conversion.

#include <cstdint>
#include <memory>

#include "compositor/color/color_program.h"
#include "compositor/color/lut_cache.h"
#include "platform/dizuzi/color_transform.h"
#include "platform/dizuzi/image.h"

namespace LV::ColorProgram {

class Cache {
 public:
  static constexpr uint32_t kDefaultCubeSize = 32;

  explicit Cache(DXColorTransform *transform);
  ~Cache();
  Cache(Cache const &) = delete;
  Cache &operator=(Cache const &) = delete;

  // A change of any of these flushes every program.
  void set_use_luts(bool use_luts);
  void set_cube_size(uint32_t size);
  void set_color_transform(DXColorTransform *transform);
  // Programs are keyed by their cube form, so this flushes nothing.
  void set_always_cube(bool always_cube) { always_cube_ = always_cube; }

  void flush();

  // The program that converts the source into the output space with the
  // intent, or null when none is needed or none can be made.
  Program *lookup(DXColorSpace *source, bool opaque, bool force_cube, DXColorRenderingIntent intent);

  DXColorTransform *color_transform() const { return transform_.get(); }
  Program *programs() const { return programs_; }
  // Null until a program uses lookup tables.
  LUTCache *lut_cache() const { return luts_.get(); }
  uint32_t cube_size() const { return cube_size_; }
  bool use_luts() const { return use_luts_; }
  bool always_cube() const { return always_cube_; }

 private:
  Program *make_program(DXColorSpace *source, bool cube, DXColorRenderingIntent intent);
  void refresh_lookups(Program *program);

  Ref<DXColorTransform> transform_;
  Program *programs_ = nullptr;
  std::unique_ptr<LUTCache> luts_;
  uint32_t cube_size_ = kDefaultCubeSize;
  bool use_luts_ = false;
  bool always_cube_ = false;
};

}  // namespace LV::ColorProgram

#endif
