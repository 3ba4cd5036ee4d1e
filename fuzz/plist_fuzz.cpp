// Fuzz target of the property-list reader: any bytes either read into
// objects or give an error; what is read writes back in both forms and
// reads again to an equal value.
//
// Inputs may be up to 1 MiB unless -max_len says otherwise (libFuzzer's own
// default of 4096 bytes never reaches the long arrays of references whose
// reading was once quadratic; 1 MiB holds an array as long as the node
// bound allows).

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/razador/data.h"
#include "platform/razador/error.h"
#include "platform/razador/property_list.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    for (int i = 1; i < *argc; ++i)
        if (std::strncmp((*argv)[i], "-max_len=", 9) == 0) return 0;
    // libFuzzer reads its flags after this call: add the default.
    static char maxLen[] = "-max_len=1048576";
    static char** args = nullptr;
    args = static_cast<char**>(std::malloc(sizeof(char*) * static_cast<size_t>(*argc + 2)));
    if (!args) return 0;
    args[0] = (*argv)[0];
    args[1] = maxLen;
    for (int i = 1; i < *argc; ++i) args[i + 1] = (*argv)[i];
    args[*argc + 1] = nullptr;
    ++*argc;
    *argv = args;
    return 0;
}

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
