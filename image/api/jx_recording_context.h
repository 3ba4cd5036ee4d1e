// JXRecordingContext: an image context that draws nothing. Its engine
// context is the engine's recording context, which builds and compiles
// the render graphs of what is drawn, so that a later render finds its
// kernels compiled and its caches filled.
#pragma once

#include "helvin/HelvinExport.h"
#include "image/api/jx_context.h"
#include "image/api/jx_context_impl.h"

class HELVIN_EXPORT JXRecordingContextImpl : public JXContextImpl {
  MR_DECLARE_CLASS(JXRecordingContextImpl, JXContextImpl)

 public:
  JXRecordingContextImpl() = default;
  ~JXRecordingContextImpl() override;

  // False when no recording engine context can be made.
  bool initWithOptions(const MRDictionary* options) override;
  void setOwner(JXContext* owner) override;
  fe_context_struct* _feContext() const override { return feContext_; }
  // The image over the bounds under the transform, in RGBA_F.
  void render(JXImage* image) override;

 private:
  fe_context_struct* feContext_ = nullptr;  // owned
};

class HELVIN_EXPORT JXRecordingContext : public JXContext {
  MR_DECLARE_CLASS(JXRecordingContext, JXContext)

 public:
  JXRecordingContext() = default;

  static Ref<JXRecordingContext> contextWithOptions(const MRDictionary* options);
  static Ref<JXRecordingContext> context() { return contextWithOptions(nullptr); }
  bool initWithOptions(const MRDictionary* options);
  bool init() { return initWithOptions(nullptr); }
};
