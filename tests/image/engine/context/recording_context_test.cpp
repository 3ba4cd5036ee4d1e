// The recording context: the whole render path without pixels.

#include "image/engine/context_null.h"

#include <gtest/gtest.h>

#include "image/engine/format.h"
#include "image/engine/kernel_compile.h"
#include "image/engine/nodes/image_render.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "image/engine/texture/texture.h"
#include "tests/image/engine/engine_test_util.h"

namespace {

using namespace engine_test;

// The "##" lines declare the parameters and the rest is an ARB fragment program. sampler#0 is read
// as texture[0] and vec4#0 as program.local[0], so the result is the texel times the amount.
const char *const kTint =
    "##kernel tint\n"
    "##params sampler#0:src vec4#0:amount\n"
    "##direct_texunits 0x1\n"
    "!!ARBfp1.0\n"
    "TEMP r0;\n"
    "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
    "MUL result.color, r0, program.local[0];\n"
    "END\n";

TEST(RecordingContext, PlaceholderTextures) {
  fe_context_null_struct *context = fe_context_null_new(nullptr);
  ASSERT_NE(context, nullptr);
  // Each of the four wrap modes has a bit of its own, starting at the shift.
  for (uint32_t mode = 0; mode < 4; mode++) EXPECT_TRUE(context->flags & (1u << (FE_CONTEXT_WRAP_MODE_SHIFT + mode)));
  fe_texture_object_struct *first = fe_context_null_texture(context, 1);
  fe_texture_object_struct *second = fe_context_null_texture(context, 1);
  ASSERT_NE(first, nullptr);
  // A repeated request answers with the same object and adds a reference, so each request needs a
  // release of its own.
  EXPECT_EQ(first, second);
  EXPECT_EQ(fe_retain_count(first), 3u);  // the context's and one per request
  EXPECT_EQ(first->width, 0u);
  EXPECT_EQ(first->wrap, 2);
  EXPECT_EQ(first->filter, 3);
  EXPECT_EQ(first->flags & FE_TEXTURE_OBJECT_FORMAT_MASK, FE_FORMAT_ARGB_8);
  fe_release(first);
  fe_release(second);

  // The back end's functions are called through the class table here, without the wrappers around
  // them.
  const fe_context_class_struct *ops = fe_context_class(context);
  const DXRect rect = DXRectMake(0, 0, 10.9, 4.2);
  fe_texture_object_struct *texture = ops->load_texture(context, nullptr, &rect, 1, 3, 2);
  ASSERT_NE(texture, nullptr);
  // The size is cut down, not rounded: 10.9 becomes 10.
  EXPECT_EQ(texture->width, 10u);
  EXPECT_EQ(texture->height, 4u);
  ops->set_texture_modes(context, texture, 1, FE_FORMAT_BGRA_8, 1, 1);
  EXPECT_EQ(texture->wrap, 1);
  EXPECT_EQ(texture->filter, 1);
  fe_release(texture);

  EXPECT_TRUE(fe_context_buffer_format_p(context, FE_FORMAT_RGBA_F));
  EXPECT_EQ(ops->program_limits(context, 1), nullptr);
  fe_kernel_target target;
  EXPECT_TRUE(fe_context_load_id_kernel(context, FE_FORMAT_BGRA_8, 1, false, FE_FORMAT_RGBA_F, false));
  fe_kernel_request request = {0, 0, nullptr, nullptr};
  fe_context_kernel_target(context, &request, &target);
  // The target is packed: the low 20 bits name the target, with 0 for the generic one, and the
  // bits above them hold a separate number.
  EXPECT_EQ(target.target & 0xFFFFFu, 0u);
  EXPECT_EQ(target.target >> 20, 32u);
  EXPECT_EQ(target.hoist_texcoords, 8);
  fe_release(context);
}

// A draw through the recording context compiles the kernel for the generic
// target of the context's version.
TEST(RecordingContext, ADrawCompilesItsKernels) {
  fe_context_null_struct *context = fe_context_null_new(nullptr);
  // The Held objects let go when the test returns, which is after the explicit release of the
  // context at the end.
  Held<fe_kernel_struct> kernel(fe_kernel_new_with_string(kTint, 0));
  ASSERT_NE(kernel.get(), nullptr);
  Held<fe_image_struct> image(buffer_image(6, 6));
  Held<fe_sampler_struct> sampler(fe_sampler_new(image.get(), nullptr));
  float amount[4] = {0.5f, 0.5f, 0.5f, 1};
  // In the order of the kernel's parameter line: the sampler first, then a pointer to the four
  // floats.
  void *arguments[] = {sampler.get(), amount};
  Held<fe_image_struct> promise(fe_promise_new(kernel.get(), nullptr, arguments));
  // Building the promise compiles nothing, so a variant found later must come from the draw.
  ASSERT_EQ(kernel->variants, nullptr);

  // As the recording context of the image API draws: into "RGBA_F", with
  // no destination of its own.
  const DXRect rect = DXRectMake(0, 0, 6, 6);
  DXAffineTransform identity = DXAffineTransformIdentity;
  fe_image_render_(context, promise.get(), nullptr, FE_FORMAT_RGBA_F, true, nullptr, &rect, &identity, nullptr,
                   nullptr);

  bool generic = false;
  // The variants form a linked list and the draw may add more than one, so a single match is
  // enough. It needs both the generic target and the context's own version.
  for (fe_kernel_variant_struct *v = kernel->variants; v != nullptr; v = v->next)
    if ((v->key.target & 0xFFFFFu) == 0 && v->key.version == context->version) generic = true;
  EXPECT_TRUE(generic) << "the kernel has no variant for the generic target";
  fe_release(context);
}

}  // namespace
