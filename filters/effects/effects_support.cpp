#include "filters/effects/effects_support.h"

#include "filters/filter_support.h"
#include "helvin/JXFilterKeys.h"
#include "platform/razador/log.h"

namespace effects {

using filter_support::S;

MRObject* unchangedFor(JXFilter* filter, const char* input, const Ref<JXImage>& image) {
  MRLog("%s: %s leaves the image unchanged", filter->isa()->name(), input);
  return filter_support::autoreleased(image);
}

MRObject* noResultFor(JXFilter* filter, const char* input) {
  MRLog("%s: %s gives no image", filter->isa()->name(), input);
  return nullptr;
}

}  // namespace effects
