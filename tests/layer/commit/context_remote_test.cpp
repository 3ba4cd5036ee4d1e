// Client contexts with a render server running on a thread of this
// process: registration by port number and by published name, refused
// options, the client port, slots, synchronisation and teardown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "helvin/LVRenderServer.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/boquel/runloop.h"
#include "platform/mach/mach.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/context/context.h"
#include "server/render_server.h"
#include "server/render_services.h"
#include "tests/layer/client_port_check.h"
#include "tests/layer/layer_test_support.h"

namespace {

using LV::Render::Server;

class RemoteContextTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(LVRenderServerStart());
  }
  // The server thread must be done before the process ends.
  void TearDown() override {
    LVRenderServerGetPort();  // the stop message goes to this port
    LVRenderServerShutdown();
    Server::wait_until_stopped();
    LayerTest::TearDown();
  }

  static Ref<MRDictionary> options(const char* key, MRObject* value) {
    return MRDictionary::dictionaryWithPairs({{Str(key).get(), value}});
  }
  static Ref<LVContext> connect_by_number() {
    return LVContext::remoteContextWithOptions(
        options("port_number", MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()).get());
  }
  static size_t listed_contexts() {
    return LV::Context::retain_all_contexts().size();
  }
  // Waits (without a time limit that the test depends on) until the
  // server has handled what was sent before.
  static void wait_for_server(size_t expected_count) {
    for (int i = 0; i < 2000 && Server::context_count() != expected_count; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
};

TEST_F(RemoteContextTest, RegistersByPortNumberAndByPublishedName) {
  const size_t served = Server::context_count();
  Ref<LVContext> byNumber = connect_by_number();
  ASSERT_TRUE(byNumber);
  EXPECT_NE(byNumber->contextId(), 0u);
  EXPECT_TRUE(byNumber->valid());
  EXPECT_FALSE(byNumber->renderContext()) << "a remote context has no render context of its own";
  EXPECT_TRUE(LV::Render::Context::context_by_id(byNumber->contextId())) << "the server made one";

  const std::string name = "hvtest.ctx.server." + std::to_string(getpid());
  ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
  Ref<LVContext> byName = LVContext::remoteContextWithOptions(options("port_name", Str(name.c_str()).get()).get());
  ASSERT_TRUE(byName);
  EXPECT_NE(byName->contextId(), 0u);
  EXPECT_NE(byName->contextId(), byNumber->contextId());
  EXPECT_EQ(Server::context_count(), served + 2);
}

TEST_F(RemoteContextTest, FailedRegistrationLogsAndLeavesNoContext) {
  const size_t listed = listed_contexts();
  const std::string missing = "hvtest.ctx.none." + std::to_string(getpid());
  testing::internal::CaptureStderr();
  Ref<LVContext> context = LVContext::remoteContextWithOptions(options("port_name", Str(missing.c_str()).get()).get());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_FALSE(context);
  EXPECT_NE(log.find("unable to register with server: 0x10000003"), std::string::npos) << log;
  EXPECT_EQ(listed_contexts(), listed);
}

TEST_F(RemoteContextTest, OptionsOfTheWrongKindAreRefused) {
  const size_t listed = listed_contexts();
  const size_t served = Server::context_count();
  struct Case {
    const char* key;
    Ref<MRObject> value;
  } const cases[] = {
      {"port_number", Str("1")},
      {"port_number", MRNumber::numberWithInt(-1)},
      {"port_number", MRNumber::numberWithDouble(2.5)},
      {"port_number", MRNumber::numberWithDouble(1e12)},
      {"port_number", MRNumber::numberWithInt(0)},
      {"port_name", MRNumber::numberWithInt(1)},
      {"client_port_number", Str("port")},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    Ref<MRMutableDictionary> dict = MRMutableDictionary::dictionary();
    dict->setObject(c.value.get(), Str(c.key).get());
    if (std::string(c.key) == "client_port_number")
      dict->setObject(MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get(), Str("port_number").get());
    Ref<LVContext> context = LVContext::remoteContextWithOptions(dict.get());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(context) << c.key;
    EXPECT_NE(log.find(c.key), std::string::npos) << log;
  }

  // A number that names no port, and options that are no property list.
  Ref<MRMutableDictionary> noPort = MRMutableDictionary::dictionary();
  noPort->setObject(MRNumber::numberWithUnsignedInt(0x7ffffff0).get(), Str("port_number").get());
  Ref<MRMutableDictionary> notAList = MRMutableDictionary::dictionaryWithDictionary(
      options("port_number", MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()).get());
  notAList->setObject(LVLayer::layer().get(), Str("layer").get());
  for (MRDictionary* dict : {static_cast<MRDictionary*>(noPort.get()), static_cast<MRDictionary*>(notAList.get())}) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(LVContext::remoteContextWithOptions(dict));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("unable to register with server: 0x"), std::string::npos) << log;
  }
  EXPECT_EQ(listed_contexts(), listed);
  EXPECT_EQ(Server::context_count(), served);
}

TEST_F(RemoteContextTest, InvalidatingDeletesTheServerSideContext) {
  const size_t served = Server::context_count();
  Ref<LVContext> context = connect_by_number();
  ASSERT_TRUE(context);
  const uint32_t id = context->contextId();
  ASSERT_EQ(Server::context_count(), served + 1);
  context->invalidate();
  EXPECT_EQ(context->contextId(), 0u);
  wait_for_server(served);
  EXPECT_EQ(Server::context_count(), served);
  EXPECT_FALSE(LV::Render::Context::context_by_id(id));
  context->invalidate();  // twice changes nothing
  EXPECT_EQ(context->contextId(), 0u);

  // An invalidated context takes a root, slots and commits without harm;
  // nothing of it reaches a server.
  Ref<LVLayer> root = LVLayer::layer();
  LVTransaction::begin();
  context->setLayer(root.get());
  root->setOpacity(0.5f);
  EXPECT_EQ(context->createSlot(), 0u);
  context->setObject_forSlot(root.get(), 1);
  LVTransaction::commit();
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
  LV::Context::synchronize();
  EXPECT_EQ(Server::context_count(), served);
  context->setLayer(nullptr);
}

TEST_F(RemoteContextTest, SlotsComeFromTheServerUntilItIsGone) {
  Ref<LVContext> context = connect_by_number();
  ASSERT_TRUE(context);
  auto* impl = static_cast<LVContextImpl*>(context.get());
  const uint64_t calls = LV::Context::server_call_count();
  const uint32_t a = context->createSlot();
  const uint32_t b = context->createSlot();
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(LV::Context::server_call_count(), calls + 2);

  // The server drops the context: its port dies, and the next call finds
  // the destination gone.
  Ref<LV::Render::Context> served = LV::Render::Context::context_by_id(context->contextId());
  ASSERT_TRUE(served);
  Server::destroy_context(served.get());
  EXPECT_EQ(context->createSlot(), 0u);
  EXPECT_FALSE(context->valid());
  EXPECT_TRUE(impl->context()->state() & LV::Context::kServerGone);

  const uint64_t before = LV::Context::server_call_count();
  EXPECT_EQ(context->createSlot(), 0u);
  EXPECT_EQ(LV::Context::server_call_count(), before) << "no call once the server is gone";
  LV::Context::synchronize();
  EXPECT_EQ(LV::Context::server_call_count(), before) << "nor a ping";
}

TEST_F(RemoteContextTest, SynchronizePingsOnlyContextsThatCommitted) {
  Ref<LVContext> context = connect_by_number();
  ASSERT_TRUE(context);
  LV::Context* record = static_cast<LVContextImpl*>(context.get())->context();
  LV::Context::synchronize();  // a new context has not been synchronised yet
  const uint64_t calls = LV::Context::server_call_count();
  LV::Context::synchronize();
  EXPECT_EQ(LV::Context::server_call_count(), calls);

  Ref<LVLayer> root = LVLayer::layer();
  context->setLayer(root.get());
  LVTransaction::commit();
  EXPECT_FALSE(record->state() & LV::Context::kSynchronized) << "a sent commit clears the bit";
  LV::Context::synchronize();
  EXPECT_EQ(LV::Context::server_call_count(), calls + 1);
  EXPECT_TRUE(record->state() & LV::Context::kSynchronized);
  LV::Context::synchronize();
  EXPECT_EQ(LV::Context::server_call_count(), calls + 1);

  record->clear_state_bits(LV::Context::kSynchronized);
  LV::Context::synchronize();
  EXPECT_EQ(LV::Context::server_call_count(), calls + 2);
  EXPECT_TRUE(context->valid());
}

TEST_F(RemoteContextTest, TheClientPortIsServedOnTheMainRunLoop) {
  Ref<LVContext> context = connect_by_number();
  ASSERT_TRUE(context);
  const mach_port_t port = static_cast<LVContextImpl*>(context.get())->context()->client_port();
  test::expect_served_on_main_run_loop(port);
}

}  // namespace
