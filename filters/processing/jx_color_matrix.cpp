/*
 * Runs each colour through a matrix and a bias with one of two kernels. outputImage reads the
 * vectors as rows of numbers and tests whether alpha stays apart from colour; if so it uses the
 * engine's colorMatrixBiasKernel, otherwise its own colorMatrix4, which needs the rows turned into
 * columns. customAttributes publishes the identity matrix with a zero bias.
 */
#include "filters/processing/jx_color_matrix.h"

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

MR_DEFINE_CLASS(JXColorMatrix, JXFilter, [](MRClass* cls) {
  MRAddIvar<&JXColorMatrix::inputImage>(cls, "inputImage", "@\"JXImage\"");
  MRAddIvar<&JXColorMatrix::inputRVector>(cls, "inputRVector", "@\"JXVector\"");
  MRAddIvar<&JXColorMatrix::inputGVector>(cls, "inputGVector", "@\"JXVector\"");
  MRAddIvar<&JXColorMatrix::inputBVector>(cls, "inputBVector", "@\"JXVector\"");
  MRAddIvar<&JXColorMatrix::inputAVector>(cls, "inputAVector", "@\"JXVector\"");
  MRAddIvar<&JXColorMatrix::inputBiasVector>(cls, "inputBiasVector", "@\"JXVector\"");
  cls->addMethod(MR_SELECTOR("outputImage"), MRImplementation<&JXColorMatrix::outputImage>());
})

namespace {

// The general matrix on unpremultiplied colour, alpha included: the sum of
// each input component times its column, plus the bias.
const char kColorMatrix4[] =
    "kernel vec4 colorMatrix4(sampler src, vec4 r, vec4 g, vec4 b, vec4 a, vec4 bias) {\n"
    "  vec4 p = unpremultiply(sample(src, samplerCoord(src)));\n"
    "  vec4 q = p.r * r + p.g * g + p.b * b + p.a * a + bias;\n"
    "  return premultiply(clamp(q, 0.0, 1.0));\n"
    "}\n";

std::atomic<JXKernel*> colorMatrix4Slot{nullptr};

// A nil vector reads as zeros.
struct Row {
  // In a matrix row these weigh the input's red, green, blue and alpha; in the bias they are the
  // amounts added to those four outputs.
  double x, y, z, w;
};
// A nil inputAVector therefore has w = 0, not the 1 of the published default, so it fails the test
// for the engine's kernel and the output alpha is the bias alone.
Row rowOf(const JXVector* v) { return v ? Row{v->X(), v->Y(), v->Z(), v->W()} : Row{0, 0, 0, 0}; }

}  // namespace

Ref<MRDictionary> JXColorMatrix::customAttributes() const {
  auto entry = [](double x, double y, double z, double w) {
    Ref<JXVector> v = JXVector::vectorWithX(x, y, z, w);
    return MRDictionary::dictionaryWithPairs(
        {{S(kJXAttributeDefault).get(), v.get()}, {S(kJXAttributeIdentity).get(), v.get()}});
  };
  return MRDictionary::dictionaryWithPairs({
      {S("inputRVector").get(), entry(1, 0, 0, 0).get()},
      {S("inputGVector").get(), entry(0, 1, 0, 0).get()},
      {S("inputBVector").get(), entry(0, 0, 1, 0).get()},
      {S("inputAVector").get(), entry(0, 0, 0, 1).get()},
      {S("inputBiasVector").get(), entry(0, 0, 0, 0).get()},
  });
}

// No identity shortcut: the identity matrix still adds a pass.
MRObject* JXColorMatrix::outputImage() {
  if (filter_support::hasNonFiniteNumber(this)) return filter_support::autoreleased(inputImage);
  Ref<JXSampler> sampler = JXSampler::samplerWithImage(inputImage.get());
  // A nil sampler has no definition to ask for, so null is passed on in its place.
  Ref<JXFilterShape> definition = sampler ? sampler->definition() : nullptr;
  const Row R = rowOf(inputRVector.get()), G = rowOf(inputGVector.get()), B = rowOf(inputBVector.get()),
            A = rowOf(inputAVector.get()), bias = rowOf(inputBiasVector.get());
  // Alpha passes unchanged and no colour depends on it: the engine's matrix
  // kernel with bias serves.
  const bool affine = R.w == 0 && G.w == 0 && B.w == 0 && A.x == 0 && A.y == 0 && A.z == 0 && A.w == 1 && bias.w == 0;
  Ref<JXImage> out;
  // The comparisons are exact: the published defaults pass, while an A.w of 0.5 or a bias.w of 0.1
  // takes the general kernel.
  if (affine) {
    // The test has shown each colour row's w to be 0, so the fourth component is free to carry
    // that channel's bias.
    Ref<JXVector> r = JXVector::vectorWithX(R.x, R.y, R.z, bias.x);
    Ref<JXVector> g = JXVector::vectorWithX(G.x, G.y, G.z, bias.y);
    Ref<JXVector> b = JXVector::vectorWithX(B.x, B.y, B.z, bias.z);
    out = apply(JXKernel::colorMatrixBiasKernel(), {sampler.get(), r.get(), g.get(), b.get(),
                                                    S(kJXApplyOptionDefinition).get(),
                                                    static_cast<MRObject*>(definition.get()), nullptr});
  } else {
    // The kernel multiplies each input component by one vector, so the rows are transposed: c0
    // gathers what input red gives to each output. An inputRVector of (0, 1, 0, 0) puts its 1 in
    // c1.x, and output red becomes input green.
    Ref<JXVector> c0 = JXVector::vectorWithX(R.x, G.x, B.x, A.x);
    Ref<JXVector> c1 = JXVector::vectorWithX(R.y, G.y, B.y, A.y);
    Ref<JXVector> c2 = JXVector::vectorWithX(R.z, G.z, B.z, A.z);
    Ref<JXVector> c3 = JXVector::vectorWithX(R.w, G.w, B.w, A.w);
    out = apply(JXFilterKernelFromSource(kColorMatrix4, &colorMatrix4Slot),
                {sampler.get(), c0.get(), c1.get(), c2.get(), c3.get(), static_cast<MRObject*>(inputBiasVector.get()),
                 S(kJXApplyOptionDefinition).get(), static_cast<MRObject*>(definition.get()), nullptr});
  }
  return filter_support::autoreleased(out);
}
