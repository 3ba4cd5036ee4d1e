// The stream interpreter and the decoder on bad input: the sticky error
// flag, counts bounded by the bytes that remain, the nesting cap, the atom
// cap, commands that decoded only in part, and the end of a stream.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/objects/array.h"
#include "render/objects/bq_object.h"
#include "render/objects/vector.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;
using render_test::RecordingContext;

// Builds stream bytes by hand after a valid header for the context.
struct Bytes {
  std::vector<uint8_t> b;
  // The header is 8 bytes, the flags and then the context id. Tests pass another id to address a
  // different context.
  explicit Bytes(uint32_t context_id, uint32_t flags = 1) {
    i32(flags);
    i32(context_id);
  }
  Bytes &u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  // Multi-byte values go low byte first: 317 is sent as 0x3D, 0x01.
  Bytes &i16(uint16_t v) { return u8(uint8_t(v)).u8(uint8_t(v >> 8)); }
  Bytes &i32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes &i64(uint64_t v) {
    for (int i = 0; i < 8; ++i) u8(uint8_t(v >> (8 * i)));
    return *this;
  }
};

class StreamErrors : public testing::Test {
 protected:
  Ref<RecordingContext> context = RecordingContext::make();
  // Members are initialized in the order they are declared, so this has to stay below the context
  // whose id it reads.
  const std::string serialization_error =
      "Lumavis: serialization error from context " + std::to_string(context->id()) + "\n";

  bool run(const Bytes &bytes, std::string *log = nullptr) {
    bool ok = false;
    const std::string text =
        captured_log([&] { ok = render_test::run_bytes(context.get(), bytes.b.data(), bytes.b.size()); });
    if (log) *log = text;
    return ok;
  }
};

TEST_F(StreamErrors, Opcode18EndsTheStreamQuietly) {
  Bytes s(context->id());
  // The command after opcode 18 must leave no trace, and no closing 0 byte is needed.
  s.u8(kOpSetLayerId).i64(5).u8(18).u8(kOpSetLayerId).i64(6);
  std::string log;
  EXPECT_TRUE(run(s, &log));
  EXPECT_EQ(log, "");
  EXPECT_EQ(context->log, std::vector<std::string>{"set-layer-id 5"});
}

TEST_F(StreamErrors, OpcodesSevenEightAndNineAreReadAndIgnored) {
  Bytes s(context->id());
  // Ignored opcodes still have to consume exactly their operands, 8, 8 and 4 bytes here. Otherwise
  // the delete that follows would be read from the wrong place.
  s.u8(7).i64(1).u8(8).i64(2).u8(9).i32(3).u8(kOpDeleteObject).i64(4).u8(0);
  EXPECT_TRUE(run(s));
  EXPECT_EQ(context->log, std::vector<std::string>{"delete 4"});
}

TEST_F(StreamErrors, EveryCommandReachesTheContext) {
  Ref<Vector> v = Vector::new_vector(2, nullptr);
  KeyPath k = 0;
  // The path has two components, and that count is the 2 in the expected remove-animation entry.
  key_path_set_cstring(&k, "transform.scale");
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_delete_object(1);
  // 0x40002 is the 262146 in the expected text.
  e.encode_set_object(2, v.get(), 0x40002);
  e.encode_add_animation(3, v.get());
  e.encode_remove_all_animations(4);
  e.encode_remove_animation(5, k);
  e.encode_set_layer_id(6);
  e.encode_set_slot(7, nullptr);
  e.encode_delete_slot(8);
  e.encode_shmem_is_volatile(2);
  e.encode_flush_image_queue(9);
  const int32_t parameters[6] = {100, 200, 10, 20, 3, 1};
  e.encode_image_provider_create(10, parameters, 0.25f);
  e.encode_image_provider_set_image_size(10, 30, 40);
  e.encode_image_provider_invalidate(10, 1, 2, 3, 4);
  // Writes the end of the stream, without which the run would fail even though the commands had
  // been applied.
  e.finish();
  // The path is owned by the test and freed only after it has been encoded.
  key_path_free(&k);
  std::string log;
  bool ok = false;
  log = captured_log([&] { ok = render_test::run_bytes(context.get(), e.bytes(), e.length()); });
  EXPECT_TRUE(ok);
  EXPECT_EQ(log, "");
  const std::vector<std::string> expected = {
      "delete 1",
      "set 2 vector 262146",
      "add-animation 3 vector",
      "remove-all-animations 4",
      "remove-animation 5 2",
      "set-layer-id 6",
      "set-slot 7 null",
      "delete-slot 8",
      "flush 9",
      "provider-create 10 100 1 0.250000",
      "provider-size 10 30x40",
      "provider-invalidate 10 1 2 3 4",
  };
  EXPECT_EQ(context->log, expected);
}

TEST_F(StreamErrors, AVectorMissingSomeFloatsIsNotAppliedAndStopsTheStream) {
  Bytes s(context->id());
  s.u8(kOpSetLayerId).i64(1);
  // Four floats need 32 bytes. Only 25 follow the count, 16 of floats and 9 of the next command,
  // so the decoder cannot fill the vector by eating into that command.
  s.u8(kOpSetObject).i64(2).u8(kTypeVector).i32(4).i64(0).i64(0);  // 2 of 4 floats
  s.u8(kOpSetLayerId).i64(3);
  std::string log;
  EXPECT_FALSE(run(s, &log));
  EXPECT_EQ(log, serialization_error);
  EXPECT_EQ(context->log, std::vector<std::string>{"set-layer-id 1"}) << "earlier commands stay applied";
}

TEST_F(StreamErrors, AnObjectArrayWithANullElementFails) {
  Bytes s(context->id());
  // The first element is a complete proxy; the 0xFF in place of the second element's type byte is
  // the null object.
  s.u8(kOpSetObject).i64(2).u8(kTypeArray).i16(0).i32(2).u8(kTypeProxy).u8(0).i64(1).u8(0xFF).i32(0).u8(0);
  std::string log;
  EXPECT_FALSE(run(s, &log));
  EXPECT_EQ(log, serialization_error);
  EXPECT_TRUE(context->log.empty());
}

TEST_F(StreamErrors, CountsAreBoundedByTheBytesThatRemain) {
  // Each stream declares more than its remaining bytes can hold. Sizing memory from such a count
  // would let a few bytes ask for gigabytes: 0x10000000 floats of 8 bytes are 2 GiB.
  const std::vector<Bytes> cases = [this] {
    std::vector<Bytes> v;
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpSetObject).i64(1).u8(kTypeArray).i16(0).i32(0xFFFFFFFF).u8(0);
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpSetObject).i64(1).u8(kTypeArray).i16(1).i32(3).i64(1).i64(2).u8(0);  // 3 ids, 2 present
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpSetObject).i64(1).u8(kTypeVector).i32(0x10000000).u8(0);
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpSetObject).i64(1).u8(kTypeBQObject).u8(kBQTagArray).i64(1ull << 60).u8(0);
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpSetObject).i64(1).u8(kTypeBQObject).u8(kBQTagDictionary).i64(~0ull).u8(0);
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpSetObject).i64(1).u8(kTypeBQObject).u8(kBQTagData).i64(1000).u8(0);
    v.push_back(Bytes(context->id()));
    v.back().u8(kOpRemoveAnimation).i64(1).i16(0xFFFF).u8(0);
    return v;
  }();
  for (size_t i = 0; i < cases.size(); ++i) {
    std::string log;
    EXPECT_FALSE(run(cases[i], &log)) << i;
    EXPECT_EQ(log, serialization_error) << i;
  }
  EXPECT_TRUE(context->log.empty());
}

TEST_F(StreamErrors, NestingIsCapped) {
  auto nested_arrays = [this](int depth) {
    Bytes s(context->id());
    s.u8(kOpSetObject).i64(1);
    // Each array holds one element, the next array, so one pass adds one level.
    for (int i = 0; i < depth; ++i) s.u8(kTypeArray).i16(0).i32(1);
    s.u8(kTypeProxy).u8(0).i64(0);
    s.i32(0).u8(0);
    return s;
  };
  // The proxy inside the innermost array is a level too, so kMaxDecodeDepth - 1 arrays reach the
  // cap without passing it.
  EXPECT_TRUE(run(nested_arrays(kMaxDecodeDepth - 1)));
  EXPECT_FALSE(run(nested_arrays(kMaxDecodeDepth + 10)));
  Bytes deep_values(context->id());
  deep_values.u8(kOpSetObject).i64(1).u8(kTypeBQObject);
  // Every count of 1 is covered by the bytes that follow, so the check on counts cannot stop this.
  // Only the depth cap keeps the recursion from running through the stack.
  for (int i = 0; i < 100000; ++i) deep_values.u8(kBQTagArray).i64(1);
  deep_values.u8(kBQTagBoolean).u8(1).i32(0).u8(0);
  EXPECT_FALSE(run(deep_values));
  // The one entry is from the first stream, the only one within the cap.
  EXPECT_EQ(context->log.size(), 1u);
}

TEST_F(StreamErrors, ADictionaryWithANullValueIsDroppedAndFails) {
  Bytes s(context->id());
  s.u8(kOpSetObject).i64(1).u8(kTypeBQObject).u8(kBQTagDictionary).i64(1);
  s.u8(kBQTagNumber).i64(0).u8(kBQTagNull).i32(0).u8(0);
  std::string log;
  EXPECT_FALSE(run(s, &log));
  EXPECT_EQ(log, serialization_error);
  Ref<Context> c = context;
  // The same bytes are decoded by hand to see the return value, which running the stream does not
  // show. The constructor has already read the header, so the three reads below skip the opcode,
  // the object id and the type byte.
  Decoder d(nullptr, c->server_port(), s.b.data() , s.b.size(), nullptr, 0);
  d.decode_int8();
  d.decode_int64();
  d.decode_int8();
  EXPECT_EQ(d.decode_bqobject(), nullptr);
  EXPECT_TRUE(d.error());
}

TEST_F(StreamErrors, ErrorsAreSticky) {
  Bytes s(context->id());
  s.u8(1);
  Decoder d(nullptr, context->server_port(), s.b.data(), s.b.size(), nullptr, 0);
  EXPECT_EQ(d.decode_int8(), 1);
  // The previous read took the last byte, so this one runs past the end, returns 0 and sets the
  // error flag.
  EXPECT_EQ(d.decode_int32(), 0u);
  EXPECT_TRUE(d.error());
  EXPECT_EQ(d.decode_int8(), 0) << "nothing is read after an error";
  // The other readers return null or 0 as well. Callers may go on reading after an error, but must
  // check the flag to tell a real zero from a failed read.
  EXPECT_EQ(d.decode_object(), nullptr);
  EXPECT_EQ(d.decode_atom(), 0u);
  EXPECT_EQ(d.decode_keypath(), 0u);
}

TEST_F(StreamErrors, AStreamWithoutItsEndFails) {
  Bytes s(context->id());
  s.u8(kOpSetLayerId).i64(1);
  std::string log;
  EXPECT_FALSE(run(s, &log));
  EXPECT_EQ(log, serialization_error);
  // Commands are applied as they are decoded, so the missing end fails the run without undoing the
  // one before it.
  EXPECT_EQ(context->log.size(), 1u);
}

TEST_F(StreamErrors, AStreamForAnotherContextIsNotApplied) {
  Bytes s(context->id() + 1000);
  s.u8(kOpSetLayerId).i64(1).u8(0);
  std::string log;
  EXPECT_FALSE(run(s, &log));
  // Only the start of the message is compared, since the id in it need not be this context's.
  EXPECT_NE(log.find("Lumavis: serialization error from context "), std::string::npos);
  EXPECT_TRUE(context->log.empty());
  Bytes truncated_header(context->id());
  // Six bytes cut the header in the middle of the context id.
  truncated_header.b.resize(6);
  EXPECT_FALSE(run(truncated_header));
}

TEST_F(StreamErrors, UnknownTypesAndTagsFail) {
  Bytes image(context->id());
  image.u8(kOpSetObject).i64(1).u8(kTypeMesh).u8(0);
  std::string log;
  EXPECT_FALSE(run(image, &log));
  EXPECT_EQ(log, "unable to decode object of type 24\n" + serialization_error);
  Bytes context_object(context->id());
  // A context is a known object type but may not arrive through a stream.
  context_object.u8(kOpSetObject).i64(1).u8(kTypeContext).u8(0);
  EXPECT_FALSE(run(context_object));
  Bytes tag(context->id());
  tag.u8(kOpSetObject).i64(1).u8(kTypeBQObject).u8(9).i32(0).u8(0);
  EXPECT_FALSE(run(tag));
  Bytes wrong_expected(context->id());
  // The vector is well formed here. It fails because this command accepts only a particular type
  // of object in that position.
  wrong_expected.u8(kOpImageProviderSetSubimage).i64(1).i32(0).i32(0).i32(0).u8(kTypeVector).i32(0);
  wrong_expected.i32(0).i32(0).u8(0);
  EXPECT_FALSE(run(wrong_expected));
  EXPECT_TRUE(context->log.empty());
}

TEST_F(StreamErrors, AtomsFromAPeer) {
  // Numbers above the built-in atoms name nothing here.
  Bytes numbered(context->id());
  // 0xFE introduces an atom by its 16-bit number, and 0xFF, used below, by a 64-bit length and the
  // name.
  numbered.u8(kOpRemoveAnimation).i64(1).i16(1).u8(0xFE).i16(317).u8(0);
  EXPECT_FALSE(run(numbered));
  // Names are at most 255 bytes.
  Bytes long_name(context->id());
  // 256 is one byte over the limit. All the bytes are present, so the length itself is what gets
  // refused.
  long_name.u8(kOpRemoveAnimation).i64(1).i16(1).u8(0xFF).i64(256);
  for (int i = 0; i < 256; ++i) long_name.u8('a');
  long_name.u8(0);
  EXPECT_FALSE(run(long_name));
  // A known name and an index component travel by name.
  Bytes named(context->id());
  named.u8(kOpRemoveAnimation).i64(1).i16(2).u8(0xFF).i64(7);
  for (char c : std::string("opacity")) named.u8(uint8_t(c));
  named.u8(0xFF).i64(9);
  for (char c : std::string("@index(4)")) named.u8(uint8_t(c));
  named.u8(0);
  EXPECT_TRUE(run(named));
  // The recorder prints the number of components, here the name and the index.
  EXPECT_EQ(context->log, std::vector<std::string>{"remove-animation 1 2"});
}

TEST_F(StreamErrors, PeersCannotGrowTheAtomTableWithoutBound) {
  // The atom table outlives a single test, so growth is measured from this point.
  const LVAtom last_before = LVAtomGetLastAtom();
  bool refused = false;
  uint32_t made = 0;
  // The bound is inclusive, which gives one attempt more than the cap allows. A refusal must come
  // by the last one at the latest.
  for (uint32_t i = 0; i <= kMaxPeerAtoms && !refused; ++i) {
    const std::string name = "peerAtom" + std::to_string(i);
    Bytes s(context->id());
    s.u8(kOpRemoveAnimation).i64(1).i16(1).u8(0xFF).i64(name.size());
    for (char c : name) s.u8(uint8_t(c));
    s.u8(0);
    if (run(s)) {
      ++made;
    } else {
      refused = true;
    }
  }
  EXPECT_TRUE(refused);
  // Not an exact match, because atoms that peers made earlier in the process may already have used
  // part of the allowance.
  EXPECT_LE(made, kMaxPeerAtoms);
  EXPECT_LE(LVAtomGetLastAtom() - last_before, kMaxPeerAtoms);
  // Names that already have atoms still decode.
  Bytes known(context->id());
  known.u8(kOpRemoveAnimation).i64(1).i16(1).u8(0xFF).i64(9);
  for (char c : std::string("peerAtom0")) known.u8(uint8_t(c));
  known.u8(0);
  // Reaching the cap blocks only new names; a lookup that adds nothing to the table still
  // succeeds.
  EXPECT_TRUE(run(known));
}

TEST_F(StreamErrors, SharedMemoryRecordsThatCannotBeTrusted) {
  // A bitmap header that describes more pixels than the block holds.
  Bytes bitmap(context->id());
  // Flag 0x08 marks the 300 bytes as a bitmap, so their start is read as a header and checked
  // against the block's size.
  bitmap.u8(kOpSetObject).i64(1).u8(kTypeShmem).i16(0x08).i64(300);
  for (int i = 0; i < 300; ++i) bitmap.u8(i == 12 ? 1 : 0);
  bitmap.i32(0).u8(0);
  EXPECT_FALSE(run(bitmap));
  // The sender's task port and an address are never accepted.
  Bytes task_port(context->id());
  // 0x41 is the shareable bit 0x01 together with 0x40. The stream is refused although the size and
  // the address are both present.
  task_port.u8(kOpSetObject).i64(1).u8(kTypeShmem).i16(0x41).i64(4096).i64(0x10000).i32(0).u8(0);
  EXPECT_FALSE(run(task_port));
  // A shareable block needs a port attachment.
  Bytes no_port(context->id());
  no_port.u8(kOpSetObject).i64(1).u8(kTypeShmem).i16(0x01).i64(4096).i64(0).i32(0).u8(0);
  EXPECT_FALSE(run(no_port));
  // Plain bytes make a block.
  Bytes data(context->id());
  // With no flags set, the length is followed by the contents themselves, and no port is involved.
  data.u8(kOpSetObject).i64(1).u8(kTypeShmem).i16(0x00).i64(3).u8(1).u8(2).u8(3).i32(0).u8(0);
  EXPECT_TRUE(run(data));
  EXPECT_EQ(context->log, std::vector<std::string>{"set 1 shmem 0"});
}

TEST_F(StreamErrors, AnUncodableObjectStillSendsTheStream) {
  Encoder e(nullptr, 0, nullptr, context->id());
  Ref<Context> other = RecordingContext::make();
  // The failure appears both as a log line during the encode call and as the encoder's error flag,
  // which the caller can check afterwards.
  std::string log = captured_log([&] { e.encode_set_object(1, other.get(), 0); });
  EXPECT_EQ(log, "Lumavis: trying to encode uncodable type: context\n");
  EXPECT_TRUE(e.error());
}

}  // namespace
