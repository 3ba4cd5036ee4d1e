// The code of the sample bundle used by the bundle tests: a principal
// class that the bundle's code defines and registers on first use.
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class SampleBundlePrincipal : public MRObject {
  MR_DECLARE_CLASS(SampleBundlePrincipal, MRObject)

 public:
  SampleBundlePrincipal() = default;
};

MR_DEFINE_CLASS(SampleBundlePrincipal, MRObject)
