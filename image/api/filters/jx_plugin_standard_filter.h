// JXPlugInStandardFilter: a plug-in filter run from a kernel file of its
// bundle, without loading code. Its inputs are those of the description's
// kJXInputs (numbers, colours, vectors, images), handed to the file's
// first kernel in that order (images as samplers).
//
// With the preference debugGravlets a filter watches the kernel file's
// folder on a thread of its own and reloads the kernel on the main queue
// after a change; the queued reload keeps the filter alive.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "helvin/HelvinExport.h"
#include "image/api/filters/jx_filter.h"
#include "platform/razador/array.h"
#include "platform/razador/bundle.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "platform/razador/dictionary.h"

class HELVIN_EXPORT JXPlugInStandardFilter : public JXFilter {
  MR_DECLARE_CLASS(JXPlugInStandardFilter, JXFilter)

 public:
  JXPlugInStandardFilter() = default;
  ~JXPlugInStandardFilter() override;

  // False (with a log line) for a missing kernel file or an input of a
  // class a kernel cannot take.
  bool initWithDescription(const MRDictionary* description, const MRString* kernelFile, MRBundle* bundle);
  void loadKernel();
  JXKernel* kernel() const { return kernel_.get(); }
  const std::string& kernelFilePath() const { return kernelFilePath_; }
  // The kernel file's folder, whole (the watch's folder).
  const std::string& _getKernelFolderCPath() const { return kernelFolder_; }
  bool isWatching() const { return watch_ != nullptr; }

  MRArray* inputKeys() const override { return inputKeys_.get(); }
  MRArray* outputKeys() const override { return outputKeys_.get(); }
  MRDictionary* attributes() override { return attributes_.get(); }
  Ref<MRObject> valueForUndefinedKey(const MRString* key) override;
  // A nil value leaves the input as it was.
  void setValue_forUndefinedKey(MRObject* value, const MRString* key) override;
  MRObject* outputImage();
  Ref<JXFilter> _provideFilterCopyWithZone() const override;

 private:
  struct Watch;
  void startWatching();
  void stopWatching();

  Ref<MRMutableDictionary> inputs_ = MRMutableDictionary::dictionary();
  Ref<MRMutableArray> inputKeys_ = MRMutableArray::array();
  Ref<MRMutableArray> outputKeys_ = MRMutableArray::array();
  Ref<MRMutableDictionary> attributes_ = MRMutableDictionary::dictionary();
  Ref<JXKernel> kernel_;
  std::string kernelFilePath_;
  std::string kernelFolder_;
  // What a copy is made from.
  Ref<MRDictionary> description_;
  Ref<MRString> kernelName_;
  Ref<MRBundle> bundle_;
  std::shared_ptr<Watch> watch_;
  std::thread monitor_;
};
