/*
 * Checks JXKernel from source text to applied image: compiling source and logging diagnostics,
 * turning arguments into engine values, choosing the region-of-interest callback and delegate, and
 * interning compiled kernel text. The compile tests read parameter and message dictionaries
 * through value_of. The apply tests fetch a kernel by its index in the shared source, apply it,
 * then cast the result's engine node to fe_promise_struct to see what the engine was handed, so no
 * pixels are rendered. ROIFilter plays the filter: it supplies the class name in exception
 * reasons, the region method and the delegate.
 */
#include "image/api/jx_kernel.h"

#include <gtest/gtest.h>

#include <cstring>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXKernel.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/nodes/sampler.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

namespace {

// Tests pick these by position, 0 for scaled and 1 for tinted, and expected messages quote
// parameter names and numbers, so reordering or renaming anything here breaks them. The tinted
// kernel has one parameter each of sampler, colour, float and vec2 type, which lets a single
// kernel cover the argument conversions.
const char* const kTwoKernels =
    "kernel vec4 scaled(sampler src, vec4 amount) { return sample(src, samplerCoord(src)) * amount; }\n"
    "kernel vec4 tinted(sampler src, __color tint, float weight, vec2 offset)\n"
    "{ return mix(sample(src, samplerCoord(src) + offset), tint, weight); }\n";

// Compiles the whole source again on each call. The result is empty when compilation fails or the
// index is past the end, so callers assert on it before use.
Ref<JXKernel> kernel_at(const char* source, size_t index) {
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(source).get());
  if (!kernels || index >= kernels->count()) return Ref<JXKernel>();
  // The kernel leaves in a Ref of its own because the array that holds it goes out of scope here.
  return Ref<JXKernel>(static_cast<JXKernel*>(kernels->objectAtIndex(index)));
}

std::string value_of(MRObject* dictionary, const char* key) {
  auto* d = static_cast<MRDictionary*>(dictionary);
  MRObject* v = d->objectForKey(S(key).get());
  if (auto* s = dynamic_cast<MRString*>(v)) return s->UTF8String();
  if (auto* n = dynamic_cast<MRNumber*>(v)) return std::to_string(n->intValue());
  return "<none>";
}

// Valid only for an image that came from applying a kernel, since the cast of its node to a
// promise is unchecked. The index counts kernel parameters from 0, and the slot must belong to a
// float or vector parameter; sampler and colour slots hold other types.
const float* vector_argument(JXImage* image, int index) {
  auto* promise = static_cast<fe_promise_struct*>(image->_feImage());
  return static_cast<const float*>(promise->arguments[index]);
}

// A filter with the region-of-interest method.
class ROIFilter : public MRObject {
  MR_DECLARE_CLASS(ROIFilter, MRObject)

 public:
  // Counts entries into region_of, which proves that a callback really reached this object.
  int calls = 0;
};

// Shifts the rectangle left by the sampler index and leaves the rest alone, so the result shows
// that both index and rectangle arrived intact.
DXRect region_of(MRObject* self, MRSelector, int32_t index, DXRect rect, MRObject*) {
  static_cast<ROIFilter*>(self)->calls++;
  return DXRect{{rect.origin.x - index, rect.origin.y}, {rect.size.width, rect.size.height}};
}

}  // namespace

MR_DEFINE_CLASS(ROIFilter, MRObject, [](MRClass* cls) {
  // The selector must match the kernel's roiSelector(), otherwise the kernel is applied without a
  // region callback.
  cls->addMethod(MR_SELECTOR("regionOf:destRect:userInfo:"), &region_of);
})

TEST(JXKernelSource, EveryKernelFunctionInSourceOrder) {
  Ref<MRMutableArray> log = MRMutableArray::array();
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(kTwoKernels).get(), log.get());
  ASSERT_TRUE(kernels);
  ASSERT_EQ(kernels->count(), 2u);
  auto* first = static_cast<JXKernel*>(kernels->objectAtIndex(0));
  auto* second = static_cast<JXKernel*>(kernels->objectAtIndex(1));
  EXPECT_EQ(text(first->name().get()), "scaled");
  EXPECT_EQ(text(second->name().get()), "tinted");
  EXPECT_EQ(text(first->description().get()), "{JXKernel scaled}");

  // Each parameter type is reported as the class a caller should pass: sampler as JXSampler,
  // __color as JXColor, float as MRNumber and vec2 as JXVector with its size of 2 alongside.
  Ref<MRArray> params = second->parameters();
  ASSERT_EQ(params->count(), 4u);
  EXPECT_EQ(value_of(params->objectAtIndex(0), kJXAttributeClass), "JXSampler");
  EXPECT_EQ(value_of(params->objectAtIndex(0), kJXAttributeName), "src");
  EXPECT_EQ(value_of(params->objectAtIndex(1), kJXAttributeClass), "JXColor");
  EXPECT_EQ(value_of(params->objectAtIndex(2), kJXAttributeClass), "MRNumber");
  EXPECT_EQ(value_of(params->objectAtIndex(3), kJXAttributeClass), "JXVector");
  EXPECT_EQ(value_of(params->objectAtIndex(3), "JXVectorSize"), "2");
  EXPECT_EQ(value_of(params->objectAtIndex(3), kJXAttributeName), "offset");
}

TEST(JXKernelSource, ErrorsGiveNothingAndLandInTheLog) {
  Ref<MRMutableArray> log = MRMutableArray::array();
  // The first kernel is valid on purpose: one broken kernel must discard the whole result, not
  // just itself.
  const char* source = "kernel vec4 good(sampler s) { return sample(s, samplerCoord(s)); }\n"
                       "kernel vec4 broken(sampler s)\n{ return sample(s, samplerCoord(s)) * ; }\n";
  EXPECT_FALSE(JXKernel::kernelsWithString(S(source).get(), log.get()));
  // The flag is needed because the checks inside the loop would pass unnoticed if the log held no
  // syntax error.
  bool syntax = false;
  for (MRObject* m : *log) {
    if (value_of(m, kJXKernelMessageType) == kJXKernelMessageTypeSyntaxError) {
      syntax = true;
      EXPECT_EQ(value_of(m, kJXKernelMessageLineNumber), "3");
      EXPECT_NE(value_of(m, kJXKernelMessageDescription), "<none>");
    }
  }
  EXPECT_TRUE(syntax);
  EXPECT_FALSE(JXKernel::kernelsWithString(nullptr));
  // Without a log the diagnostics go nowhere.
  EXPECT_FALSE(JXKernel::kernelsWithString(S(source).get()));
}

TEST(JXKernelSource, AWarningAloneKeepsTheKernels) {
  Ref<MRMutableArray> log = MRMutableArray::array();
  // The unused variable draws the warning while the kernel itself stays valid.
  const char* source = "kernel vec4 k(sampler s) { float unused = 1.0; return sample(s, samplerCoord(s)); }";
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(S(source).get(), log.get());
  ASSERT_TRUE(kernels);
  EXPECT_EQ(kernels->count(), 1u);
  bool warned = false;
  for (MRObject* m : *log) {
    if (value_of(m, kJXKernelMessageType) == kJXKernelMessageTypeWarning) warned = true;
  }
  EXPECT_TRUE(warned);
}

TEST(JXKernelSource, LongMessagesAreFormattedWhole) {
  // A parameter name longer than the first formatting buffer reaches the
  // message of an invalid parameter type whole.
  std::string name(400, 'p');
  std::string source = "kernel vec4 k(bool " + name + ") { return vec4(1.0); }";
  Ref<MRMutableArray> log = MRMutableArray::array();
  EXPECT_FALSE(JXKernel::kernelsWithString(S(source.c_str()).get(), log.get()));
  bool found = false;
  for (MRObject* m : *log) {
    std::string d = value_of(m, kJXKernelMessageDescription);
    // Searching for all 400 characters fails if the message was cut anywhere inside the name,
    // while leaving the surrounding wording free.
    if (d.find(name) != std::string::npos) found = true;
  }
  EXPECT_TRUE(found);
}

TEST(JXKernelApply, ArgumentsBecomeWhatTheEngineReceives) {
  Ref<JXKernel> k = kernel_at(kTwoKernels, 1);
  ASSERT_TRUE(k);
  Ref<JXImage> input = image(4, 4);
  Ref<JXColor> tint = JXColor::colorWithRed(1, 0.5, 0, 0.5);
  Ref<MRNumber> weight = MRNumber::numberWithDouble(0.5);
  Ref<JXVector> offset = JXVector::vectorWithX(1, 2);
  Ref<JXImage> out = k->apply_to(nullptr, {input.get(), tint.get(), weight.get(), offset.get()});
  ASSERT_TRUE(out);
  auto* promise = static_cast<fe_promise_struct*>(out->_feImage());
  EXPECT_EQ(promise->kernel, k->_feKernel());
  // The image was wrapped in a default sampler over its node.
  auto* sampler = static_cast<fe_sampler_struct*>(promise->arguments[0]);
  ASSERT_NE(sampler, nullptr);
  EXPECT_EQ(sampler->image, input->_feImage());
  // A __color parameter receives the colour's own dxColor() pointer, unlike a vector parameter,
  // which receives floats.
  EXPECT_EQ(promise->arguments[1], tint->dxColor());
  // A single number is spread over the vector, so 0.5 shows up in the first and the last component
  // alike.
  const float* w = vector_argument(out.get(), 2);
  EXPECT_EQ(w[0], 0.5f);
  EXPECT_EQ(w[3], 0.5f);
  // A two-component vector is filled up with zeros: (1, 2) arrives as (1, 2, 0, 0).
  const float* o = vector_argument(out.get(), 3);
  EXPECT_EQ(o[0], 1.0f);
  EXPECT_EQ(o[1], 2.0f);
  EXPECT_EQ(o[2], 0.0f);
  EXPECT_EQ(o[3], 0.0f);
  // Without a filter there is neither region callback nor delegate.
  EXPECT_EQ(promise->roi_callback, nullptr);
  EXPECT_EQ(promise->delegate, nullptr);

  // A colour given for a vector is premultiplied.
  Ref<JXImage> with_color = k->apply_to(nullptr, {input.get(), tint.get(), tint.get(), offset.get()});
  const float* c = vector_argument(with_color.get(), 2);
  // The tint is (1, 0.5, 0) with alpha 0.5, so red becomes 1 * 0.5 = 0.5 and green 0.5 * 0.5 =
  // 0.25, while alpha stays 0.5.
  EXPECT_EQ(c[0], 0.5f);
  EXPECT_EQ(c[1], 0.25f);
  EXPECT_EQ(c[3], 0.5f);
}

TEST(JXKernelApply, WrongArgumentsRaiseBeforeAnythingIsApplied) {
  Ref<JXKernel> k = kernel_at(kTwoKernels, 1);
  ASSERT_TRUE(k);
  Ref<JXImage> input = image(2, 2);
  Ref<JXColor> tint = JXColor::colorWithRed(1, 0, 0);
  Ref<JXVector> v = JXVector::vectorWithX(1, 2);
  Ref<ROIFilter> filter = MRMake<ROIFilter>();
  Ref<MRString> x = S("x");
  // Each row spoils one argument of tinted. The vector in the weight slot is not the mistake,
  // because a float parameter accepts a JXVector, which is also the class its error message asks
  // for.
  struct Case {
    std::vector<MRObject*> args;
    const char* name;
    const char* reason;
  } cases[] = {
      {{input.get(), tint.get(), nullptr, v.get()}, "JXKernelNilArgument",
       "ROIFilter: tinted: nil value for argument #2 (weight)"},
      {{tint.get(), tint.get(), v.get(), v.get()}, "JXKernelBadArgument",
       "ROIFilter: tinted: argument #0 (src) should be a JXSampler object"},
      {{input.get(), input.get(), v.get(), v.get()}, "JXKernelBadArgument",
       "ROIFilter: tinted: argument #1 (tint) should be a JXColor object"},
      {{input.get(), tint.get(), x.get(), v.get()}, "JXKernelBadArgument",
       "ROIFilter: tinted: argument #2 (weight) should be a JXVector object"},
  };
  for (const Case& c : cases) {
    try {
      // The raw pointer carries no length, so a row must hold an entry for each of the four
      // parameters; a null entry counts as a nil argument, not as the end of the list.
      k->apply_to_params(filter.get(), c.args.data(), nullptr);
      ADD_FAILURE() << "no exception for " << c.reason;
    } catch (const MRException& e) {
      EXPECT_STREQ(e.name(), c.name);
      EXPECT_STREQ(e.reason(), c.reason);
    }
  }
  // One element short raises; a longer array is accepted.
  Ref<MRArray> short_list = MRArray::arrayWithObjects({input.get(), tint.get(), v.get()});
  try {
    k->apply_to_options1_options2(filter.get(), short_list.get(), nullptr, nullptr);
    ADD_FAILURE() << "no exception";
  } catch (const MRException& e) {
    EXPECT_STREQ(e.name(), "JXKernelMissingArgument");
    EXPECT_STREQ(e.reason(), "ROIFilter: tinted: too few arguments");
  }
  Ref<MRArray> long_list = MRArray::arrayWithObjects({input.get(), tint.get(), v.get(), v.get(), v.get()});
  EXPECT_TRUE(k->apply_to_options1_options2(filter.get(), long_list.get(), nullptr, nullptr));
}

TEST(JXKernelApply, TheFilterAnswersTheRegionOfInterestAndBecomesTheDelegate) {
  Ref<JXKernel> k = kernel_at(kTwoKernels, 0);
  ASSERT_TRUE(k);
  Ref<JXImage> input = image(2, 2);
  Ref<JXVector> amount = JXVector::vectorWithX(1, 1, 1, 1);
  Ref<ROIFilter> filter = MRMake<ROIFilter>();
  Ref<JXImage> out = k->apply_to(filter.get(), {input.get(), amount.get()});
  ASSERT_TRUE(out);
  auto* promise = static_cast<fe_promise_struct*>(out->_feImage());
  EXPECT_EQ(promise->delegate, filter.get());
  // The callback is a plain C function pointer wrapped in an MRValue, so it has to be unwrapped
  // before it can be called.
  auto* value = dynamic_cast<MRValue*>(promise->roi_callback);
  ASSERT_NE(value, nullptr);
  // The compiler cannot check this signature against the real function, so it must be kept in step
  // with the callback by hand. The result comes back through the first pointer.
  auto roi = reinterpret_cast<void (*)(DXRect*, MRObject*, void*, uint32_t, const void*, const DXRect*)>(
      const_cast<void*>(value->pointerValue()));
  DXRect result{}, rect{{10, 20}, {5, 6}};
  // Calls the callback directly with sampler index 3. It forwards to region_of on the delegate,
  // which moves x from 10 to 10 - 3 = 7 and keeps the height of 6.
  roi(&result, promise->delegate, fe_kernel_callback(k->_feKernel(), 0), 3, nullptr, &rect);
  EXPECT_EQ(filter->calls, 1);
  EXPECT_EQ(result.origin.x, 7);
  EXPECT_EQ(result.size.height, 6);

  // A delegate given in the options stays; options of the dictionary
  // override the argument list's pairs.
  Ref<MRObject> other = MRMake<MRObject>();
  Ref<MRDictionary> opts = MRDictionary::dictionaryWithPairs({{S("delegate").get(), other.get()}});
  // The first two entries fill the kernel's parameters; after them comes a key and value pair,
  // closed by nullptr.
  out = k->apply_to_options(filter.get(), {input.get(), amount.get(), S("delegate").get(), filter.get(), nullptr},
                            opts.get());
  // Both the filter argument and the pair in the list would make filter the delegate, so finding
  // other here shows that the dictionary won.
  EXPECT_EQ(static_cast<fe_promise_struct*>(out->_feImage())->delegate, other.get());

  // A kernel whose selector the filter does not answer gets no callback.
  k->setROISelector(MR_SELECTOR("someOtherRegion:"));
  out = k->apply_to(filter.get(), {input.get(), amount.get()});
  EXPECT_EQ(static_cast<fe_promise_struct*>(out->_feImage())->roi_callback, nullptr);
  k->setROISelector(MR_SELECTOR("regionOf:destRect:userInfo:"));
}

TEST(JXKernelShared, InterningAndTheColourMatrixKernel) {
  JXKernel* matrix = JXKernel::colorMatrixBiasKernel();
  ASSERT_NE(matrix, nullptr);
  EXPECT_EQ(JXKernel::colorMatrixBiasKernel(), matrix);
  EXPECT_GT(fe_kernel_get_n_params(matrix->_feKernel()), 1);

  // Already compiled text rather than kernel source: header lines give the name and parameters,
  // then an ARB fragment program multiplies the sampled texel by local parameter 0.
  static const char* const kTint =
      "##kernel tint\n"
      "##params sampler#0:src vec4#0:amount\n"
      "!!ARBfp1.0\n"
      "TEMP r0;\n"
      "TEX r0, fragment.texcoord[0], texture[0], RECT;\n"
      "MUL result.color, r0, program.local[0];\n"
      "END\n";
  static std::atomic<JXKernel*> slot{nullptr};
  JXKernel* tint = JXKernel::internCString(kTint, &slot);
  ASSERT_NE(tint, nullptr);
  EXPECT_EQ(slot.load(), tint);
  // The slot now holds the kernel, so interning again must return the same object; pointer
  // equality would fail if a second one were made.
  EXPECT_EQ(JXKernel::internCString(kTint, &slot), tint);
  EXPECT_EQ(text(tint->name().get()), "tint");
  EXPECT_EQ(MRSelectorGetName(tint->roiSelector()), MRSelectorGetName(MR_SELECTOR("regionOf:destRect:userInfo:")));

  static std::atomic<JXKernel*> broken_slot{nullptr};
  // Text that cannot be read gives null and must leave the slot empty, so that a failure is never
  // stored as a kernel.
  EXPECT_EQ(JXKernel::internCString("not a kernel text", &broken_slot), nullptr);
  EXPECT_EQ(broken_slot.load(), nullptr);
  EXPECT_FALSE(JXKernel::kernelWithCString(nullptr, false));
}
