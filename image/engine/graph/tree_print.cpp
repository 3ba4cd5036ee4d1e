// Diagnostic printing of render graphs: indented text, one node per line,
// and a description for the dot graph layout tool; trace lines for drawn
// rectangles.

#include "image/engine/context.h"
#include "image/engine/counters.h"
#include "image/engine/format.h"
#include "image/engine/graph/tree.h"
#include "image/engine/image.h"
#include "image/engine/kernel.h"
#include "image/engine/nodes/kernel_object.h"
#include "platform/dizuzi/geometry.h"
#include "platform/razador/string.h"
#include "platform/libsystem/log.h"

namespace {

const char *const kKindNames[FE_TREE_KIND_COUNT] = {
    "IMAGE", "BLACK", "FILL", "PROMISE", "AFFINE", "EDGE", "COLOR", "MATRIX", "CROP", "DIVX", "DIVY", "APPLY", "OVER",
    "SWITCH",
};

const char *const kDotStyles[FE_TREE_KIND_COUNT] = {
    "shape=circle, color=\"mistyrose\"",
    "color=\"black\", fontcolor=\"LightGrey\"",
    "color=\"bisque4\"",
    "color=\"forestgreen\"",
    "color=\"aquamarine\"",
    "color=\"blueviolet\", fontcolor=\"LightGrey\"",
    "color=\"orange\"",
    "color=\"cyan\"",
    "color=\"gold\"",
    "shape=diamond, color=\"LightBlue\"",
    "shape=diamond, color=\"yellow\"",
    "shape=box, color=\"LightGrey\"",
    "color=\"crimson\", fontcolor=\"LightGrey\"",
    "shape=\"octagon\", color=\"orange\"",
};

void print_chars(char c, int count) {
  for (int i = 0; i < count; i++) x_log("%c", c);
}

const char *wrap_name(uint32_t mode) {
  switch (mode) {
    case 1: return "black";
    case 2: return "clamp";
    case 3: return "periodic";
    default: return "unknown";
  }
}

void print_rect(const char *lead, const char *label, const DXRect &r) {
  if (DXRectIsEmpty(r))
    x_log("%s%s nil", lead, label);
  else
    x_log("%s%s [%g,%g %gx%g]", lead, label, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void print_object(const MRObject *object) {
  if (object == nullptr) {
    x_log("(null)");
    return;
  }
  Ref<MRString> text = object->description();
  const char *chars = text ? text->UTF8String() : nullptr;
  x_log("%s", chars != nullptr ? chars : "?");
}

void *clear_printed(fe_tree_context_struct *, fe_tree_node_struct *node, void *value) {
  node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_PRINTED);
  return value;
}

void print_clear(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  fe_tree_node_walk(tree, root, nullptr, clear_printed, nullptr);
}

bool has_children(uint8_t kind) {
  switch (kind) {
    case FE_TREE_AFFINE: case FE_TREE_EDGE: case FE_TREE_COLOR: case FE_TREE_MATRIX: case FE_TREE_CROP:
    case FE_TREE_DIVX: case FE_TREE_DIVY: case FE_TREE_APPLY: case FE_TREE_OVER: case FE_TREE_SWITCH:
      return true;
    default:
      return false;
  }
}

void print_arguments(fe_tree_node_struct *node, int depth, const char *end, bool dot) {
  fe_kernel_struct *kernel = node->u.apply.kernel;
  if (kernel == nullptr || node->u.apply.arguments == nullptr) return;
  for (int32_t i = 0; i < kernel->n_params; i++) {
    void *argument = node->u.apply.arguments[i];
    uint8_t kind = kernel->descriptors[i].kind;
    if (argument == nullptr) continue;
    if (!dot) print_chars(' ', depth + 5);
    if (kind == FE_PARAM_VECTOR) {
      const float *v = static_cast<const float *>(argument);
      x_log(" vec %g %g %g %g%s", v[0], v[1], v[2], v[3], end);
    } else if (kind == FE_PARAM_COLOR) {
      auto *color = static_cast<DXColor *>(argument);
      x_log(" color");
      for (size_t c = 0; c < color->componentCount(); c++) x_log(" %g", color->components()[c]);
      x_log("%s", end);
    } else if (kind == FE_PARAM_SAMPLER) {
      auto *record = static_cast<fe_tree_sampler_struct *>(argument);
      x_log(" sampler uid %d filtering:", record->index);
      if (record->filter_mode == 2)
        x_log("linear%s", end);
      else if (record->filter_mode == 3)
        x_log("nearest%s", end);
      else if (record->filter_mode == 1)
        x_log("point%s", end);
    }
  }
}

void print_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, int depth, uint32_t flags, bool dot) {
  const char *end = dot ? "\\n" : "\n";
  if (node == nullptr) {
    if (!dot) {
      print_chars(' ', depth);
      x_log("(null)\n");
    }
    return;
  }
  if (dot) {
    if (node->flags & FE_TREE_PRINTED) return;
    x_log(" tn%p [ style=filled, %s, ", static_cast<void *>(node),
          node->kind < FE_TREE_KIND_COUNT ? kDotStyles[node->kind] : "");
    if ((tree->print_flags & FE_PRINT_DOT_SIZES) && !DXRectIsInfinite(node->roi) && !DXRectIsEmpty(node->roi))
      x_log(" height=%g, width=%g, ", 0.005 * node->roi.size.height, 0.005 * node->roi.size.width);
    x_log("label=\"");
  } else {
    print_chars(' ', depth);
    if (node->flags & FE_TREE_PRINTED) {
      if (node->sequence > 0)
        x_log("#%d%s", node->sequence, end);
      else
        x_log("%p%s", static_cast<void *>(node), end);
      return;
    }
  }
  node->flags |= FE_TREE_PRINTED;
  x_log("%s", node->kind < FE_TREE_KIND_COUNT ? kKindNames[node->kind] : "?");
  switch (node->kind) {
    case FE_TREE_IMAGE: {
      fe_image_struct *image = node->u.image.image;
      const void *start =
          image != nullptr ? reinterpret_cast<const char *>(image) - fe_type_reserve(image->type) : nullptr;
      x_log(" JXImage:%p", start);
      if (dot) x_log("\\n");
      break;
    }
    case FE_TREE_PROMISE:
      x_log(" [%p %p]", reinterpret_cast<void *>(node->u.promise.function), node->u.promise.argument);
      break;
    case FE_TREE_AFFINE: {
      const DXAffineTransform &t = node->u.affine.transform;
      x_log(" [%g %g %g %g %g %g]", t.a, t.b, t.c, t.d, t.tx, t.ty);
      break;
    }
    case FE_TREE_EDGE: {
      const DXRect &r = node->u.edge.rect;
      x_log(" %s [%g,%g %gx%g]", wrap_name(node->u.edge.wrap_mode), r.origin.x, r.origin.y, r.size.width,
            r.size.height);
      break;
    }
    case FE_TREE_MATRIX: {
      const float *m = node->u.matrix.matrix;
      x_log(" [%g %g %g %g %g %g %g %g %g] [%g %g %g]", m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[3],
            m[7], m[11]);
      break;
    }
    case FE_TREE_APPLY: {
      const char *name = fe_kernel_name(node->u.apply.kernel);
      x_log(" %s", name != nullptr ? name : "(unnamed)");
      break;
    }
    default:
      break;
  }
  bool short_form = (flags & FE_PRINT_SHORT) != 0;
  const char *lead = dot ? end : " ";
  if (!short_form && !DXRectIsInfinite(node->dod)) {
    print_rect(lead, "DOD", node->dod);
    if (node->domain_region != nullptr) x_log("*");
  }
  if (node->flags & FE_TREE_OPAQUE) x_log(" opaque");
  if (!short_form && !DXRectIsInfinite(node->roi)) print_rect(lead, "ROI", node->roi);
  if (node->format != 0) {
    const char *name = fe_format_name(node->format);
    x_log(" %s", name != nullptr ? name : "?");
  }
  if (node->sequence > 0) x_log(" #%d", node->sequence);
  x_log("%s", end);
  if (flags & FE_PRINT_HASH) {
    if (!dot) print_chars(' ', depth + 5);
    x_log(" HASH %08x %08x %08x %08x%s", node->digest[0], node->digest[1], node->digest[2], node->digest[3], end);
  }
  if (short_form) {
    if (dot) x_log("\" ];\n");
    return;
  }
  if ((flags & FE_PRINT_DETAILS) && node->ctm != nullptr) {
    if (!dot) print_chars(' ', depth + 5);
    const DXAffineTransform &t = *node->ctm;
    x_log(" CTM [%.2g %.2g %.2g %.2g %.5g %.5g]%s", t.a, t.b, t.c, t.d, t.tx, t.ty, end);
  }
  if (flags & FE_PRINT_DETAILS) {
    if (node->kind == FE_TREE_COLOR) {
      if (!dot) print_chars(' ', depth + 5);
      x_log("dst ");
      print_object(node->u.color.destination);
      x_log("%s", end);
      if (!dot) print_chars(' ', depth + 5);
      x_log("src ");
      print_object(node->u.color.source);
      x_log("%s", end);
    } else if (node->kind == FE_TREE_CROP) {
      if (!dot) print_chars(' ', depth + 5);
      const DXRect &r = node->u.crop.rect;
      x_log("crop [%g,%g %gx%g]%s", r.origin.x, r.origin.y, r.size.width, r.size.height, end);
    } else if (node->kind == FE_TREE_APPLY) {
      print_arguments(node, depth, end, dot);
    }
  }
  if (dot) x_log("\" ];\n");
  if (!has_children(node->kind)) return;
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) print_1(tree, *fe_tree_node_input(node, i), depth + 1, flags, dot);
}

void print_dot_edges(fe_tree_node_struct *node) {
  if (node == nullptr || (node->flags & FE_TREE_PRINTED)) return;
  node->flags |= FE_TREE_PRINTED;
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) {
    fe_tree_node_struct *child = *fe_tree_node_input(node, i);
    if (child == nullptr) continue;
    x_log(" tn%p -> tn%p;\n", static_cast<void *>(node), static_cast<void *>(child));
    print_dot_edges(child);
  }
}

}  // namespace

const char *fe_tree_kind_name(uint8_t kind) { return kind < FE_TREE_KIND_COUNT ? kKindNames[kind] : nullptr; }

void fe_tree_print(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags) {
  uint32_t mask = tree->print_flags | (tree->context != nullptr ? tree->context->print_tree : 0);
  if (mask & FE_PRINT_DOT) {
    x_log("digraph JX {\n");
    x_log(" edge [dir=back]\n");
    print_clear(tree, root);
    print_1(tree, root, 0, 0, true);
    print_clear(tree, root);
    print_dot_edges(root);
    x_log("}\n");
  }
  if (flags & FE_PRINT_TRACE) {
    if (root != nullptr) root->flags = static_cast<uint8_t>(root->flags & ~FE_TREE_PRINTED);
  } else {
    print_clear(tree, root);
  }
  print_1(tree, root, 0, flags, false);
}

void fe_tree_print_trace(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXRect *rect) {
  x_log("%p: [%g,%g %gx%g] ", static_cast<void *>(tree->context), rect->origin.x, rect->origin.y, rect->size.width,
        rect->size.height);
  if (node != nullptr) node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_PRINTED);
  print_1(tree, node, 0, FE_PRINT_SHORT | FE_PRINT_TRACE, false);
}

void fe_tree_print_header(fe_tree_context_struct *tree, const char *stage) {
  x_log("\n\n** v%d context %p, pass %d, %s **\n\n", tree->version, static_cast<void *>(tree->context),
        fe_render_counter.load(), stage);
}
