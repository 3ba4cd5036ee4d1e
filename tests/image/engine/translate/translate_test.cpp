/*
 * Builds small image graphs and translates them into node trees, then checks the trees by node
 * kind, domain, format, sharing, ownership and printed form. Most tests make kernels, images and
 * samplers, wrap them in a promise, and ask a Draw for the root node, from which they walk down
 * through the inputs. Nodes belong to the tree context that made them, so a node pointer is good
 * only while its Draw lives. Sharing is checked by comparing pointers within one tree, and
 * separation by comparing them between trees.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "image/engine/format.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/nodes/switch_image.h"
#include "image/engine/translate/translate.h"
#include "tests/image/engine/engine_test_util.h"

using namespace engine_test;

namespace {

// Multiplies one sample by a constant vector. Numbering restarts for each kind of parameter: the
// sampler is texture[0] and the vector is program.local[0], although they are the first and second
// entries of the argument array.
const char *const kTint =
    "##kernel tint\n"
    "##params sampler#0:src vec4#0:amount\n"
    "##attributes position_invariant preserves_opacity\n"
    "##direct_texunits 0x1\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, r0, program.local[0];\n"
    "END\n";

// Has two sampler parameters, so that a test can pass one sampler twice or two samplers over one
// image. That is what makes node sharing visible.
const char *const kBlend =
    "##kernel blend\n"
    "##params sampler#0:a sampler#1:b\n"
    "##direct_texunits 0x3\n"
    "!!ARBfp1.0\n"
    "TEMP r0, r1;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "TEX r1, fragment.texcoord[0], texture[1], RECT;\n"
    "ADD result.color, r0, r1;\n"
    "END\n";

// Reads no sampler, so its node has no children from which a format or a domain could be derived.
const char *const kConstant =
    "##kernel constant\n"
    "##params vec4#0:value\n"
    "!!ARBfp1.0\n"
    "MOV result.color, program.local[0];\n"
    "END\n";

// Owns one context and one tree context for the length of a scope. Tests declare it after the
// images and kernels they hold; destruction runs in reverse, so the tree goes while the graph it
// was made from is still alive.
struct Draw {
  fe_context_struct *context;
  fe_tree_context_struct *tree;
  explicit Draw(fe_params_struct *options = nullptr) {
    context = new_context(options);
    tree = fe_tree_context_new(context, 0, nullptr);
  }
  // The tree was made from the context and is therefore freed before the test's reference to the
  // context is given up.
  ~Draw() {
    fe_tree_context_free(tree);
    fe_release(context);
  }
  // The caller gets a pointer into the tree and must not free it. Passing the working space as the
  // destination is what puts a COLOR node above a device RGB image.
  fe_tree_node_struct *node(fe_image_struct *image) {
    return fe_tree_new_image(tree, image, context->working_color_space);
  }
};

// The arguments are untyped and must follow the order of the kernel's params line: a sampler
// pointer for a sampler, a pointer to four floats for a vec4. Without an extent option the promise
// has no bounds of its own.
fe_image_struct *apply(fe_kernel_struct *kernel, void *const *arguments, fe_params_struct *options = nullptr) {
  return fe_promise_new(kernel, options, arguments);
}

// The printer writes to stderr, so the text is taken by redirecting that stream. Only one capture
// can be active at a time, so calls must not nest.
std::string printed(fe_tree_context_struct *tree, fe_tree_node_struct *root, uint32_t flags = 0) {
  testing::internal::CaptureStderr();
  fe_tree_print(tree, root, flags);
  return testing::internal::GetCapturedStderr();
}

// Formats a pointer with %p so that it can be searched for in printed trees. The 32 bytes leave
// room for a 64-bit address in hexadecimal with its prefix and terminator.
std::string address(const void *p) {
  char text[32];
  snprintf(text, sizeof text, "%p", p);
  return text;
}

}  // namespace

TEST(Translate, KernelOverCroppedTransformedImage) {
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kTint, 0));
  Held<fe_image_struct> image(buffer_image(100, 100));
  DXAffineTransform m = DXAffineTransformMake(2, 0, 0, 2, 10, 0);
  Held<fe_image_struct> moved(fe_image_operator_new(image.get(), FE_OPERATOR_MATRIX, &m));
  DXRect r = DXRectMake(20, 20, 50, 40);
  Held<fe_image_struct> cropped(fe_image_operator_new(moved.get(), FE_OPERATOR_CROP, &r));
  Held<fe_sampler_struct> sampler(fe_sampler_new(cropped.get(), nullptr));
  float amount[4] = {0.5f, 0.5f, 0.5f, 1};
  void *arguments[2] = {sampler.get(), amount};
  Options extent;
  // The extent becomes the domain of the APPLY node; here it equals the crop rectangle, so both
  // print as [20,20 50x40].
  extent.add("extent", numbers({20, 20, 50, 40}));
  Held<fe_image_struct> promise(apply(kernel.get(), arguments, extent.get()));

  Draw d;
  fe_tree_node_struct *root = d.node(promise.get());
  ASSERT_NE(root, nullptr);
  ASSERT_EQ(root->kind, FE_TREE_APPLY);
  EXPECT_EQ(root->u.apply.kernel, kernel.get());
  EXPECT_EQ(root->u.apply.count, 1);
  EXPECT_EQ(root->format, FE_FORMAT_RGBA_14);  // the working format joins a derived one
  // Compares pointers, not values: the node refers to the promise's own argument storage, so the
  // promise has to outlive the tree.
  EXPECT_EQ(root->u.apply.arguments[1], static_cast<fe_promise_struct *>(promise.get())->arguments[1]);
  auto *record = static_cast<fe_tree_sampler_struct *>(root->u.apply.arguments[0]);
  EXPECT_EQ(record->index, 0);
  EXPECT_EQ(record->filter_mode, FE_FILTER_POINT);
  fe_tree_node_struct *crop = root->u.apply.children[0];
  ASSERT_EQ(crop->kind, FE_TREE_CROP);
  EXPECT_TRUE(DXRectEqualToRect(crop->dod, r));
  fe_tree_node_struct *affine = crop->u.crop.input;
  ASSERT_EQ(affine->kind, FE_TREE_AFFINE);
  // Scaling by 2 and shifting x by 10 maps 0..100 to 10..210 in x and 0..100 to 0..200 in y, hence
  // origin (10, 0) and size 200x200.
  EXPECT_TRUE(DXRectEqualToRect(affine->dod, DXRectMake(10, 0, 200, 200)));
  fe_tree_node_struct *color = affine->u.affine.input;
  ASSERT_EQ(color->kind, FE_TREE_COLOR);  // device RGB into the working space
  EXPECT_EQ(color->u.color.destination, d.context->working_color_space);
  fe_tree_node_struct *leaf = color->u.color.input;
  ASSERT_EQ(leaf->kind, FE_TREE_IMAGE);
  EXPECT_EQ(leaf->u.image.image, image.get());
  ASSERT_NE(root->sources, nullptr);
  EXPECT_EQ(root->sources->data, image.get());
  EXPECT_EQ(root->sources->next, nullptr);

  // The printed address is that of the start of the allocation, which lies before the object
  // pointer by the number of bytes its type reserves.
  std::string block = address(reinterpret_cast<char *>(image.get()) - fe_type_reserve(image->type));
  // Each level is indented by one more space. The format stays RGBA_14 down to the conversion and
  // is RGBA_8 only at the source image.
  EXPECT_EQ(printed(d.tree, root),
            "APPLY tint DOD [20,20 50x40] RGBA_14\n"
            " CROP DOD [20,20 50x40] RGBA_14\n"
            "  AFFINE [2 0 0 2 10 0] DOD [10,0 200x200] RGBA_14\n"
            "   COLOR DOD [0,0 100x100] RGBA_14\n"
            "    IMAGE JXImage:" + block + " DOD [0,0 100x100] RGBA_8\n");
}

TEST(Translate, SwitchImage) {
  Held<fe_image_struct> a(buffer_image(10, 10)), b(buffer_image(30, 5, true));
  Held<fe_switch_struct> image(fe_switch_new());
  fe_switch_add_image(image.get(), a.get(), FE_SWITCH_CPU_ONLY);
  fe_switch_add_image(image.get(), b.get(), FE_SWITCH_GPU_ONLY);
  Draw d;
  fe_tree_node_struct *node = d.node(image.get());
  ASSERT_EQ(node->kind, FE_TREE_SWITCH);
  EXPECT_EQ(node->u.switch_.image, image.get());
  // Translation keeps both branches and picks neither; -1 marks that no choice has been made.
  EXPECT_EQ(node->u.switch_.chosen, -1);
  ASSERT_EQ(node->u.switch_.count, 2);
  // The domain is the union of the branches: 10x10 and 30x5 give 30x10.
  EXPECT_TRUE(DXRectEqualToRect(node->dod, DXRectMake(0, 0, 30, 10)));
  EXPECT_FALSE(node->flags & FE_TREE_OPAQUE);  // a is not opaque
  EXPECT_EQ(node->format, FE_FORMAT_RGBA_8);
  for (int i = 0; i < 2; i++) {
    fe_tree_node_struct *child = node->u.switch_.children[i];
    ASSERT_EQ(child->kind, FE_TREE_COLOR) << i;
    EXPECT_EQ(child->u.color.input->kind, FE_TREE_IMAGE);
  }
  EXPECT_EQ(x_list_length(node->sources), 2);
  // Choosing a branch on a context that is not on a GPU needs no kernel test.
  EXPECT_TRUE(fe_tree_test_branch_(d.tree, node->u.switch_.children[1]));
}

TEST(Translate, SharedImageIsOneNode) {
  Held<fe_kernel_struct> blend(fe_kernel_new_with_string(kBlend, 0));
  Held<fe_image_struct> image(buffer_image(16, 16));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  void *same[2] = {sampler.get(), sampler.get()};
  Held<fe_image_struct> twice(apply(blend.get(), same));
  Draw d;
  fe_tree_node_struct *root = d.node(twice.get());
  ASSERT_EQ(root->u.apply.count, 2);
  // One sampler passed twice yields one child node, counted twice, not two equal nodes.
  EXPECT_EQ(root->u.apply.children[0], root->u.apply.children[1]);
  EXPECT_EQ(root->u.apply.children[0]->use_count, 2);

  // Two samplers over one image share the image's node.
  Held<fe_sampler_struct> other(fe_sampler_new(image.get(), nullptr));
  void *pair[2] = {sampler.get(), other.get()};
  Held<fe_image_struct> both(apply(blend.get(), pair));
  Draw e;
  root = e.node(both.get());
  fe_tree_node_struct *left = root->u.apply.children[0], *right = root->u.apply.children[1];
  ASSERT_EQ(left->kind, FE_TREE_COLOR);
  ASSERT_EQ(right->kind, FE_TREE_COLOR);
  // The samplers differ, so the test looks for sharing one level further down, at the image below
  // each conversion.
  EXPECT_EQ(left->u.color.input, right->u.color.input);
  EXPECT_EQ(left->u.color.input->use_count, 2);
  // The image is reached along two paths but listed once as a source.
  EXPECT_EQ(x_list_length(root->sources), 1);

  // The shared node prints once, then by reference; the dot form has two edges to it.
  std::string text = printed(e.tree, root);
  EXPECT_NE(text.find("  IMAGE JXImage:"), std::string::npos) << text;
  EXPECT_NE(text.find("  " + address(left->u.color.input) + "\n"), std::string::npos) << text;
  // The flag is set on the tree context itself, so it holds for every later print from this tree;
  // the plain text had to be captured first.
  e.tree->print_flags |= FE_PRINT_DOT;
  std::string dot = printed(e.tree, root);
  // With a start position of 0, rfind can match only at the beginning, which makes this a prefix
  // test.
  EXPECT_EQ(dot.rfind("digraph JX {\n edge [dir=back]\n", 0), 0u) << dot;
  std::string edge_to = " -> tn" + address(left->u.color.input) + ";\n";
  size_t first = dot.find(edge_to);
  ASSERT_NE(first, std::string::npos) << dot;
  // Searching again from one past the first match proves that a second, separate edge leads to the
  // same node.
  EXPECT_NE(dot.find(edge_to, first + 1), std::string::npos) << dot;

  // A later draw does not reuse the node of an earlier one.
  Draw f;
  fe_tree_node_struct *again = f.node(both.get());
  // The draw that made root is still alive, so its memory cannot have been handed out again; equal
  // pointers would mean a node shared between trees.
  EXPECT_NE(again, root);
}

TEST(Translate, KernelWithoutSamplersTakesTheWorkingFormat) {
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kConstant, 0));
  float value[4] = {1, 0, 0, 1};
  void *arguments[1] = {value};
  Options extent;
  extent.add("extent", numbers({0.5, 0, 10, 10}));
  Held<fe_image_struct> promise(apply(kernel.get(), arguments, extent.get()));
  Draw d;
  fe_tree_node_struct *node = d.node(promise.get());
  EXPECT_EQ(node->u.apply.count, 0);
  EXPECT_EQ(node->format, FE_FORMAT_RGBA_14);
  // The extent spans 0.5 to 10.5 in x and is rounded outwards to whole pixels, 0 to 11, so the
  // width grows from 10 to 11.
  EXPECT_TRUE(DXRectEqualToRect(node->dod, DXRectMake(0, 0, 11, 10)));
  // Without a working colour space the default kernel format.
  Ref<MRObject> gray = DXColorSpaceCreateDeviceGray();
  Options options;
  // A gray space is not adopted as the working space: the context ends up with none, which is
  // asserted below before the format is checked.
  options.add("working_color_space", gray);
  Draw plain(options.get());
  ASSERT_EQ(plain.context->working_color_space, nullptr);
  // The same promise gave RGBA_14 in the other context, so the format is decided for each draw and
  // not stored in the promise.
  EXPECT_EQ(plain.node(promise.get())->format, FE_FORMAT_BGRA_8);
}

TEST(Translate, ClampedSamplerWrapsBelowTheConversion) {
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kTint, 0));
  Held<fe_image_struct> image(buffer_image(20, 10));
  Options clamp;
  // The matrix shifts by 5 in x, so that the order of transform, colour conversion and wrapping
  // can be read from the tree.
  clamp.add("wrap_mode", text("clamp")).add("affine_matrix", numbers({1, 0, 0, 1, 5, 0}));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), clamp.get()));
  float amount[4] = {1, 1, 1, 1};
  void *arguments[2] = {sampler.get(), amount};
  Held<fe_image_struct> promise(apply(kernel.get(), arguments));
  Draw d;
  fe_tree_node_struct *root = d.node(promise.get());
  fe_tree_node_struct *affine = root->u.apply.children[0];
  ASSERT_EQ(affine->kind, FE_TREE_AFFINE);
  fe_tree_node_struct *color = affine->u.affine.input;
  ASSERT_EQ(color->kind, FE_TREE_COLOR);
  fe_tree_node_struct *edge = color->u.color.input;
  ASSERT_EQ(edge->kind, FE_TREE_EDGE);
  EXPECT_EQ(edge->u.edge.input->kind, FE_TREE_IMAGE);
  // No extent was given and a clamped sampler has no border, so nothing bounds the result.
  EXPECT_TRUE(DXRectIsInfinite(root->dod));
}

TEST(Translate, ClosureImage) {
  // Static, because a lambda can become a plain function pointer only if it captures nothing, and
  // a static can be used without a capture.
  static fe_image_struct *made = nullptr;
  auto callback = [](fe_closure_struct *, fe_context_struct *, DXAffineTransform *t, void *) -> fe_image_struct * {
    *t = DXAffineTransformMakeScale(3, 3);
    made = buffer_image(4, 4);
    return made;
  };
  Held<fe_image_struct> closure(fe_closure_new(callback, nullptr, nullptr, nullptr));
  {
    // The inner scope ends the draw early, so that the retain count can be compared before and
    // after the tree is freed.
    Draw d;
    fe_tree_node_struct *node = d.node(closure.get());
    // The transform the callback wrote through its pointer becomes an AFFINE node above the colour
    // conversion of the returned image.
    ASSERT_EQ(node->kind, FE_TREE_AFFINE);
    EXPECT_DOUBLE_EQ(node->u.affine.transform.a, 3);
    EXPECT_EQ(node->u.affine.input->kind, FE_TREE_COLOR);
    EXPECT_EQ(fe_retain_count(made), 1u);  // held by the tree context alone
    // Raises the count to 2 so that the image survives the end of the draw and its count can still
    // be read.
    fe_retain(made);
  }
  EXPECT_EQ(fe_retain_count(made), 1u);  // released when the draw ended
  fe_release(made);
}

TEST(Translate, RecognisedKernelsDecodeAndPremultiply) {
  Held<fe_image_struct> image(buffer_image(8, 8));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  float r[4] = {1, 0, 0, 0}, g[4] = {0, 1, 0, 0}, b[4] = {0, 0, 1, 0.5f};
  void *arguments[4] = {sampler.get(), r, g, b};
  Held<fe_image_struct> matrix(apply(fe_kernel_builtin(FE_KERNEL_MATRIX), arguments));
  Draw d;
  fe_tree_node_struct *node = d.node(matrix.get());
  ASSERT_EQ(node->kind, FE_TREE_MATRIX);
  // The three vectors are stored one after another as rows of four, so index 11 is 2 * 4 + 3, the
  // last element of b.
  EXPECT_FLOAT_EQ(node->u.matrix.matrix[11], 0.5f);

  Options unpremultiplied;
  unpremultiplied.add("premultiplied", text("no"));
  Held<fe_image_struct> straight(buffer_image(8, 8, false, unpremultiplied.get()));
  fe_tree_node_struct *premultiplied = d.node(straight.get());
  ASSERT_EQ(premultiplied->kind, FE_TREE_COLOR);
  // Premultiplication sits below the colour conversion, so the conversion receives premultiplied
  // pixels.
  fe_tree_node_struct *apply_node = premultiplied->u.color.input;
  ASSERT_EQ(apply_node->kind, FE_TREE_APPLY);
  // Comparing pointers works because asking for a built-in kernel again returns the same object.
  EXPECT_EQ(apply_node->u.apply.kernel, fe_kernel_builtin(FE_KERNEL_PREMULTIPLY));
  EXPECT_TRUE(apply_node->flags & FE_TREE_PREMULTIPLIED);

  // One minimum and maximum per component, in the order R, G, B, A. The scale is the difference
  // and the offset the minimum: green (1, 0) gives -1 and 1, so a sample of 0.25 becomes 0.75, and
  // blue (0, 0.5) gives a scale of 0.5.
  double decode[8] = {0, 1, 1, 0, 0, 0.5, 0, 1};
  std::vector<unsigned char> pixels(16 * 4, 128);
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels.data(), pixels.size());
  Ref<DXColorSpace> rgb = DXColorSpaceCreateDeviceRGB();
  Ref<DXImage> coded = DXImageCreate(4, 4, 8, 32, 16, rgb.get(), kDXImageAlphaPremultipliedLast, provider.get(), decode,
                                     false, kDXRenderingIntentDefault);
  Held<fe_image_struct> decoded_image(fe_image_new(coded.get(), nullptr));
  ASSERT_TRUE(decoded_image->flags & FE_IMAGE_HAS_DECODE);
  fe_tree_node_struct *decoded = d.node(decoded_image.get())->u.color.input;
  ASSERT_EQ(decoded->kind, FE_TREE_APPLY);
  EXPECT_EQ(decoded->u.apply.kernel, fe_kernel_builtin(FE_KERNEL_DECODE));
  const float *scale = static_cast<const float *>(decoded->u.apply.arguments[1]);
  const float *offset = static_cast<const float *>(decoded->u.apply.arguments[2]);
  EXPECT_FLOAT_EQ(scale[1], -1);
  EXPECT_FLOAT_EQ(offset[1], 1);
  EXPECT_FLOAT_EQ(scale[2], 0.5f);
}

// Draws a kernel application with the print switches set and exits.
void draw_with_print_switches() {
  // Set before any engine call, since the values are read once and later changes to the
  // environment would go unnoticed.
  setenv("JX_PRINT_TREE", "2", 1);
  setenv("JX_PRINT_IMAGES", "1", 1);
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kTint, 0));
  Held<fe_image_struct> image(buffer_image(10, 10));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  float amount[4] = {1, 1, 1, 1};
  void *arguments[2] = {sampler.get(), amount};
  Held<fe_image_struct> promise(apply(kernel.get(), arguments));
  fe_context_struct *context = new_context();
  fe_tree_context_struct *tree = fe_tree_context_new(context, 0, nullptr);
  DXRect roi = DXRectMake(0, 0, 10, 10);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_tree_render_image(tree, promise.get(), nullptr, nullptr, FE_FORMAT_RGBA_8, true, &roi, &identity, nullptr,
                       nullptr, nullptr);
  fe_tree_context_free(tree);
  fe_release(context);
  // Ends the child process with the status the death test expects. exit does not unwind the stack,
  // so the destructors of the Held locals do not run.
  exit(0);
}

// The print switches are read once per process, so the draw runs in a
// process of its own.
TEST(TranslateDeathTest, PrintTreeEnvironmentPrintsTheGraph) {
  // This style starts the test program afresh for the child. A plain fork would inherit switches
  // that earlier tests had already caused to be read.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern also fixes the order, input images before the initial tree. The APPLY line has no
  // DOD because the promise is unbounded, while its COLOR child is bounded by the 10x10 image.
  EXPECT_EXIT(
      draw_with_print_switches(), testing::ExitedWithCode(0),
      "input image \\*\\*\n\n\\{JXImage:.*initial tree \\*\\*\n\nAPPLY tint RGBA_14\n COLOR DOD \\[0,0 10x10\\]");
}

// Threads drawing one image at once each get nodes of their own graph.
TEST(Translate, ConcurrentDrawsKeepTheirOwnNodes) {
  Held<fe_kernel_struct> blend(fe_kernel_new_with_string(kBlend, 0));
  Held<fe_image_struct> image(buffer_image(8, 8));
  Held<fe_sampler_struct> a(fe_sampler_new(image.get(), nullptr)), b(fe_sampler_new(image.get(), nullptr));
  void *pair[2] = {a.get(), b.get()};
  Held<fe_image_struct> both(apply(blend.get(), pair));
  fe_context_struct *context = new_context();
  // The workers only count mismatches; the single expectation is made on the main thread after
  // they have finished.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&] {
      for (int i = 0; i < 300; i++) {
        // The context and the promise are shared by the four threads, but each pass has a tree of
        // its own, 1200 in all, so that building and freeing overlap.
        fe_tree_context_struct *tree = fe_tree_context_new(context, 0, nullptr);
        fe_tree_node_struct *root = fe_tree_new_image(tree, both.get(), context->working_color_space);
        fe_tree_node_struct *left = root->u.apply.children[0], *right = root->u.apply.children[1];
        // Both samplers must lead to one image node of this tree; a node picked up from another
        // thread's tree would make the pointers differ.
        if (left->u.color.input != right->u.color.input) wrong++;
        // Translating the same image again in one tree must return the node already made.
        if (fe_tree_new_image(tree, both.get(), context->working_color_space) != root) wrong++;
        fe_tree_context_free(tree);
      }
    });
  }
  // Joining comes first because the threads use the context, the promise and the counter by
  // reference.
  for (std::thread &thread : threads) thread.join();
  EXPECT_EQ(wrong.load(), 0);
  fe_release(context);
}
