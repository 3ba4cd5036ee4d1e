// The renderer's colour-program cache: made on the first colour-matched
// image from the transform into the output space, and kept in line with
// the back end's colour settings.

#include "compositor/color/color_program_cache.h"
#include "compositor/context/context.h"
#include "toolkit/color.h"

namespace LV::OGL {

void Context::update_color_program_cache() {
  if (!color_programs_) return;
  color_programs_->set_use_luts(get(kPropertyColorLookupTables) != 0);
  color_programs_->set_always_cube((feature_flags_ & kFeatureAlwaysColorCubes) != 0 ||
                                   get(kPropertyColorCubesOnly) != 0);
  color_programs_->set_cube_size(get(kPropertyColorCubeSize));
}

LV::ColorProgram::Program *Context::lookup_color_program(DXColorSpace *source, bool opaque, bool force_cube) {
  if (!color_programs_) {
    Ref<DXColorTransform> transform = LVRetainColorTransform(color_space_.get());
    if (!transform) return nullptr;
    color_programs_ = std::make_unique<LV::ColorProgram::Cache>(transform.get());
    update_color_program_cache();
  }
  return color_programs_->lookup(source, opaque, force_cube, kDXRenderingIntentDefault);
}

}  // namespace LV::OGL
