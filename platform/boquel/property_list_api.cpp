// The base library's property-list functions over
// MRPropertyListSerialization.

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"

extern "C" {

// No error object is asked for here, so a failed conversion shows only in the result.
BQDataRef BQPropertyListCreateXMLData(BQTypeRef propertyList) {
    return bq::give(MRPropertyListSerialization::dataWithPropertyList(bq::object(propertyList), MRPropertyListXMLFormat,
                                                                      nullptr));
}

BQDataRef BQPropertyListCreateData(BQTypeRef propertyList, BQIndex format, BQErrorRef* error) {
    Ref<BQError> e;
    Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(
        bq::object(propertyList), static_cast<MRPropertyListFormat>(format), &e);
    // The slot is written on success too, with null, so a caller need not clear it before the
    // call.
    if (error) *error = data ? nullptr : bq::give(e);
    return bq::give(data);
}

BQTypeRef BQPropertyListCreateWithData(BQDataRef data, unsigned long options, BQIndex* format, BQErrorRef* error) {
    Ref<BQError> e;
    MRPropertyListFormat read = MRPropertyListXMLFormat;
    Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data, static_cast<unsigned>(options), &read, &e);
    if (error) *error = plist ? nullptr : bq::give(e);
    // The format is reported only when a list was read; on failure the caller's variable keeps its
    // old value. The pointer may be null, and then the format found is dropped.
    if (plist && format) *format = read;
    return bq::give(plist);
}

}  // extern "C"
