// Commit messages: the inline and out-of-line thresholds, attachments as
// descriptors, synchronous commits and the receiving side.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "platform/razador/data.h"
#include "render/objects/bq_object.h"
#include "render/coding/shmem.h"
#include "render/objects/vector.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::MessageBuffer;
using render_test::RecordingContext;

// Writes n ignored commands of 5 bytes (opcode 9 and an int32) and m of 9
// bytes (opcode 7 and a size).
void pad(Encoder &e, int fives, int nines) {
  // Mixing the two command sizes lets a test hit an exact stream length: 804 fives and 4 nines
  // make 4020 + 36 = 4056 bytes, a total that fives alone cannot reach.
  for (int i = 0; i < fives; ++i) {
    e.encode_int8(kOpIgnoredInt32);
    e.encode_int32(0);
  }
  for (int i = 0; i < nines; ++i) {
    e.encode_int8(kOpIgnoredSize1);
    e.encode_size(0);
  }
}

// googletest builds a new fixture for each test, so objects, log entries and the commit seed do
// not carry over from one test to the next.
class CommitMessages : public testing::Test {
 protected:
  Ref<RecordingContext> context = RecordingContext::make();
  mach_port_t port() { return context->server_port(); }

  // Receives one commit, which must decode cleanly and store exactly one
  // object; null otherwise.
  template <class T>
  T *receive_one() {
    bool clean = false;
    if (!render_test::receive_and_run(context.get(), &clean) || !clean || context->objects.size() != 1) {
      // The ASSERT macros need a function that returns void, so this records the failure and
      // returns null, which callers have to check before they use the result.
      ADD_FAILURE() << "no clean commit of one object";
      return nullptr;
    }
    // The cast is unchecked: T must be the type the test encoded. The pointer is borrowed from
    // context->objects, which keeps the reference.
    return static_cast<T *>(context->objects[0].get());
  }
};

TEST_F(CommitMessages, ACommitWithoutCommandsIsNotSent) {
  Encoder e(nullptr, 0, nullptr, context->id());
  EXPECT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
  MessageBuffer buffer;
  // A timeout of 0 polls the port, so an empty queue answers at once instead of blocking the test.
  EXPECT_EQ(render_test::receive(buffer, port(), 0), MACH_RCV_TIMED_OUT);
}

TEST_F(CommitMessages, A4064ByteStreamTravelsInlineAnd4065BytesOutOfLine) {
  {
    Encoder e(nullptr, 0, nullptr, context->id());
    pad(e, 811, 0);  // 8 + 4055 + the end byte = 4064
    ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
    EXPECT_EQ(e.length(), 4064u);
  }
  MessageBuffer buffer;
  ASSERT_EQ(render_test::receive(buffer, port()), MACH_MSG_SUCCESS);
  EXPECT_EQ(buffer.header()->id, kCommitMessageInline);
  // 24 bytes of header, 4 of descriptor count and 4064 of stream make 4092. The complex bit is set
  // even with no descriptors, so a count is present in both forms.
  EXPECT_EQ(buffer.header()->size, 4092u);
  EXPECT_EQ(buffer.header()->bits & MACH_MSGH_BITS_COMPLEX, MACH_MSGH_BITS_COMPLEX);
  uint32_t descriptors = 1;
  std::memcpy(&descriptors, buffer.bytes + 24, 4);
  EXPECT_EQ(descriptors, 0u);
  EXPECT_EQ(buffer.bytes[28], 1) << "the stream follows the descriptor count";

  {
    Encoder e(nullptr, 0, nullptr, context->id());
    pad(e, 804, 4);  // 8 + 4056 + 1 = 4065
    ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
    EXPECT_EQ(e.length(), 4065u);
  }
  ASSERT_EQ(render_test::receive(buffer, port()), MACH_MSG_SUCCESS);
  EXPECT_EQ(buffer.header()->id, kCommitMessageOutOfLine);
  // 24 + 4 + one 16-byte out-of-line descriptor make 44; the stream itself is not part of the
  // message body.
  EXPECT_EQ(buffer.header()->size, 44u);
  std::memcpy(&descriptors, buffer.bytes + 24, 4);
  EXPECT_EQ(descriptors, 1u);
  mach_msg_ool_descriptor_t stream;
  // The descriptor starts at offset 28, which is not a multiple of 8, so it is copied out instead
  // of being read through a cast pointer.
  std::memcpy(&stream, buffer.bytes + 28, sizeof stream);
  EXPECT_EQ(stream.type, MACH_MSG_OOL_DESCRIPTOR);
  EXPECT_EQ(stream.size, 4065u);
  // Out-of-line memory is mapped into the receiver's address space and is the receiver's to free.
  vm_deallocate(mach_task_self(), vm_address_t(stream.address), stream.size);
}

TEST_F(CommitMessages, BothFormsDecodeIntoTheContext) {
  // 10 commands of 5 bytes stay far below the 4064-byte limit, while 2000 make 10000 bytes and go
  // out of line. The ignored commands leave no trace in the log, and each commit raises the seed
  // by one in either form.
  for (int fives : {10, 2000}) {
    Encoder e(nullptr, 0, nullptr, context->id());
    pad(e, fives, 0);
    e.encode_set_layer_id(uint64_t(fives));
    ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
    bool clean = false;
    mach_msg_id_t id = 0;
    ASSERT_TRUE(render_test::receive_and_run(context.get(), &clean, &id));
    EXPECT_TRUE(clean);
    EXPECT_EQ(id, fives == 10 ? kCommitMessageInline : kCommitMessageOutOfLine);
  }
  EXPECT_EQ(context->log, (std::vector<std::string>{"set-layer-id 10", "set-layer-id 2000"}));
  EXPECT_EQ(context->commit_seed(), 2u);
}

TEST_F(CommitMessages, LargeDataTravelsAsOutOfLineMemory) {
  std::vector<uint8_t> bytes(100000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7);
  BQDataRef data = BQDataCreate(bytes.data(), BQIndex(bytes.size()));
  {
    Ref<BQObject> wrapped = BQObject::new_bqobject(data);
    Encoder e(nullptr, 0, nullptr, context->id());
    e.encode_set_object(42, wrapped.get(), 0);
    EXPECT_EQ(e.attachment_count(), 1u);
    ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
  }
  // The one reference left is the test's own from BQDataCreate. The encoder and the wrapper both
  // ended with the block above, so a higher count would mean that one of them leaked its
  // reference.
  EXPECT_EQ(BQGetRetainCount(data), 1) << "the encoder let the data go after the send";
  auto *back = receive_one<BQObject>();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(BQEqual(back->value(), data));
  BQRelease(data);
}

TEST_F(CommitMessages, ShareableBlocksTravelAsMemoryEntriesAndShareTheirPages) {
  // 12388 bytes are not a whole number of pages, so the size check below shows that the exact size
  // travels and not one rounded up to 16384.
  Ref<Shmem> block = Shmem::new_shmem(3 * 4096 + 100);
  ASSERT_TRUE(block);
  auto *pixels = static_cast<uint8_t *>(block->data());
  // Offset 5000 lies in the second 4096-byte page, so the received mapping has to reach past the
  // first page.
  pixels[5000] = 0x33;
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_set_object(7, block.get(), 0);
  ASSERT_EQ(e.attachment_count(), 1u);
  EXPECT_EQ(e.attachments()->kind, Coder::Attachment::kPort);
  // Index 18 is the byte after the 8 bytes that start the stream and the first ten bytes of the
  // command.
  EXPECT_EQ(e.bytes()[8 + 1 + 8 + 1], Shmem::kFlagShareable | Shmem::kFlagPurgeable);
  ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
  auto *received = receive_one<Shmem>();
  ASSERT_NE(received, nullptr);
  EXPECT_EQ(received->size(), block->size());
  EXPECT_EQ(static_cast<uint8_t *>(received->data())[5000], 0x33);
}

TEST_F(CommitMessages, CallerMemoryThatCannotBeSharedTravelsAsData) {
  std::vector<uint8_t> bytes(6000, 0x5A);
  // The vector is declared first and so outlives the block, which uses the vector's bytes in
  // place.
  Ref<Shmem> block = Shmem::new_shmem(bytes.data(), bytes.size(), 0, nullptr, nullptr);
  ASSERT_TRUE(block);
  {
    Encoder e(nullptr, 0, nullptr, context->id());
    e.encode_set_object(8, block.get(), 0);
    EXPECT_EQ(block->refcount(), 2u) << "held until its bytes are released";
    ASSERT_EQ(e.attachment_count(), 1u);
    EXPECT_EQ(e.attachments()->kind, Coder::Attachment::kMemory);
    ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
  }
  EXPECT_EQ(block->refcount(), 1u);
  auto *received = receive_one<Shmem>();
  ASSERT_NE(received, nullptr);
  ASSERT_EQ(received->size(), 6000u);
  EXPECT_EQ(static_cast<uint8_t *>(received->data())[5999], 0x5A);
}

TEST_F(CommitMessages, ABitmapThatArrivesAsDataGetsWritableMemory) {
  std::vector<uint8_t> bytes(8192);
  auto *header = reinterpret_cast<ShmemBitmap *>(bytes.data());
  // An A8 bitmap of 64 x 64 takes 4096 bytes, which leaves the other half of the 8192 for the
  // header.
  header->data_offset = ShmemBitmap::kHeaderSize;
  header->format = 9;  // A8
  header->width = 64;
  header->height = 64;
  header->levels = 1;
  Ref<Shmem> block = Shmem::new_shmem(bytes.data(), bytes.size(), Shmem::kFlagBitmap, nullptr, nullptr);
  ASSERT_EQ(block->flags(), Shmem::kFlagBitmap);
  Encoder e(nullptr, 0, nullptr, context->id());
  e.encode_set_object(1, block.get(), 0);
  ASSERT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
  auto *received = receive_one<Shmem>();
  ASSERT_NE(received, nullptr);
  ASSERT_NE(received->bitmap(), nullptr);
  EXPECT_EQ(received->bitmap()->width, 64u);
  // This writes into the received header, so memory mapped read-only would fault here. The count
  // was 0 in the zeroed vector, so one increment gives 1.
  received->bitmap()->use_count.fetch_add(1);
  EXPECT_EQ(received->bitmap()->use_count.load(), 1u);
}

TEST_F(CommitMessages, ASynchronousCommitWaitsForTheReply) {
  // A synchronous send_msg blocks until the reply arrives, so the commit has to be received and
  // answered on a second thread.
  std::thread server([this] {
    MessageBuffer buffer;
    ASSERT_EQ(render_test::receive(buffer, port()), MACH_MSG_SUCCESS);
    EXPECT_NE(buffer.header()->remote_port, MACH_PORT_NULL) << "a reply right came with the commit";
    mach_msg_header_t reply{};
    // Moving the send-once right uses it up with this single reply.
    reply.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
    reply.size = sizeof reply + 4;
    reply.remote_port = buffer.header()->remote_port;
    // By Mach interface convention the id of a reply is that of the request plus 100.
    reply.id = buffer.header()->id + 100;
    alignas(8) uint8_t bytes[28] = {};
    std::memcpy(bytes, &reply, sizeof reply);
    EXPECT_EQ(mach_msg(reinterpret_cast<mach_msg_header_t *>(bytes), MACH_SEND_MSG, 28, 0, 0, 0, 0),
              MACH_MSG_SUCCESS);
  });
  Encoder e(nullptr, 0, nullptr, context->id());
  e.set_synchronous(true);
  e.encode_set_layer_id(1);
  // EXPECT lets the test go on to join(). Returning early would destroy a joinable std::thread,
  // which terminates the process.
  EXPECT_EQ(e.send_msg(port()), MACH_MSG_SUCCESS);
  server.join();
}

TEST_F(CommitMessages, MalformedMessagesAreRefused) {
  x_heap *heap = x_heap_new(4096);
  CommitMessage out;
  alignas(8) uint8_t bytes[64] = {};
  auto *header = reinterpret_cast<mach_msg_header_t *>(bytes);
  header->bits = kCommitBits;
  header->size = 40;
  header->id = kCommitMessageOutOfLine;  // but no out-of-line stream
  EXPECT_FALSE(read_commit_message(header, 40, heap, &out));
  header->id = kCommitMessageInline;
  // After the header and the count a 40-byte message has 12 bytes left, so 1000 descriptors cannot
  // fit. The count must be checked against the size before any descriptor is read.
  uint32_t count = 1000;
  std::memcpy(bytes + 24, &count, 4);
  EXPECT_FALSE(read_commit_message(header, 40, heap, &out));
  count = 1;
  std::memcpy(bytes + 24, &count, 4);
  // One 12-byte descriptor fills bytes 28 to 39 exactly, so the size is valid now and the type, in
  // its last byte at 28 + 11 = 39, decides.
  bytes[28 + 11] = 7;  // no such descriptor type
  EXPECT_FALSE(read_commit_message(header, 40, heap, &out));
  header->id = 12345;
  EXPECT_FALSE(read_commit_message(header, 40, heap, &out));
  x_heap_free(heap);
}

}  // namespace
