#include "platform/razador/data.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "platform/razador/string.h"

MR_DEFINE_CLASS(MRData, MRObject)
MR_DEFINE_CLASS(MRMutableData, MRData)

MRData::~MRData() {
    if (deallocator_) deallocator_(const_cast<void*>(bytes_), length_);
}

Ref<MRData> MRData::data() { return MRMake<MRData>(); }

Ref<MRData> MRData::dataWithBytes(const void* bytes, size_t length) {
    Ref<MRData> d = MRMake<MRData>();
    if (bytes && length) {
        const auto* b = static_cast<const uint8_t*>(bytes);
        d->owned_.assign(b, b + length);
        d->bytes_ = d->owned_.data();
        d->length_ = length;
    }
    return d;
}

Ref<MRData> MRData::dataWithBytesNoCopy(void* bytes, size_t length, bool freeWhenDone) {
    if (!freeWhenDone) return dataWithBytesNoCopyDeallocator(bytes, length, Deallocator());
    return dataWithBytesNoCopyDeallocator(bytes, length, [](void* b, size_t) { std::free(b); });
}

Ref<MRData> MRData::dataWithBytesNoCopyDeallocator(void* bytes, size_t length, Deallocator deallocator) {
    Ref<MRData> d = MRMake<MRData>();
    d->bytes_ = bytes;
    d->length_ = bytes ? length : 0;
    d->deallocator_ = std::move(deallocator);
    return d;
}

Ref<MRData> MRData::dataWithContentsOfFile(const char* path) {
    if (!path) return nullptr;
    FILE* f = std::fopen(path, "rb");
    if (!f) return nullptr;
    std::vector<uint8_t> bytes;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + n);
    bool failed = std::ferror(f);
    std::fclose(f);
    if (failed) return nullptr;
    Ref<MRData> d = MRMake<MRData>();
    d->owned_ = std::move(bytes);
    d->bytes_ = d->owned_.data();
    d->length_ = d->owned_.size();
    return d;
}

Ref<MRData> MRData::dataWithData(const MRData* other) {
    return other ? dataWithBytes(other->bytes(), other->length()) : nullptr;
}

void MRData::getBytes(void* out, size_t offset, size_t count) const {
    if (!out || offset >= length()) return;
    if (count > length() - offset) count = length() - offset;
    std::memcpy(out, static_cast<const uint8_t*>(bytes()) + offset, count);
}

bool MRData::writeToFile(const char* path, bool atomically) const {
    if (!path) return false;
    std::string target = path;
    std::string written = atomically ? target + ".tmp." + std::to_string(getpid()) : target;
    FILE* f = std::fopen(written.c_str(), "wb");
    if (!f) return false;
    bool ok = length() == 0 || std::fwrite(bytes(), 1, length(), f) == length();
    ok = std::fclose(f) == 0 && ok;
    if (atomically) {
        if (ok) ok = std::rename(written.c_str(), target.c_str()) == 0;
        if (!ok) std::remove(written.c_str());
    }
    return ok;
}

bool MRData::isEqualToData(const MRData* other) const {
    if (other == this) return true;
    if (!other || other->length() != length()) return false;
    return length() == 0 || std::memcmp(bytes(), other->bytes(), length()) == 0;
}

bool MRData::isEqual(const MRObject* other) const {
    const auto* d = dynamic_cast<const MRData*>(other);
    return d && isEqualToData(d);
}

uintptr_t MRData::hash() const {
    // The length and the first 80 bytes: enough to spread, cheap for big data.
    uint64_t h = 1469598103934665603ull ^ length();
    const auto* b = static_cast<const uint8_t*>(bytes());
    for (size_t i = 0, n = length() < 80 ? length() : 80; i < n; ++i) {
        h ^= b[i];
        h *= 1099511628211ull;
    }
    return static_cast<uintptr_t>(h);
}

Ref<MRString> MRData::describeBytes(const void* bytes, size_t length) {
    Ref<MRMutableString> s = MRMutableString::string();
    s->appendUTF8String("<");
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        if (i && i % 4 == 0) s->appendUTF8String(" ");
        s->appendFormat("%02x", b[i]);
    }
    s->appendUTF8String(">");
    return s;
}

Ref<MRString> MRData::description() const { return describeBytes(bytes(), length()); }

Ref<MRObject> MRData::copy() const { return Ref<MRObject>(const_cast<MRData*>(this)); }

Ref<MRObject> MRData::mutableCopy() const { return MRMutableData::dataWithData(this); }

Ref<MRMutableData> MRMutableData::data() { return MRMake<MRMutableData>(); }

Ref<MRMutableData> MRMutableData::dataWithLength(size_t length) {
    Ref<MRMutableData> d = MRMake<MRMutableData>();
    d->buffer_.assign(length, 0);
    return d;
}

Ref<MRMutableData> MRMutableData::dataWithData(const MRData* other) {
    Ref<MRMutableData> d = MRMake<MRMutableData>();
    if (other) d->appendData(other);
    return d;
}

void MRMutableData::appendBytes(const void* bytes, size_t length) {
    if (!bytes || !length) return;
    const auto* b = static_cast<const uint8_t*>(bytes);
    buffer_.insert(buffer_.end(), b, b + length);
}

void MRMutableData::appendData(const MRData* other) {
    if (other) appendBytes(other->bytes(), other->length());
}

void MRMutableData::replaceBytes(size_t offset, size_t count, const void* bytes) {
    if (!bytes || !count || count > SIZE_MAX - offset) return;
    if (offset + count > buffer_.size()) buffer_.resize(offset + count);
    std::memcpy(buffer_.data() + offset, bytes, count);
}

Ref<MRObject> MRMutableData::copy() const { return MRData::dataWithBytes(bytes(), length()); }
