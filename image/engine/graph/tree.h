#ifndef HELVIN_IMAGE_ENGINE_GRAPH_TREE_H
#define HELVIN_IMAGE_ENGINE_GRAPH_TREE_H

#include <cstdint>
#include <string>

#include "image/engine/shape.h"
#include "helvin/DXGeometry.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/server/bounding_shape.h"
#include "toolkit/heap.h"
#include "toolkit/list.h"

// The render graph of one draw: a tree context owning an arena heap, and
// the tree nodes allocated from it. Nodes form a directed acyclic graph:
// images and samplers used several times are translated once per draw.

class MRObject;
struct fe_buffer_struct;
struct fe_context_struct;
struct fe_image_struct;
struct fe_kernel_struct;
struct fe_object_struct;
struct fe_switch_struct;
struct fe_tree_node_struct;
struct fe_tree_context_struct;

enum fe_tree_node_kind : uint8_t {
  FE_TREE_IMAGE = 0,
  FE_TREE_BLACK = 1,
  FE_TREE_FILL = 2,
  FE_TREE_PROMISE = 3,
  FE_TREE_AFFINE = 4,
  FE_TREE_EDGE = 5,
  FE_TREE_COLOR = 6,
  FE_TREE_MATRIX = 7,
  FE_TREE_CROP = 8,
  FE_TREE_DIVX = 9,
  FE_TREE_DIVY = 10,
  FE_TREE_APPLY = 11,
  FE_TREE_OVER = 12,
  FE_TREE_SWITCH = 13,
};
constexpr int FE_TREE_KIND_COUNT = 14;

// Node flags.
enum : uint8_t {
  FE_TREE_DIGEST_VALID = 1,
  FE_TREE_INFINITE_ROI = 2,
  FE_TREE_OPAQUE = 4,
  FE_TREE_PREMULTIPLIED = 8,  // a premultiply kernel was inserted above an unpremultiplied image
  FE_TREE_PRINTED = 16,
  FE_TREE_DETACHED = 32,  // changed for one consumer: not to be reused from a node cache
  FE_TREE_NO_CACHE = 64,
  FE_TREE_VISITED = 128,
};

// The print flags of a tree context (and of the context's "print_tree").
enum : uint32_t {
  FE_PRINT_RENDER = 1,
  FE_PRINT_INITIAL = 2,
  FE_PRINT_AFTER_ROI = 4,
  FE_PRINT_HASH = 8,
  FE_PRINT_DETAILS = 16,
  FE_PRINT_TRACE = 64,
  FE_PRINT_SHORT = 128,
  FE_PRINT_DOT = 256,
  FE_PRINT_BEFORE_SWITCH = 512,
  FE_PRINT_DOT_SIZES = 1024,
};

using fe_tree_promise_fn = fe_tree_node_struct *(*)(fe_tree_context_struct *tree, const DXRect *roi, void *argument);

// The region-of-interest function of a kernel application: writes into
// result the rectangle of the sampler's image that the kernel reads to
// produce rect of its output. The selector is the kernel's first callback
// value; delegate and user info come from the promise (user info is the
// engine's own data for the samplers the graph makes itself). A promise's
// "roi_callback" option carries such a function as a pointer value.
using fe_roi_fn = void (*)(DXRect *result, MRObject *delegate, void *selector, uint32_t index, const void *user_info,
                           const DXRect *rect);

// One sampler argument of an APPLY node.
struct fe_tree_sampler_struct {
  MRObject *roi_function;  // the promise's "roi_callback", or null
  void *roi_selector;      // the kernel's first callback value
  MRObject *delegate;
  MRObject *user_info;
  uint16_t index;       // the sampler index of the parameter
  uint8_t filter_mode;  // 1 point, 2 linear, 3 nearest
  fe_roi_fn roi_fn;      // the function of roi_function, or one of the engine's own
  const void *roi_data;  // what roi_fn gets as user info
};

struct fe_tree_node_struct {
  uint8_t kind;
  uint8_t format;
  uint8_t clear_state;
  uint8_t flags;
  fe_tree_node_struct *next;
  uint32_t visit_mark;
  int32_t depth;  // the longest path of inputs below, counted by fe_tree_depth_within
  void *requests;
  uint32_t digest[4];
  DXRect roi;
  DXRect dod;
  DXSRegionRef domain_region;
  DXAffineTransform *ctm;
  x_list *sources;  // buffer images under the node, by address, without duplicates
  int32_t sequence;
  float cost;
  int32_t use_count;
  int32_t edge_count;
  union {
    struct {
      fe_image_struct *image;
      x_list cell;  // the one-cell source list {image}
    } image;
    struct {
      DXColor *color;
    } fill;
    struct {
      fe_tree_promise_fn function;
      void *argument;
    } promise;
    struct {
      fe_tree_node_struct *input;
      DXAffineTransform transform;
    } affine;
    struct {
      fe_tree_node_struct *input;
      uint32_t wrap_mode;
      DXRect rect;
    } edge;
    struct {
      fe_tree_node_struct *input;
      DXColorSpace *source;
      DXColorSpace *destination;
    } color;
    struct {
      fe_tree_node_struct *input;
      float *matrix;  // 12 floats: three rows of three coefficients and a bias
    } matrix;
    struct {
      fe_tree_node_struct *input;
      DXRect rect;
    } crop;
    struct {
      fe_tree_node_struct *first;
      fe_tree_node_struct *second;
      uint8_t second_first;
    } div;
    struct {
      int32_t count;
      fe_tree_node_struct **children;
      int32_t *order;
      fe_kernel_struct *kernel;
      void **arguments;  // one slot per kernel parameter
    } apply;
    struct {
      int32_t count;
      fe_tree_node_struct **children;
    } over;
    struct {
      int32_t count;
      fe_tree_node_struct **children;
      fe_switch_struct *image;
      int32_t chosen;
    } switch_;
  } u;
};

struct fe_tree_context_struct {
  uint32_t version;
  x_heap *heap;
  x_pool *list_pool;
  x_list *released_objects;       // engine objects
  x_list *released_regions;       // window-server regions
  x_list *released_base_objects;  // base-library objects
  fe_context_struct *context;
  fe_buffer_struct *destination;
  double max_texture_width;
  double max_texture_height;
  uint64_t max_texture_bytes;
  uint32_t seed;
  uint32_t print_flags;
  uint32_t mark;
  DXSBoundingShapeRef bounding_shape;
  uint8_t owns_heap;
  // Images and samplers translated in this tree context, to their nodes
  // (made on first use, in the heap); see translate/node_cache.h.
  struct x_hash_table_struct *node_map;
  // Execution: nested fe_tree_render_ calls on the tree, and the part of
  // that nesting made by crop, divide and source-over steps.
  int32_t execution_depth;
  int32_t clip_depth;
  // Translation: images being translated, one inside the other, and whether
  // an image lay deeper than FE_TREE_MAX_DEPTH.
  int32_t translate_depth;
  uint8_t too_deep;
};

// The deepest image graph a draw takes: images derived one from another
// (through operators, kernel arguments, closures and switches) at most this
// many steps down from the image drawn. Preparation and execution walk the
// graph by recursion, so a deeper graph is refused with a message rather
// than let exhaust the stack.
constexpr int32_t FE_TREE_MAX_DEPTH = 2048;

// ---- Tree contexts.

// A tree context over the heap (null: one of its own, of 8192-byte blocks).
// The first call reads JX_PRINT_TREE, JX_PRINT_TRACE, JX_PRINT_IMAGES and
// JX_DISABLE_SWITCH once for the process.
fe_tree_context_struct *fe_tree_context_new(fe_context_struct *context, uint32_t print_flags, x_heap *heap);
void fe_tree_context_free(fe_tree_context_struct *tree);
uint32_t fe_tree_context_new_mark(fe_tree_context_struct *tree);
// Releases the object (fe_release) when the tree context is freed.
void fe_tree_context_mark(fe_tree_context_struct *tree, fe_object_struct *object);
void fe_tree_context_mark_shape(fe_tree_context_struct *tree, DXSRegionRef region);
void fe_tree_context_mark_base_object(fe_tree_context_struct *tree, MRObject *object);
void fe_tree_context_set_dest(fe_tree_context_struct *tree, fe_buffer_struct *buffer);
// Zero-filled memory of the tree heap (never null: a failed allocation aborts).
void *fe_tree_alloc(fe_tree_context_struct *tree, size_t size);

// The process-wide switches read by the first tree context.
bool fe_tree_print_images_p();
bool fe_tree_switch_disabled_p();

// ---- Nodes.

fe_tree_node_struct *fe_tree_node_new(fe_tree_context_struct *tree, uint8_t kind, const fe_tree_node_struct *templ);
// Overwrites every field of the node with the source's, keeping the use count.
void fe_tree_node_set(fe_tree_node_struct *node, const fe_tree_node_struct *source);
// A node of the same kind sharing the node's inputs (each input's use count rises).
fe_tree_node_struct *fe_tree_node_shallow_copy(fe_tree_context_struct *tree, const fe_tree_node_struct *node);
void fe_tree_node_set_black(fe_tree_node_struct *node);
fe_tree_sampler_struct *fe_tree_sampler_new(fe_tree_context_struct *tree, MRObject *roi_function, void *roi_selector,
                                            MRObject *delegate, MRObject *user_info, uint16_t index,
                                            uint8_t filter_mode);
// The sorted union of two address-sorted source lists (cells of the first reused).
x_list *merge_lists_(x_list *list, const x_list *other, x_pool *pool);

// The inputs of a node: their number, and input i.
int32_t fe_tree_node_input_count(const fe_tree_node_struct *node);
fe_tree_node_struct **fe_tree_node_input(fe_tree_node_struct *node, int32_t index);

using fe_tree_walk_fn = void *(*)(fe_tree_context_struct *tree, fe_tree_node_struct *node, void *value);
// Visits every node once under a fresh mark: before, the inputs in order, after.
void *fe_tree_node_walk(fe_tree_context_struct *tree, fe_tree_node_struct *root, void *value, fe_tree_walk_fn before,
                        fe_tree_walk_fn after);

// Whether no path from the root down its inputs passes more than limit
// nodes. Walks the graph with a list of its own, not by recursion, so it
// takes graphs of any depth.
bool fe_tree_depth_within(fe_tree_context_struct *tree, fe_tree_node_struct *root, int32_t limit);

// ---- Constructors that fold as they build.

fe_tree_node_struct *fe_tree_new_color(fe_tree_context_struct *tree, fe_tree_node_struct *node, DXColorSpace *source,
                                       DXColorSpace *destination);
fe_tree_node_struct *fe_tree_new_wrap(fe_tree_context_struct *tree, fe_tree_node_struct *node, uint32_t wrap_mode);
fe_tree_node_struct *fe_tree_new_affine(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                        const DXAffineTransform *transform);
void fe_tree_node_set_affine_DOD(fe_tree_context_struct *tree, fe_tree_node_struct *node);
DXAffineTransform fe_DXAffineTransformConcat_approx(DXAffineTransform first, DXAffineTransform second);
fe_tree_node_struct *fe_tree_new_sover(fe_tree_context_struct *tree, int32_t count, fe_tree_node_struct *const *nodes,
                                       bool exact_shape);
fe_tree_node_struct *fe_tree_new_matrix(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                        const float matrix[12]);
fe_tree_node_struct *fe_tree_apply_1(fe_tree_context_struct *tree, fe_kernel_struct *kernel, fe_tree_node_struct *node);
// Rewrites node in place as an APPLY of kernel to input (no input: a
// generator) with n_arguments cleared argument slots, which it returns for
// the caller to fill (slot 0 stands for the input's sampler).
void **fe_tree_node_become_apply(fe_tree_context_struct *tree, fe_tree_node_struct *node, fe_kernel_struct *kernel,
                                 fe_tree_node_struct *input, size_t n_arguments);
// out applies first, then second; biases included.
void fe_tree_matrix_concat(float out[12], const float first[12], const float second[12]);
// The node shown only inside the region (CROP nodes, or _JXCrop before version 5).
fe_tree_node_struct *fe_tree_new_crop_region(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                             DXSRegionRef region);
fe_tree_node_struct *fe_tree_new_apply_crop(fe_tree_context_struct *tree, fe_tree_node_struct *node,
                                            const DXRect *rect);
// A copy on the tree heap of four floats.
float *fe_tree_new_vector(fe_tree_context_struct *tree, float x, float y, float z, float w);

// ---- Formats.

uint32_t fe_context_promote_format(fe_context_struct *context, uint32_t format);
bool fe_context_buffer_format_p(fe_context_struct *context, uint32_t format);

// ---- Printing.

const char *fe_tree_kind_name(uint8_t kind);
void fe_tree_print(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags);
void fe_tree_print_trace(fe_tree_context_struct *tree, fe_tree_node_struct *node, const DXRect *rect);
// The printout of fe_tree_print as text, built in memory.
std::string fe_tree_print_to_string(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags);
// Prints the graph (header and text) and keeps the printout as the
// context's stored printout of the stage (0 initial, 1 after the regions of
// interest, 2 rendering), which the context options "initial_tree",
// "after_ROI_processing_tree" and "render_tree" answer.
void fe_tree_print_stage(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags, int stage,
                         const char *header);
// The stored printout numbered n, or false when it is no longer kept.
bool fe_tree_stored_printout(int32_t number, std::string *text);
// The header line that precedes a printout: "\n\n** v%d context %p, pass %d, %s **\n\n".
void fe_tree_print_header(fe_tree_context_struct *tree, const char *stage);

#endif
