// Reading the recorded applications of the pass chains: kernel names in
// order, vectors and numbers as doubles, the weights a pass received.
#pragma once

#include <string>
#include <vector>

#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/jx_vector.h"
#include "platform/razador/number.h"

namespace pass_recording {

inline std::vector<std::string> kernelNames(const JXFilterApplyRecorder& recorder) {
  std::vector<std::string> names;
  for (const JXFilterApplication& a : recorder.applications()) names.push_back(a.kernelName);
  return names;
}

// A vector's components or a number's value; empty for anything else.
inline std::vector<double> values(const MRObject* object) {
  if (const auto* v = dynamic_cast<const JXVector*>(object)) {
    std::vector<double> out;
    for (size_t i = 0; i < v->count(); i++) out.push_back(v->valueAtIndex(i));
    return out;
  }
  if (const auto* n = dynamic_cast<const MRNumber*>(object)) return {n->doubleValue()};
  return {};
}

// The applications whose kernel name begins with prefix.
inline std::vector<const JXFilterApplication*> withPrefix(const JXFilterApplyRecorder& recorder,
                                                          const std::string& prefix) {
  std::vector<const JXFilterApplication*> out;
  for (const JXFilterApplication& a : recorder.applications())
    if (a.kernelName.compare(0, prefix.size(), prefix) == 0) out.push_back(&a);
  return out;
}

// The points and weights of the convolution passes: a pass of k points
// takes (source, [sums,] p0 ... p(k-1), packed weights).
struct Taps {
  std::vector<std::vector<double>> points;
  std::vector<double> weights;
};

inline Taps convolutionTaps(const JXFilterApplyRecorder& recorder) {
  Taps taps;
  for (const JXFilterApplication* a : withPrefix(recorder, "convolution")) {
    const size_t first = a->kernelName.find("Add") != std::string::npos ? 2 : 1;
    const size_t k = std::stoul(a->kernelName.substr(a->kernelName.find('_') + 1));
    for (size_t i = 0; i < k; i++) taps.points.push_back(values(a->arguments[first + i].get()));
    for (size_t i = first + k; i < a->arguments.size(); i++)
      for (double w : values(a->arguments[i].get())) taps.weights.push_back(w);
  }
  return taps;
}

}  // namespace pass_recording
