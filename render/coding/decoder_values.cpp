// The command-stream reader's composite values: atoms (names from a peer are
// interned under a cap), key paths, colour spaces and base-library values.

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "platform/dizuzi/color_space.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "toolkit/color.h"

namespace LV::Render {
namespace {

// Atoms created for names received from peers, over the life of the process.
std::atomic<uint32_t> g_peer_atoms{0};

// Strings of up to this many bytes are read on the stack; longer ones go through malloc in
// decode_data.
constexpr size_t kStringBufferBytes = 256;
constexpr size_t kKeyPathStackAtoms = 16;

// The atom of a peer's name: an existing atom, an index component, or a new
// atom while the process has made fewer than kMaxPeerAtoms for peers.
LVAtom intern_peer_name(const char *text, size_t length) {
  // Looking up first means that names already known cost nothing and keep working after the cap is
  // reached.
  if (const LVAtom atom = key_path_component_atom(text, length, false)) return atom;
  // Adding before testing reserves a place in one atomic step, so two threads cannot both take the
  // last one. An old value of 8191 passes and 8192 is refused; the refusal gives its place back.
  if (g_peer_atoms.fetch_add(1, std::memory_order_relaxed) >= kMaxPeerAtoms) {
    g_peer_atoms.fetch_sub(1, std::memory_order_relaxed);
    return 0;
  }
  return key_path_component_atom(text, length, true);
}

// The marker is a fixed value and not an object, so it must not reach BQRelease, a container or a
// cast.
bool is_object(BQTypeRef value) { return value && value != kBQMarkerValue; }

BQTypeRef decode_string(Decoder &d) {
  const int32_t encoding = int32_t(d.decode_int32());
  if (d.error() || encoding == kWireEncodingNone) return nullptr;
  if (encoding != kWireEncodingRoman && encoding != kWireEncodingUTF8) {
    d.set_error();
    return nullptr;
  }
  char buffer[kStringBufferBytes];
  size_t length = 0;
  void *bytes = d.decode_data(buffer, sizeof buffer, &length);
  if (d.error()) {
    // The bytes may sit in the stack buffer, in a heap block or be null for an empty string. Only
    // the heap block needs freeing, and free ignores null.
    if (bytes != buffer) free(bytes);
    return nullptr;
  }
  // The text ends at its terminating zero (or at the end of the block).
  const char *text = bytes ? static_cast<const char *>(bytes) : "";
  const size_t text_length = bytes ? strnlen(text, length) : 0;
  BQStringRef string =
      BQStringCreateWithBytes(reinterpret_cast<const uint8_t *>(text), BQIndex(text_length), BQStringEncoding(encoding));
  if (bytes != buffer) free(bytes);
  return string;
}

BQTypeRef decode_data_value(Decoder &d) {
  void *data = nullptr;
  size_t length = 0;
  ReleaseFunction release = nullptr;
  void *info = nullptr;
  if (!d.decode_data_async(&data, &length, &release, &info)) return nullptr;
  if (!data) return BQDataCreate(nullptr, 0);
  // The bytes are not copied: the data object takes over the block and gives it back through the
  // captured release function, which may be null.
  Ref<MRData> value = MRData::dataWithBytesNoCopyDeallocator(data, length, [release, info](void *bytes, size_t) {
    if (release) release(bytes, info);
  });
  if (!value) {
    if (release) release(data, info);
    d.set_error();
    return nullptr;
  }
  return value.leak();
}

BQTypeRef decode_array(Decoder &d) {
  const uint64_t count = d.decode_int64();
  // Each element takes at least its tag byte, so a count above the remaining bytes cannot be
  // honest and is refused before the loop.
  if (!d.check_count(count, 1)) return nullptr;
  if (count == 0) return BQArrayCreate(nullptr, 0, &kBQTypeArrayCallBacks);
  BQMutableArrayRef array = BQArrayCreateMutable(0, &kBQTypeArrayCallBacks);
  for (uint64_t i = 0; i < count && !d.error(); ++i) {
    BQTypeRef element = d.decode_bqobject();
    if (!is_object(element)) {
      // Null elements are skipped, and fail the stream.
      d.set_error();
      continue;
    }
    BQArrayAppendValue(array, element);
    // The reference from decode_bqobject is given up once the array has the element.
    release_bqobject(element);
  }
  // After a failed element this is the array as filled so far, so the result can be non-null while
  // the error flag is set. Callers release it either way.
  return array;
}

BQTypeRef decode_dictionary(Decoder &d) {
  const uint64_t count = d.decode_int64();
  // A pair needs at least two tag bytes, one for the key and one for the value.
  if (!d.check_count(count, 2)) return nullptr;
  BQMutableDictionaryRef dictionary = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
  bool whole = true;
  for (uint64_t i = 0; i < count && !d.error(); ++i) {
    BQTypeRef key = d.decode_bqobject();
    // The value is read even when the key is unusable, and both are released below whether or not
    // the pair was stored.
    BQTypeRef value = d.decode_bqobject();
    if (is_object(key) && is_object(value)) {
      BQDictionarySetValue(dictionary, key, value);
    } else {
      whole = false;
    }
    release_bqobject(key);
    release_bqobject(value);
  }
  if (!whole) {
    // A missing key or value drops the whole dictionary.
    BQRelease(dictionary);
    d.set_error();
    return nullptr;
  }
  if (BQDictionaryGetCount(dictionary) == 0) {
    BQRelease(dictionary);
    return BQDictionaryCreate(nullptr, nullptr, 0, &kBQTypeDictionaryKeyCallBacks);
  }
  return dictionary;
}

}  // namespace

void release_bqobject(BQTypeRef value) {
  if (is_object(value)) BQRelease(value);
}

LVAtom Decoder::decode_atom() {
  const uint8_t first = decode_int8();
  if (error_) return 0;
  // Small atoms are their own encoding and take one byte. The int16 marker introduces a two-byte
  // number, and any other first byte a length and a name.
  if (first <= kLastOneByteAtom) return first;
  if (first == kAtomInt16Marker) {
    const uint16_t atom = decode_int16();
    // Only the built-in atoms travel as numbers; any other number names
    // nothing in this process.
    if (atom > kLastNumberedAtom) {
      set_error();
      return 0;
    }
    return atom;
  }
  const uint64_t length = decode_int64();
  if (error_) return 0;
  // The length limit protects the fixed text array, which has one spare byte for the terminator;
  // check_count then makes sure that the bytes are there.
  if (length > kMaxAtomNameBytes || !check_count(length, 1)) {
    set_error();
    return 0;
  }
  char text[kMaxAtomNameBytes + 1];
  decode_bytes(text, size_t(length));
  text[length] = 0;
  // The name stops at its first zero byte, so the bytes 61 62 00 63 (hex) name "ab".
  const LVAtom atom = intern_peer_name(text, strnlen(text, size_t(length)));
  if (atom == 0) set_error();
  return atom;
}

KeyPath Decoder::decode_keypath() {
  const uint16_t count = decode_int16();
  // Each atom takes at least one byte. The count is 16 bits wide, so the allocation below is
  // bounded as well.
  if (!check_count(count, 1)) return 0;
  LVAtom stack_atoms[kKeyPathStackAtoms];
  LVAtom *atoms = count <= kKeyPathStackAtoms ? stack_atoms : static_cast<LVAtom *>(malloc(count * sizeof(LVAtom)));
  if (!atoms) {
    set_error();
    return 0;
  }
  // The loop has no early exit: after an error decode_atom returns 0 at once, so the array is
  // filled in full, and the error test below keeps it from being used.
  for (uint16_t i = 0; i < count; ++i) atoms[i] = decode_atom();
  KeyPath key_path = 0;
  if (!error_ && !key_path_set_atoms(&key_path, count, atoms)) set_error();
  if (atoms != stack_atoms) free(atoms);
  if (error_) key_path_free(&key_path);
  return key_path;
}

Ref<DXColorSpace> Decoder::decode_color_space() {
  const uint8_t kind = decode_int8();
  if (error_ || kind == 0) return nullptr;
  if (kind == 1) {
    const uint8_t code = decode_int8();
    if (error_) return nullptr;
    return Ref<DXColorSpace>(LVGetColorSpace(code));
  }
  if (kind != 2) {
    set_error();
    return nullptr;
  }
  BQTypeRef value = decode_bqobject();
  Ref<DXColorSpace> space;
  // A value that is not a data object gives a null colour space without failing the stream.
  if (is_object(value)) {
    if (const auto *data = dynamic_cast<const MRData *>(static_cast<const MRObject *>(value))) {
      space = DXColorSpaceCreateWithICCProfile(data->bytes(), data->length());
    }
  }
  // The profile bytes belong to this value, so it is released only after the colour space has been
  // made from them.
  release_bqobject(value);
  return space;
}

BQTypeRef Decoder::decode_bqobject() {
  // Arrays, dictionaries and colour spaces come back here for the values they hold, so counting
  // depth at this point bounds the recursion for them all. Past this line there is no early
  // return, which keeps leave_nesting paired with it.
  if (!enter_nesting()) return nullptr;
  BQTypeRef value = nullptr;
  const uint8_t tag = decode_int8();
  if (!error_) {
    switch (tag) {
      case kBQTagNull:
        break;
      case kBQTagMarker:
        value = kBQMarkerValue;
        break;
      case kBQTagString:
        value = decode_string(*this);
        break;
      case kBQTagNumber: {
        const uint64_t bits = decode_int64();
        double number;
        std::memcpy(&number, &bits, sizeof number);
        // The error test keeps a truncated number, which reads as 0, from becoming a real value.
        if (!error_) value = BQNumberCreate(kBQNumberFloat64Type, &number);
        break;
      }
      case kBQTagBoolean: {
        const uint8_t truth = decode_int8();
        if (!error_) value = BQRetain(truth ? kBQBooleanTrue : kBQBooleanFalse);
        break;
      }
      case kBQTagData:
        value = decode_data_value(*this);
        break;
      case kBQTagArray:
        value = decode_array(*this);
        break;
      case kBQTagDictionary:
        value = decode_dictionary(*this);
        break;
      case kBQTagColorSpace:
        // leak passes the reference on to the caller, as the other cases do with theirs.
        value = decode_color_space().leak();
        break;
      default:
        set_error();
        break;
    }
  }
  leave_nesting();
  return value;
}

}  // namespace LV::Render
