// Colour matching: a COLOR node replaced by kernels from the platform's
// colour transform, either a chain of tone curves and matrices or a
// colour-cube lookup, optionally between gamma steps.

#include <cmath>
#include <cstring>

#include "image/engine/color/color_cache.h"
#include "image/engine/color/color_kernels.h"
#include "image/engine/context.h"
#include "image/engine/direct_format.h"
#include "image/engine/format.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/params.h"
#include "image/engine/translate/translate.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/null.h"
#include "platform/razador/string.h"

namespace {

// An absolute difference: curve and matrix values closer than this count as equal, which lets
// needless nodes be left out.
constexpr float kTolerance = 0.001f;

// Pending tone curves, one component per channel: Y = (aX + b)^g + e for
// X >= d, cX + f below.
struct color_state {
  // Bit i is set while channel i has a curve waiting, so 5 means channels 0 and 2.
  uint32_t mask;
  float g[4], a[4], b[4], c[4], d[4], e[4], f[4];
};

// Gives the three colour channels the identity curve, (1X + 0)^1 + 0, so a channel without a curve
// passes through a shared node unchanged. The fourth component stays 0.
void state_init(color_state *s) {
  std::memset(s, 0, sizeof *s);
  for (int i = 0; i < 3; i++) s->g[i] = s->a[i] = s->c[i] = 1;
}

bool near(float x, float y) { return std::fabs(x - y) < kTolerance; }

template <class F>
bool all3(F f) {
  return f(0) && f(1) && f(2);
}
template <class F>
bool any3(F f) {
  return f(0) || f(1) || f(2);
}

// The X at which aX + b reaches zero: a = 0.5 and b = -0.1 give 0.2.
float break_of(const color_state &s, int i) { return s.a[i] != 0 ? -s.b[i] / s.a[i] : 0; }

// The pending curves as one kernel node over current.
fe_tree_node_struct *state_flush(fe_tree_context_struct *tree, const fe_tree_node_struct *color,
                                 fe_tree_node_struct *current, uint32_t format, color_state *s) {
  // Below this the cheapest kernel that still expresses all three channels is chosen, since one
  // node serves them together.
  if (s->mask == 0) return current;
  int32_t kernel = -1;
  bool d_zero = all3([&](int i) { return near(s->d[i], 0); });
  bool c_zero = all3([&](int i) { return near(s->c[i], 0); });
  bool simple = false;
  // Here the curve starts where its base is zero, and the part below is either flat or begins at
  // zero, so a single offset per channel describes it. With a = 0.9, b = 0.1, c = 0 and e = f =
  // 0.05, d is -0.111 and the offset 0.05 is all that remains besides g, a and b.
  if ((d_zero || c_zero) && all3([&](int i) { return near(s->e[i], s->f[i]) && near(s->d[i], break_of(*s, i)); })) {
    // The offset moves into c's place, because vectors are passed in the fixed order g, a, b, c,
    // d, e, f and a kernel takes a leading run of them.
    for (int i = 0; i < 3; i++) s->c[i] = s->f[i];
    if (any3([&](int i) { return !near(s->c[i], 0); }))
      kernel = FE_COLOR_CURVE2;
    else
      simple = true;
  }
  // Separate offsets need all seven vectors. Without them, a real linear part, such as c = 0.077
  // below d = 0.04, still needs c and d.
  if (kernel < 0 && !simple) {
    if (any3([&](int i) { return !near(s->e[i], 0) || !near(s->f[i], 0); }))
      kernel = FE_COLOR_CURVE4;
    else if ((any3([&](int i) { return !near(s->d[i], 0); }) && any3([&](int i) { return !near(s->c[i], 0); })) ||
             any3([&](int i) { return !near(s->d[i], break_of(*s, i)); }))
      kernel = FE_COLOR_CURVE3;
  }
  if (kernel < 0) {
    if (any3([&](int i) { return !near(s->a[i], 1) || !near(s->b[i], 0); }))
      kernel = FE_COLOR_CURVE1;
    else if (any3([&](int i) { return !near(s->g[i], 1); }))
      kernel = FE_COLOR_GAMMA;
  }
  // Each parameter that matters is within tolerance of the identity, so no node is made; the state
  // is reset so that later curves start afresh.
  if (kernel < 0) {
    state_init(s);
    return current;
  }
  // Vector counts indexed by the kernel constant, so the table must stay in step with the
  // numbering of those constants.
  static const int kVectors[] = {1, 3, 4, 5, 7};
  int n = kVectors[kernel];
  const float *vectors[7] = {s->g, s->a, s->b, s->c, s->d, s->e, s->f};
  fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_APPLY, color);
  node->format = static_cast<uint8_t>(format);
  node->flags = static_cast<uint8_t>(color->flags & FE_TREE_OPAQUE);
  node->u.apply.kernel = fe_color_kernel(kernel);
  node->u.apply.count = 1;
  node->u.apply.children = static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *)));
  node->u.apply.children[0] = current;
  // Arguments are numbered after the children: with one child, the vectors start at slot 1.
  node->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * static_cast<size_t>(n + 1)));
  for (int k = 0; k < n; k++) {
    const float *v = vectors[k];
    node->u.apply.arguments[k + 1] = fe_tree_new_vector(tree, v[0], v[1], v[2], v[3]);
  }
  state_init(s);
  return node;
}

bool identity_matrix(const float m[12]) {
  static const float identity[12] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0};
  for (int i = 0; i < 12; i++)
    if (!near(m[i], identity[i])) return false;
  return true;
}

// Gathers curves on different channels into one node and flushes only when order matters. Curves
// on channels 0, 1 and 2, a matrix, then three more curves become three nodes: curve, matrix,
// curve.
fe_tree_node_struct *parametric_chain(fe_tree_context_struct *tree, const fe_tree_node_struct *color,
                                      fe_tree_node_struct *current, const DXColorCodeFragment *fragment) {
  color_state s;
  state_init(&s);
  uint32_t format = color->format;
  for (uint64_t k = 0; k < fragment->step_count; k++) {
    const DXColorCodeFragmentStep &step = fragment->steps[k];
    if (step.tag == kDXColorCodeFragmentMatrix) {
      // Skipped before the flush, so curves on different channels on either side can still share a
      // node.
      if (identity_matrix(step.matrix)) continue;
      // A matrix mixes channels, so the waiting curves must be applied before it.
      current = state_flush(tree, color, current, format, &s);
      current = fe_tree_new_matrix(tree, current, step.matrix);
      current->ctm = color->ctm;
      continue;
    }
    uint32_t c = step.curve.channel;
    if (c > 2 || step.tag > 4) continue;
    // A second curve on the same channel works on the result of the first and can't overwrite it.
    if (s.mask & (1u << c)) current = state_flush(tree, color, current, format, &s);
    const float *p = step.curve.params;
    s.g[c] = p[0];
    if (step.tag >= 1) {
      s.a[c] = p[1];
      s.b[c] = p[2];
    }
    // Tag 0 sets only the exponent. Tags 1 and 2 are flat below the point where aX + b is zero,
    // tag 2 adding p[3] throughout; tags 3 and 4 bring their own slope and break, tag 4 also two
    // offsets. Fields not set here still hold the identity, as the channel had no curve waiting.
    switch (step.tag) {
      case 1:
      case 2:
        s.c[c] = 0;
        s.d[c] = p[1] != 0 ? -p[2] / p[1] : 0;
        if (step.tag == 2) s.e[c] = s.f[c] = p[3];
        break;
      case 3:
      case 4:
        s.c[c] = p[3];
        s.d[c] = p[4];
        if (step.tag == 4) {
          s.e[c] = p[5];
          s.f[c] = p[6];
        }
        break;
      default:
        break;
    }
    s.mask |= 1u << c;
  }
  // Curves after the last matrix are still waiting at this point.
  return state_flush(tree, color, current, format, &s);
}

DXColorSpace *device_rgb() {
  // Leaked on purpose to keep one address for the whole process: cache entries are matched by
  // pointer, so a new object on each call would miss every time.
  static DXColorSpace *space = DXColorSpaceCreateDeviceRGB().leak();
  return space;
}

// The cube of the fragment as a buffer image that is not colour matched
// itself, or null.
fe_image_struct *cube_image(const DXColorCodeFragment *fragment) {
  int32_t texture = DXColorCodeFragmentGetTextureFormat(fragment);
  size_t g = DXColorCodeFragmentGetTextureGridPoints(fragment);
  const void *data = DXColorCodeFragmentGetTextureData(fragment);
  size_t bits, info;
  switch (texture) {
    case 0:
      bits = 8, info = kDXImageAlphaPremultipliedLast;
      break;
    case 1:
      bits = 16, info = kDXImageAlphaPremultipliedLast | kDXBitmapByteOrder16Little;
      break;
    case 2:
      bits = 32, info = kDXImageAlphaPremultipliedLast | kDXBitmapFloatComponents | kDXBitmapByteOrder32Little;
      break;
    default:
      return nullptr;
  }
  if (g < 2 || data == nullptr) return nullptr;
  // Four components of bits / 8 bytes make bits / 2 bytes a pixel. A grid of 64 at 8 bits has rows
  // of 256 bytes and 64 * 64 rows, 1048576 bytes in all.
  size_t rowbytes = g * bits / 2;
  // Copying the data lets the caller release the fragment while the image lives on.
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(data, rowbytes * g * g);
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  // The cube's slices are stacked downwards, so a grid of 64 becomes an image 64 wide and 4096
  // high.
  Ref<DXImage> image = DXImageCreate(g, g * g, bits, bits * 4, rowbytes, rgb.get(), static_cast<uint32_t>(info),
                                     provider.get(), nullptr, false, kDXRenderingIntentDefault);
  if (!image) return nullptr;
  Ref<MRString> space_key = MRString::stringWithUTF8String("color_space");
  Ref<MRString> flipped_key = MRString::stringWithUTF8String("flipped");
  Ref<MRString> roi_key = MRString::stringWithUTF8String("infinite_roi");
  Ref<MRString> no = MRString::stringWithUTF8String("no"), yes = MRString::stringWithUTF8String("yes");
  fe_params_struct options;
  fe_params_init(&options);
  fe_params_add(&options, space_key.get(), MRNull::null());
  fe_params_add(&options, flipped_key.get(), no.get());
  fe_params_add(&options, roi_key.get(), yes.get());
  fe_image_struct *made = fe_image_new(image.get(), &options);
  fe_params_free(&options);
  return made;
}

const fe_color_realisation *cube_realisation(fe_tree_context_struct *tree, fe_color_xform *entry, DXColorSpace *source,
                                             DXColorSpace *destination, bool parametric) {
  // The size doubles as the realisation's kind. It is at least 2, so it can't be confused with
  // kind 0, the parametric one.
  int32_t n = tree->context->color_cube_size > 1 ? tree->context->color_cube_size : 64;
  if (const fe_color_realisation *found = fe_color_xform_find(entry, n)) return found;
  float in_gamma = 1, out_gamma = 1;
  // The working space is swapped for generic_rgb_2_0, and the gamma recorded here makes up for it
  // in a step before or after the cube. Only the local pointers change; the entry stays filed
  // under the original spaces.
  if (parametric && tree->version >= 3) {
    DXColorSpace *working = fe_default_working_color_space();
    if (DXColorSpaceEqualToColorSpace(source, working)) {
      source = generic_rgb_2_0();
      in_gamma = 0.5f;
    }
    if (DXColorSpaceEqualToColorSpace(destination, working)) {
      destination = generic_rgb_2_0();
      out_gamma = 2.0f;
    }
  }
  DXColorTransform *transform = fe_tree_color_lookup_transform(destination);
  DXColorCodeFragment *fragment =
      transform != nullptr ? DXColorTransformCreateCodeFragment(transform, source, nullptr, false, nullptr, n) : nullptr;
  fe_image_struct *image = fragment != nullptr ? cube_image(fragment) : nullptr;
  DXColorCodeFragmentRelease(fragment);
  // Failures aren't stored, so the next node with this key tries again.
  if (image == nullptr) return nullptr;
  // The entry takes over the image's reference and releases it when it is destroyed.
  return fe_color_xform_add(entry, fe_color_realisation{n, in_gamma, out_gamma, nullptr, image});
}

fe_tree_node_struct *cube_chain(fe_tree_context_struct *tree, const fe_tree_node_struct *color,
                                fe_tree_node_struct *current, fe_image_struct *cube) {
  fe_tree_node_struct *table = fe_tree_new_image(tree, cube, nullptr);
  if (table == nullptr) return current;
  table->clear_state = 2;
  // The tree gets a reference of its own, because the cache may drop the entry, and with it the
  // cube, while the tree is still in use.
  fe_tree_context_mark(tree, fe_retain(cube));
  float n = static_cast<float>(cube->extent.size.width);
  fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_APPLY, current);
  node->format = color->format;
  node->flags = static_cast<uint8_t>(color->flags & FE_TREE_OPAQUE);
  node->u.apply.kernel = fe_color_kernel(FE_COLOR_CUBE);
  node->u.apply.count = 2;
  node->u.apply.children =
      static_cast<fe_tree_node_struct **>(fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * 2));
  node->u.apply.children[0] = current;
  node->u.apply.children[1] = table;
  node->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * 3));
  // Scale and offset map 0 to 1 onto the centres of the first and last texels. For n = 64, 0 goes
  // to 0.5 / 64 and 1 to 63.5 / 64. Two children come first, so the vector sits in slot 2.
  node->u.apply.arguments[2] = fe_tree_new_vector(tree, (n - 1) / n, 0.5f / n, 0, 0);
  return node;
}

}  // namespace

// Rewrites the node in place, so whatever points to it sees the result. It prefers a parametric
// realisation, falls back to a cube, and becomes its plain input when no matching is possible or
// needed.
void fe_tree_expand_color(fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  DXColorSpace *source = node->u.color.source, *destination = node->u.color.destination;
  fe_tree_node_struct *input = node->u.color.input;
  DXColorSpaceModel model = DXColorSpaceGetModel(source);
  if (model == kDXColorSpaceModelMonochrome && fe_color_space_type(source) == 0)
    source = device_rgb();
  else if (model != kDXColorSpaceModelRGB)
    source = nullptr;
  if (source == nullptr || destination == nullptr || tree->context == nullptr) {
    fe_tree_node_become(node, input);
    return;
  }
  // Held to the end, because entry and realisation point into the caches and another thread's
  // lookup could delete them. The mutex isn't recursive, so nothing called from here may lock it
  // again.
  std::lock_guard<std::mutex> lock(tree_color_mutex());
  fe_color_xform *entry = fe_color_xform_lookup(source, destination, tree->version);
  bool parametric = (tree->context->flags & FE_CONTEXT_PARAMETRIC_COLOR_MATCHING) != 0;
  const fe_color_realisation *realisation = nullptr;
  if (parametric) {
    realisation = fe_color_xform_find(entry, 0);
    if (realisation == nullptr) {
      DXColorTransform *transform = fe_tree_color_lookup_transform(destination);
      // Nothing is stored in this case, so the entry stays without a realisation and the question
      // is asked again next time.
      if (transform != nullptr && !DXColorTransformConvertRequired(transform, source, nullptr)) {
        fe_tree_node_become(node, input);
        return;
      }
      DXColorCodeFragment *fragment =
          transform != nullptr ? DXColorTransformCreateCodeFragment(transform, source, nullptr, true, nullptr, 0)
                               : nullptr;
      if (fragment != nullptr) realisation = fe_color_xform_add(entry, fe_color_realisation{0, 1, 1, fragment, nullptr});
    }
  }
  // Reached when parametric matching is off or gave no fragment.
  if (realisation == nullptr) realisation = cube_realisation(tree, entry, source, destination, parametric);
  if (realisation == nullptr) {
    fe_tree_node_become(node, input);
    return;
  }
  fe_tree_node_struct *current = input;
  // The gamma steps must enclose the matching itself; a parametric realisation has 1 for both and
  // gets neither.
  if (realisation->input_gamma != 1) current = tree_new_gamma(tree, current, node->format, realisation->input_gamma);
  if (realisation->kind == 0)
    current = parametric_chain(tree, node, current, realisation->fragment);
  else
    current = cube_chain(tree, node, current, realisation->cube);
  if (realisation->output_gamma != 1) current = tree_new_gamma(tree, current, node->format, realisation->output_gamma);
  fe_tree_node_become(node, current);
}
