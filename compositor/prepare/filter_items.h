#ifndef HELVIN_COMPOSITOR_PREPARE_FILTER_ITEMS_H
#define HELVIN_COMPOSITOR_PREPARE_FILTER_ITEMS_H

// Prepared filter items (LV::OGL::Filter): what each asks of its input,
// where its output lies and how it draws, and the compositing filters that
// run as image filters. A chain item runs its image-API filters one after
// the other through the image-filter bridge in one pass; a built-in item
// draws through its type's callbacks or, for the colour-multiplying
// background filters, as a tinted copy of its input.

#include <cstdint>

#include "compositor/pass/prepared_layer.h"
#include "toolkit/bounds.h"

namespace LV::Render {
class Filter;
}

namespace LV::OGL {

struct Gstate;
struct Surface;

// One image-API filter of a chain item, in filter order (frame arena).
struct FilterChainLink {
  FilterChainLink *next = nullptr;
  LV::Render::Filter *filter = nullptr;
};
inline FilterChainLink *chain_of(Filter const &item) { return static_cast<FilterChainLink *>(item.chain); }

// The colour input (default opaque white) as four 8-bit unpremultiplied
// components, alpha the top byte (the Gstate colour's layout). Components
// are clamped to [0, 1]; one that is not a number counts as 0.
void get_filter_color(LV::Render::Filter const *filter, char const *key, uint32_t *color);
// Each 8-bit component x of color becomes (x * (f + 1)) >> 8 with f the
// matching component of factor.
uint32_t multiply_components(uint32_t color, uint32_t factor);

void emit_filter(Context &c, Filter const &item, Layer const &l, Surface *input, Gstate const &g,
                 LV::Bounds const *roi);
void measure_filter(Context &c, Filter const &item, Layer const &l, Gstate const &g, LV::Bounds *roi);
void apply_filter_dod(Filter const &item, Layer const &l, Gstate const &g, LV::Bounds &dod);
// Items live in the frame's arena: nothing to free but what they hold.
void finalize_filter(Filter *item);

// Compositing through an image filter: the regions of the layer image and
// of the backdrop a requested region needs, and the drawing.
void measure_compositing_filter(Context &c, LV::Render::Filter const *filter, Gstate const &g,
                                LV::Bounds *image_roi, LV::Bounds *roi);
void emit_compositing_filter(Context &c, LV::Render::Filter const *filter, Surface *image, Surface *backdrop,
                             LVTransform3D const *m, LV::Bounds const *roi);

}  // namespace LV::OGL

#endif
