#ifndef HELVIN_COMPOSITOR_PRIMITIVES_LAYER_DRAWING_H
#define HELVIN_COMPOSITOR_PRIMITIVES_LAYER_DRAWING_H

// What a layer draws of itself: its background (a colour or a pattern,
// rounded and anti-aliased), its contents, its border, and the device
// bounds its contents can cover. All draw under the current Gstate.

#include <cstdint>

#include "helvin/DXGeometry.h"
#include "toolkit/bounds.h"

namespace LV::Render {
class Object;
class Pattern;
}  // namespace LV::Render

namespace LV::OGL {

class Context;
struct Gstate;
struct Layer;

void render_background(Context &c, Layer const *layer);
void render_solid_background(Context &c, Layer const *layer, uint32_t color,
                             LV::Render::Pattern *pattern);
void render_border(Context &c, Layer const *layer);
// Contents (through the back end's image binding) and background.
void render_contents_background(Context &c, Layer const *layer);
// Tiles a pattern over rect (layer coordinates) whose device bounds are
// device_rect, in the pending colour.
void fill_pattern_rect(Context &c, LV::Render::Pattern *pattern, Layer const *layer,
                       DXRect const &rect, DXRect const &device_rect, bool opaque);
// What the render layer's kind draws of its own (shapes), after its
// contents; gradients are drawn with the background.
void render_layer_kind(Context &c, Layer const *layer);
void compute_contents_dod(LV::Bounds &out, Layer const *layer, Gstate const &g,
                          LV::Render::Object *contents);

// The colour of a background or border (bytes from the lowest red, green,
// blue, alpha) from a layer colour (red in the top byte), tinted by g's
// colour and dimmed by its brightness; with a pattern, g's colour alone.
uint32_t layer_part_color(uint32_t layer_color, bool pattern, Gstate const &g);

// Switches the pending state's blending on or off.
void set_blending(Context &c, bool on);
// The object as a pattern, or null when it is none.
LV::Render::Pattern *as_pattern(LV::Render::Object *o);

// The most pattern cells one rectangle draws (within the visible part of
// a screen-sized destination even a 4-pixel cell stays below it); a fill
// asking for more draws nothing.
inline constexpr double kMaxPatternCells = 1 << 20;

}  // namespace LV::OGL

#endif
