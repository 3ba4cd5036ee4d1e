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

#include <cstdarg>
#include <string>

namespace {

// Where printouts go: the log stream, or the string being built by
// fe_tree_print_to_string on this thread.
thread_local std::string *t_capture = nullptr;

// Output goes to the log when no capture is set on this thread; otherwise it is appended to the
// captured string. The format attribute makes the compiler check the arguments of each call
// against its format string.
__attribute__((format(printf, 1, 2))) void tree_out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (t_capture == nullptr) {
    x_logv(format, args);
  } else {
    va_list copy;
    va_copy(copy, args);
    // Measuring uses up a va_list, so it runs on a copy and leaves args fresh for the real
    // formatting below. A negative result (a formatting error) or zero appends nothing.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n > 0) {
      size_t at = t_capture->size();
      // vsnprintf also writes a terminating null, so the string is grown by one byte too many and
      // then trimmed. With 10 characters held and n = 3, it grows to 14 and ends at 13.
      t_capture->resize(at + static_cast<size_t>(n) + 1);
      std::vsnprintf(t_capture->data() + at, static_cast<size_t>(n) + 1, format, args);
      t_capture->resize(at + static_cast<size_t>(n));
    }
  }
  va_end(args);
}

}  // namespace

namespace {

// Indexed directly by node kind, so the order must follow the FE_TREE_ kind values. An entry too
// many fails to compile, but a missing one would silently leave a null pointer at the end.
const char *const kKindNames[FE_TREE_KIND_COUNT] = {
    "IMAGE", "BLACK", "FILL", "PROMISE", "AFFINE", "EDGE", "COLOR", "MATRIX", "CROP", "DIVX", "DIVY", "APPLY", "OVER",
    "SWITCH",
};

// Node attributes for the dot output, in the same order as kKindNames. print_1 puts them between
// "style=filled, " and the next comma, so an entry carries no trailing comma.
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
  for (int i = 0; i < count; i++) tree_out("%c", c);
}

const char *wrap_name(uint32_t mode) {
  switch (mode) {
    case 1: return "black";
    case 2: return "clamp";
    case 3: return "periodic";
    default: return "unknown";
  }
}

// The lead separates the rectangle from what precedes it: a space in text, an escaped line break
// in a dot label. An empty rectangle prints as "DOD nil" instead of its numbers.
void print_rect(const char *lead, const char *label, const DXRect &r) {
  if (DXRectIsEmpty(r))
    tree_out("%s%s nil", lead, label);
  else
    tree_out("%s%s [%g,%g %gx%g]", lead, label, r.origin.x, r.origin.y, r.size.width, r.size.height);
}

void print_object(const MRObject *object) {
  if (object == nullptr) {
    tree_out("(null)");
    return;
  }
  // The reference must stay in scope until the text is printed, since chars may point into the
  // string it holds.
  Ref<MRString> text = object->description();
  const char *chars = text ? text->UTF8String() : nullptr;
  tree_out("%s", chars != nullptr ? chars : "?");
}

void *clear_printed(fe_tree_context_struct *, fe_tree_node_struct *node, void *value) {
  node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_PRINTED);
  return value;
}

// Both print_1 and print_dot_edges mark nodes as they go and stop at marked ones, so marks left by
// an earlier pass would cut the next one short.
void print_clear(fe_tree_context_struct *tree, fe_tree_node_struct *root) {
  fe_tree_node_walk(tree, root, nullptr, clear_printed, nullptr);
}

// print_1 descends only into these kinds; a kind left out is printed as a leaf. print_dot_edges
// does not ask here and relies on the input count alone.
bool has_children(uint8_t kind) {
  switch (kind) {
    case FE_TREE_AFFINE: case FE_TREE_EDGE: case FE_TREE_COLOR: case FE_TREE_MATRIX: case FE_TREE_CROP:
    case FE_TREE_DIVX: case FE_TREE_DIVY: case FE_TREE_APPLY: case FE_TREE_OVER: case FE_TREE_SWITCH:
      return true;
    default:
      return false;
  }
}

// The descriptor at index i decides how argument i is cast, so the two arrays must run in parallel
// for n_params entries. A null argument is skipped without output.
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
      tree_out(" vec %g %g %g %g%s", v[0], v[1], v[2], v[3], end);
    } else if (kind == FE_PARAM_COLOR) {
      auto *color = static_cast<DXColor *>(argument);
      tree_out(" color");
      for (size_t c = 0; c < color->componentCount(); c++) tree_out(" %g", color->components()[c]);
      tree_out("%s", end);
    } else if (kind == FE_PARAM_SAMPLER) {
      auto *record = static_cast<fe_tree_sampler_struct *>(argument);
      tree_out(" sampler uid %d filtering:", record->index);
      if (record->filter_mode == 2)
        tree_out("linear%s", end);
      else if (record->filter_mode == 3)
        tree_out("nearest%s", end);
      else if (record->filter_mode == 1)
        tree_out("point%s", end);
    }
  }
}

// Prints a node and then its inputs, depth first. The node is marked before the descent, so a node
// shared by several parents is described once. In text, each level indents by one space and detail
// lines by five more.
void print_1(fe_tree_context_struct *tree, fe_tree_node_struct *node, int depth, uint32_t flags, bool dot) {
  // In dot output the line end is a backslash followed by n, which the layout tool turns into a
  // line break inside the quoted label; text gets a real newline.
  const char *end = dot ? "\\n" : "\n";
  if (node == nullptr) {
    if (!dot) {
      print_chars(' ', depth);
      tree_out("(null)\n");
    }
    return;
  }
  if (dot) {
    // Nothing is needed for a repeat visit in dot output, because print_dot_edges writes the links
    // separately, naming nodes by address.
    if (node->flags & FE_TREE_PRINTED) return;
    tree_out(" tn%p [ style=filled, %s, ", static_cast<void *>(node),
          node->kind < FE_TREE_KIND_COUNT ? kDotStyles[node->kind] : "");
    // The region of interest is scaled to the drawn size: 200 by 100 gives width=1 and height=0.5.
    // Infinite and empty regions have no usable size, so the layout tool chooses one.
    if ((tree->print_flags & FE_PRINT_DOT_SIZES) && !DXRectIsInfinite(node->roi) && !DXRectIsEmpty(node->roi))
      tree_out(" height=%g, width=%g, ", 0.005 * node->roi.size.height, 0.005 * node->roi.size.width);
    tree_out("label=\"");
  } else {
    print_chars(' ', depth);
    // A node met again takes a single line and its inputs are not repeated. With a positive
    // sequence number that line is "#7", say, matching the " #7" at the end of the node's first
    // line.
    if (node->flags & FE_TREE_PRINTED) {
      if (node->sequence > 0)
        tree_out("#%d%s", node->sequence, end);
      else
        tree_out("%p%s", static_cast<void *>(node), end);
      return;
    }
  }
  node->flags |= FE_TREE_PRINTED;
  tree_out("%s", node->kind < FE_TREE_KIND_COUNT ? kKindNames[node->kind] : "?");
  switch (node->kind) {
    case FE_TREE_IMAGE: {
      fe_image_struct *image = node->u.image.image;
      // Steps back over the bytes reserved in front of the node to the start of its block, the
      // address that image descriptions print too. With 24 bytes reserved, a node at 0x1018 prints
      // as 0x1000.
      const void *start =
          image != nullptr ? reinterpret_cast<const char *>(image) - fe_type_reserve(image->type) : nullptr;
      tree_out(" JXImage:%p", start);
      if (dot) tree_out("\\n");
      break;
    }
    case FE_TREE_PROMISE:
      tree_out(" [%p %p]", reinterpret_cast<void *>(node->u.promise.function), node->u.promise.argument);
      break;
    case FE_TREE_AFFINE: {
      const DXAffineTransform &t = node->u.affine.transform;
      tree_out(" [%g %g %g %g %g %g]", t.a, t.b, t.c, t.d, t.tx, t.ty);
      break;
    }
    case FE_TREE_EDGE: {
      const DXRect &r = node->u.edge.rect;
      tree_out(" %s [%g,%g %gx%g]", wrap_name(node->u.edge.wrap_mode), r.origin.x, r.origin.y, r.size.width,
            r.size.height);
      break;
    }
    case FE_TREE_MATRIX: {
      // The matrix is read as three rows of four floats. The first three columns are printed
      // together, then the fourth column (elements 3, 7 and 11) in brackets of its own.
      const float *m = node->u.matrix.matrix;
      tree_out(" [%g %g %g %g %g %g %g %g %g] [%g %g %g]", m[0], m[1], m[2], m[4], m[5], m[6], m[8], m[9], m[10], m[3],
            m[7], m[11]);
      break;
    }
    case FE_TREE_APPLY: {
      const char *name = fe_kernel_name(node->u.apply.kernel);
      tree_out(" %s", name != nullptr ? name : "(unnamed)");
      break;
    }
    default:
      break;
  }
  bool short_form = (flags & FE_PRINT_SHORT) != 0;
  const char *lead = dot ? end : " ";
  // An infinite domain is left out, so a full-form line without DOD means infinite, not unknown.
  // The star tells that the node also has a domain region.
  if (!short_form && !DXRectIsInfinite(node->dod)) {
    print_rect(lead, "DOD", node->dod);
    if (node->domain_region != nullptr) tree_out("*");
  }
  if (node->flags & FE_TREE_OPAQUE) tree_out(" opaque");
  if (!short_form && !DXRectIsInfinite(node->roi)) print_rect(lead, "ROI", node->roi);
  if (node->format != 0) {
    const char *name = fe_format_name(node->format);
    tree_out(" %s", name != nullptr ? name : "?");
  }
  if (node->sequence > 0) tree_out(" #%d", node->sequence);
  tree_out("%s", end);
  // This comes before the short-form return, so hashes can be printed in short form as well.
  if (flags & FE_PRINT_HASH) {
    if (!dot) print_chars(' ', depth + 5);
    tree_out(" HASH %08x %08x %08x %08x%s", node->digest[0], node->digest[1], node->digest[2], node->digest[3], end);
  }
  // Short form ends here, without details or inputs, but a dot label that was opened must still be
  // closed.
  if (short_form) {
    if (dot) tree_out("\" ];\n");
    return;
  }
  if ((flags & FE_PRINT_DETAILS) && node->ctm != nullptr) {
    if (!dot) print_chars(' ', depth + 5);
    const DXAffineTransform &t = *node->ctm;
    tree_out(" CTM [%.2g %.2g %.2g %.2g %.5g %.5g]%s", t.a, t.b, t.c, t.d, t.tx, t.ty, end);
  }
  if (flags & FE_PRINT_DETAILS) {
    if (node->kind == FE_TREE_COLOR) {
      if (!dot) print_chars(' ', depth + 5);
      tree_out("dst ");
      print_object(node->u.color.destination);
      tree_out("%s", end);
      if (!dot) print_chars(' ', depth + 5);
      tree_out("src ");
      print_object(node->u.color.source);
      tree_out("%s", end);
    } else if (node->kind == FE_TREE_CROP) {
      if (!dot) print_chars(' ', depth + 5);
      const DXRect &r = node->u.crop.rect;
      tree_out("crop [%g,%g %gx%g]%s", r.origin.x, r.origin.y, r.size.width, r.size.height, end);
    } else if (node->kind == FE_TREE_APPLY) {
      print_arguments(node, depth, end, dot);
    }
  }
  // The node's statement has to be finished before the inputs are visited, since each of them
  // writes a statement of its own.
  if (dot) tree_out("\" ];\n");
  if (!has_children(node->kind)) return;
  int32_t n = fe_tree_node_input_count(node);
  // The input function gives the address of the slot, hence the dereference. An empty slot prints
  // "(null)" in text and nothing in dot output.
  for (int32_t i = 0; i < n; i++) print_1(tree, *fe_tree_node_input(node, i), depth + 1, flags, dot);
}

// The edge is written before the descent, so an edge to a node already visited still appears while
// that node's own edges are not repeated. If A uses B and C, and both use D, the output is A-B,
// B-D, A-C, C-D.
void print_dot_edges(fe_tree_node_struct *node) {
  if (node == nullptr || (node->flags & FE_TREE_PRINTED)) return;
  node->flags |= FE_TREE_PRINTED;
  int32_t n = fe_tree_node_input_count(node);
  for (int32_t i = 0; i < n; i++) {
    fe_tree_node_struct *child = *fe_tree_node_input(node, i);
    if (child == nullptr) continue;
    tree_out(" tn%p -> tn%p;\n", static_cast<void *>(node), static_cast<void *>(child));
    print_dot_edges(child);
  }
}

}  // namespace

const char *fe_tree_kind_name(uint8_t kind) { return kind < FE_TREE_KIND_COUNT ? kKindNames[kind] : nullptr; }

// The dot graph is governed by the print flags of the tree and its context, the text by the flags
// argument. When dot is on, the graph comes first and the text follows it.
void fe_tree_print(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags) {
  uint32_t mask = tree->print_flags | (tree->context != nullptr ? tree->context->print_tree : 0);
  if (mask & FE_PRINT_DOT) {
    tree_out("digraph JX {\n");
    // Edges are written from parent to input; dir=back puts the arrowhead at the parent, so arrows
    // point the way the image data flows.
    tree_out(" edge [dir=back]\n");
    print_clear(tree, root);
    print_1(tree, root, 0, 0, true);
    // The node pass has just marked the graph; without this second clearing the edge pass would
    // stop at the root.
    print_clear(tree, root);
    print_dot_edges(root);
    tree_out("}\n");
  }
  // A trace unmarks only the root, so parts of the graph that still carry marks from an earlier
  // printout shrink to reference lines.
  if (flags & FE_PRINT_TRACE) {
    if (root != nullptr) root->flags = static_cast<uint8_t>(root->flags & ~FE_TREE_PRINTED);
  } else {
    print_clear(tree, root);
  }
  print_1(tree, root, 0, flags, false);
}

void fe_tree_print_trace(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXRect *rect) {
  tree_out("%p: [%g,%g %gx%g] ", static_cast<void *>(tree->context), rect->origin.x, rect->origin.y, rect->size.width,
        rect->size.height);
  // Short form never reaches the inputs, so only this node's mark needs clearing. Its line
  // continues the one begun with the rectangle.
  if (node != nullptr) node->flags = static_cast<uint8_t>(node->flags & ~FE_TREE_PRINTED);
  print_1(tree, node, 0, FE_PRINT_SHORT | FE_PRINT_TRACE, false);
}

void fe_tree_print_header(fe_tree_context_struct *tree, const char *stage) {
  tree_out("\n\n** v%d context %p, pass %d, %s **\n\n", tree->version, static_cast<void *>(tree->context),
        fe_render_counter.load(), stage);
}

std::string fe_tree_print_to_string(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags) {
  std::string text;
  // The previous target is restored afterwards, so a capture may run inside another. The pointer
  // is per thread, so printing on other threads is not drawn into this string.
  std::string *saved = t_capture;
  t_capture = &text;
  fe_tree_print(tree, root, flags);
  t_capture = saved;
  return text;
}
