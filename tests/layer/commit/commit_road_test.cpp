// The whole road of a layer change with the render server in another
// process: a remote context commits to a server published by a forked
// process, whose render tree must come out as the one a local context gets
// from the same changes; and a client killed in mid-session leaves the
// server running with only that client's contexts gone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "layer/commit/context.h"
#include "layer/commit/context_class.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "layer/transaction/transaction_class.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "render/objects/array.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/layers/layer.h"
#include "render/objects/object.h"
#include "server/render_server.h"
#include "tests/layer/layer_test_support.h"
#include "tests/layer/pipe_io.h"
#include "tests/layer/sample_tree.h"

namespace {

using LV::Render::Server;

std::string unique_name(const char* what) {
  return "hvtest.road." + std::to_string(getpid()) + "." + what;
}

Ref<MRString> text(const char* s) { return MRString::stringWithUTF8String(s); }

Ref<LVContext> connect_by_name(const std::string& name) {
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs({{text("port_name").get(), text(name.c_str()).get()}});
  return LVContext::remoteContextWithOptions(options.get());
}

// A hash of the pixels of every image shown in the tree, depth first.
void hash_pixels(const LV::Render::Layer* layer, std::string* out) {
  if (!layer) return;
  const LV::Render::Object* contents = layer->contents();
  if (contents && contents->type() == LV::Render::kTypeImage) {
    const auto* image = static_cast<const LV::Render::Image*>(contents);
    uint64_t hash = 1469598103934665603ull;
    const size_t row = size_t(image->width(0)) * 4;
    for (uint32_t y = 0; y < image->height(0); ++y) {
      const uint8_t* bytes = image->data(0) + y * image->rowbytes(0);
      for (size_t x = 0; x < row; ++x) hash = (hash ^ bytes[x]) * 1099511628211ull;
    }
    *out += "(pixels " + std::to_string(hash) + ")";
  }
  if (const LV::Render::Array* sublayers = layer->sublayers())
    for (uint32_t i = 0; i < sublayers->count(); ++i) hash_pixels(layer->sublayer_at(i), out);
}

// The printout of a render context's tree, as the render side shows it,
// and the pixels of its images.
std::string tree_text(uint32_t context_id) {
  Ref<LV::Render::Context> context = LV::Render::Context::context_by_id(context_id);
  if (!context) return "(no context)";
  context->lock();
  testing::internal::CaptureStderr();
  LV::Render::show_object(context->root_layer());
  std::string shown = testing::internal::GetCapturedStderr();
  hash_pixels(context->root_layer(), &shown);
  context->unlock();
  return shown;
}

void commit_all() {
  LVTransaction::commit();
  if (LV::Transaction* t = LV::Transaction::get()) t->commit();
}

// An image of 64 by 64 pixels: more than fits inline, so its pixels cross
// as shared memory.
Ref<DXImage> pattern_image() {
  static std::vector<uint8_t> bytes = [] {
    std::vector<uint8_t> b(64 * 64 * 4);
    for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(i * 7);
    return b;
  }();
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, bytes.data(), bytes.size(), nullptr);
  return DXImageCreate(64, 64, 8, 32, 64 * 4, space.get(),
                       kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

// The sample tree, committed to every context; its badge can show an image.
struct Tree : SampleTree {
  void attach(LVContext* context) { SampleTree::attach(context, commit_all); }
  void change() { SampleTree::change(commit_all); }
  void show_image() {
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    badge->setContents(pattern_image().get());
    commit_all();
  }
};

using pipe_io::ask_tree;
using pipe_io::read_all;
using pipe_io::write_all;

// The forked server: publishes itself under the name, says so, then
// answers every context id it is sent with the printout of that context's
// tree (its pixels too), until it is sent 0.
int serve(const std::string& name, int requests, int answers) {
  return pipe_io::serve_trees(name, requests, answers, &tree_text);
}

int wait_for(pid_t child) {
  int status = 0;
  if (waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

using CommitRoadTest = LayerTest;

TEST_F(CommitRoadTest, ARemoteCommitReachesAServerInAnotherProcessAsALocalOneDoes) {
  const std::string name = unique_name("server");
  int to_server[2], from_server[2];
  ASSERT_EQ(pipe(to_server), 0);
  ASSERT_EQ(pipe(from_server), 0);
  // Forked before this process has threads of its own.
  const pid_t server = fork();
  ASSERT_GE(server, 0);
  if (server == 0) _exit(serve(name, to_server[0], from_server[1]));
  char ready = 0;
  ASSERT_TRUE(read_all(from_server[0], &ready, 1));

  Ref<LVContext> remote = connect_by_name(name);
  Ref<LVContext> local = LVContext::localContext();
  ASSERT_TRUE(remote);
  ASSERT_TRUE(local);

  Tree there, here;
  there.attach(remote.get());
  here.attach(local.get());
  LV::Context::synchronize();
  const std::string first = ask_tree(to_server[1], from_server[0], remote->contextId());
  EXPECT_EQ(first, tree_text(local->contextId()));
  EXPECT_NE(first.find("(name root)"), std::string::npos) << first;

  there.change();
  here.change();
  LV::Context::synchronize();
  const std::string second = ask_tree(to_server[1], from_server[0], remote->contextId());
  EXPECT_EQ(second, tree_text(local->contextId()));
  EXPECT_NE(second.find("(opacity 0.25)"), std::string::npos) << second;
  EXPECT_NE(second, first);

  there.show_image();
  here.show_image();
  LV::Context::synchronize();
  const std::string third = ask_tree(to_server[1], from_server[0], remote->contextId());
  EXPECT_EQ(third, tree_text(local->contextId()));
  EXPECT_NE(third.find("(contents (image [64 64]"), std::string::npos) << third;
  EXPECT_NE(third.find("(pixels "), std::string::npos) << third;

  remote->invalidate();
  local->invalidate();
  const uint32_t stop = 0;
  ASSERT_TRUE(write_all(to_server[1], &stop, sizeof stop));
  EXPECT_EQ(wait_for(server), 0);
  for (int fd : {to_server[0], to_server[1], from_server[0], from_server[1]}) close(fd);
}

class KilledClientTest : public LayerTest {
 protected:
  // The server thread must be done before the process ends.
  void TearDown() override {
    LVRenderServerShutdown();
    Server::wait_until_stopped();
    LayerTest::TearDown();
  }
};

TEST_F(KilledClientTest, LeavesTheServerRunningWithOnlyItsContextsGone) {
  const std::string name = unique_name("host");
  int go[2], told[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(told), 0);
  // The client is forked before the server thread exists; it waits until
  // the server is published, commits a tree and hangs on until killed.
  const pid_t client = fork();
  ASSERT_GE(client, 0);
  if (client == 0) {
    char byte = 0;
    if (!read_all(go[0], &byte, 1)) _exit(10);
    Ref<LVContext> context = connect_by_name(name);
    if (!context) _exit(11);
    Tree tree;
    tree.attach(context.get());
    LV::Context::synchronize();
    const uint32_t id = context->contextId();
    if (!write_all(told[1], &id, sizeof id)) _exit(12);
    for (;;) pause();
  }

  ASSERT_TRUE(LVRenderServerStart());
  ASSERT_TRUE(LVRenderServerRegister(name.c_str()));
  Ref<LVContext> mine = connect_by_name(name);
  ASSERT_TRUE(mine);
  Tree tree;
  tree.attach(mine.get());
  ASSERT_TRUE(write_all(go[1], "g", 1));
  uint32_t theirs = 0;
  ASSERT_TRUE(read_all(told[0], &theirs, sizeof theirs));
  ASSERT_NE(LV::Render::Context::context_by_id(theirs), nullptr);
  EXPECT_NE(tree_text(theirs).find("(name root)"), std::string::npos);

  kill(client, SIGKILL);
  EXPECT_EQ(wait_for(client), -1);
  bool gone = false;
  for (int i = 0; i < 2000 && !gone; ++i) {
    gone = !LV::Render::Context::context_by_id(theirs);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(gone) << "the dead client's context is destroyed";
  EXPECT_TRUE(LVRenderServerIsRunning());

  // This process's context still commits.
  tree.change();
  LV::Context::synchronize();
  EXPECT_TRUE(mine->valid());
  EXPECT_NE(tree_text(mine->contextId()).find("(opacity 0.25)"), std::string::npos);
  mine->invalidate();
  for (int fd : {go[0], go[1], told[0], told[1]}) close(fd);
}

}  // namespace
