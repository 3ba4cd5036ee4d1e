// A draw's context and tree context, and small builders of graph nodes, for
// the tests of the preparation passes.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/prepare.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/translate/translate.h"
#include "tests/image/engine/engine_test_util.h"

namespace graph_test {

using namespace engine_test;

// Owns the context, the tree context and the source images. The builders return raw node pointers
// made from the tree context, which callers neither free nor use once the Graph is gone.
struct Graph {
  fe_context_struct *context;
  fe_tree_context_struct *tree;
  std::vector<fe_image_struct *> images;
  explicit Graph(fe_params_struct *options = nullptr) : Graph(new_context(options)) {}
  // Takes over the caller's reference to the context, which the destructor releases.
  explicit Graph(fe_context_struct *made) : context(made) {
    tree = fe_tree_context_new(context, 0, nullptr);
    double size[2];
    // The tree gets its own copy of the context's texture limits here, so limits changed on the
    // context later do not reach it.
    fe_context_texture_limits(context, size, &tree->max_texture_bytes);
    tree->max_texture_width = size[0];
    tree->max_texture_height = size[1];
  }
  ~Graph() {
    // The tree goes first, because its nodes were built over the images and the context.
    fe_tree_context_free(tree);
    for (fe_image_struct *image : images) fe_release(image);
    fe_release(context);
  }
  // A copy would free the same tree and release the same references a second time.
  Graph(const Graph &) = delete;
  Graph &operator=(const Graph &) = delete;

  // An IMAGE node of a buffer image of the size, without colour conversion.
  fe_tree_node_struct *image(size_t width, size_t height) {
    // The reference is kept here until the destructor, so the image outlives the node built on it.
    images.push_back(buffer_image(width, height));
    return fe_tree_new_image(tree, images.back(), nullptr);
  }
  fe_tree_node_struct *affine(fe_tree_node_struct *input, DXAffineTransform t) {
    fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_AFFINE, nullptr);
    node->format = input->format;
    node->u.affine.input = input;
    node->u.affine.transform = t;
    // Comes last because it is handed only the node, so the input and transform must already be
    // stored there.
    fe_tree_node_set_affine_DOD(tree, node);
    return node;
  }
  fe_tree_node_struct *crop(fe_tree_node_struct *input, DXRect rect) {
    fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_CROP, input);
    // The domain is the rectangle as given, not its intersection with the input's: a crop wider
    // than its input keeps the full width.
    node->dod = rect;
    node->u.crop.input = input;
    node->u.crop.rect = rect;
    return node;
  }
  // An APPLY of the kernel over the children, with point-sampled sampler
  // records for the sampler parameters.
  fe_tree_node_struct *apply(fe_kernel_struct *kernel, std::vector<fe_tree_node_struct *> children,
                             uint8_t filter = 1) {
    fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_APPLY, nullptr);
    node->format = FE_FORMAT_RGBA_8;
    // Takes the first child's domain, not the union of them all; a kernel without children gets
    // the infinite one.
    node->dod = children.empty() ? DXRectInfinite : children[0]->dod;
    node->u.apply.kernel = kernel;
    node->u.apply.count = static_cast<int32_t>(children.size());
    // The extra slot keeps the request above zero bytes when there are no children; count does not
    // include it.
    node->u.apply.children = static_cast<fe_tree_node_struct **>(
        fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * (children.size() + 1)));
    for (size_t i = 0; i < children.size(); i++) node->u.apply.children[i] = children[i];
    int32_t n = kernel->n_params;
    node->u.apply.arguments = static_cast<void **>(fe_tree_alloc(tree, sizeof(void *) * (n > 0 ? n : 1)));
    for (int32_t i = 0; i < n; i++) {
      // The sampler number comes from the descriptor, not from the position i, since other
      // parameters may stand between samplers. For kTint, argument 0 becomes a sampler record and
      // argument 1 the vector (1, 1, 1, 1).
      if (kernel->descriptors[i].kind == FE_PARAM_SAMPLER)
        node->u.apply.arguments[i] =
            fe_tree_sampler_new(tree, nullptr, nullptr, nullptr, nullptr, kernel->descriptors[i].index, filter);
      else
        node->u.apply.arguments[i] = fe_tree_new_vector(tree, 1, 1, 1, 1);
    }
    return node;
  }
  fe_tree_node_struct *over(std::vector<fe_tree_node_struct *> children) {
    // Unlike the other builders, this sets neither format nor domain, so a test that depends on
    // them must fill them in.
    fe_tree_node_struct *node = fe_tree_node_new(tree, FE_TREE_OVER, nullptr);
    node->u.over.count = static_cast<int32_t>(children.size());
    node->u.over.children = static_cast<fe_tree_node_struct **>(
        fe_tree_alloc(tree, sizeof(fe_tree_node_struct *) * (children.size() + 1)));
    for (size_t i = 0; i < children.size(); i++) node->u.over.children[i] = children[i];
    return node;
  }
};

// A kernel made from the text, released at the end of the scope.
struct Kernel {
  // Graph::apply stores this pointer without retaining it, so the Kernel has to outlive every use
  // of the node.
  fe_kernel_struct *k;
  explicit Kernel(const char *text) : k(fe_kernel_new_with_string(text, 0)) {}
  ~Kernel() { fe_release(k); }
  Kernel(const Kernel &) = delete;
  Kernel &operator=(const Kernel &) = delete;
  fe_kernel_struct *get() const { return k; }
};

// A one-sampler kernel read at the output position.
inline const char *const kTint =
    "##kernel tint\n"
    "##params sampler#0:src vec4#0:amount\n"
    "##attributes position_invariant preserves_opacity\n"
    "##direct_texunits 0x1\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, r0, program.local[0];\n"
    "END\n";

inline const char *kernel_name(const fe_tree_node_struct *node) {
  // The kind is tested before the union is read, and other nodes give an empty string rather than
  // null, so the result can be compared directly.
  return node->kind == FE_TREE_APPLY ? fe_kernel_name(node->u.apply.kernel) : "";
}

inline std::string printed(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags = 0) {
  // The print goes to stderr, so it is captured around the call; GoogleTest allows one such
  // capture at a time, so a caller must not already hold one.
  testing::internal::CaptureStderr();
  fe_tree_print(tree, root, flags);
  return testing::internal::GetCapturedStderr();
}

}  // namespace graph_test
