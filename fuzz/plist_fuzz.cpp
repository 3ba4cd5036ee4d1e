// Fuzz target of the property-list reader: any bytes either read into
// objects or give an error; what is read writes back in both forms and
// reads again to an equal value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
    Ref<MRData> data = MRData::dataWithBytes(bytes, length);
    for (unsigned options = MRPropertyListImmutable; options <= MRPropertyListMutableContainersAndLeaves; ++options) {
        Ref<BQError> error;
        Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), options, nullptr, &error);
        if (!plist) {
            if (!error) std::abort();  // a failure must say why
            return 0;
        }
        for (MRPropertyListFormat format : {MRPropertyListXMLFormat, MRPropertyListBinaryFormat}) {
            Ref<BQError> writeError;
            Ref<MRData> written = MRPropertyListSerialization::dataWithPropertyList(plist.get(), format, &writeError);
            if (!written) std::abort();  // whatever was read can be written
            Ref<MRObject> again = MRPropertyListSerialization::propertyListWithData(written.get(), options, nullptr, &error);
            if (!again || !again->isEqual(plist.get())) std::abort();
        }
    }
    return 0;
}
