// JXKernel: the image API's handle on one compiled kernel of the kernel
// language. Applying a kernel computes nothing: it returns a new lazy image
// (an engine promise) that records the kernel, its arguments and options.
// The kernel also carries the selector by which the engine asks the
// applying filter for a sampler's region of interest (callback slot 0 of
// the engine kernel, holding the selector's interned name).
#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>

#include "helvin/HelvinExport.h"
#include "image/engine/kernel.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "platform/runtime/selector.h"

class JXImage;
class MRArray;
class MRDictionary;
class MRMutableArray;
class MRString;
struct fe_params_struct;

class HELVIN_EXPORT JXKernel : public MRObject {
  MR_DECLARE_CLASS(JXKernel, MRObject)

 public:
  JXKernel() = default;
  ~JXKernel() override;

  // One kernel per `kernel` function of the source, in source order; null
  // for a null source or when parsing or compiling reported an error. Every
  // diagnostic is appended to the log (when given) as a message dictionary.
  static Ref<MRMutableArray> kernelsWithString(const MRString* source, MRMutableArray* messageLog = nullptr);
  // The kernel in the slot, made from the stored kernel text on first use
  // and kept for the process; null (the slot left empty) when the text does
  // not read.
  static JXKernel* internCString(const char* text, std::atomic<JXKernel*>* slot);
  // The process-wide kernel over the engine's colour matrix with bias.
  static JXKernel* colorMatrixBiasKernel();

  // A kernel over a stored kernel text, parsed at once; null when it does
  // not read.
  static Ref<JXKernel> kernelWithCString(const char* text, bool noCopy);
  // Takes over one reference to the engine kernel; null gives null.
  static Ref<JXKernel> _kernelWithfeKernel(fe_kernel_struct* kernel);

  // Null when the kernel has none.
  Ref<MRString> name() const;
  Ref<MRString> description() const override;
  // One dictionary per parameter: its class (kJXAttributeClass: "JXSampler",
  // "MRNumber", "JXVector" with "JXVectorSize", "JXColor") and its name
  // (kJXAttributeName).
  Ref<MRArray> parameters() const;
  void setROISelector(MRSelector selector);
  MRSelector roiSelector() const;

  // The first n elements (n the parameter count) are the arguments; then
  // key and value pairs until a null key; then the dictionary's pairs,
  // which override them.
  // A region selector given here is the one the engine asks the filter in
  // this application, in place of the kernel's own (which other threads may
  // be changing).
  Ref<JXImage> apply_to_options(MRObject* filter, std::initializer_list<MRObject*> argumentsAndPairs,
                                const MRDictionary* options, MRSelector regionSelector = MRSelector());
  Ref<JXImage> apply_to(MRObject* filter, std::initializer_list<MRObject*> argumentsAndPairs) {
    return apply_to_options(filter, argumentsAndPairs, nullptr);
  }
  // The first n elements of the array are the arguments (raises
  // "JXKernelMissingArgument" when it has fewer); the second dictionary
  // overrides the first.
  Ref<JXImage> apply_to_options1_options2(MRObject* filter, const MRArray* arguments, const MRDictionary* options1,
                                          const MRDictionary* options2, MRSelector regionSelector = MRSelector());
  // The workhorse: one argument object per parameter. Raises
  // "JXKernelNilArgument", "JXKernelBadArgument" or
  // "JXKernelUnknownArgument" before anything is applied.
  Ref<JXImage> apply_to_params(MRObject* filter, MRObject* const* arguments, const fe_params_struct* options,
                               MRSelector regionSelector = MRSelector());

  fe_kernel_struct* _feKernel() const { return kernel_; }

 private:
  const char* kernelName() const;

  fe_kernel_struct* kernel_ = nullptr;  // one engine reference
};
