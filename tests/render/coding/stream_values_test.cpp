// The command stream's exact bytes and the round trip of every value kind.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/dizuzi/color_space.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/array.h"
#include "render/objects/bq_object.h"
#include "render/objects/proxy.h"
#include "render/objects/vector.h"
#include "tests/render/render_test_support.h"
#include "toolkit/color.h"

namespace {

using namespace LV::Render;
using render_test::RecordingContext;

// Skips the 8-byte header by default, so the expected vectors below list just the encoded values.
// A from of 0 shows the header as well.
std::vector<uint8_t> bytes_of(const Encoder &e, size_t from = 8) {
  return std::vector<uint8_t>(e.bytes() + from, e.bytes() + e.length());
}

// An encoder and a decoder over what it wrote, for one context.
class StreamValues : public testing::Test {
 protected:
  Ref<RecordingContext> context = RecordingContext::make();
  // Each test gets its own context and an encoder whose header carries that context's id, which
  // the decoder below then meets together with the same context's port.
  Encoder encoder{nullptr, 0, nullptr, context->id()};

  // The length is read at the moment of the call, so a test has to encode everything first; values
  // encoded later lie outside what this decoder sees.
  Decoder decoder() { return Decoder(nullptr, context->server_port(), encoder.bytes(), encoder.length(), nullptr, 0); }
};

// Two little-endian 32-bit words. Flags 0 go out as 1 because bit 0 is set on the way, and flags 6
// become 6 | 1 = 7. The id 0x01020304 follows as 4, 3, 2, 1.
TEST_F(StreamValues, HeaderIsTheFlagsWithBitZeroThenTheContextId) {
  Encoder e(nullptr, 0, nullptr, 0x01020304);
  EXPECT_EQ(bytes_of(e, 0), (std::vector<uint8_t>{1, 0, 0, 0, 4, 3, 2, 1}));
  EXPECT_EQ(e.header_length(), 8u);
  Encoder flagged(nullptr, 6, nullptr, 7);
  EXPECT_EQ(bytes_of(flagged, 0), (std::vector<uint8_t>{7, 0, 0, 0, 7, 0, 0, 0}));
}

// Values are packed without padding: the 32-bit integer starts right after the two bytes of the
// 16-bit one, and the five values take 2 + 4 + 8 + 4 + 8 = 26 bytes. The floats are their IEEE bit
// patterns, 1.0f being 0x3F800000 and 2.0 being 0x4000000000000000.
TEST_F(StreamValues, PrimitivesAreLittleEndian) {
  encoder.encode_int16(0x0102);
  encoder.encode_int32(0x01020304);
  encoder.encode_int64(0x0102030405060708ull);
  encoder.encode_float32(1.0f);
  encoder.encode_float(2.0);
  EXPECT_EQ(bytes_of(encoder), (std::vector<uint8_t>{2, 1, 4, 3, 2, 1, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0x80, 0x3F,
                                                     0, 0, 0, 0, 0, 0, 0, 0x40}));
  Decoder d = decoder();
  EXPECT_EQ(d.decode_int16(), 0x0102);
  EXPECT_EQ(d.decode_int32(), 0x01020304u);
  EXPECT_EQ(d.decode_int64(), 0x0102030405060708ull);
  EXPECT_EQ(d.decode_float32(), 1.0f);
  EXPECT_EQ(d.decode_float(), 2.0);
  EXPECT_FALSE(d.error());
  // The values carry no type tags, so reading them in the order of writing is the caller's duty.
  // Ending exactly at the last byte shows that each read took as many bytes as its write produced.
  EXPECT_TRUE(d.at_end());
}

TEST_F(StreamValues, GeometryAndAffineTransforms) {
  encoder.encode_affine_transform(DXAffineTransform{1, 0, 0, 1, 0, 0});
  encoder.encode_affine_transform(DXAffineTransform{2, 0, 0, 3, 4, 5});
  encoder.encode_rect(DXRect{{1, 2}, {3, 4}});
  // Header, one tag byte for the identity, one tag byte plus six doubles for the other transform,
  // then four doubles for the rectangle, which has no tag: 8 + 1 + 1 + 48 + 32 = 90.
  EXPECT_EQ(encoder.length(), 8u + 1 + 1 + 6 * 8 + 4 * 8);
  EXPECT_EQ(encoder.bytes()[8], 0);
  // The identity takes up just byte 8, so the second transform's tag is already at byte 9; 1 says
  // that the six coefficients follow.
  EXPECT_EQ(encoder.bytes()[9], 1);
  Decoder d = decoder();
  const DXAffineTransform identity = d.decode_affine_transform();
  EXPECT_EQ(identity.a, 1);
  const DXAffineTransform m = d.decode_affine_transform();
  EXPECT_EQ(m.d, 3);
  EXPECT_EQ(m.ty, 5);
  const DXRect r = d.decode_rect();
  EXPECT_EQ(r.size.height, 4);
  EXPECT_FALSE(d.error());
}

// Three forms, chosen by the atom's number. Up to 253 the number is the byte itself; from 254 to
// 316 comes 0xFE and the number in 16 bits, so 316 = 0x013C gives FE 3C 01; an atom interned at
// run time is 0xFF, a 64-bit length and the name.
TEST_F(StreamValues, AtomEncodings) {
  const LVAtom dynamic = LVInternAtomWithCString("helvinStreamTestAtom", true);
  // Below 317 the atom would take one of the numeric forms, and the check of the name form further
  // down would mean nothing.
  ASSERT_GE(dynamic, 317u);
  struct Case {
    LVAtom atom;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {0, {0x00}}, {198, {198}}, {253, {0xFD}}, {254, {0xFE, 0xFE, 0x00}}, {316, {0xFE, 0x3C, 0x01}},
  };
  for (const Case &c : cases) {
    Encoder e(nullptr, 0, nullptr, 1);
    e.encode_atom(c.atom);
    EXPECT_EQ(bytes_of(e), c.bytes) << c.atom;
  }
  Encoder e(nullptr, 0, nullptr, 1);
  e.encode_atom(dynamic);
  // The length 20 counts the characters of the name without a terminating zero, and none is
  // written after them.
  std::vector<uint8_t> expected = {0xFF, 20, 0, 0, 0, 0, 0, 0, 0};
  for (const char *p = "helvinStreamTestAtom"; *p; ++p) expected.push_back(uint8_t(*p));
  EXPECT_EQ(bytes_of(e), expected);

  // The key path's index atom joins the round trip here without its bytes being spelled out: what
  // counts is that the same atom comes back.
  for (LVAtom atom : {0u, 253u, 254u, 316u, dynamic, key_path_index_atom(7)}) encoder.encode_atom(atom);
  Decoder d = decoder();
  for (LVAtom atom : {0u, 253u, 254u, 316u, dynamic, key_path_index_atom(7)}) EXPECT_EQ(d.decode_atom(), atom);
  EXPECT_FALSE(d.error());
}

TEST_F(StreamValues, KeyPathsTravelAsTheirAtoms) {
  KeyPath k = 0;
  key_path_set_cstring(&k, "sublayers.@index(3).opacity");
  // The path mixes plain names with an index component, so both sorts of atom pass through the
  // encoder. The decoded path is a value of its own, freed separately from the original.
  encoder.encode_keypath(k);
  KeyPath empty = 0;
  encoder.encode_keypath(empty);
  Decoder d = decoder();
  KeyPath back = d.decode_keypath();
  EXPECT_TRUE(key_path_equal(&k, &back));
  // The empty path is the value 0 and comes back as 0, after the longer path has been read to its
  // exact end.
  EXPECT_EQ(d.decode_keypath(), 0u);
  EXPECT_FALSE(d.error());
  key_path_free(&k);
  key_path_free(&back);
}

TEST_F(StreamValues, NullObjectIsFF) {
  encoder.encode_object(nullptr);
  EXPECT_EQ(bytes_of(encoder), std::vector<uint8_t>{0xFF});
  Decoder d = decoder();
  EXPECT_EQ(d.decode_object(), nullptr);
  EXPECT_FALSE(d.error()) << "a null object is no error";
}

// Global because the release callback is a plain function and the test passes it no state. A test
// that uses it sets it back to 0 first.
int g_releases = 0;
void count_release(void *, void *) { ++g_releases; }

TEST_F(StreamValues, DataOf4095BytesIsInlineAnd4096BecomesAnAttachment) {
  // Declared outside the encoder's scope: the attachment is not released until that encoder ends,
  // so the bytes must outlive it.
  std::vector<uint8_t> data(4096, 0xAB);
  g_releases = 0;
  {
    Encoder e(nullptr, 0, nullptr, 1);
    e.encode_data_async(data.data(), 4095, count_release, nullptr);
    EXPECT_EQ(g_releases, 1) << "inline bytes are released at once";
    EXPECT_EQ(e.attachment_count(), 0u);
    EXPECT_EQ(e.length(), 8u + 8 + 4095);
    // The 64-bit length 4095 is 0x0FFF, hence FF and then 0F at the start of the value.
    EXPECT_EQ(e.bytes()[8], 0xFF);
    EXPECT_EQ(e.bytes()[9], 0x0F);

    e.encode_data_async(data.data(), 4096, count_release, nullptr);
    EXPECT_EQ(e.attachment_count(), 1u);
    EXPECT_EQ(e.length(), 8u + 8 + 4095 + 8);
    // An attachment leaves eight bytes of 0xFF where the length would be and no data after them,
    // so the stream grows by 8 and not by 4104.
    for (size_t i = 8 + 8 + 4095; i < e.length(); ++i) EXPECT_EQ(e.bytes()[i], 0xFF);
    EXPECT_EQ(g_releases, 1) << "an attachment is released after the send";
  }
  // Nothing was sent here; the end of the encoder released the attachment it still held.
  EXPECT_EQ(g_releases, 2);
}

TEST_F(StreamValues, SmallDataIsAlwaysInline) {
  // The form is a 64-bit length followed by the raw bytes. Empty data is the length alone, so a
  // null pointer is fine with length 0.
  encoder.encode_data("abc", 3);
  encoder.encode_data(nullptr, 0);
  EXPECT_EQ(bytes_of(encoder), (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 0}));
  Decoder d = decoder();
  // Two bytes are too few for the three that come, which makes decode_data return a separate
  // block. The caller has to free such a block, and must not free its own buffer, so the two cases
  // are told apart by comparing pointers.
  char buffer[2];
  size_t length = 0;
  void *out = d.decode_data(buffer, sizeof buffer, &length);
  ASSERT_NE(out, nullptr);
  EXPECT_NE(out, static_cast<void *>(buffer)) << "larger than the buffer";
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(std::memcmp(out, "abc", 3), 0);
  free(out);
  // Empty data also gives a null pointer, so null by itself is no sign of failure: the length and
  // error() decide.
  EXPECT_EQ(d.decode_data(buffer, sizeof buffer, &length), nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(d.error());
}

// Encodes a base-library value and reads it back.
BQTypeRef round_trip(BQTypeRef value, bool *error = nullptr) {
  Ref<RecordingContext> context = RecordingContext::make();
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_bqobject(value);
  Decoder d(nullptr, context->server_port(), e.bytes(), e.length(), nullptr, 0);
  BQTypeRef back = d.decode_bqobject();
  if (error) *error = d.error();
  // The value outlives the decoder, and the test below gives it back with release_bqobject.
  return back;
}

TEST_F(StreamValues, BaseLibraryValuesRoundTrip) {
  BQStringRef roman = BQStringCreateWithCString("caf\xe9", kBQStringEncodingRoman);
  BQStringRef utf8 = BQStringCreateWithCString("\xe2\x82\xac 5", kBQStringEncodingUTF8);
  const double pi = 3.25;
  BQNumberRef number = BQNumberCreate(kBQNumberFloat64Type, &pi);
  BQDataRef data = BQDataCreate(reinterpret_cast<const uint8_t *>("\x01\x02\x03"), 3);
  // The array goes into the dictionary under a non-ASCII key, so the last value in the loop takes
  // strings, a number and a boolean through two levels of nesting.
  const void *elements[3] = {roman, number, kBQBooleanTrue};
  BQArrayRef array = BQArrayCreate(elements, 3, &kBQTypeArrayCallBacks);
  BQMutableDictionaryRef dictionary = BQDictionaryCreateMutable(0, &kBQTypeDictionaryKeyCallBacks);
  BQDictionarySetValue(dictionary, utf8, array);

  for (BQTypeRef value : std::initializer_list<BQTypeRef>{roman, utf8, number, kBQBooleanFalse, data, array,
                                                          dictionary}) {
    // Starts as true so that a round_trip that did not write its result would fail the check.
    bool error = true;
    BQTypeRef back = round_trip(value, &error);
    EXPECT_FALSE(error);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(BQEqual(back, value)) << BQGetTypeID(value);
    release_bqobject(back);
  }
  // The marker is compared by pointer and not with BQEqual: it must come back as the very same
  // constant.
  EXPECT_EQ(round_trip(kBQMarkerValue), kBQMarkerValue);
  EXPECT_EQ(round_trip(nullptr), nullptr);

  BQRelease(roman);
  BQRelease(utf8);
  BQRelease(number);
  BQRelease(data);
  BQRelease(array);
  BQRelease(dictionary);
}

TEST_F(StreamValues, StringWireForms) {
  BQStringRef roman = BQStringCreateWithCString("ab", kBQStringEncodingRoman);
  encoder.encode_bqobject(roman);
  // Tag 2, a 32-bit encoding, a 64-bit length and the characters. The length is 3 for "ab" because
  // the terminating zero is counted and sent, unlike in atom names.
  EXPECT_EQ(bytes_of(encoder), (std::vector<uint8_t>{2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 0}));
  BQRelease(roman);
  // A string that does not fit in 4096 bytes of UTF-8 is not convertible.
  std::u16string euros(2000, u'\u20AC');
  BQStringRef long_string = BQStringCreateWithCharacters(reinterpret_cast<const uint16_t *>(euros.data()), 2000);
  Encoder e(nullptr, 0, nullptr, 1);
  e.encode_bqobject(long_string);
  // Each euro sign takes three bytes in UTF-8, so 2000 of them need 6000. The string then shrinks
  // to its tag and an encoding of all ones, with neither length nor characters.
  EXPECT_EQ(bytes_of(e), (std::vector<uint8_t>{2, 0xFF, 0xFF, 0xFF, 0xFF}));
  BQRelease(long_string);
}

// The first byte picks the form: 0 for no colour space, 1 with one more byte for a space known by
// number, 2 with the space's description as a data value.
TEST_F(StreamValues, ColourSpaces) {
  Ref<DXColorSpace> calibrated = DXColorSpaceCreateWithName(kDXColorSpaceGenericRGBLinear);
  ASSERT_TRUE(calibrated);
  encoder.encode_color_space(nullptr);
  encoder.encode_color_space(LVGetColorSpace(kLVColorSpaceSRGB));
  encoder.encode_color_space(calibrated.get());
  EXPECT_EQ(encoder.bytes()[8], 0);
  EXPECT_EQ(encoder.bytes()[9], 1);
  EXPECT_EQ(encoder.bytes()[10], kLVColorSpaceSRGB);
  EXPECT_EQ(encoder.bytes()[11], 2);
  EXPECT_EQ(encoder.bytes()[12], kBQTagData);
  Decoder d = decoder();
  EXPECT_EQ(d.decode_color_space(), nullptr);
  // A numbered space resolves to the process's shared object, so pointers can be compared. The
  // space sent as data is checked by its model instead.
  EXPECT_EQ(d.decode_color_space().get(), LVGetColorSpace(kLVColorSpaceSRGB));
  Ref<DXColorSpace> icc = d.decode_color_space();
  ASSERT_TRUE(icc);
  EXPECT_EQ(icc->model(), kDXColorSpaceModelRGB);
  EXPECT_FALSE(d.error());
}

TEST_F(StreamValues, ObjectsRoundTrip) {
  // 1e300 is far beyond the range of a 32-bit float, so it survives the trip just if the elements
  // travel as doubles.
  const double values[3] = {1.5, -2, 1e300};
  Ref<Vector> vector = Vector::new_vector(3, values);
  Ref<Proxy> proxy = Proxy::new_proxy(1, 0xDEADBEEFCAFEull);
  BQStringRef s = BQStringCreateWithCString("hello", kBQStringEncodingRoman);
  Ref<BQObject> wrapped = BQObject::new_bqobject(s);
  // The wrapper keeps the string alive from here on; its value is still read at the end of the
  // test.
  BQRelease(s);
  Object *inner_elements[2] = {vector.get(), proxy.get()};
  Ref<Array> inner = Array::new_array(2, reinterpret_cast<void *const *>(inner_elements), true, 0);
  // These are plain numbers in pointer clothing. kFlagValues marks the array as holding values, so
  // its elements must not be treated as objects, and the flag has to survive the trip.
  const void *ids[2] = {reinterpret_cast<void *>(0x1111), reinterpret_cast<void *>(0x2222)};
  Ref<Array> id_array = Array::new_array(2, ids, false, Array::kFlagValues);
  Object *outer_elements[3] = {inner.get(), wrapped.get(), id_array.get()};
  Ref<Array> outer = Array::new_array(3, reinterpret_cast<void *const *>(outer_elements), true, 0);

  encoder.encode_object(outer.get());
  Decoder d = decoder();
  Ref<Object> back = d.decode_object(kTypeArray);
  ASSERT_TRUE(back);
  EXPECT_FALSE(d.error());
  EXPECT_TRUE(d.at_end());
  // Just the first 60 characters of the two printed forms are compared; the checks below go
  // through the elements one at a time.
  EXPECT_EQ(render_test::captured_log([&] { show_object(back.get()); }).substr(0, 60),
            render_test::captured_log([&] { show_object(outer.get()); }).substr(0, 60));
  auto *a = static_cast<Array *>(back.get());
  auto *v = static_cast<Vector *>(static_cast<Array *>(a->object_at(0))->object_at(0));
  EXPECT_EQ(v->values()[2], 1e300);
  auto *p = static_cast<Proxy *>(static_cast<Array *>(a->object_at(0))->object_at(1));
  EXPECT_EQ(p->kind(), 1);
  EXPECT_EQ(p->id(), 0xDEADBEEFCAFEull);
  EXPECT_TRUE(BQEqual(static_cast<BQObject *>(a->object_at(1))->value(), wrapped->value()));
  auto *ids_back = static_cast<Array *>(a->object_at(2));
  EXPECT_TRUE(ids_back->holds_values());
  EXPECT_EQ(ids_back->value_at(1), 0x2222u);
}

TEST_F(StreamValues, RecordsOfTheGenericKinds) {
  const double one = 1;
  Ref<Vector> v = Vector::new_vector(1, &one);
  encoder.encode_object(v.get());
  Ref<Proxy> p = Proxy::new_proxy(0, 9);
  encoder.encode_object(p.get());
  // The vector is its type byte, a 32-bit count and the doubles, 1.0 being 0x3FF0000000000000. The
  // proxy is its type byte, one byte of kind and a 64-bit id.
  EXPECT_EQ(bytes_of(encoder), (std::vector<uint8_t>{38, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F,  //
                                                     28, 0, 9, 0, 0, 0, 0, 0, 0, 0}));
}

}  // namespace
