// Fuzz target of filter-generator files: any bytes are read as a property
// list and, when that gives a dictionary, as a generator; one that reads
// is made into a filter, its output is read and it is written back. Bad
// files raise the runtime's exception, which is all they may do.

#include <cstddef>
#include <cstdint>

#include "filters/builtin_filters.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/filters/jx_filter_generator.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const int defined = JXBuiltinFiltersDefine();
  (void)defined;
  MRAutoreleasePool pool;
  Ref<MRData> bytes = MRData::dataWithBytes(data, size);
  Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(bytes.get(), 0, nullptr, nullptr);
  auto* root = dynamic_cast<MRDictionary*>(plist.get());
  if (root == nullptr) return 0;
  try {
    Ref<JXFilterGenerator> g = JXFilterGenerator::filterGenerator();
    g->_initializeWithContentsOfDictionary(root);
    Ref<JXFilter> f = g->filter();
    if (f) {
      MRArray* outputs = f->outputKeys();
      if (outputs != nullptr && outputs->count() > 0)
        f->valueForKey(static_cast<MRString*>(outputs->objectAtIndex(0)));
    }
    g->_dictionaryForArchiving();
  } catch (const MRException&) {
  }
  return 0;
}
