#ifndef HELVIN_IMAGE_ENGINE_GRAPH_RENDER_QUADS_H
#define HELVIN_IMAGE_ENGINE_GRAPH_RENDER_QUADS_H

#include "image/engine/context.h"
#include "image/engine/graph/tree.h"

// Quads of the render driver.

// Four vertices over the rectangle, corners (x0, y0), (x1, y0), (x1, y1),
// (x0, y1), each position mapped by position (or as is) and one texture
// coordinate set mapped by texture.
void fe_render_rect_vertices(fe_vertex_struct vertices[4], const DXRect &rect, const DXAffineTransform *position,
                             const DXAffineTransform &texture);
// The back end's texture units (nothing without the operations).
void fe_render_bind(fe_context_struct *context, fe_texture_object_struct *object, int unit);
void fe_render_unbind(fe_context_struct *context, int unit, bool in_place);
void fe_render_wrap_mode(fe_context_struct *context, int unit, int wrap_mode);
// Whether the abort flag stops drawing now.
bool fe_render_aborted_p(const fe_context_struct *context);
// The trace line of a rectangle when tracing is on.
void fe_render_trace(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXRect *rect);

#endif
