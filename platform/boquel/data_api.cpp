// The base library's data functions over MRData and MRMutableData.

#include "helvin/Boquel.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/data.h"

extern "C" {

BQDataRef BQDataCreate(const uint8_t* bytes, BQIndex length) {
    if (length < 0) return nullptr;
    return bq::give(MRData::dataWithBytes(bytes, static_cast<size_t>(length)));
}

BQDataRef BQDataCreateWithBytesNoCopy(const uint8_t* bytes, BQIndex length, BQBoolean freeWhenDone) {
    if (length < 0) return nullptr;
    return bq::give(MRData::dataWithBytesNoCopy(const_cast<uint8_t*>(bytes), static_cast<size_t>(length), freeWhenDone));
}

BQMutableDataRef BQDataCreateMutable(BQIndex) { return bq::give(MRMutableData::data()); }

BQMutableDataRef BQDataCreateMutableCopy(BQDataRef data) { return bq::give(MRMutableData::dataWithData(data)); }

BQIndex BQDataGetLength(BQDataRef data) { return data ? static_cast<BQIndex>(data->length()) : 0; }

const uint8_t* BQDataGetBytePtr(BQDataRef data) {
    return data ? static_cast<const uint8_t*>(data->bytes()) : nullptr;
}

uint8_t* BQDataGetMutableBytePtr(BQMutableDataRef data) {
    return data ? static_cast<uint8_t*>(data->mutableBytes()) : nullptr;
}

void BQDataGetBytes(BQDataRef data, BQRange range, uint8_t* buffer) {
    if (!data || range.location < 0 || range.length < 0) return;
    data->getBytes(buffer, static_cast<size_t>(range.location), static_cast<size_t>(range.length));
}

void BQDataSetLength(BQMutableDataRef data, BQIndex length) {
    if (data && length >= 0) data->setLength(static_cast<size_t>(length));
}

void BQDataAppendBytes(BQMutableDataRef data, const uint8_t* bytes, BQIndex length) {
    if (data && length > 0) data->appendBytes(bytes, static_cast<size_t>(length));
}

}  // extern "C"
