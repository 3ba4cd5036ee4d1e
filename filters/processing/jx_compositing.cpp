#include "filters/processing/jx_compositing.h"

#include <atomic>

#include "filters/filter_support.h"
#include "filters/kernel_slot.h"
#include "helvin/JXFilterKeys.h"
#include "image/api/jx_filter_shape.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "platform/runtime/ivar.h"
#include "platform/runtime/message.h"

using filter_support::S;

#define HV_COMPOSITING_CLASS(NAME)                                                          \
  MR_DEFINE_CLASS(NAME, JXFilter, [](MRClass* cls) {                                        \
    MRAddIvar<&NAME::inputImage>(cls, "inputImage", "@\"JXImage\"");                        \
    MRAddIvar<&NAME::inputBackgroundImage>(cls, "inputBackgroundImage", "@\"JXImage\"");    \
    cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&NAME::outputImage>());     \
  })

HV_COMPOSITING_CLASS(JXSourceOverCompositing)
HV_COMPOSITING_CLASS(JXSourceInCompositing)
HV_COMPOSITING_CLASS(JXSourceOutCompositing)
HV_COMPOSITING_CLASS(JXSourceAtopCompositing)
HV_COMPOSITING_CLASS(JXMaximumCompositing)
HV_COMPOSITING_CLASS(JXMinimumCompositing)
HV_COMPOSITING_CLASS(JXMultiplyCompositing)
HV_COMPOSITING_CLASS(JXAdditionCompositing)
#undef HV_COMPOSITING_CLASS

namespace {

// Each kernel reads the foreground and the background at the same point;
// colours are premultiplied, so every rule acts on all four components.
#define HV_COMPOSITING_KERNEL(NAME, RESULT)                               \
  "kernel vec4 " NAME "(sampler image, sampler background) {\n"           \
  "  vec4 f = sample(image, samplerCoord(image));\n"                      \
  "  vec4 b = sample(background, samplerCoord(background));\n"            \
  "  return " RESULT ";\n"                                                \
  "}\n"

const char kSourceIn[] = HV_COMPOSITING_KERNEL("sourceIn", "f * b.a");
const char kSourceOut[] = HV_COMPOSITING_KERNEL("sourceOut", "f * (1.0 - b.a)");
const char kSourceAtop[] = HV_COMPOSITING_KERNEL("sourceAtop", "f * b.a + b * (1.0 - f.a)");
// Premultiplied colour never exceeds its alpha, and the larger (smaller)
// colour never exceeds the larger (smaller) alpha, so the results stay
// premultiplied.
const char kMaximum[] = HV_COMPOSITING_KERNEL("maximumCompositing", "max(f, b)");
const char kMinimum[] = HV_COMPOSITING_KERNEL("minimumCompositing", "min(f, b)");
const char kMultiply[] = HV_COMPOSITING_KERNEL("multiplyCompositing", "f * b");
// The colour sum is kept whole (values above 1 are high-dynamic-range
// light); coverage cannot exceed full, so alpha stops at 1.
const char kAddition[] =
    HV_COMPOSITING_KERNEL("additionCompositing", "vec4(f.r + b.r, f.g + b.g, f.b + b.b, min(f.a + b.a, 1.0))");
#undef HV_COMPOSITING_KERNEL

std::atomic<JXKernel*> sourceInSlot{nullptr}, sourceOutSlot{nullptr}, sourceAtopSlot{nullptr}, maximumSlot{nullptr},
    minimumSlot{nullptr}, multiplySlot{nullptr}, additionSlot{nullptr};

enum class Domain { kForeground, kIntersection, kUnion };

// The kernel applied to the foreground and the background samplers, the
// result defined over the foreground's domain alone, or its intersection
// or union with the background's. A nil image gives a nil sampler, which
// the kernel refuses with its nil-argument exception.
MRObject* composite(JXFilter* filter, const char* source, std::atomic<JXKernel*>* slot, JXImage* foreground,
                    JXImage* background, Domain domain) {
  Ref<JXSampler> b = JXSampler::samplerWithImage(background);
  Ref<JXSampler> f = JXSampler::samplerWithImage(foreground);
  Ref<JXFilterShape> fd = f ? f->definition() : nullptr;
  Ref<JXFilterShape> bd = b ? b->definition() : nullptr;
  Ref<JXFilterShape> d = fd;
  if (fd && domain == Domain::kIntersection) d = fd->intersectWith(bd.get());
  if (fd && domain == Domain::kUnion) d = fd->unionWith(bd.get());
  Ref<JXImage> out = filter->apply(JXFilterKernelFromSource(source, slot),
                                   {f.get(), b.get(), S(kJXApplyOptionDefinition).get(),
                                    static_cast<MRObject*>(d.get()), nullptr});
  return filter_support::autoreleased(out);
}

}  // namespace

// The image's own source-over node: no kernel and no sampler.
MRObject* JXSourceOverCompositing::outputImage() {
  if (!inputImage) return nullptr;
  if (!inputBackgroundImage) return filter_support::autoreleased(inputImage);
  return filter_support::autoreleased(inputImage->imageByCompositingOverImage(inputBackgroundImage.get()));
}

MRObject* JXSourceInCompositing::outputImage() {
  return composite(this, kSourceIn, &sourceInSlot, inputImage.get(), inputBackgroundImage.get(),
                   Domain::kIntersection);
}

MRObject* JXSourceOutCompositing::outputImage() {
  return composite(this, kSourceOut, &sourceOutSlot, inputImage.get(), inputBackgroundImage.get(),
                   Domain::kForeground);
}

MRObject* JXSourceAtopCompositing::outputImage() {
  return composite(this, kSourceAtop, &sourceAtopSlot, inputImage.get(), inputBackgroundImage.get(), Domain::kUnion);
}

MRObject* JXMaximumCompositing::outputImage() {
  return composite(this, kMaximum, &maximumSlot, inputImage.get(), inputBackgroundImage.get(), Domain::kUnion);
}

MRObject* JXMinimumCompositing::outputImage() {
  return composite(this, kMinimum, &minimumSlot, inputImage.get(), inputBackgroundImage.get(),
                   Domain::kIntersection);
}

MRObject* JXMultiplyCompositing::outputImage() {
  return composite(this, kMultiply, &multiplySlot, inputImage.get(), inputBackgroundImage.get(),
                   Domain::kIntersection);
}

MRObject* JXAdditionCompositing::outputImage() {
  return composite(this, kAddition, &additionSlot, inputImage.get(), inputBackgroundImage.get(), Domain::kUnion);
}
