// Window-server filters: archiving the filter and its values for the
// window-server client calls.
#include "image/api/jx_dxs_filter.h"

#include <cinttypes>
#include <cstdio>

#include "image/api/filters/jx_filter.h"
#include "platform/dizuzi/server/window_filter.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/string.h"

MR_DEFINE_CLASS(JXDXSFilter, MRObject)

Ref<JXDXSFilter> JXDXSFilter::filterWithFilter(JXFilter* filter, uint32_t connectionID) {
  if (filter == nullptr || connectionID == 0) return Ref<JXDXSFilter>();
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(filter);
  if (!archive) return Ref<JXDXSFilter>();
  Ref<JXDXSFilter> made = MRMake<JXDXSFilter>();
  made->cid_ = connectionID;
  if (DXSNewJXFilter(connectionID, archive->bytes(), archive->length(), &made->filter_id_) != kDXSErrorSuccess)
    return Ref<JXDXSFilter>();
  return made;
}

JXDXSFilter::~JXDXSFilter() {
  if (filter_id_ != 0) DXSReleaseJXFilter(cid_, filter_id_);
}

void JXDXSFilter::setValuesForKeysWithDictionary(const MRDictionary* values) {
  Ref<MRData> archive = MRKeyedArchiver::archivedDataWithRootObject(const_cast<MRDictionary*>(values));
  if (archive) DXSSetJXFilterValues(cid_, filter_id_, archive->bytes(), archive->length());
}

void JXDXSFilter::setValue_forKey(MRObject* value, const MRString* key) {
  if (key == nullptr) return;
  Ref<MRDictionary> one = MRDictionary::dictionaryWithPairs({{const_cast<MRString*>(key), value}});
  setValuesForKeysWithDictionary(one.get());
}

int32_t JXDXSFilter::addToWindow(uint32_t windowID, uint32_t flags) {
  return DXSAddWindowFilter(cid_, windowID, filter_id_, flags);
}

int32_t JXDXSFilter::removeFromWindow(uint32_t windowID) { return DXSRemoveWindowFilter(cid_, windowID, filter_id_); }

Ref<MRString> JXDXSFilter::description() const {
  char text[96];
  std::snprintf(text, sizeof text, "{JXDXSFilter cid %p; id 0x%lx}",
                reinterpret_cast<void*>(static_cast<uintptr_t>(cid_)), static_cast<unsigned long>(filter_id_));
  return MRString::stringWithUTF8String(text);
}
