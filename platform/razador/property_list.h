#pragma once
// MRPropertyListSerialization: property lists in the XML and the binary
// form, read into and written from the base objects. A property list holds
// strings, numbers, booleans, data, arrays and dictionaries with string
// keys. Reading refuses hostile input with an error object: input larger
// than 64 MiB, nesting deeper than 512 containers, binary lists whose
// shared references expand beyond four million objects, malformed sizes
// and offsets, and XML documents that declare entities.

#include "helvin/HelvinExport.h"
#include "platform/razador/plist_validate.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class BQError;
class MRData;

enum MRPropertyListFormat : long { MRPropertyListXMLFormat = 100, MRPropertyListBinaryFormat = 200 };

enum MRPropertyListMutabilityOptions : unsigned {
    MRPropertyListImmutable = 0,
    MRPropertyListMutableContainers = 1,
    MRPropertyListMutableContainersAndLeaves = 2,
};

class HELVIN_EXPORT MRPropertyListSerialization : public MRObject {
    MR_DECLARE_CLASS(MRPropertyListSerialization, MRObject)

 public:
    MRPropertyListSerialization() = default;

    // Reads either form. On failure null, and *error (when given) says why.
    // *format, when given, receives the form read. Dates read as numbers
    // of seconds since 1 January 2001.
    static Ref<MRObject> propertyListWithData(const MRData* data, unsigned options, MRPropertyListFormat* format,
                                              Ref<BQError>* error);
    // Writes the form. On failure (a value a property list cannot hold)
    // null, and *error says why.
    static Ref<MRData> dataWithPropertyList(const MRObject* plist, MRPropertyListFormat format, Ref<BQError>* error);
    static bool propertyListIsValidForFormat(const MRObject* plist, MRPropertyListFormat format);

    // The limits applied when reading.
    static const mr::PlistLimits& limits();
};
