// What the commit of a remote context writes into its stream: the queued
// commands as their stream commands, and shared memory sent once to the
// context that first uses it and deleted at its first commit after the
// block died. Streams are read back into a recording render context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "layer/commit/commit_walk.h"
#include "layer/commit/context.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/coding/encoder.h"
#include "render/coding/shmem.h"
#include "server/render_server.h"
#include "tests/layer/layer_test_support.h"
#include "tests/render/render_test_support.h"

namespace {

using render_test::RecordingContext;

// Records the one provider command the shared recorder leaves out.
class Recorder : public RecordingContext {
 public:
  void image_provider_set_subimage(uint64_t id, int32_t level, int32_t x, int32_t y, Ref<LV::Render::Object> image,
                                   int32_t flags, int32_t seed) override {
    log.push_back("provider-subimage " + std::to_string(id) + " " + std::to_string(level) + " " +
                  std::to_string(x) + " " + std::to_string(y) + " " + name(image.get()) + " " +
                  std::to_string(flags) + " " + std::to_string(seed));
  }
};

// One commit of a client context into a stream read by a recorder.
class Commit {
 public:
  Commit(LV::Context* context, Recorder* server) : server_(server), encoder_(nullptr, 0, context, server->id()) {
    state.context = context;
    state.encoder = &encoder_;
  }
  // Sends the stream and gives what the recorder was asked for.
  std::vector<std::string> run() {
    server_->log.clear();
    if (encoder_.length() == encoder_.header_length()) return {};
    EXPECT_EQ(encoder_.send_msg(server_->server_port()), MACH_MSG_SUCCESS);
    bool clean = false;
    EXPECT_TRUE(render_test::receive_and_run(server_, &clean));
    EXPECT_TRUE(clean);
    return server_->log;
  }
  LV::CommitState state;

 private:
  Recorder* server_;
  LV::Render::Encoder encoder_;
};

class CommitStreamTest : public LayerTest {
 protected:
  // Every render context's port is in the server's port set: a server
  // thread left running by an earlier test would take the streams the
  // recorder waits for.
  void SetUp() override {
    LayerTest::SetUp();
    if (LVRenderServerIsRunning()) {
      LVRenderServerShutdown();
      LV::Render::Server::wait_until_stopped();
    }
  }
  void TearDown() override {
    context->invalidate();
    context->unref();
    LayerTest::TearDown();
  }
  LV::Context* context = new LV::Context;
  Ref<Recorder> server = Ref<Recorder>::adopt(new Recorder);
};

Ref<MRArray> ints(std::initializer_list<int> values) {
  Ref<MRMutableArray> array = MRMutableArray::array();
  for (int v : values) array->addObject(MRNumber::numberWithInt(v).get());
  return array;
}

// A small image (its pixels travel inline).
Ref<DXImage> smallImage() {
  static std::vector<uint8_t> bytes(16 * 4, 0x80);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  return DXImageCreate(4, 4, 8, 32, 16, space.get(), kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little,
                       provider.get(), nullptr, false, kDXRenderingIntentDefault);
}

TEST_F(CommitStreamTest, QueuedCommandsBecomeTheirStreamCommands) {
  Ref<MRObject> image = smallImage();
  ASSERT_TRUE(image);
  const uint64_t id = 0x1234;
  const uint64_t root = reinterpret_cast<uintptr_t>(image.get());
  struct Case {
    int32_t kind;
    uint64_t object;
    Ref<MRObject> value;
    std::vector<std::string> expected;
  };
  const std::string i = std::to_string(id);
  const Case cases[] = {
      {3, id, nullptr, {"remove-all-animations " + i}},
      {4, id, Str("position.x"), {"remove-animation " + i + " 2"}},
      {5, 0, image, {"set-layer-id " + std::to_string(root)}},
      {6, id, nullptr, {}},
      {8, id, nullptr, {}},
      {9, 77, MRNumber::numberWithDouble(2), {"set-slot 77 vector"}},
      {10, 77, nullptr, {"delete-slot 77"}},
      {12, id, nullptr, {"flush " + i}},
      {13, id, ints({1, 2, 3, 4, 5, 6, 3 * 65536 / 2}), {"provider-create " + i + " 1 6 1.500000"}},
      {14, id, ints({640, 480}), {"provider-size " + i + " 640x480"}},
      {15, id, MRArray::arrayWithObjects(std::vector<MRObject*>{MRNumber::numberWithInt(1).get(),
                                                                MRNumber::numberWithInt(2).get(),
                                                                MRNumber::numberWithInt(3).get(), image.get(),
                                                                MRNumber::numberWithInt(5).get(),
                                                                MRNumber::numberWithInt(6).get()}
                                                .data(),
                                            6),
       {"provider-subimage " + i + " 1 2 3 image 5 6"}},
      {15, id, MRArray::arrayWithObjects(std::vector<MRObject*>{MRNumber::numberWithInt(1).get(),
                                                                MRNumber::numberWithInt(2).get(),
                                                                MRNumber::numberWithInt(3).get(), MRNull::null()}
                                                .data(),
                                            4),
       {}},
      {16, id, ints({1, 2, 3, 4}), {"provider-invalidate " + i + " 1 2 3 4"}},
      // Short or missing value arrays read as zeros.
      {14, id, ints({7}), {"provider-size " + i + " 7x0"}},
      {16, id, Str("not an array"), {"provider-invalidate " + i + " 0 0 0 0"}},
      {2, id, nullptr, {}},
      {17, id, nullptr, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Commit commit(context, server.get());
    LVCommitCommand(c.kind, c.object, c.value.get(), &commit.state);
    EXPECT_EQ(commit.state.changed, c.kind >= 3 && c.kind <= 16);
    EXPECT_EQ(commit.run(), c.expected);
  }
}

TEST_F(CommitStreamTest, SharedMemoryIsSentOnceAndItsDeathAtTheNextCommit) {
  Ref<LV::Render::Shmem> block = LV::Render::Shmem::new_shmem(8192);
  ASSERT_TRUE(block);
  const std::string id = std::to_string(reinterpret_cast<uintptr_t>(block.get()));
  {
    Commit commit(context, server.get());
    LVCommitShmem(block.get(), &commit.state);
    LVCommitShmem(block.get(), &commit.state);
    LVCommitDeadShmems(&commit.state);
    EXPECT_EQ(commit.run(), std::vector<std::string>{"set " + id + " shmem 0"});
  }
  {
    Commit commit(context, server.get());
    LVCommitShmem(block.get(), &commit.state);
    EXPECT_EQ(commit.run(), std::vector<std::string>{}) << "already sent";
  }
  {
    // Another context does not get the block by reference: it is this
    // context's.
    LV::Context* other = new LV::Context;
    Commit commit(other, server.get());
    LVCommitShmem(block.get(), &commit.state);
    EXPECT_EQ(commit.run(), std::vector<std::string>{});
    other->invalidate();
    other->unref();
  }
  // In one process the receiving side finds the sender's block itself.
  server->objects.clear();
  server->ids.clear();
  block = nullptr;
  {
    Commit commit(context, server.get());
    LVCommitDeadShmems(&commit.state);
    EXPECT_EQ(commit.run(), std::vector<std::string>{"delete " + id});
  }
  {
    Commit commit(context, server.get());
    LVCommitDeadShmems(&commit.state);
    EXPECT_EQ(commit.run(), std::vector<std::string>{}) << "deleted once";
  }
}

TEST_F(CommitStreamTest, ABlockOfAnInvalidatedContextDiesWithoutCallingBack) {
  Ref<LV::Render::Shmem> block = LV::Render::Shmem::new_shmem(8192);
  ASSERT_TRUE(block);
  {
    Commit commit(context, server.get());
    LVCommitShmem(block.get(), &commit.state);
  }
  EXPECT_EQ(block->owner(), context);
  context->invalidate();
  EXPECT_EQ(block->owner(), nullptr);
  block = nullptr;
  EXPECT_TRUE(context->deleted_shmems().empty());
}

}  // namespace
