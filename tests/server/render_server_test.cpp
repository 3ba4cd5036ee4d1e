// The render server thread: starting and stopping, commits applied to the
// contexts named by their ports, acknowledgements, malformed messages and
// the teardown of a dead client's contexts.

#include "server/render_server.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "platform/mach/mach.h"
#include "render/objects/notification.h"
#include "tests/render/render_test_support.h"

namespace {

using namespace LV::Render;
using render_test::captured_log;
using render_test::RecordingContext;

constexpr mach_msg_timeout_t kPatience = 10000;

// A command stream written by hand after a header naming the context.
struct Stream {
  std::vector<uint8_t> b;
  explicit Stream(uint32_t context_id) {
    i32(0);  // 32-bit ids and sizes
    i32(context_id);
  }
  Stream &u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Stream &i32(uint32_t v) {
    for (int i = 0; i < 4; ++i) u8(uint8_t(v >> (8 * i)));
    return *this;
  }
};

// Sends a commit message with the stream inline and the given descriptors
// (raw bytes) and waits for its acknowledgement. Returns the size of the
// acknowledgement, 0 when none came.
size_t send_and_wait(mach_port_t port, mach_msg_id_t id, const std::vector<uint8_t> &stream,
                     const std::vector<uint8_t> &descriptors = {}, uint32_t descriptor_count = 0,
                     uint32_t *ack_word = nullptr) {
  const mach_port_t reply = mach_reply_port();
  std::vector<uint8_t> buffer(kCommitMessagePrefix + descriptors.size() + stream.size());
  mach_msg_header_t header{};
  header.bits = kCommitBitsWithReply;
  header.size = mach_msg_size_t((buffer.size() + 3) & ~size_t(3));
  buffer.resize(header.size);
  header.remote_port = port;
  header.local_port = reply;
  header.id = id;
  std::memcpy(buffer.data(), &header, sizeof header);
  std::memcpy(buffer.data() + 24, &descriptor_count, 4);
  if (!descriptors.empty()) std::memcpy(buffer.data() + 28, descriptors.data(), descriptors.size());
  if (!stream.empty()) std::memcpy(buffer.data() + 28 + descriptors.size(), stream.data(), stream.size());
  auto *message = reinterpret_cast<mach_msg_header_t *>(buffer.data());
  if (mach_msg(message, MACH_SEND_MSG, header.size, 0, 0, 0, 0) != MACH_MSG_SUCCESS) return 0;
  alignas(8) uint8_t answer[kCommitReplyBufferSize] = {};
  auto *ack = reinterpret_cast<mach_msg_header_t *>(answer);
  size_t size = 0;
  if (mach_msg(ack, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof answer, reply, kPatience, 0) == MACH_MSG_SUCCESS) {
    size = ack->size;
    EXPECT_EQ(ack->id, id);
    EXPECT_EQ(ack->local_port, reply) << "the acknowledgement arrives on the reply port";
    if (ack_word) std::memcpy(ack_word, answer + 24, 4);
  }
  mach_port_destroy(mach_task_self(), reply);
  return size;
}

class RenderServer : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(LVRenderServerStart()); }
};

TEST_F(RenderServer, StartsOneThreadAndRestartsWithANewPort) {
  EXPECT_TRUE(LVRenderServerStart());
  EXPECT_TRUE(LVRenderServerIsRunning());
  const uint32_t first = LVRenderServerGetPort();
  EXPECT_NE(first, 0u);
  EXPECT_EQ(LVRenderServerGetPort(), first);
  LVRenderServerShutdown();
  Server::wait_until_stopped();
  EXPECT_FALSE(LVRenderServerIsRunning());
  ASSERT_TRUE(LVRenderServerStart());
  EXPECT_TRUE(LVRenderServerIsRunning());
  const uint32_t second = LVRenderServerGetPort();
  EXPECT_NE(second, 0u);
  mach_port_type_t type = 0;
  EXPECT_NE(mach_port_type(mach_task_self(), first, &type) == KERN_SUCCESS && (type & MACH_PORT_TYPE_RECEIVE),
            true)
      << "the old anonymous port is gone";
  int32_t low = 0, high = 0;
  LVRenderServerGetRPCRange(&low, &high);
  EXPECT_EQ(low, 40000);
  EXPECT_EQ(high, 40399);
}

// A host that publishes the server by name never asks for the anonymous
// port; stopping must still reach the thread.
TEST_F(RenderServer, StopsAThreadWhoseAnonymousPortWasNeverMade) {
  LVRenderServerShutdown();
  Server::wait_until_stopped();
  ASSERT_TRUE(LVRenderServerStart());
  LVRenderServerShutdown();
  Server::wait_until_stopped();
  EXPECT_FALSE(LVRenderServerIsRunning());
}

// A stop asked for while no thread runs stops nothing: not the next
// thread, which would otherwise find the stop waiting on its port.
TEST_F(RenderServer, AStopWhileStoppedLeavesTheNextStartRunning) {
  LVRenderServerShutdown();
  Server::wait_until_stopped();
  ASSERT_NE(LVRenderServerGetPort(), 0u);  // made with no thread to serve it
  LVRenderServerShutdown();
  ASSERT_TRUE(LVRenderServerStart());
  EXPECT_EQ(send_and_wait(LVRenderServerGetPort(), kCommitMessageKick, {}), 28u);
  EXPECT_TRUE(LVRenderServerIsRunning());
}

TEST_F(RenderServer, AppliesACommitAndAcknowledgesIt) {
  Ref<RecordingContext> context = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  const uint32_t seed = context->commit_seed();
  uint32_t word = 1;
  // Set layer id 5, then opcodes 7 and 8 (one size_t each) and 9 (one
  // int32) that carry nothing, then set layer id 6.
  Stream s(context->id());
  s.u8(6).i32(5).u8(7).i32(1).u8(8).i32(2).u8(9).i32(3).u8(6).i32(6).u8(0);
  EXPECT_EQ(send_and_wait(context->server_port(), kCommitMessageInline, s.b, {}, 0, &word), 28u);
  EXPECT_EQ(word, 0u);
  ASSERT_EQ(context->log.size(), 2u);
  EXPECT_EQ(context->log[0], "set-layer-id 5");
  EXPECT_EQ(context->log[1], "set-layer-id 6");
  EXPECT_EQ(context->commit_seed(), seed + 1);
  Server::destroy_context(context.get());
}

TEST_F(RenderServer, DropsACommitNamingAnotherContext) {
  Ref<RecordingContext> context = RecordingContext::make();
  Ref<RecordingContext> other = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  Server::attach_context(other.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  Stream s(other->id());
  s.u8(6).i32(5).u8(0);
  const std::string log = captured_log([&] {
    EXPECT_EQ(send_and_wait(context->server_port(), kCommitMessageInline, s.b), 28u);
  });
  EXPECT_TRUE(context->log.empty());
  EXPECT_TRUE(other->log.empty());
  EXPECT_EQ(log, "");
  Server::destroy_context(context.get());
  Server::destroy_context(other.get());
}

TEST_F(RenderServer, ATruncatedStreamLogsOnceAndKeepsWhatWasApplied) {
  Ref<RecordingContext> context = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  Stream s(context->id());
  s.u8(6).i32(5).u8(6).u8(1);  // the second operand is cut short
  const std::string log = captured_log([&] {
    EXPECT_EQ(send_and_wait(context->server_port(), kCommitMessageInline, s.b), 28u);
  });
  const std::string expected = "Lumavis: serialization error from context " + std::to_string(context->id()) + "\n";
  EXPECT_EQ(log, expected);
  ASSERT_EQ(context->log.size(), 1u);
  EXPECT_EQ(context->log[0], "set-layer-id 5");
  // The server and the context still work.
  Stream next(context->id());
  next.u8(6).i32(9).u8(0);
  EXPECT_EQ(send_and_wait(context->server_port(), kCommitMessageInline, next.b), 28u);
  EXPECT_EQ(context->log.back(), "set-layer-id 9");
  Server::destroy_context(context.get());
}

TEST_F(RenderServer, SurvivesMalformedMessages) {
  Ref<RecordingContext> context = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  const mach_port_t port = context->server_port();
  // An out-of-line stream message whose first descriptor is a port.
  mach_port_t carried = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &carried), KERN_SUCCESS);
  mach_msg_port_descriptor_t d{};
  d.name = carried;
  d.disposition = MACH_MSG_TYPE_MAKE_SEND;
  d.type = MACH_MSG_PORT_DESCRIPTOR;
  std::vector<uint8_t> descriptor(sizeof d);
  std::memcpy(descriptor.data(), &d, sizeof d);
  EXPECT_EQ(send_and_wait(port, kCommitMessageOutOfLine, {}, descriptor, 1), 28u);
  // Unknown ids below the routines, kicks, and a stream without even a
  // header are acknowledged and change nothing.
  EXPECT_EQ(send_and_wait(port, 40100, {}), 28u);
  EXPECT_EQ(send_and_wait(port, kCommitMessageKick, {}), 28u);
  EXPECT_EQ(send_and_wait(port, kCommitMessageInline, {1, 2, 3}), 28u);
  EXPECT_TRUE(context->log.empty());
  Stream s(context->id());
  s.u8(6).i32(4).u8(0);
  EXPECT_EQ(send_and_wait(port, kCommitMessageInline, s.b), 28u);
  EXPECT_EQ(context->log, std::vector<std::string>{"set-layer-id 4"});
  EXPECT_TRUE(LVRenderServerIsRunning());
  mach_port_destroy(mach_task_self(), carried);
  Server::destroy_context(context.get());
}

// Kicks and other ids that nothing applies give up what they carry: many of
// them with 64 KiB of out-of-line memory and a send right each leave the
// server holding no region and no reference to the right.
TEST_F(RenderServer, UnappliedMessagesGiveUpTheirMemoryAndRights) {
  mach_port_t carried = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &carried), KERN_SUCCESS);
  std::vector<uint8_t> pages(64 * 1024, 0x5a);
  mach_msg_port_descriptor_t port{};
  port.name = carried;
  port.disposition = MACH_MSG_TYPE_MAKE_SEND;
  port.type = MACH_MSG_PORT_DESCRIPTOR;
  mach_msg_ool_descriptor_t memory{};
  memory.address = uint64_t(uintptr_t(pages.data()));
  memory.size = mach_msg_size_t(pages.size());
  memory.copy = MACH_MSG_VIRTUAL_COPY;
  memory.type = MACH_MSG_OOL_DESCRIPTOR;
  std::vector<uint8_t> descriptors(sizeof memory + sizeof port);
  std::memcpy(descriptors.data(), &memory, sizeof memory);
  std::memcpy(descriptors.data() + sizeof memory, &port, sizeof port);

  const size_t regions_before = mach::carried_region_count();
  for (mach_msg_id_t id : {kCommitMessageKick, mach_msg_id_t(40100), mach_msg_id_t(40199)}) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(send_and_wait(LVRenderServerGetPort(), id, {}, descriptors, 2), 28u);
    EXPECT_EQ(mach::carried_region_count(), regions_before) << "id " << id;
  }
  // With the receive right gone, a send right the server kept would leave
  // a dead name behind.
  ASSERT_EQ(mach_port_mod_refs(mach_task_self(), carried, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  mach_port_type_t type = 0;
  EXPECT_NE(mach_port_type(mach_task_self(), carried, &type), KERN_SUCCESS) << "type " << std::hex << type;
  EXPECT_TRUE(LVRenderServerIsRunning());
}

TEST_F(RenderServer, ReceivesAMessageLargerThanItsStackBuffer) {
  Ref<RecordingContext> context = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  Stream s(context->id());
  for (uint32_t i = 0; i < 1000; ++i) s.u8(6).i32(i);
  s.u8(0);
  ASSERT_GT(s.b.size(), 4096u);
  EXPECT_EQ(send_and_wait(context->server_port(), kCommitMessageInline, s.b), 28u);
  ASSERT_EQ(context->log.size(), 1000u);
  EXPECT_EQ(context->log[999], "set-layer-id 999");
  Server::destroy_context(context.get());
}

TEST_F(RenderServer, AnEncodedCommitArrivesThroughTheEncoder) {
  Ref<RecordingContext> context = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  Encoder e(nullptr, 0, nullptr, context->id());
  e.set_synchronous(true);
  e.encode_set_layer_id(77);
  EXPECT_EQ(e.send_msg(context->server_port()), MACH_MSG_SUCCESS);
  EXPECT_EQ(context->log, std::vector<std::string>{"set-layer-id 77"});
  Server::destroy_context(context.get());
}

TEST_F(RenderServer, RegisterClientRefusesOtherKinds) {
  mach_port_t client = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &client), KERN_SUCCESS);
  ASSERT_EQ(mach_port_insert_right(mach_task_self(), client, client, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  const size_t before = Server::context_count();
  mach_port_t server_port = 0;
  uint32_t id = 0;
  EXPECT_FALSE(Server::register_client(client, MACH_PORT_NULL, 2, nullptr, &server_port, &id));
  EXPECT_EQ(Server::context_count(), before);
  mach_port_type_t type = 0;
  ASSERT_EQ(mach_port_type(mach_task_self(), client, &type), KERN_SUCCESS);
  EXPECT_FALSE(type & MACH_PORT_TYPE_SEND) << "the send right was released";
  mach_port_destroy(mach_task_self(), client);
}

bool eventually(const std::function<bool()> &condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

// Two contexts of one client share its client port: when it dies both go,
// and every reference the server held to the dead name goes with them.
TEST_F(RenderServer, AClientPortSharedByTwoContextsLeavesNoDeadName) {
  mach_port_t client = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &client), KERN_SUCCESS);
  // One send right for each registration; the server takes them over.
  ASSERT_EQ(mach_port_insert_right(mach_task_self(), client, client, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  ASSERT_EQ(mach_port_mod_refs(mach_task_self(), client, MACH_PORT_RIGHT_SEND, 1), KERN_SUCCESS);
  const size_t before = Server::context_count();
  mach_port_t ports[2] = {};
  uint32_t ids[2] = {};
  for (int i = 0; i < 2; ++i)
    ASSERT_TRUE(Server::register_client(client, MACH_PORT_NULL, 1, nullptr, &ports[i], &ids[i]));
  EXPECT_EQ(Server::context_count(), before + 2);
  // The receive right goes: the server's two send rights die.
  ASSERT_EQ(mach_port_mod_refs(mach_task_self(), client, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  EXPECT_TRUE(eventually([&] { return Server::context_count() == before; }));
  EXPECT_TRUE(eventually([&] {
    mach_port_type_t type = 0;
    return mach_port_type(mach_task_self(), client, &type) != KERN_SUCCESS;
  })) << "the dead name is released once per reference";
}

void count_call(void *, void *info, void *) { ++*static_cast<std::atomic<int> *>(info); }

// An empty stream still begins and ends one commit, which is announced;
// a context whose client dies is announced as destroyed, and the observers
// filtered on it go with it.
TEST_F(RenderServer, AnnouncesCommitsAndTheDestructionOfADeadClientsContext) {
  mach_port_t client = MACH_PORT_NULL;
  ASSERT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &client), KERN_SUCCESS);
  ASSERT_EQ(mach_port_insert_right(mach_task_self(), client, client, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  mach_port_t port = 0;
  uint32_t id = 0;
  ASSERT_TRUE(Server::register_client(client, MACH_PORT_NULL, 1, nullptr, &port, &id));
  Ref<Context> context = Context::context_by_id(id);
  ASSERT_TRUE(context);
  std::atomic<int> commits{0}, destroyed{0};
  add_observer(kNotificationContextDidCommit, context.get(), &count_call, &commits, false);
  add_observer(kNotificationContextDestroyed, context.get(), &count_call, &destroyed, false);
  Stream s(id);
  s.u8(0);
  EXPECT_EQ(send_and_wait(port, kCommitMessageInline, s.b), 28u);
  EXPECT_EQ(commits, 1);

  ASSERT_EQ(mach_port_mod_refs(mach_task_self(), client, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  EXPECT_TRUE(eventually([&] { return context->destroyed(); }));
  EXPECT_TRUE(eventually([&] { return destroyed == 1; }));
  remove_observer(kNotificationContextDidCommit, context.get(), &count_call, &commits);
  // The destruction observer is gone already: removing it finds nothing.
  remove_observer(kNotificationContextDestroyed, context.get(), &count_call, &destroyed);
  EXPECT_EQ(destroyed, 1);
}

struct PortMessage {
  mach_msg_header_t header;
  uint32_t count;
  mach_msg_port_descriptor_t port;
};

struct ContextMessage {
  mach_msg_header_t header;
  uint32_t id;
};

// The client: hands its client port to the test through the name, takes
// back its context's id, commits one change to the server and dies.
int client(const std::string &name, mach_port_t server_port) {
  mach_port_t test = LVRenderServerGetServerPort(name.c_str());
  if (!test) return 10;
  mach_port_t mine = MACH_PORT_NULL;
  if (mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &mine) != KERN_SUCCESS) return 11;
  PortMessage hello{};
  hello.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, MACH_MSG_TYPE_MAKE_SEND);
  hello.header.size = sizeof hello;
  hello.header.remote_port = test;
  hello.header.local_port = mine;
  hello.header.id = 1;
  hello.count = 1;
  hello.port.name = mine;
  hello.port.disposition = MACH_MSG_TYPE_MAKE_SEND;
  hello.port.type = MACH_MSG_PORT_DESCRIPTOR;
  if (mach_msg(&hello.header, MACH_SEND_MSG, sizeof hello, 0, 0, 0, 0) != MACH_MSG_SUCCESS) return 12;
  alignas(8) uint8_t answer[256];
  auto *reply = reinterpret_cast<mach_msg_header_t *>(answer);
  if (mach_msg(reply, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof answer, mine, kPatience, 0) != MACH_MSG_SUCCESS)
    return 13;
  ContextMessage context{};
  std::memcpy(&context, answer, sizeof context);
  // The server's port for the context came as the reply's port.
  server_port = reply->remote_port;
  Encoder e(nullptr, 0, nullptr, context.id);
  e.set_synchronous(true);
  e.encode_set_layer_id(42);
  if (e.send_msg(server_port) != MACH_MSG_SUCCESS) return 14;
  _exit(0);
}

TEST_F(RenderServer, AClientInAnotherProcessCommitsAndDies) {
  const std::string name = "hvtest.server." + std::to_string(getpid());
  mach_port_t bootstrap = MACH_PORT_NULL;
  ASSERT_EQ(task_get_bootstrap_port(mach_task_self(), &bootstrap), KERN_SUCCESS);
  mach_port_t listen = MACH_PORT_NULL;
  ASSERT_EQ(bootstrap_check_in(bootstrap, name.c_str(), &listen), KERN_SUCCESS);
  Ref<RecordingContext> bystander = RecordingContext::make();
  Server::attach_context(bystander.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  const size_t before = Server::context_count();

  const pid_t child = fork();
  if (child == 0) _exit(client(name, MACH_PORT_NULL));

  render_test::MessageBuffer buffer;
  ASSERT_EQ(render_test::receive(buffer, listen, kPatience), MACH_MSG_SUCCESS);
  PortMessage hello{};
  std::memcpy(&hello, buffer.bytes, sizeof hello);
  ASSERT_EQ(hello.count, 1u);
  mach_port_t server_port = 0;
  uint32_t id = 0;
  ASSERT_TRUE(Server::register_client(hello.port.name, MACH_PORT_NULL, 1, nullptr, &server_port, &id));
  EXPECT_EQ(Server::context_count(), before + 1);
  ContextMessage answer{};
  answer.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_MOVE_SEND, MACH_MSG_TYPE_MAKE_SEND);
  answer.header.size = sizeof answer;
  answer.header.remote_port = buffer.header()->remote_port;
  answer.header.local_port = server_port;
  answer.id = id;
  ASSERT_EQ(mach_msg(&answer.header, MACH_SEND_MSG, sizeof answer, 0, 0, 0, 0), MACH_MSG_SUCCESS);

  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The client is gone: so is its context, and only its.
  EXPECT_TRUE(eventually([&] { return Server::context_count() == before; }));
  EXPECT_FALSE(Context::context_by_server_port(server_port, id));
  Stream s(bystander->id());
  s.u8(6).i32(3).u8(0);
  EXPECT_EQ(send_and_wait(bystander->server_port(), kCommitMessageInline, s.b), 28u);
  EXPECT_EQ(bystander->log, std::vector<std::string>{"set-layer-id 3"});
  EXPECT_TRUE(LVRenderServerIsRunning());
  Server::destroy_context(bystander.get());
  mach_port_destroy(mach_task_self(), listen);
}

// What a child forked while the server runs finds: no server (its thread
// stayed in the parent), and one of its own once started, serving its own
// contexts. Exit codes name the first check that failed.
int forked_child_server() {
  if (LVRenderServerIsRunning()) return 20;
  if (!LVRenderServerStart() || !LVRenderServerIsRunning()) return 21;
  if (send_and_wait(LVRenderServerGetPort(), kCommitMessageKick, {}) != 28u) return 22;
  Ref<RecordingContext> context = RecordingContext::make();
  Server::attach_context(context.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  Stream s(context->id());
  s.u8(6).i32(9).u8(0);
  if (send_and_wait(context->server_port(), kCommitMessageInline, s.b) != 28u) return 23;
  if (context->log != std::vector<std::string>{"set-layer-id 9"}) return 24;
  Server::destroy_context(context.get());
  LVRenderServerShutdown();
  Server::wait_until_stopped();
  return LVRenderServerIsRunning() ? 25 : 0;
}

TEST_F(RenderServer, AForkedChildStartsAServerOfItsOwn) {
  Ref<RecordingContext> before = RecordingContext::make();
  Server::attach_context(before.get(), MACH_PORT_NULL, MACH_PORT_NULL);
  ASSERT_NE(LVRenderServerGetPort(), 0u);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(forked_child_server());
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent's server is untouched.
  EXPECT_TRUE(LVRenderServerIsRunning());
  EXPECT_EQ(send_and_wait(LVRenderServerGetPort(), kCommitMessageKick, {}), 28u);
  Stream s(before->id());
  s.u8(6).i32(4).u8(0);
  EXPECT_EQ(send_and_wait(before->server_port(), kCommitMessageInline, s.b), 28u);
  EXPECT_EQ(before->log, std::vector<std::string>{"set-layer-id 4"});
  Server::destroy_context(before.get());
}

// The 28-byte stop message, with a reply right when reply is given.
mach_msg_return_t send_stop(mach_port_t port, mach_port_t reply = MACH_PORT_NULL) {
  alignas(8) uint8_t stop[kCommitMessagePrefix] = {};
  mach_msg_header_t header{};
  header.bits = MACH_MSGH_BITS_COMPLEX |
                MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, reply ? MACH_MSG_TYPE_MAKE_SEND_ONCE : 0);
  header.size = sizeof stop;
  header.remote_port = port;
  header.local_port = reply;
  header.id = kCommitMessageStop;
  std::memcpy(stop, &header, sizeof header);
  return mach_msg(reinterpret_cast<mach_msg_header_t *>(stop), MACH_SEND_MSG, sizeof stop, 0, 0, 0, 0);
}

// Only the process the server runs in may stop it: a stop from another
// process of the same user is logged and dropped, and so is one handed to
// the dispatch function without a trailer naming its sender.
TEST_F(RenderServer, AStopFromAnotherProcessIsDropped) {
  static int runs = 0;
  const std::string name = "hvtest.server.stop." + std::to_string(getpid()) + "." + std::to_string(runs++);
  ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
  std::string said = captured_log([&] {
    const pid_t child = fork();
    if (child == 0) {
      const mach_port_t port = LVRenderServerGetServerPort(name.c_str());
      if (!port) _exit(10);
      const mach_port_t reply = mach_reply_port();
      if (send_stop(port, reply) != MACH_MSG_SUCCESS) _exit(11);
      // The kick behind it on the same port is answered: the server lives.
      if (send_and_wait(port, kCommitMessageKick, {}) != 28u) _exit(12);
      // The stop got no answer: at most the notice that its reply right
      // was given up unused.
      alignas(8) uint8_t answer[kCommitReplyBufferSize];
      auto *header = reinterpret_cast<mach_msg_header_t *>(answer);
      const mach_msg_return_t got = mach_msg(header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof answer, reply, 0, 0);
      _exit(got == MACH_RCV_TIMED_OUT || (got == MACH_MSG_SUCCESS && header->id == MACH_NOTIFY_SEND_ONCE) ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
  });
  EXPECT_NE(said.find("dropped a stop message from process"), std::string::npos) << said;
  EXPECT_TRUE(LVRenderServerIsRunning());
  EXPECT_EQ(send_and_wait(LVRenderServerGetPort(), kCommitMessageKick, {}), 28u);

  alignas(8) uint8_t bare[kCommitMessagePrefix + sizeof(mach_msg_audit_trailer_t)] = {};
  mach_msg_header_t header{};
  header.bits = MACH_MSGH_BITS_COMPLEX;
  header.size = kCommitMessagePrefix;
  header.id = kCommitMessageStop;
  std::memcpy(bare, &header, sizeof header);
  EXPECT_TRUE(LVRenderServerDispatchMessage(bare));
  EXPECT_TRUE(LVRenderServerIsRunning());

  // This process's own stop is honoured.
  ASSERT_EQ(send_stop(LVRenderServerGetPort()), MACH_MSG_SUCCESS);
  Server::wait_until_stopped();
  EXPECT_FALSE(LVRenderServerIsRunning());
}

TEST_F(RenderServer, PublishesItselfUnderTheDefaultName) {
  EXPECT_STREQ(kDefaultRenderServerName, "org.helvin.LVRenderServer");
  // A name of its own for every run: a published name stays taken.
  static int runs = 0;
  const std::string name = "hvtest.server.named." + std::to_string(getpid()) + "." + std::to_string(runs++);
  ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
  const mach_port_t port = LVRenderServerGetServerPort(name.c_str());
  EXPECT_NE(port, 0u);
  EXPECT_EQ(send_and_wait(port, kCommitMessageKick, {}), 28u);
  EXPECT_EQ(LVRenderServerGetServerPort("hvtest.server.none"), 0u);
}

}  // namespace
