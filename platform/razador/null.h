#pragma once
// MRNull: the one null object, a placeholder for "no value" where an object
// must stand (containers, option dictionaries).

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class HELVIN_EXPORT MRNull : public MRObject {
    MR_DECLARE_CLASS(MRNull, MRObject)

 public:
    MRNull() = default;
    // The shared instance; it lives for the process.
    static MRNull* null();

    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;
};
