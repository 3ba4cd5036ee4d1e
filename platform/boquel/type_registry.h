#pragma once
// Type ids of the base library. Opaque types of C interfaces register a
// record (name, finaliser, equality, hash, description) and get a type id;
// their instances are objects of class BQInstance. The built-in classes
// have fixed records of their own, and any other object class gets a type
// id for its class record on first request.

#include <atomic>
#include <cstddef>
#include <memory>

#include "helvin/Boquel.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

// Implemented by object classes that answer a type id of their own (an
// object class standing for a C interface's type). A class that keeps the
// instance record of a registered type among its own fields (so that code
// of that type reads it) answers it from bqInstanceData.
class BQTypeIdentified {
 public:
    virtual BQTypeID bqTypeID() const = 0;
    virtual void* bqInstanceData() const { return nullptr; }

 protected:
    ~BQTypeIdentified() = default;
};

// An instance of a registered C type: the record bytes live beside the
// object and the class's finaliser runs when the last reference goes.
class BQInstance : public MRObject, public BQTypeIdentified {
    MR_DECLARE_CLASS(BQInstance, MRObject)

 public:
    BQInstance() = default;
    BQInstance(BQTypeID typeID, const BQRuntimeClass* cls, size_t extraBytes);
    ~BQInstance() override;

    BQTypeID bqTypeID() const override { return typeID_; }
    void* bqInstanceData() const override { return data(); }
    void* data() const { return data_.get(); }

    Ref<MRString> description() const override;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;

 private:
    BQTypeID typeID_ = kBQNotATypeID;
    const BQRuntimeClass* class_ = nullptr;
    std::unique_ptr<unsigned char[]> data_;
};

namespace bq {
// The type id registered for an object class record (made on first use).
BQTypeID typeIDForClass(const MRClass* cls);
}  // namespace bq

// The type id of a C interface's record, registered on the first call that
// finds slot unset (racing first callers get the one id).
BQTypeID BQRuntimeRegisterClassOnce(const BQRuntimeClass* cls, std::atomic<BQTypeID>* slot);
