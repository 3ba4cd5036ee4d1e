// Preparing a layer's filter array.

#include <cstring>

#include "compositor/context/context.h"
#include "compositor/prepare/layer_image.h"
#include "helvin/LVAtom.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"

namespace LV::OGL {

namespace {

float float_input(LV::Render::Filter const *f, char const *key, float fallback) {
  LVAtom const atom = LVInternAtomWithCString(key, false);
  auto const *v = atom ? static_cast<LV::Render::Vector const *>(f->get_input(atom)) : nullptr;
  if (!v || v->type() != LV::Render::kTypeVector || v->count() < 1) return fallback;
  return float(v->values()[0]);
}

template <class T>
T *frame_record(Context &c) {
  void *p = c.heap_ ? x_heap_malloc(c.heap_, sizeof(T)) : nullptr;
  return p ? new (p) T{} : nullptr;
}

}  // namespace

Filter *prepare_filters(Context &c, Layer &l, bool background) {
  LV::Render::Layer const *R = l.layer;
  LV::Render::Array const *filters = background ? R->background_filters() : R->filters();
  if (!filters || filters->holds_values()) return nullptr;
  for (uint32_t i = 0; i < filters->count(); i++) {
    auto const *f = LV::Render::TypedArray<LV::Render::Filter>::at(filters, i);
    if (!f || f->type() != LV::Render::kTypeFilter) continue;
    if (!(f->flags() & LV::Render::Filter::kFlagEnabled)) continue;
    char const *type = LVAtomGetCString(f->filter_type());
    if (!type) continue;
    if (!background && std::strcmp(type, "lighting") == 0) {
      if (auto *p = frame_record<LightingParams>(c)) {
        p->scale = float_input(f, "inputScale", 1.0f);
        p->bias = float_input(f, "inputBias", 0.35f);
        l.lighting = p;
      }
    } else if (!background && std::strcmp(type, "fog") == 0) {
      if (auto *p = frame_record<FogParams>(c)) {
        p->density = float_input(f, "inputDensity", 0.0f);
        l.fog = p;
      }
    }
    // Filters drawn through callbacks or the image API become items once
    // those exist; until then every other type prepares to nothing.
  }
  return nullptr;
}

}  // namespace LV::OGL
