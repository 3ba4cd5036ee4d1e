/*
 * Computes a digest for a graph node by feeding its kind, format, parameters and input digests
 * through the MD5 compression function. fe_tree_hash picks the words for each kind, and a small
 * writer collects them into blocks and compresses into the node's own digest field. Inputs are
 * hashed by recursion, so a change deep in the graph reaches the root's digest, while a flag on
 * each node keeps shared subgraphs from being hashed twice. Code that alters a hashed node must
 * clear that flag, or the old digest is returned. Some words are pointer values, so digests mean
 * something only within one process.
 */
#include "image/engine/graph/tree_hash.h"

#include <cstring>

#include "image/engine/image.h"
#include "image/engine/kernel.h"
#include "image/engine/md5.h"
#include "image/engine/nodes/switch_image.h"
#include "image/compiler/ir/program.h"
#include "platform/dizuzi/color.h"

namespace {

// Fills blocks of sixteen words; a full block is compressed before the next
// word is written, and the words of the earlier block stay in place.
struct hash_writer {
  uint32_t *state;
  uint32_t block[16] = {};
  int position = 0;

  void word(uint32_t value) {
    // Compression waits until another word arrives, so a block of exactly sixteen words is left
    // for finish. With 17 words, the first sixteen are compressed here and finish then compresses
    // word 17 followed by words 2 to 16 again.
    if (position == 16) {
      fe_md5_transform(state, block);
      position = 0;
    }
    block[position++] = value;
  }
  void words(const uint32_t *values, int count) {
    for (int i = 0; i < count; i++) word(values[i]);
  }
  // Low half first, then high half, so a 64-bit value takes two words.
  void wide(uint64_t value) {
    word(static_cast<uint32_t>(value));
    word(static_cast<uint32_t>(value >> 32));
  }
  // Hashes the exact bits, so 0.0 and -0.0 give different digests.
  void real(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    wide(bits);
  }
  void pointer(const void *value) { wide(reinterpret_cast<uintptr_t>(value)); }
  void rect(const DXRect &r) {
    real(r.origin.x);
    real(r.origin.y);
    real(r.size.width);
    real(r.size.height);
  }
  void transform(const DXAffineTransform &t) {
    real(t.a);
    real(t.b);
    real(t.c);
    real(t.d);
    real(t.tx);
    real(t.ty);
  }
  void color(const DXColor *color) {
    if (color == nullptr) return;
    const double *components = color->components();
    // Scales to fixed point, so 0.5 becomes 512. The step through a signed integer lets negative
    // components convert too: -0.25 becomes -256 and then its unsigned bit pattern.
    for (size_t i = 0; i < color->componentCount(); i++)
      word(static_cast<uint32_t>(static_cast<int32_t>(components[i] * 1024.0)));
  }
  // A null object still writes four zero words, so the words after it keep their places.
  void object(fe_object_struct *object) {
    uint32_t digest[4] = {};
    if (object != nullptr) fe_object_hash(object, digest);
    words(digest, 4);
  }
  void finish() { fe_md5_transform(state, block); }
};

// Stands in for a whole subgraph with its four-word digest, or zeros for a missing input. The
// recursion ends only because the graph has no cycles.
void input(hash_writer &w, fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  uint32_t digest[4] = {};
  if (node != nullptr) fe_tree_hash(tree, node, digest);
  w.words(digest, 4);
}

void hash_apply(hash_writer &w, fe_tree_context_struct *tree, fe_tree_node_struct *node) {
  fe_kernel_struct *kernel = node->u.apply.kernel;
  w.object(kernel);
  for (int32_t i = 0; i < node->u.apply.count; i++) input(w, tree, node->u.apply.children[i]);
  if (kernel == nullptr) return;
  for (int32_t p = 0; p < kernel->n_params; p++) {
    void *argument = node->u.apply.arguments != nullptr ? node->u.apply.arguments[p] : nullptr;
    const fe_kernel_param_desc &desc = kernel->descriptors[p];
    // An unset argument adds no words at all.
    if (argument == nullptr) continue;
    switch (desc.kind) {
      case 2: {  // vector: four 32-bit values
        uint32_t values[4];
        std::memcpy(values, argument, sizeof values);
        w.words(values, 4);
        break;
      }
      case 3:
        w.color(static_cast<const DXColor *>(argument));
        break;
      case 1:
        w.word(static_cast<const fe_tree_sampler_struct *>(argument)->filter_mode);
        break;
      default:
        break;
    }
  }
  // The transform counts only when the kernel's result can depend on position, so an invariant
  // kernel gets the same digest wherever it is placed. A kernel without a program is treated as
  // dependent.
  const bool invariant = kernel->program != nullptr && (kernel->program->attributes & SL_KERNEL_POSITION_INVARIANT);
  if (node->ctm != nullptr && !invariant) w.transform(*node->ctm);
}

}  // namespace

void fe_tree_hash(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t out[4]) {
  if (!(node->flags & FE_TREE_DIGEST_VALID)) {
    fe_md5_init(node->digest);
    // The writer compresses straight into the node's digest, so the field holds a partial state
    // until finish runs and the flag is set.
    hash_writer w{node->digest};
    // Kind sits in the low byte and format in the next: kind 3 with format 2 gives 0x203.
    w.word(node->kind | static_cast<uint32_t>(node->format) << 8);
    switch (node->kind) {
      case FE_TREE_IMAGE:
        w.object(node->u.image.image);
        break;
      case FE_TREE_BLACK:
        break;
      case FE_TREE_FILL: {
        DXColor *color = node->u.fill.color;
        // The same component values mean different colours in different spaces, so the space is
        // part of the digest.
        w.pointer(color != nullptr ? color->colorSpace() : nullptr);
        w.color(color);
        break;
      }
      case FE_TREE_PROMISE:
        w.pointer(reinterpret_cast<const void *>(node->u.promise.function));
        w.pointer(node->u.promise.argument);
        break;
      case FE_TREE_AFFINE:
        input(w, tree, node->u.affine.input);
        w.transform(node->u.affine.transform);
        break;
      case FE_TREE_EDGE:
        input(w, tree, node->u.edge.input);
        w.rect(node->u.edge.rect);
        w.word(node->u.edge.wrap_mode);
        break;
      case FE_TREE_COLOR:
        input(w, tree, node->u.color.input);
        w.word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->u.color.source)));
        w.word(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(node->u.color.destination)));
        break;
      case FE_TREE_MATRIX:
        input(w, tree, node->u.matrix.input);
        for (int i = 0; i < 12; i++) {
          uint32_t bits = 0;
          // A missing matrix is hashed as twelve zero words.
          if (node->u.matrix.matrix != nullptr) std::memcpy(&bits, &node->u.matrix.matrix[i], sizeof bits);
          w.word(bits);
        }
        break;
      case FE_TREE_CROP:
        input(w, tree, node->u.crop.input);
        w.rect(node->dod);
        break;
      case FE_TREE_DIVX:
      case FE_TREE_DIVY:
        input(w, tree, node->u.div.first);
        input(w, tree, node->u.div.second);
        break;
      case FE_TREE_APPLY:
        hash_apply(w, tree, node);
        break;
      case FE_TREE_OVER:
        for (int32_t i = 0; i < node->u.over.count; i++) input(w, tree, node->u.over.children[i]);
        break;
      case FE_TREE_SWITCH:
        w.object(node->u.switch_.image);
        for (int32_t i = 0; i < node->u.switch_.count; i++) input(w, tree, node->u.switch_.children[i]);
        break;
      default:
        break;
    }
    w.finish();
    node->flags |= FE_TREE_DIGEST_VALID;
  }
  // Passing null for out just makes sure the digest is stored in the node.
  if (out != nullptr) std::memcpy(out, node->digest, sizeof node->digest);
}
