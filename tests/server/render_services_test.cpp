// The request routines of the render server, through the client stubs
// against the running server thread, and as raw messages that the stubs
// would never send.

#include "server/render_services.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "helvin/LVDebug.h"
#include "helvin/LVRenderServer.h"
#include "platform/mach/mach.h"
#include "render/context/context.h"
#include "server/render_server.h"
#include "server/render_services_wire.h"
#include "toolkit/debug_flags.h"

namespace {

using namespace LV::Render;
using namespace LV::Render::wire;

// In milliseconds, as mach_msg takes it, so ten seconds. It bounds the raw receives below, so that
// a missing message fails a test instead of hanging it.
constexpr mach_msg_timeout_t kPatience = 10000;

// A receive right with one send right, destroyed at the end.
struct Port {
  mach_port_t name = MACH_PORT_NULL;
  Port() {
    EXPECT_EQ(mach_port_allocate(mach_task_self(), MACH_PORT_RIGHT_RECEIVE, &name), KERN_SUCCESS);
    EXPECT_EQ(mach_port_insert_right(mach_task_self(), name, name, MACH_MSG_TYPE_MAKE_SEND), KERN_SUCCESS);
  }
  ~Port() {
    // Drops whatever rights the name still stands for, a dead name included. A test that has given
    // the name up itself sets it to MACH_PORT_NULL first.
    if (name) mach_port_destroy(mach_task_self(), name);
  }
  // True while at least one send reference is left. After a test has deallocated its own
  // reference, a true answer means that someone else still holds one.
  bool has_send_right() const {
    mach_port_type_t type = 0;
    return mach_port_type(mach_task_self(), name, &type) == KERN_SUCCESS && (type & MACH_PORT_TYPE_SEND);
  }
};

// Room for one message, zeroed and aligned so that the bytes can be viewed as a Mach header.
// Receives pass sizeof bytes as their limit, so a reply has to fit in 4096 bytes with its trailer.
struct alignas(8) MessageBuffer {
  uint8_t bytes[4096] = {};
  mach_msg_header_t *header() { return reinterpret_cast<mach_msg_header_t *>(bytes); }
};

// Copies the object as it lies in memory, padding included, so T has to be trivially copyable, as
// the wire structs are.
template <class T>
std::vector<uint8_t> bytes_of(const T &value) {
  std::vector<uint8_t> bytes(sizeof value);
  std::memcpy(bytes.data(), &value, sizeof value);
  return bytes;
}

// Sends raw request bytes with a reply port and returns the first message
// that arrives on that port (a reply, or the notice that the reply right
// died unused); empty when none came.
std::vector<uint8_t> call_raw(mach_port_t destination, std::vector<uint8_t> request) {
  mach_msg_header_t head;
  std::memcpy(&head, request.data(), sizeof head);
  const mach_port_t reply_port = mach_reply_port();
  // Of the caller's bits the complex flag alone survives; ports and dispositions are set here.
  // Size and id stay as the caller wrote them, so a test has to put the right size in the header
  // itself.
  head.bits = (head.bits & MACH_MSGH_BITS_COMPLEX) | kTwoWayBits;
  head.remote_port = destination;
  head.local_port = reply_port;
  std::memcpy(request.data(), &head, sizeof head);
  MessageBuffer buffer;
  std::memcpy(buffer.bytes, request.data(), request.size());
  std::vector<uint8_t> answer;
  // The send has no time limit, the receive does. The reply lands in the same buffer as the
  // request, and the size in its header says how much of the buffer to return.
  if (mach_msg(buffer.header(), MACH_SEND_MSG, mach_msg_size_t(request.size()), 0, 0, 0, 0) == MACH_MSG_SUCCESS &&
      mach_msg(buffer.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer.bytes, reply_port, kPatience, 0) ==
          MACH_MSG_SUCCESS) {
    answer.assign(buffer.bytes, buffer.bytes + buffer.header()->size);
  }
  // Destroying the name ends the receive right, so a reply that comes after the time-out has
  // nowhere to go and cannot reach a later call.
  mach_port_destroy(mach_task_self(), reply_port);
  return answer;
}

// The code follows the 24-byte header and the 8-byte NDR record, hence offset 32 and a least size
// of 36. A shorter reply, the empty one included, gives 0, the same as success.
int32_t result_of(const std::vector<uint8_t> &reply) {
  int32_t result = 0;
  if (reply.size() >= 36) std::memcpy(&result, reply.data() + 32, sizeof result);
  return result;
}

// Gives 0 for a reply too short to hold a header, which matches none of the ids the tests expect.
mach_msg_id_t id_of(const std::vector<uint8_t> &reply) {
  return reply.size() >= sizeof(mach_msg_header_t) ? load<mach_msg_header_t>(
                                                         reinterpret_cast<const mach_msg_header_t *>(reply.data()))
                                                         .id
                                                   : 0;
}

// Polls for about ten seconds, 1000 rounds of 10 ms, and looks once more at the end. It is for
// changes that no request can be made to wait for.
bool eventually(const std::function<bool()> &condition) {
  for (int i = 0; i < 1000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return condition();
}

const char kOptions[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<plist version=\"1.0\"><dict><key>disableGroupOpacity</key><true/></dict></plist>\n";

// The server runs as a thread of the test process and is not stopped between tests. Tests can
// therefore look straight into its state, but they also share it: context counts are compared with
// a value taken at the start, and debug flags are put back.
class RenderServices : public testing::Test {
 protected:
  void SetUp() override {
    // Runs before each test of the fixture, so starting has to succeed on a server that already
    // runs as well.
    ASSERT_TRUE(LVRenderServerStart());
    server_ = LVRenderServerGetPort();
    ASSERT_NE(server_, 0u);
  }
  // Registers a client context; its server port and id.
  void register_context(mach_port_t client_port, mach_port_t *port, uint32_t *id) {
    // A failed ASSERT leaves just this helper, not the test that called it. Kind 1 is the kind the
    // server accepts.
    ASSERT_EQ(_LVSRegisterClient(server_, client_port, MACH_PORT_NULL, 1, port, id), 0);
    ASSERT_NE(*port, 0u);
    ASSERT_NE(*id, 0u);
  }
  // Deletes it and waits until the server has done so.
  void delete_context(mach_port_t port, uint32_t id) {
    EXPECT_EQ(_LVSDeleteClient(port, id), 0);
    // The result of the delete says nothing about whether a context went away, so a round trip to
    // the server comes before the lookup. Tests that hold a Ref to the context drop it before they
    // call this.
    EXPECT_EQ(_LVSPing(server_), 0);
    EXPECT_FALSE(Context::context_by_id(id));
    mach_port_deallocate(mach_task_self(), port);
  }
  mach_port_t server_ = MACH_PORT_NULL;
};

TEST_F(RenderServices, PingAnswersOnTheServerAndOnAContextPort) {
  EXPECT_EQ(_LVSPing(server_), 0);
  mach_port_t port = 0;
  uint32_t id = 0;
  register_context(MACH_PORT_NULL, &port, &id);
  EXPECT_EQ(_LVSPing(port), 0);
  delete_context(port, id);
}

// A context made in this process without registering (as a host makes its
// own) is served on its server port all the same.
TEST_F(RenderServices, AContextMadeWithoutRegistrationIsServedOnItsPort) {
  Ref<Context> context = Ref<Context>::adopt(new Context);
  const mach_port_t port = context->server_port();
  ASSERT_NE(port, 0u);
  // Raw, with a time-out, so that an unserved port fails instead of waiting.
  EXPECT_EQ(id_of(call_raw(port, bytes_of(EmptyRequest{request_header(0, kLVSPingId, 24, false, true)}))),
            kLVSPingId + 100);
  context->destroy();
}

TEST_F(RenderServices, RegisterCreateSlotAndDelete) {
  Port client;
  const size_t before = Server::context_count();
  mach_port_t port = 0;
  uint32_t id = 0;
  register_context(client.name, &port, &id);
  EXPECT_EQ(Server::context_count(), before + 1);
  Ref<Context> context = Context::context_by_server_port(port, id);
  ASSERT_TRUE(context);
  EXPECT_EQ(context->options(), nullptr);
  context = nullptr;

  // The 77 shows whether the stub writes its out value on failure; it must not.
  uint32_t first = 0, second = 0, untouched = 77;
  EXPECT_EQ(_LVSCreateSlot(port, id, &first), 0);
  EXPECT_EQ(_LVSCreateSlot(port, id, &second), 0);
  EXPECT_NE(first, 0u);
  EXPECT_NE(second, first);
  // The port is valid, but the id has to belong to that port's context too.
  EXPECT_EQ(_LVSCreateSlot(port, id + 1000, &untouched), kLVSFailure);
  EXPECT_EQ(untouched, 77u);

  // An id that is not the port's context's changes nothing.
  EXPECT_EQ(_LVSDeleteClient(port, id + 1000), 0);
  EXPECT_EQ(_LVSPing(server_), 0);
  EXPECT_TRUE(Context::context_by_server_port(port, id));
  delete_context(port, id);
  EXPECT_EQ(Server::context_count(), before);
  // The context's port went with it.
  uint32_t slot = 0;
  // delete_context has given up the name as well, so the send itself fails and no server is
  // involved.
  EXPECT_EQ(_LVSCreateSlot(port, id, &slot), MACH_SEND_INVALID_DEST);
}

TEST_F(RenderServices, RegistrationWithOptions) {
  mach_port_t port = 0;
  uint32_t id = 0;
  // sizeof counts the terminating zero of the array; the 1 taken off keeps it out of the property
  // list.
  ASSERT_EQ(_LVSRegisterClientOptions(server_, MACH_PORT_NULL, MACH_PORT_NULL, 1, kOptions, sizeof kOptions - 1,
                                      &port, &id),
            0);
  Ref<Context> context = Context::context_by_server_port(port, id);
  ASSERT_TRUE(context);
  EXPECT_NE(context->options(), nullptr);
  // The disableGroupOpacity key in kOptions has to arrive as a context flag, not just as a stored
  // dictionary.
  EXPECT_TRUE(context->context_flags() & Context::kGroupOpacityDisabled);
  context = nullptr;
  delete_context(port, id);

  // Bytes that are no property list, or not a dictionary, register the
  // client without options.
  for (const char *bytes : {"not a property list", "<plist version=\"1.0\"><array/></plist>"}) {
    SCOPED_TRACE(bytes);
    ASSERT_EQ(_LVSRegisterClientOptions(server_, MACH_PORT_NULL, MACH_PORT_NULL, 1, bytes, uint32_t(strlen(bytes)),
                                        &port, &id),
              0);
    context = Context::context_by_server_port(port, id);
    ASSERT_TRUE(context);
    EXPECT_EQ(context->options(), nullptr);
    EXPECT_EQ(context->context_flags(), 0u);
    context = nullptr;
    delete_context(port, id);
  }
  // No bytes and a null pointer are a valid registration too.
  ASSERT_EQ(_LVSRegisterClientOptions(server_, MACH_PORT_NULL, MACH_PORT_NULL, 1, nullptr, 0, &port, &id), 0);
  delete_context(port, id);
}

TEST_F(RenderServices, AnotherKindIsRefusedAndItsRightsReleased) {
  Port client;
  const size_t before = Server::context_count();
  // Marker values: a refused registration must leave both out values alone.
  mach_port_t port = 123;
  uint32_t id = 456;
  // The same port is passed twice, so the message carries two send rights for one name. The
  // references go from 1 to 3 on arrival and must be back at 1 once the server has refused the
  // kind.
  EXPECT_EQ(_LVSRegisterClient(server_, client.name, client.name, 2, &port, &id), kLVSFailure);
  EXPECT_EQ(port, 123u);
  EXPECT_EQ(id, 456u);
  EXPECT_EQ(Server::context_count(), before);
  // The two rights the server received went back: ours is the only one.
  ASSERT_EQ(mach_port_deallocate(mach_task_self(), client.name), KERN_SUCCESS);
  EXPECT_FALSE(client.has_send_right());
}

TEST_F(RenderServices, SetClientPortsOnceAndTheClientsDeathEndsTheContext) {
  mach_port_t port = 0;
  uint32_t id = 0;
  register_context(MACH_PORT_NULL, &port, &id);
  Port client, second, third, fourth;
  _LVSSetClientPorts(port, id, client.name, second.name);
  // Setting the ports returns nothing, so the ping is what tells that the server has got past it.
  EXPECT_EQ(_LVSPing(server_), 0);
  // Ports already set: the new rights are released, nothing changes.
  _LVSSetClientPorts(port, id, third.name, fourth.name);
  EXPECT_EQ(_LVSPing(server_), 0);
  for (Port *p : {&third, &fourth}) {
    ASSERT_EQ(mach_port_deallocate(mach_task_self(), p->name), KERN_SUCCESS);
    EXPECT_FALSE(p->has_send_right());
  }
  EXPECT_EQ(Server::context_by_client_port(third.name), nullptr);
  EXPECT_TRUE(Context::context_by_server_port(port, id));
  // The client port dies (our send right becomes a dead name): so does the
  // context.
  ASSERT_EQ(mach_port_mod_refs(mach_task_self(), client.name, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  // The server learns of the death by itself and not through a request of ours, so a ping would
  // not be enough to wait for it.
  EXPECT_TRUE(eventually([&] { return !Context::context_by_id(id); }));
  // The context is already gone, so just our right to its port is left to release; delete_context
  // would try to delete it again.
  mach_port_deallocate(mach_task_self(), port);
}

TEST_F(RenderServices, SetClientPortsForNoContextReleasesTheRights) {
  Port client, second;
  // 999999 is taken to be an id that no context has. The two rights arrive with the message all
  // the same, so the server has to release them even though it finds nobody to give them to.
  _LVSSetClientPorts(server_, 999999, client.name, second.name);
  EXPECT_EQ(_LVSPing(server_), 0);
  for (Port *p : {&client, &second}) {
    ASSERT_EQ(mach_port_deallocate(mach_task_self(), p->name), KERN_SUCCESS);
    EXPECT_FALSE(p->has_send_right());
  }
}

TEST_F(RenderServices, UpdateClientCommitsNothing) {
  mach_port_t port = 0;
  uint32_t id = 0;
  register_context(MACH_PORT_NULL, &port, &id);
  Ref<Context> context = Context::context_by_id(id);
  const uint32_t seed = context->commit_seed();
  _LVSUpdateClient(port, id);
  _LVSUpdateClient(port, id + 1);  // not this port's context
  EXPECT_EQ(_LVSPing(server_), 0);
  // Two updates were sent, but the seed moves by one: the update with the wrong id must not count.
  EXPECT_EQ(context->commit_seed(), seed + 1);
  context = nullptr;
  delete_context(port, id);
}

TEST_F(RenderServices, RenderRequests) {
  mach_port_t port1 = 0, port2 = 0;
  uint32_t id1 = 0, id2 = 0;
  register_context(MACH_PORT_NULL, &port1, &id1);
  register_context(MACH_PORT_NULL, &port2, &id2);
  Ref<Context> one = Context::context_by_id(id1);
  Ref<Context> two = Context::context_by_id(id2);
  // Read while our own Refs are held, so equal counts afterwards mean that the server has released
  // what it took for each request, failed ones included.
  const uint32_t refs1 = one->refcount(), refs2 = two->refcount();

  EXPECT_EQ(_LVSRenderClient(server_, id1, 7, 1, 2, 0.5), 0);
  EXPECT_EQ(_LVSRenderClient(server_, 999999, 7, 1, 2, 0.5), kLVSFailure);
  const uint32_t both[] = {id1, id2};
  EXPECT_EQ(_LVSRenderClientList(server_, both, 2, 7, 1, 2, 0.5), 0);
  // A missing id among others fails; the contexts found before it are
  // released again.
  const uint32_t gap[] = {id1, id2, 999999, id1};
  EXPECT_EQ(_LVSRenderClientList(server_, gap, 4, 7, 1, 2, 0.5), kLVSFailure);
  EXPECT_EQ(_LVSRenderClientList(server_, nullptr, 0, 7, 1, 2, 0.5), 0);
  // More contexts than fit on the stack.
  std::vector<uint32_t> many(600, id2);
  many[599] = id1;
  EXPECT_EQ(_LVSRenderClientList(server_, many.data(), uint32_t(many.size()), 7, 1, 2, 0.5), 0);
  // 300 entries for id2 come before the gap. If they were not released, the count of the second
  // context would end up far above refs2.
  many[300] = 999999;
  EXPECT_EQ(_LVSRenderClientList(server_, many.data(), uint32_t(many.size()), 7, 1, 2, 0.5), kLVSFailure);
  EXPECT_EQ(one->refcount(), refs1);
  EXPECT_EQ(two->refcount(), refs2);

  // The exported forms.
  LVRenderServerRenderClient(server_, id1, 7, 1, 2);
  // Here the count comes before the ids, the other way round from the stub. Neither exported form
  // returns a result, so the ping follows to let the server finish before the counts are read.
  LVRenderServerRenderClientList(server_, 2, both, 7, 1, 2);
  EXPECT_EQ(_LVSPing(server_), 0);
  EXPECT_EQ(one->refcount(), refs1);
  one = nullptr;
  two = nullptr;
  delete_context(port1, id1);
  delete_context(port2, id2);
}

TEST_F(RenderServices, FrameCounterAndDebugFlags) {
  // The flags belong to the whole process, which the server shares, so they are saved here and put
  // back at the end.
  const uint32_t saved = LVGetDebugFlags();
  uint32_t value = 0xdead;
  EXPECT_EQ(_LVSGetFrameCounter(server_, &value), 0);
  EXPECT_EQ(value, LVGetFrameCounter());
  EXPECT_EQ(LVRenderServerGetFrameCounter(server_), LVGetFrameCounter());

  // The mask picks the bits to change and the value gives their new state. With both bits in the
  // mask and one in the value, color copy goes on and color opaque goes off.
  EXPECT_EQ(_LVSSetDebugFlags(server_, kLVDebugColorCopy | kLVDebugColorOpaque, kLVDebugColorCopy), 0);
  EXPECT_EQ(_LVSGetDebugFlags(server_, &value), 0);
  EXPECT_EQ(value & (kLVDebugColorCopy | kLVDebugColorOpaque), kLVDebugColorCopy);
  EXPECT_EQ(value, LVGetDebugFlags());
  // A zero mask changes nothing.
  EXPECT_EQ(_LVSSetDebugFlags(server_, 0, 0xffffffff), 0);
  EXPECT_EQ(LVRenderServerGetDebugFlags(server_), value);
  // A full mask writes all 32 bits, so the saved flags come back exactly.
  LVRenderServerSetDebugFlags(server_, 0xffffffff, saved);
  EXPECT_EQ(LVGetDebugFlags(), saved);
}

TEST_F(RenderServices, NoSubImageIsNeeded) {
  mach_port_t port = 0;
  uint32_t id = 0;
  register_context(MACH_PORT_NULL, &port, &id);
  // Four different markers. Both answers below leave them as they are, since neither has a
  // sub-image to describe.
  int32_t level = 1, x = 2, y = 3, seed = 4;
  // Having nothing to fetch is a code of its own, distinct from the failure that an id of another
  // context gives.
  EXPECT_EQ(_LVSImageProviderGetNeededSubImage(port, id, 5, &level, &x, &y, &seed), kLVSNoSubImageNeeded);
  EXPECT_EQ(_LVSImageProviderGetNeededSubImage(port, id + 1, 5, &level, &x, &y, &seed), kLVSFailure);
  EXPECT_EQ(level, 1);
  EXPECT_EQ(x, 2);
  EXPECT_EQ(y, 3);
  EXPECT_EQ(seed, 4);
  delete_context(port, id);
}

// Raw requests that break the shape the server stubs check.
struct BadRequest {
  const char *what;
  std::vector<uint8_t> bytes;
  // The code expected in the error reply, at the place where result_of reads it.
  int32_t code;
};

// The header is copied in whole, so size has to be at least its 24 bytes. A proper ping is exactly
// 24 bytes and not complex; these differ in one or both.
std::vector<uint8_t> ping_of(uint32_t size, bool complex) {
  std::vector<uint8_t> bytes(size);
  mach_msg_header_t head = request_header(0, kLVSPingId, size, complex, true);
  std::memcpy(bytes.data(), &head, sizeof head);
  // In a complex message the descriptor count follows the header, in bytes 24 to 27. A count of
  // zero means there is no descriptor to read, so it is the complex flag and the size that the
  // server stub gets to judge.
  if (complex && size >= 28) bytes[24] = 0;
  return bytes;
}

// The size in bytes and the count of ids are separate so that they can disagree. With three ids
// and a count of 2 the descriptor says 12 bytes where 8 are due, a type error. The count goes in
// as given; a caller that swaps byte order swaps it first.
RenderClientListRequest list_request(const uint32_t *ids, uint32_t size, uint32_t count) {
  RenderClientListRequest r{};
  r.head = request_header(0, kLVSRenderClientListId, sizeof r, true, true);
  r.descriptor_count = 1;
  // The message holds just the address, so the array has to stay alive until the request is sent.
  // The deallocate flag stays zero from the initializer, which leaves the memory with the sender.
  r.ids.address = uint64_t(uintptr_t(ids));
  r.ids.copy = MACH_MSG_VIRTUAL_COPY;
  r.ids.type = MACH_MSG_OOL_DESCRIPTOR;
  r.ids.size = size;
  r.ndr = NDR_record;
  r.count = count;
  return r;
}

TEST_F(RenderServices, MalformedRequestsAreRefused) {
  const size_t before = Server::context_count();
  Port client;
  static const uint32_t ids[3] = {1, 2, 3};
  // Port descriptors that arrive as send-once rights.
  RegisterClientRequest wrong_right{};
  wrong_right.head = request_header(0, kLVSRegisterClientId, sizeof wrong_right, true, true);
  wrong_right.descriptor_count = 2;
  // A send-once right can be made because this task holds the receive right. The kernel delivers
  // it without complaint, so it is the stub that has to notice the wrong kind of right.
  wrong_right.client_port = port_descriptor(client.name, MACH_MSG_TYPE_MAKE_SEND_ONCE);
  wrong_right.second_client_port = port_descriptor(MACH_PORT_NULL, MACH_MSG_TYPE_COPY_SEND);
  wrong_right.ndr = NDR_record;
  wrong_right.kind = 1;
  RegisterClientRequest too_few = wrong_right;
  too_few.client_port = port_descriptor(client.name, MACH_MSG_TYPE_COPY_SEND);
  // The message keeps its full size but declares one descriptor, so the kernel treats the second
  // as plain bytes. The first still transfers a send right, which the refusal has to release.
  too_few.descriptor_count = 1;
  RegisterClientOptionsRequest options{};
  options.head = request_header(0, kLVSRegisterClientOptionsId, sizeof options, true, true);
  options.descriptor_count = 3;
  options.client_port = port_descriptor(client.name, MACH_MSG_TYPE_COPY_SEND);
  options.second_client_port = port_descriptor(MACH_PORT_NULL, MACH_MSG_TYPE_COPY_SEND);
  options.options.address = uint64_t(uintptr_t(kOptions));
  options.options.type = MACH_MSG_OOL_DESCRIPTOR;
  options.options.size = sizeof kOptions - 1;
  options.ndr = NDR_record;
  options.kind = 1;
  // Disagrees on purpose with the descriptor, which carries the whole property list.
  options.options_count = 3;
  ContextRequest slot{request_header(0, kLVSCreateSlotId, sizeof slot, false, true), NDR_record, 1};
  std::vector<uint8_t> short_slot = bytes_of(slot);
  // A full request is 24 + 8 + 4 = 36 bytes; cutting it to 32 removes the context id.
  short_slot.resize(32);

  const std::vector<BadRequest> cases = {
      {"ping of 28 bytes", ping_of(28, false), MIG_BAD_ARGUMENTS},
      {"complex ping", ping_of(28, true), MIG_BAD_ARGUMENTS},
      {"create slot of 32 bytes", short_slot, MIG_BAD_ARGUMENTS},
      {"send-once client port", bytes_of(wrong_right), MIG_TYPE_ERROR},
      {"one descriptor of two", bytes_of(too_few), MIG_BAD_ARGUMENTS},
      {"options count off", bytes_of(options), MIG_TYPE_ERROR},
      {"id count off", bytes_of(list_request(ids, sizeof ids, 2)), MIG_TYPE_ERROR},
  };
  for (const BadRequest &c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> request = c.bytes;
    // The size field says what is sent.
    const uint32_t size = uint32_t(request.size());
    // The size is the second 32-bit field of the header, at offset 4. The header of the shortened
    // slot request still says 36 and has to say 32 before it is sent.
    std::memcpy(request.data() + 4, &size, 4);
    const std::vector<uint8_t> reply = call_raw(server_, request);
    // An error reply is the header, the NDR record and the code, 36 bytes, whatever the request
    // would have returned on success.
    ASSERT_EQ(reply.size(), sizeof(ErrorReply));
    EXPECT_EQ(id_of(reply), load<mach_msg_header_t>(reinterpret_cast<const mach_msg_header_t *>(c.bytes.data())).id +
                                kReplyIdOffset);
    EXPECT_EQ(result_of(reply), c.code);
  }
  EXPECT_EQ(Server::context_count(), before);
  // Every right the server was sent went back.
  ASSERT_EQ(mach_port_deallocate(mach_task_self(), client.name), KERN_SUCCESS);
  EXPECT_FALSE(client.has_send_right());
  EXPECT_EQ(_LVSPing(server_), 0);
}

TEST_F(RenderServices, AnUnknownIdGetsNoReply) {
  // The server's ids run from 40200 up to but not including 40213, so this is the first one past
  // the end.
  EmptyRequest request{request_header(0, 40213, sizeof(EmptyRequest), false, true)};
  EXPECT_EQ(LVRenderServices_server_routine(&request.head), nullptr);
  EmptyRequest ping{request_header(0, kLVSPingId, sizeof(EmptyRequest), false, true)};
  EXPECT_NE(LVRenderServices_server_routine(&ping.head), nullptr);
  MessageBuffer reply;
  // The dispatcher returns false and still fills in an error reply: id 40213 + 100 and the code
  // MIG_BAD_ID.
  EXPECT_FALSE(LVRenderServices_server(&request.head, reply.header()));
  EXPECT_EQ(reply.header()->id, 40313);
  EXPECT_EQ(result_of(std::vector<uint8_t>(reply.bytes, reply.bytes + 36)), MIG_BAD_ID);
  // Through the server thread nothing answers: the reply right is given up,
  // which is all that arrives on the reply port.
  for (mach_msg_id_t id : {40213, 40199 + 201, 40400}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(id_of(call_raw(server_, bytes_of(EmptyRequest{request_header(0, id, 24, false, true)}))),
              MACH_NOTIFY_SEND_ONCE);
  }
  EXPECT_EQ(LVSLVRenderServices_subsystem.start, 40200);
  EXPECT_EQ(LVSLVRenderServices_subsystem.end, 40213);
  // Registration has a reply of this size: header 24, descriptor count 4, port descriptor 12, NDR
  // record 8 and id 4 make 52.
  EXPECT_EQ(LVSLVRenderServices_subsystem.max_reply_size, 52u);
  EXPECT_EQ(LVCLVRenderClient_subsystem.start, 40400);
  EXPECT_EQ(LVCLVRenderClient_subsystem.end, 40401);
}

TEST_F(RenderServices, RequestsInTheOtherByteOrder) {
  NDR_record_t swapped = NDR_record;
  // The receiver compares this field with its own record to decide whether to turn the integers.
  // Only the body is swapped in these requests; the header stays native because the kernel reads
  // it.
  swapped.int_rep = NDR_record.int_rep ? 0 : 1;
  const uint32_t saved = LVGetDebugFlags();
  // Mask and value are both swapped. The flag test that follows proves the turn, since the result
  // alone would be 0 for a wrong bit as well.
  SetDebugFlagsRequest flags{request_header(0, kLVSSetDebugFlagsId, sizeof flags, false, true), swapped,
                             __builtin_bswap32(kLVDebugColorOpaque), __builtin_bswap32(kLVDebugColorOpaque)};
  EXPECT_EQ(result_of(call_raw(server_, bytes_of(flags))), 0);
  EXPECT_TRUE(LVGetDebugFlags() & kLVDebugColorOpaque);
  LVSetDebugFlags(0xffffffff, saved);

  mach_port_t port = 0;
  uint32_t id = 0;
  register_context(MACH_PORT_NULL, &port, &id);
  ContextRequest slot{request_header(0, kLVSCreateSlotId, sizeof slot, false, true), swapped,
                      __builtin_bswap32(id)};
  const std::vector<uint8_t> reply = call_raw(port, bytes_of(slot));
  // Checked before the code is read, because result_of would give 0 for a missing reply too.
  ASSERT_EQ(reply.size(), sizeof(ValueReply));
  EXPECT_EQ(result_of(reply), 0);

  // The ids of a list are turned too.
  const uint32_t ids[2] = {__builtin_bswap32(id), __builtin_bswap32(id)};
  // The byte size in the descriptor stays native and the count is swapped. Left unturned, a count
  // of 2 would read as 33554432 and not match the 8 bytes of the array.
  RenderClientListRequest list = list_request(ids, sizeof ids, __builtin_bswap32(2u));
  list.ndr = swapped;
  EXPECT_EQ(result_of(call_raw(server_, bytes_of(list))), 0);
  // The counterpart of the list above: the shape is right and one id is unknown, so the failure
  // has to come from looking up the turned ids.
  const uint32_t missing[2] = {__builtin_bswap32(id), __builtin_bswap32(999999u)};
  list = list_request(missing, sizeof missing, __builtin_bswap32(2u));
  list.ndr = swapped;
  EXPECT_EQ(result_of(call_raw(server_, bytes_of(list))), kLVSFailure);
  delete_context(port, id);
}

TEST(RenderServicesClient, ADeadServerGivesServerDied) {
  Port fake;
  kern_return_t result = 0;
  // The stub waits for its reply, so it needs a thread of its own while this one plays the server.
  std::thread caller([&] { result = _LVSPing(fake.name); });
  MessageBuffer buffer;
  ASSERT_EQ(mach_msg(buffer.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer.bytes, fake.name, kPatience, 0),
            MACH_MSG_SUCCESS);
  EXPECT_EQ(buffer.header()->id, kLVSPingId);
  // The server goes away without answering.
  mach_port_deallocate(mach_task_self(), buffer.header()->remote_port);
  // The result is written on the other thread and may be read only after the join.
  caller.join();
  EXPECT_EQ(result, MIG_SERVER_DIED);
  // A server port that is gone altogether.
  mach_port_t dead = fake.name;
  ASSERT_EQ(mach_port_mod_refs(mach_task_self(), dead, MACH_PORT_RIGHT_RECEIVE, -1), KERN_SUCCESS);
  // Keeps the destructor away from a name that this test releases itself at the end.
  fake.name = MACH_PORT_NULL;
  EXPECT_EQ(_LVSPing(dead), MACH_SEND_INVALID_DEST);
  mach_port_deallocate(mach_task_self(), dead);
}

// A server that answers one request on its port with the reply that
// `answer` makes from the request's id.
class FakeServer {
 public:
  explicit FakeServer(std::function<std::vector<uint8_t>(mach_msg_id_t)> answer)
      : thread_([this, answer] {
          MessageBuffer buffer;
          if (mach_msg(buffer.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer.bytes, port_.name,
                       kPatience, 0) != MACH_MSG_SUCCESS)
            return;
          // Saved first, because the reply is written over the same buffer before it is sent.
          const mach_port_t reply_port = buffer.header()->remote_port;
          std::vector<uint8_t> reply = answer(buffer.header()->id);
          mach_msg_header_t head;
          std::memcpy(&head, reply.data(), sizeof head);
          // Moving the send-once right uses it up, so nothing is left to release. The answer
          // decides just the complex flag; size and destination are filled in here, which lets a
          // test cut or extend the bytes freely.
          head.bits = (head.bits & MACH_MSGH_BITS_COMPLEX) | MACH_MSGH_BITS(MACH_MSG_TYPE_MOVE_SEND_ONCE, 0);
          head.size = uint32_t(reply.size());
          head.remote_port = reply_port;
          std::memcpy(reply.data(), &head, sizeof head);
          std::memcpy(buffer.bytes, reply.data(), reply.size());
          mach_msg(buffer.header(), MACH_SEND_MSG, head.size, 0, 0, 0, 0);
        }) {}
  // Waits for the thread before the port it receives on is destroyed. The time limit on the
  // receive lets the join end even when no request ever came.
  ~FakeServer() { thread_.join(); }
  mach_port_t port() const { return port_.name; }

 private:
  Port port_;  // made before the thread starts
  std::thread thread_;
};

// Leaves size and ports at zero; FakeServer fills them in.
mach_msg_header_t reply_header(mach_msg_id_t id, bool complex = false) {
  mach_msg_header_t head{};
  head.bits = complex ? MACH_MSGH_BITS_COMPLEX : 0;
  head.id = id;
  return head;
}

TEST(RenderServicesClient, RepliesAreCheckedBeforeUse) {
  Port carried;
  struct Case {
    const char *what;
    std::function<std::vector<uint8_t>(mach_msg_id_t)> reply;
    kern_return_t expected;
  };
  // A good reply here is 40 bytes with code 0. A failure is 36 bytes with another code. The cases
  // break the id, then pair each size with the wrong kind of code, then give a proper failure,
  // whose code is handed through.
  const std::vector<Case> cases = {
      {"wrong id", [](mach_msg_id_t id) { return bytes_of(ErrorReply{reply_header(id + 101), NDR_record, 0}); },
       MIG_REPLY_MISMATCH},
      {"36 bytes with success",
       [](mach_msg_id_t id) { return bytes_of(ErrorReply{reply_header(id + 100), NDR_record, 0}); }, MIG_TYPE_ERROR},
      {"success size with a failure",
       [](mach_msg_id_t id) { return bytes_of(ValueReply{reply_header(id + 100), NDR_record, 5, 9}); },
       MIG_TYPE_ERROR},
      {"a failure", [](mach_msg_id_t id) { return bytes_of(ErrorReply{reply_header(id + 100), NDR_record, 5}); },
       kLVSFailure},
      {"complex reply",
       [&](mach_msg_id_t id) {
         RegisterClientReply r{reply_header(id + 100, true), 1, port_descriptor(carried.name, MACH_MSG_TYPE_COPY_SEND),
                               NDR_record, 1};
         std::vector<uint8_t> bytes = bytes_of(r);
         // Cut from 52 to 40 bytes, the size of a good slot reply, so the size gives nothing away
         // and the complex flag has to. Header, count and port descriptor take exactly 24 + 4 + 12
         // bytes, so the right is still transferred.
         bytes.resize(sizeof(ValueReply));
         return bytes;
       },
       MIG_TYPE_ERROR},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // One server for each case, since it answers a single request. Its destructor joins the thread
    // at the end of the round.
    FakeServer server(c.reply);
    uint32_t slot = 1234;
    EXPECT_EQ(_LVSCreateSlot(server.port(), 1, &slot), c.expected);
    EXPECT_EQ(slot, 1234u);
  }
  // The right that came with a rejected reply was given back.
  ASSERT_EQ(mach_port_deallocate(mach_task_self(), carried.name), KERN_SUCCESS);
  EXPECT_FALSE(carried.has_send_right());
}

TEST(RenderServicesClient, RegistrationRepliesAreChecked) {
  Port context_port;
  auto reply_with = [&](uint8_t disposition, NDR_record_t ndr, uint32_t id_field) {
    // Captures by value, because the server thread calls this after reply_with has returned and
    // its parameters are gone.
    return [=, name = context_port.name](mach_msg_id_t id) {
      return bytes_of(RegisterClientReply{reply_header(id + 100, true), 1, port_descriptor(name, disposition), ndr,
                                          id_field});
    };
  };
  NDR_record_t swapped = NDR_record;
  swapped.int_rep = NDR_record.int_rep ? 0 : 1;
  {
    // A reply in the other byte order is turned.
    FakeServer server(reply_with(MACH_MSG_TYPE_COPY_SEND, swapped, __builtin_bswap32(42u)));
    mach_port_t port = 0;
    uint32_t id = 0;
    EXPECT_EQ(_LVSRegisterClient(server.port(), MACH_PORT_NULL, MACH_PORT_NULL, 1, &port, &id), 0);
    EXPECT_EQ(port, context_port.name);
    EXPECT_EQ(id, 42u);
    // The reply added one reference to the name that context_port already holds; this gives it
    // back.
    mach_port_deallocate(mach_task_self(), port);
  }
  {
    // A send-once right where a send right belongs.
    FakeServer server(reply_with(MACH_MSG_TYPE_MAKE_SEND_ONCE, NDR_record, 42));
    mach_port_t port = 0;
    uint32_t id = 0;
    EXPECT_EQ(_LVSRegisterClient(server.port(), MACH_PORT_NULL, MACH_PORT_NULL, 1, &port, &id), MIG_TYPE_ERROR);
    EXPECT_EQ(port, 0u);
    EXPECT_EQ(id, 0u);
  }
  {
    // Registration succeeds with a complex reply that has no result code, so a failure comes in
    // the plain 36-byte form and the stub has to tell the two apart.
    FakeServer server([](mach_msg_id_t id) { return bytes_of(ErrorReply{reply_header(id + 100), NDR_record, 5}); });
    mach_port_t port = 0;
    uint32_t id = 0;
    EXPECT_EQ(_LVSRegisterClient(server.port(), MACH_PORT_NULL, MACH_PORT_NULL, 1, &port, &id), kLVSFailure);
  }
}

TEST(RenderClientRoutine, ASignalReachesTheClientAndIsServed) {
  Port client;
  // Returns without anyone receiving, as the message merely has to be queued. The eight bytes of
  // the provider id all differ, so a lost or misplaced half would show.
  ASSERT_EQ(_LVCImageProviderSignal(client.name, 0x1122334455667788ull, 6), 0);
  MessageBuffer buffer;
  ASSERT_EQ(mach_msg(buffer.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer.bytes, client.name, kPatience,
                     0),
            MACH_MSG_SUCCESS);
  const auto request = load<ImageProviderSignalRequest>(buffer.header());
  // Header 24, NDR record 8, provider id 8 and flags 4.
  EXPECT_EQ(request.head.size, 44u);
  EXPECT_EQ(request.head.id, kLVCImageProviderSignalId);
  // No right to reply came with the message, so the sender is not waiting for an answer.
  EXPECT_EQ(request.head.remote_port, MACH_PORT_NULL);
  EXPECT_EQ(request.provider_id, 0x1122334455667788ull);
  EXPECT_EQ(request.flags, 6u);
  EXPECT_NE(LVRenderClient_server_routine(buffer.header()), nullptr);
  MessageBuffer reply;
  // True means that the id was known and served, not that a reply is due; the null remote port
  // below says that there is none.
  EXPECT_TRUE(LVRenderClient_server(buffer.header(), reply.header()));
  EXPECT_EQ(reply.header()->remote_port, MACH_PORT_NULL) << "nothing is sent back";
  EmptyRequest other{request_header(0, kLVSPingId, sizeof(EmptyRequest), false, true)};
  EXPECT_EQ(LVRenderClient_server_routine(&other.head), nullptr);
  EXPECT_FALSE(LVRenderClient_server(&other.head, reply.header()));
}

TEST(RenderClientRoutine, AFullClientQueueFailsAtOnce) {
  Port client;
  // A queue limit of one message. The first signal fills the queue, as nobody receives here, and
  // the second must report a time-out at once where a plain send would block.
  mach_port_limits_t limits{1};
  ASSERT_EQ(mach_port_set_attributes(mach_task_self(), client.name, MACH_PORT_LIMITS_INFO,
                                     reinterpret_cast<mach_port_info_t>(&limits), MACH_PORT_LIMITS_INFO_COUNT),
            KERN_SUCCESS);
  ASSERT_EQ(_LVCImageProviderSignal(client.name, 1, 0), 0);
  EXPECT_EQ(_LVCImageProviderSignal(client.name, 2, 0), MACH_SEND_TIMED_OUT);
}

}  // namespace
