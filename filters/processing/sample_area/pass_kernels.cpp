#include "filters/processing/sample_area/pass_kernels.h"

#include <atomic>

#include "filters/kernel_slot.h"

namespace sample_area {

namespace {

struct FamilyText {
  const char* name;
  bool add;       // reads the running result ("sums") at the destination
  bool weighted;  // a weighted sum (convolution) rather than a minimum or maximum
  const char* fold;  // "min" or "max" for the morphology families
  bool bilateral;    // weighted by colour closeness in Lab, the slope after the sums
};

const FamilyText kFamilies[] = {
    {"convolutionInit", false, true, nullptr, false},  {"convolutionAdd", true, true, nullptr, false},
    {"morphologyInitMin", false, false, "min", false}, {"morphologyAddMin", true, false, "min", false},
    {"morphologyInitMax", false, false, "max", false}, {"morphologyAddMax", true, false, "max", false},
    {"bilateralInit", false, true, nullptr, true},     {"bilateralAdd", true, true, nullptr, true},
};

// The weights travel packed in groups of four: a vec4 per full group, a
// vec3 or vec2 for a last group of three or two, a float for a last single
// weight. The expression of weight i.
std::string weightOf(int32_t i, int32_t k) {
  const int32_t group = i / 4, inGroup = i % 4;
  const int32_t size = (group * 4 + 4 <= k) ? 4 : k - group * 4;
  std::string name = "w" + std::to_string(group);
  if (size == 1) return name;
  static const char* const kComponents[] = {".x", ".y", ".z", ".w"};
  return name + kComponents[inGroup];
}

std::string weightType(int32_t group, int32_t k) {
  const int32_t size = (group * 4 + 4 <= k) ? 4 : k - group * 4;
  return size == 1 ? "float" : "vec" + std::to_string(size);
}

}  // namespace

// Sample i is read at the destination displaced by point pi, through the
// sampler's transform, so the points are in pixels of the source. The
// weighted families sum w_i times each sample (the Add member adds the sums
// read at the destination); the morphology families take the per-component
// minimum or maximum of the premultiplied samples (and of the sums).
// The bilateral families read a Lab image (L, a, b, alpha) and accumulate
// (sum w*L, sum w*a, sum w*b, sum w) with w = w_i * alpha * exp(-slope *
// dE^2), dE the Lab distance of the sample from the destination's own
// colour: a sample across an edge (large dE) counts little, a transparent
// one (outside the image) not at all.
std::string passKernelSource(PassFamily family, int32_t k) {
  const int32_t index = static_cast<int32_t>(family);
  if (index < 0 || index >= static_cast<int32_t>(PassFamily::kCount) || k < 1 || k > kMaxPassPoints) return {};
  const FamilyText& f = kFamilies[index];
  std::string text = "kernel vec4 " + std::string(f.name) + "_" + std::to_string(k) + "(sampler src";
  if (f.add) text += ", sampler sums";
  if (f.bilateral) text += ", float slope";
  for (int32_t i = 0; i < k; i++) text += ", vec2 p" + std::to_string(i);
  if (f.weighted)
    for (int32_t g = 0; g * 4 < k; g++) text += ", " + weightType(g, k) + " w" + std::to_string(g);
  text += ") {\n  vec2 d = destCoord();\n";
  auto sampleAt = [](int32_t i) { return "sample(src, samplerTransform(src, d + p" + std::to_string(i) + "))"; };
  if (f.bilateral) {
    text += f.add ? "  vec4 s = sample(sums, samplerCoord(sums));\n" : "  vec4 s = vec4(0.0);\n";
    text += "  vec3 c = sample(src, samplerCoord(src)).rgb;\n  vec4 q;\n  vec3 e;\n  float w;\n";
    for (int32_t i = 0; i < k; i++) {
      text += "  q = " + sampleAt(i) + ";\n  e = q.rgb - c;\n";
      text += "  w = " + weightOf(i, k) + " * q.a * exp(-slope * dot(e, e));\n";
      text += "  s += vec4(q.rgb * w, w);\n";
    }
  } else if (f.weighted) {
    text += f.add ? "  vec4 s = sample(sums, samplerCoord(sums));\n" : "  vec4 s = vec4(0.0);\n";
    for (int32_t i = 0; i < k; i++) text += "  s += " + weightOf(i, k) + " * " + sampleAt(i) + ";\n";
  } else {
    int32_t first = 0;
    if (f.add) {
      text += "  vec4 s = sample(sums, samplerCoord(sums));\n";
    } else {
      text += "  vec4 s = " + sampleAt(0) + ";\n";
      first = 1;
    }
    for (int32_t i = first; i < k; i++) text += "  s = " + std::string(f.fold) + "(s, " + sampleAt(i) + ");\n";
  }
  text += "  return s;\n}\n";
  return text;
}

JXKernel* passKernel(PassFamily family, int32_t k) {
  static std::atomic<JXKernel*> slots[static_cast<int32_t>(PassFamily::kCount)][kMaxPassPoints + 1] = {};
  const int32_t index = static_cast<int32_t>(family);
  if (index < 0 || index >= static_cast<int32_t>(PassFamily::kCount) || k < 1 || k > kMaxPassPoints) return nullptr;
  std::atomic<JXKernel*>* slot = &slots[index][k];
  if (JXKernel* kernel = slot->load(std::memory_order_acquire)) return kernel;
  const std::string source = passKernelSource(family, k);
  return JXFilterKernelFromSource(source.c_str(), slot);
}

}  // namespace sample_area
