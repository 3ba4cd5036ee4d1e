// A commit from another process: a forked client encodes shared memory,
// large data and commands and sends them through a bootstrap name; the
// render context here decodes them and shares the client's pages.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/mach/mach.h"
#include "render/objects/bq_object.h"
#include "render/coding/shmem.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::RecordingContext;

// In milliseconds, so a receive gives up after one minute instead of hanging the test run when the
// other process has died.
constexpr mach_msg_timeout_t kPatience = 60000;
// 20603 bytes, deliberately not a whole number of pages: the size check in the parent fails if the
// size arrives rounded up to a page boundary.
constexpr size_t kBlockSize = 5 * 4096 + 123;

std::string unique_name() {
  // The process id separates concurrent test runs, and the counter separates calls within one run.
  static std::atomic<int> counter{0};
  return "hvtest.render." + std::to_string(getpid()) + "." + std::to_string(counter++);
}

mach_port_t bootstrap() {
  mach_port_t port = MACH_PORT_NULL;
  task_get_bootstrap_port(mach_task_self(), &port);
  return port;
}

struct Signal {
  mach_msg_header_t header;
  uint32_t value;
};

// The client: two commits naming the same block, then waits for the
// server's word that it wrote into the shared pages.
int client(const std::string &name, uint32_t context_id) {
  mach_port_t server = MACH_PORT_NULL;
  // Each failing step returns its own number from 10 to 16. It becomes the exit status, which is
  // how the parent learns where the client stopped.
  if (bootstrap_look_up(bootstrap(), name.c_str(), &server) != KERN_SUCCESS) return 10;
  mach_port_t mine = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mine) != KERN_SUCCESS) return 11;
  mach_port_insert_right(mach_task_self(), mine, mine, MACH_MSG_TYPE_MAKE_SEND);

  Ref<Shmem> block = Shmem::new_shmem(kBlockSize);
  if (!block) return 12;
  auto *pixels = static_cast<volatile uint8_t *>(block->data());
  // Every 97th byte gets the low eight bits of its index, for example 35 at index 291. The
  // parent's loop recomputes the same values.
  for (size_t i = 0; i < kBlockSize; i += 97) pixels[i] = uint8_t(i);
  std::vector<uint8_t> payload(20000, 0xC3);
  BQDataRef data = BQDataCreate(payload.data(), BQIndex(payload.size()));
  Ref<BQObject> wrapped = BQObject::new_bqobject(data);
  BQRelease(data);
  // Each commit needs a fresh encoder but names the same two objects. The parent therefore records
  // block, data, block, data, at indices 0 to 3.
  for (int commit = 0; commit < 2; ++commit) {
    Encoder e(nullptr, 0, nullptr, context_id);
    e.encode_set_object(100 + commit, block.get(), 0);
    e.encode_set_object(200 + commit, wrapped.get(), 0);
    e.encode_set_layer_id(300 + commit);
    if (e.send_msg(server) != MACH_MSG_SUCCESS) return 13;
  }
  Signal hello{};
  hello.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND);
  hello.header.size = sizeof hello;
  hello.header.remote_port = server;
  hello.header.local_port = mine;
  hello.header.id = 1;
  if (mach_msg(&hello.header, MACH_SEND_MSG, sizeof hello, 0, 0, 0, 0) != MACH_MSG_SUCCESS) return 14;
  render_test::MessageBuffer buffer;
  if (render_test::receive(buffer, mine, kPatience) != MACH_MSG_SUCCESS) return 15;
  // Index 12289 is not a multiple of 97, so the fill loop never wrote it and 0x5E can only have
  // come from the parent.
  return pixels[4096 * 3 + 1] == 0x5E ? 0 : 16;
}

TEST(RenderCrossProcess, ACommitWithSharedMemoryFromAnotherProcess) {
  Ref<RecordingContext> context = RecordingContext::make();
  const std::string name = unique_name();
  // Registered before the fork, so the child's lookup cannot run ahead of it.
  ASSERT_EQ(bootstrap_register(bootstrap(), name.c_str(), context->server_port()), KERN_SUCCESS);
  const uint32_t id = context->id();
  const pid_t child = fork();
  // _exit keeps the child from running the exit handlers and flushing the buffered output it
  // inherited from the test process.
  if (child == 0) _exit(client(name, id));

  // Both commits are taken off the port before the plain hello message, which the client sends
  // last on the same port.
  for (int commit = 0; commit < 2; ++commit) {
    bool clean = false;
    ASSERT_TRUE(render_test::receive_and_run(context.get(), &clean)) << commit;
    EXPECT_TRUE(clean);
  }
  ASSERT_EQ(context->objects.size(), 4u);
  EXPECT_EQ(context->log[2], "set-layer-id 300");
  auto *block = static_cast<Shmem *>(context->objects[0].get());
  ASSERT_EQ(block->type(), kTypeShmem);
  EXPECT_EQ(context->objects[2].get(), block) << "the same block received twice is one block";
  // One reference for each of the two recorded entries; the raw pointer here adds none.
  EXPECT_EQ(block->refcount(), 2u);
  EXPECT_EQ(block->size(), kBlockSize);
  auto *pixels = static_cast<volatile uint8_t *>(block->data());
  for (size_t i = 0; i < kBlockSize; i += 97) ASSERT_EQ(pixels[i], uint8_t(i)) << i;
  auto *payload = static_cast<BQObject *>(context->objects[1].get());
  EXPECT_EQ(BQDataGetLength(static_cast<BQDataRef>(payload->value())), 20000);
  EXPECT_EQ(BQDataGetBytePtr(static_cast<BQDataRef>(payload->value()))[19999], 0xC3);

  // The pages are shared, not copied.
  pixels[4096 * 3 + 1] = 0x5E;
  render_test::MessageBuffer buffer;
  ASSERT_EQ(render_test::receive(buffer, context->server_port(), kPatience), MACH_MSG_SUCCESS);
  ASSERT_EQ(buffer.header()->id, 1);
  Signal done{};
  // In a received message the remote port is the sender's reply right. Moving it uses that right
  // up, so nothing is left to deallocate.
  done.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_MOVE_SEND, 0);
  done.header.size = sizeof done;
  done.header.remote_port = buffer.header()->remote_port;
  done.header.id = 2;
  EXPECT_EQ(mach_msg(&done.header, MACH_SEND_MSG, sizeof done, 0, 0, 0, 0), MACH_MSG_SUCCESS);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
