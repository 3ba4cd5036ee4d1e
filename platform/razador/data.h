#pragma once
// MRData and MRMutableData: byte buffers. Immutable data either owns a copy,
// or wraps caller memory without copying and frees it (or not) when
// released.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class MRString;
class MRURL;

class HELVIN_EXPORT MRData : public MRObject {
    MR_DECLARE_CLASS(MRData, MRObject)

 public:
    using Deallocator = std::function<void(void* bytes, size_t length)>;

    MRData() = default;
    ~MRData() override;

    static Ref<MRData> data();
    static Ref<MRData> dataWithBytes(const void* bytes, size_t length);
    // Wraps the bytes; with freeWhenDone they were made by malloc and are
    // freed with free().
    static Ref<MRData> dataWithBytesNoCopy(void* bytes, size_t length, bool freeWhenDone);
    static Ref<MRData> dataWithBytesNoCopyDeallocator(void* bytes, size_t length, Deallocator deallocator);
    // The whole file, or null when it cannot be read.
    static Ref<MRData> dataWithContentsOfFile(const char* path);
    // The bytes of a file URL's file, or null.
    static Ref<MRData> dataWithContentsOfURL(const MRURL* url);
    static Ref<MRData> dataWithData(const MRData* other);

    virtual const void* bytes() const { return bytes_; }
    virtual size_t length() const { return length_; }
    void getBytes(void* out, size_t offset, size_t count) const;
    // Writes the bytes to a file; atomically through a temporary file and a
    // rename. False when writing fails.
    bool writeToFile(const char* path, bool atomically) const;

    // "<0a0b0c0d 0e>": bytes in hexadecimal, in groups of four.
    static Ref<MRString> describeBytes(const void* bytes, size_t length);

    bool isEqualToData(const MRData* other) const;
    bool isEqual(const MRObject* other) const override;
    uintptr_t hash() const override;
    Ref<MRString> description() const override;
    Ref<MRObject> copy() const override;
    Ref<MRObject> mutableCopy() const override;

 private:
    const void* bytes_ = nullptr;
    size_t length_ = 0;
    std::vector<uint8_t> owned_;
    Deallocator deallocator_;
};

class HELVIN_EXPORT MRMutableData : public MRData {
    MR_DECLARE_CLASS(MRMutableData, MRData)

 public:
    MRMutableData() = default;
    static Ref<MRMutableData> data();
    // Zero-filled.
    static Ref<MRMutableData> dataWithLength(size_t length);
    static Ref<MRMutableData> dataWithData(const MRData* other);

    const void* bytes() const override { return buffer_.data(); }
    size_t length() const override { return buffer_.size(); }
    void* mutableBytes() { return buffer_.data(); }
    // Grows with zero bytes or truncates.
    void setLength(size_t length) { buffer_.resize(length); }
    void appendBytes(const void* bytes, size_t length);
    void appendData(const MRData* other);
    void replaceBytes(size_t offset, size_t count, const void* bytes);

    Ref<MRObject> copy() const override;

 private:
    std::vector<uint8_t> buffer_;
};
