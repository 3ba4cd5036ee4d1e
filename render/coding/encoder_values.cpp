// The command-stream writer's composite values: atoms, key paths, colour
// spaces and base-library values.

#include <lcms2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/dizuzi/color_space.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/coding/encoder.h"
#include "toolkit/color.h"

namespace LV::Render {
namespace {

// Releases the retained data object of an out-of-line data value.
void release_bq_data(void *, void *info) { static_cast<MRObject *>(info)->release(); }

// Frees the malloc'ed profile of encode_color_space, at once when it went inline, or after the
// send when it became an attachment.
void free_profile_bytes(void *bytes, void *) { free(bytes); }

}  // namespace

// The first byte tells the forms apart, since both markers lie above the one-byte range. Atom 200
// is the single byte 200; atom 300 is 254, 44, 1, as 300 = 1 * 256 + 44.
void Encoder::encode_atom(LVAtom atom) {
  if (atom <= kLastOneByteAtom) {
    encode_int8(uint8_t(atom));
    return;
  }
  if (atom <= kLastNumberedAtom) {
    encode_int8(kAtomInt16Marker);
    encode_int16(uint16_t(atom));
    return;
  }
  // Atoms made at run time are private to the process: they travel by
  // name. An index atom has no string of its own; it travels as the key
  // string component that names it.
  encode_int8(kAtomNameMarker);
  char text[kMaxAtomNameBytes + 1];
  // Stays 0 when the atom has no string or its name does not fit the buffer; an empty name then
  // keeps the record's shape. The terminator is not sent: index 5 travels as the 9 bytes
  // "@index(5)".
  size_t length = 0;
  if (key_path_is_index_atom(atom)) {
    length = size_t(snprintf(text, sizeof text, "@index(%u)", key_path_index_of_atom(atom)));
  } else if (BQStringRef name = LVAtomGetString(atom)) {
    if (BQStringGetCString(name, text, BQIndex(sizeof text), kBQStringEncodingRoman)) length = strlen(text);
  }
  encode_data(text, length);
}

void Encoder::encode_keypath(KeyPath key_path) {
  const size_t count = key_path_count(&key_path);
  encode_int16(uint16_t(count));
  for (size_t i = 0; i < count; ++i) encode_atom(key_path_atom(&key_path, i));
}

void Encoder::encode_color_space(DXColorSpace *space) {
  if (!space) {
    encode_int8(0);
    return;
  }
  if (const uint32_t code = LVGetColorSpaceName(space)) {
    encode_int8(1);
    encode_int8(uint8_t(code));
    return;
  }
  // Any other space travels as its ICC profile.
  encode_int8(2);
  cmsUInt32Number size = 0;
  auto profile = static_cast<cmsHPROFILE>(space->profile());
  void *bytes = nullptr;
  // Saving to a null buffer just reports the size needed; the second call fills the buffer. Any
  // failure leaves bytes null.
  if (profile && cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
    bytes = malloc(size);
    if (bytes && !cmsSaveProfileToMem(profile, bytes, &size)) {
      free(bytes);
      bytes = nullptr;
    }
  }
  // The 2 is already in the stream, so a tagged value must follow it; the null tag stands in for
  // the profile.
  if (!bytes) {
    encode_bqobject(nullptr);
    return;
  }
  encode_int8(kBQTagData);
  encode_data_async(bytes, size, free_profile_bytes, nullptr);
}

void Encoder::encode_bqobject(BQTypeRef value) {
  if (!value) {
    encode_int8(kBQTagNull);
    return;
  }
  // The marker is the address 1, not an object, so it must be caught before the dynamic_casts
  // below read through the pointer.
  if (value == kBQMarkerValue) {
    encode_int8(kBQTagMarker);
    return;
  }
  const auto *object = static_cast<const MRObject *>(value);
  if (const auto *string = dynamic_cast<const MRString *>(object)) {
    encode_int8(kBQTagString);
    // The terminator is counted in the length: "abc" travels as encoding 0, length 4 and four
    // bytes.
    if (const char *roman = string->cStringPtr(mr::kEncodingRoman)) {
      encode_int32(uint32_t(kWireEncodingRoman));
      encode_data(roman, strlen(roman) + 1);
      return;
    }
    char *utf8 = static_cast<char *>(malloc(kMaxUTF8StringBytes));
    // A string whose UTF-8 form and terminator need more than 4096 bytes, or a failed malloc,
    // travels as encoding -1 with no length or bytes after it.
    if (utf8 && BQStringGetCString(string, utf8, BQIndex(kMaxUTF8StringBytes), kBQStringEncodingUTF8)) {
      encode_int32(uint32_t(kWireEncodingUTF8));
      encode_data(utf8, strlen(utf8) + 1);
    } else {
      encode_int32(uint32_t(kWireEncodingNone));
    }
    free(utf8);
    return;
  }
  if (const auto *number = dynamic_cast<const MRNumber *>(object)) {
    // Booleans are MRNumber objects too; without this earlier test they would travel as doubles.
    if (number->isBoolean()) {
      encode_int8(kBQTagBoolean);
      encode_int8(number->boolValue() ? 1 : 0);
      return;
    }
    encode_int8(kBQTagNumber);
    const double v = number->doubleValue();
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    encode_int64(bits);
    return;
  }
  if (const auto *data = dynamic_cast<const MRData *>(object)) {
    encode_int8(kBQTagData);
    // The stream may refer to these bytes until the send, so the data object is retained here and
    // release_bq_data gives the reference back.
    const_cast<MRData *>(data)->retain();
    encode_data_async(data->bytes(), data->length(), release_bq_data, const_cast<MRData *>(data));
    return;
  }
  if (const auto *array = dynamic_cast<const MRArray *>(object)) {
    // Only arrays of objects travel; arrays of raw values are values of
    // another type.
    if (array->callBacks() == &kBQTypeArrayCallBacks) {
      encode_int8(kBQTagArray);
      encode_int64(array->count());
      for (size_t i = 0; i < array->count(); ++i) encode_bqobject(array->valueAtIndex(i));
      return;
    }
  } else if (const auto *dictionary = dynamic_cast<const MRDictionary *>(object)) {
    if (dictionary->hasObjectKeys()) {
      encode_int8(kBQTagDictionary);
      encode_int64(dictionary->count());
      dictionary->forEach([this](const void *key, MRObject *entry) {
        encode_bqobject(key);
        encode_bqobject(entry);
      });
      return;
    }
  } else if (const auto *space = dynamic_cast<const DXColorSpace *>(object)) {
    encode_int8(kBQTagColorSpace);
    encode_color_space(const_cast<DXColorSpace *>(space));
    return;
  }
  // Types without a tag, and containers that failed the tests above, become null. Each call thus
  // writes one tagged value, which the counts written for arrays and dictionaries rely on.
  encode_int8(kBQTagNull);
}

}  // namespace LV::Render
