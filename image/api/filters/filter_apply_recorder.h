// A recorder of kernel applications, for tests: while one is installed,
// every JXFilter apply records the kernel's name, its arguments, the option
// dictionary the kernel receives (the pairs and option tables merged, a later
// entry overriding an earlier one) and the region selector of the call. The
// application then runs as usual. Not part of the public interface.
#pragma once

#include <string>
#include <vector>

#include "platform/razador/dictionary.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class JXFilter;
class MRDictionary;

struct JXFilterApplication {
  const JXFilter* filter = nullptr;  // not retained
  std::string kernelName;            // empty for a kernel without a name
  std::vector<Ref<MRObject>> arguments;
  Ref<MRDictionary> options;
  MRSelector regionSelector;         // the call's; null when it gave none
};

// Installs itself for the calling thread on construction and removes itself
// on destruction; recorders nest, the innermost records.
class JXFilterApplyRecorder {
 public:
  JXFilterApplyRecorder();
  ~JXFilterApplyRecorder();
  JXFilterApplyRecorder(const JXFilterApplyRecorder&) = delete;
  JXFilterApplyRecorder& operator=(const JXFilterApplyRecorder&) = delete;

  const std::vector<JXFilterApplication>& applications() const { return applications_; }
  void clear() { applications_.clear(); }

  // The calling thread's innermost recorder, or null.
  static JXFilterApplyRecorder* current();
  void record(JXFilterApplication application) { applications_.push_back(std::move(application)); }

  // Kernels applied for a filter straight through the kernel
  // (JXKernel::apply_to_params) are recorded there; an application that
  // JXFilter has already recorded holds this guard while it reaches the
  // kernel, so each application is recorded once.
  class FilterRoad {
   public:
    FilterRoad();
    ~FilterRoad();
    FilterRoad(const FilterRoad&) = delete;
    FilterRoad& operator=(const FilterRoad&) = delete;
  };
  static bool onFilterRoad();

 private:
  JXFilterApplyRecorder* previous_;
  std::vector<JXFilterApplication> applications_;
};
