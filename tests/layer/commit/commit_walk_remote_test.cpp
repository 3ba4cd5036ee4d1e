// Commits of remote contexts whose render server runs on a thread of this
// process: what the server decodes matches what a local context is given,
// a commit with nothing for a context sends nothing, and image memory
// travels once and is deleted on the server after the image died.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "helvin/LVRenderServer.h"
#include "helvin/LVRenderServer.h"
#include "layer/commit/commit_resend.h"
#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "render/objects/array.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/coding/shmem.h"
#include "render/objects/vector.h"
#include "tests/layer/commit/commit_walk_support.h"
#include "tests/layer/layer_test_support.h"

namespace {

using namespace commit_test;

// A root with a sublayer and a mask, shown by a context.
struct Tree {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> sub = LVLayer::layer();
  Ref<LVLayer> mask = LVLayer::layer();
  LV::Context* context;

  explicit Tree(LV::Context* c) : context(c) {
    LVTransaction::begin();
    root->addSublayer(sub.get());
    root->setMask(mask.get());
    context->set_layer(root.get());
    commitAll();
  }
  ~Tree() {
    context->invalidate();
    context->unref();
  }
};

LV::Context* localContext() {
  auto* c = new LV::Context;
  EXPECT_TRUE(c->connect_local());
  return c;
}

LV::Context* remoteContext() {
  Ref<MRDictionary> options = MRDictionary::dictionaryWithPairs(
      {{Str("port_number").get(), MRNumber::numberWithUnsignedInt(LVRenderServerGetPort()).get()}});
  auto* c = new LV::Context(options.get());
  EXPECT_TRUE(c->connect_remote());
  return c;
}

// The render context that shows a client context: its own, or the one the
// server made for it.
Ref<LV::Render::Context> renderContextOf(LV::Context* c) {
  if (Ref<LV::Render::Context> own = c->retain_render_ctx()) return own;
  return LV::Render::Context::context_by_id(c->client_id());
}

std::string vectorText(const LV::Render::Vector* v) {
  if (!v) return "-";
  std::string s;
  for (uint32_t i = 0; i < v->count(); ++i) s += std::to_string(v->values()[i]) + ",";
  return s;
}

// The properties of a render layer as text, ids left out.
std::string describe(LV::Render::Context* render, const LVLayer* layer) {
  std::lock_guard<LV::Render::Context> lock(*render);
  LV::Render::Layer* l = renderLayer(render, layer);
  if (!l) return "none";
  const DXRect b = l->bounds();
  std::string s = "opacity " + std::to_string(l->opacity());
  s += " position " + std::to_string(l->position().x) + "," + std::to_string(l->position().y);
  s += " bounds " + std::to_string(b.origin.x) + "," + std::to_string(b.origin.y) + "," +
       std::to_string(b.size.width) + "," + std::to_string(b.size.height);
  s += " anchor " + std::to_string(l->anchor_point().x) + "," + std::to_string(l->anchor_point().y);
  s += " z " + std::to_string(l->z_position());
  s += " hidden " + std::to_string(l->hidden()) + " masks " + std::to_string(l->masks_to_bounds());
  s += " background " + std::to_string(l->background_color());
  s += " border " + std::to_string(l->border_width()) + "/" + std::to_string(l->border_color());
  s += " corner " + std::to_string(l->corner_radius());
  s += " shadow " + std::to_string(l->shadow_opacity()) + "/" + std::to_string(l->shadow_radius());
  s += " transform " + vectorText(l->transform());
  s += " sublayers " + std::to_string(l->sublayers() ? l->sublayers()->count() : 0);
  s += " mask " + std::string(l->mask_id() || l->mask() ? "yes" : "no");
  s += " contents " + std::string(l->contents() ? LV::Render::type_name(l->contents()->type()) : "none");
  return s;
}

class RemoteCommitTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    ASSERT_TRUE(LVRenderServerStart());
  }
};

void change(Tree& tree) {
  LVTransaction::begin();
  tree.sub->setOpacity(0.25f);
  tree.sub->setPosition({3, 4});
  tree.sub->setBounds({{1, 2}, {30, 40}});
  tree.sub->setHidden(true);
  tree.sub->setCornerRadius(5);
  tree.sub->setBorderWidth(2);
  tree.sub->setZPosition(7);
  LVTransform3D m{};
  m.m11 = 2;
  m.m22 = 3;
  m.m33 = 1;
  m.m44 = 1;
  tree.sub->setTransform(m);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  const double red[4] = {1, 0, 0, 1};
  tree.sub->setBackgroundColor(DXColorCreate(space.get(), red).get());
  tree.mask->setMasksToBounds(true);
  tree.root->setShadowOpacity(0.5f);
  tree.root->addSublayer(LVLayer::layer().get());
  commitAll();
}

TEST_F(RemoteCommitTest, TheServerDecodesWhatALocalContextIsGiven) {
  Tree local(localContext());
  Tree remote(remoteContext());
  change(local);
  change(remote);
  LV::Context::synchronize();

  Ref<LV::Render::Context> localRender = renderContextOf(local.context);
  Ref<LV::Render::Context> remoteRender = renderContextOf(remote.context);
  ASSERT_TRUE(localRender);
  ASSERT_TRUE(remoteRender);
  EXPECT_EQ(remoteRender->layer_id(), idOf(remote.root.get()));
  EXPECT_EQ(describe(remoteRender.get(), remote.sub.get()), describe(localRender.get(), local.sub.get()));
  EXPECT_EQ(describe(remoteRender.get(), remote.mask.get()), describe(localRender.get(), local.mask.get()));
  EXPECT_EQ(describe(remoteRender.get(), remote.root.get()), describe(localRender.get(), local.root.get()));
  EXPECT_NE(describe(remoteRender.get(), remote.sub.get()), "none");
}

// Only a sublayer changes: its unchanged parent goes as the record of a
// layer without changes, and the server's tree still matches the local one
// (the parent keeps its sublayers, mask and properties), commit after commit.
TEST_F(RemoteCommitTest, AnUnchangedParentOfAChangedLayerKeepsItsStateOnTheServer) {
  Tree local(localContext());
  Tree remote(remoteContext());
  change(local);
  change(remote);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    for (Tree* tree : {&local, &remote}) {
      LVTransaction::begin();
      tree->sub->setOpacity(0.1f * float(round));
      tree->sub->setPosition({double(round), 2});
      commitAll();
    }
    LV::Context::synchronize();
    Ref<LV::Render::Context> localRender = renderContextOf(local.context);
    Ref<LV::Render::Context> remoteRender = renderContextOf(remote.context);
    ASSERT_TRUE(localRender);
    ASSERT_TRUE(remoteRender);
    for (auto [l, r] : {std::pair{local.root.get(), remote.root.get()}, std::pair{local.sub.get(), remote.sub.get()},
                        std::pair{local.mask.get(), remote.mask.get()}})
      EXPECT_EQ(describe(remoteRender.get(), r), describe(localRender.get(), l));
    EXPECT_NE(describe(remoteRender.get(), remote.root.get()).find("sublayers 2 mask yes"), std::string::npos);
  }
}

TEST_F(RemoteCommitTest, ACommitWithNothingForTheContextSendsNothing) {
  Tree remote(remoteContext());
  LV::Context::synchronize();
  ASSERT_TRUE(remote.context->state() & LV::Context::kSynchronized);
  Ref<LV::Render::Context> render = renderContextOf(remote.context);
  ASSERT_TRUE(render);
  const uint32_t seed = render->commit_seed();

  Ref<LVLayer> loose = LVLayer::layer();
  LVTransaction::begin();
  loose->setOpacity(0.5f);
  commitAll();
  EXPECT_TRUE(remote.context->state() & LV::Context::kSynchronized) << "nothing was sent";

  LVTransaction::begin();
  remote.sub->setOpacity(0.5f);
  commitAll();
  EXPECT_FALSE(remote.context->state() & LV::Context::kSynchronized) << "a commit was sent";
  LV::Context::synchronize();
  EXPECT_EQ(render->commit_seed(), seed + 1);
}

// An image whose pixels travel as shared memory (more than 4095 bytes).
Ref<DXImage> largeImage(std::vector<uint8_t>* bytes) {
  bytes->assign(64 * 64 * 4, 0x80);
  Ref<DXColorSpace> space = DXColorSpaceCreateDisplayRGB();
  Ref<DXDataProvider> provider = DXDataProviderCreateWithData(nullptr, bytes->data(), bytes->size(), nullptr);
  return DXImageCreate(64, 64, 8, 32, 64 * 4, space.get(),
                       kDXImageAlphaPremultipliedFirst | kDXBitmapByteOrder32Little, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

std::vector<LV::Render::Shmem*> sentBlocks(LV::Context* c) {
  std::lock_guard<sys::SpinLock> guard(LV::Context::shmem_context_lock());
  return c->shmems();
}

TEST_F(RemoteCommitTest, ImageMemoryTravelsOnceAndIsDeletedAfterTheImageDied) {
  Tree remote(remoteContext());
  Ref<LV::Render::Context> render = renderContextOf(remote.context);
  ASSERT_TRUE(render);
  std::vector<uint8_t> pixels;
  uint64_t blockId = 0;
  {
    Ref<DXImage> image = largeImage(&pixels);
    ASSERT_TRUE(image);
    LVTransaction::begin();
    remote.sub->setContents(image.get());
    commitAll();
    std::vector<LV::Render::Shmem*> sent = sentBlocks(remote.context);
    ASSERT_EQ(sent.size(), 1u);
    blockId = reinterpret_cast<uintptr_t>(sent[0]);
    // The same image again on another layer: the block is not sent twice.
    LVTransaction::begin();
    remote.mask->setContents(image.get());
    commitAll();
    EXPECT_EQ(sentBlocks(remote.context).size(), 1u);
    LV::Context::synchronize();
    {
      std::lock_guard<LV::Render::Context> lock(*render);
      EXPECT_TRUE(render->lookup_object(blockId, LV::Render::kTypeShmem));
    }
    EXPECT_EQ(describe(render.get(), remote.sub.get()).find("contents image") != std::string::npos, true);

    LVTransaction::begin();
    // No implicit animation from the old contents, which would hold the image.
    LVTransaction::setDisableActions(true);
    remote.sub->setContents(nullptr);
    remote.mask->setContents(nullptr);
    commitAll();
  }
  // The image is gone; so are its render image and its block, whose
  // deletion goes with the next commit.
  EXPECT_TRUE(sentBlocks(remote.context).empty());
  LVTransaction::begin();
  remote.sub->setOpacity(0.5f);
  commitAll();
  LV::Context::synchronize();
  std::lock_guard<LV::Render::Context> lock(*render);
  EXPECT_FALSE(render->lookup_object(blockId, LV::Render::kTypeShmem));
}

TEST_F(RemoteCommitTest, AServerThatIsGoneIsMarkedAndLaterCommitsStillClearTheChanges) {
  Tree remote(remoteContext());
  LV::Context::synchronize();
  Ref<LV::Render::Context> render = renderContextOf(remote.context);
  ASSERT_TRUE(render);
  // The server side of the context goes away, and with it the port its
  // commits arrive on.
  render->destroy();
  render = nullptr;

  LVTransaction::begin();
  remote.sub->setOpacity(0.5f);
  commitAll();
  EXPECT_TRUE(remote.context->state() & LV::Context::kServerGone);

  LVTransaction::begin();
  remote.sub->setOpacity(0.75f);
  commitAll();
  EXPECT_TRUE(remote.context->state() & LV::Context::kServerGone);
  EXPECT_EQ(LVLayerGetState(remote.sub.get())->change_mask, 0u) << "the layer was still committed";
  EXPECT_TRUE(remote.sub->hasBeenCommitted());
}

// The message of a commit that cannot be sent (too large, here injected)
// loses nothing: the next commit sends the context's tree whole, and the
// server's tree comes out as the client's.
TEST_F(RemoteCommitTest, ACommitThatCouldNotBeSentGoesWholeWithTheNext) {
  Tree local(localContext());
  Tree remote(remoteContext());
  LV::Context::synchronize();
  Ref<LV::Render::Context> remoteRender = renderContextOf(remote.context);
  Ref<LV::Render::Context> localRender = renderContextOf(local.context);
  ASSERT_TRUE(remoteRender && localRender);

  LV::LVCommitFailNextSend(MACH_SEND_TOO_LARGE);
  testing::internal::CaptureStderr();
  change(remote);
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("unable to send msg"), std::string::npos) << log;
  change(local);

  // The next commit, of an unrelated change, brings the server up to date
  // (should the failed commit's own second round, for the objects it let
  // go, not have done so already).
  LVTransaction::begin();
  remote.mask->setOpacity(0.5f);
  local.mask->setOpacity(0.5f);
  commitAll();
  LV::Context::synchronize();
  EXPECT_EQ(describe(remoteRender.get(), remote.sub.get()), describe(localRender.get(), local.sub.get()));
  EXPECT_EQ(describe(remoteRender.get(), remote.mask.get()), describe(localRender.get(), local.mask.get()));
  EXPECT_EQ(describe(remoteRender.get(), remote.root.get()), describe(localRender.get(), local.root.get()));
  EXPECT_FALSE(remote.context->has_unsent());
}

// A layer deleted in a commit whose message failed is deleted on the
// server all the same (here the commit's second round, for the deletion,
// is the next commit), and the changes of the failed one arrive with it.
TEST_F(RemoteCommitTest, TheDeletionsOfAFailedCommitArriveLater) {
  Tree local(localContext());
  Tree remote(remoteContext());
  Ref<LVLayer> extra = LVLayer::layer();
  LVTransaction::begin();
  remote.root->addSublayer(extra.get());
  commitAll();
  LV::Context::synchronize();
  Ref<LV::Render::Context> remoteRender = renderContextOf(remote.context);
  Ref<LV::Render::Context> localRender = renderContextOf(local.context);
  ASSERT_TRUE(remoteRender && localRender);
  const uint64_t extraId = idOf(extra.get());

  LV::LVCommitFailNextSend(MACH_SEND_TOO_LARGE);
  testing::internal::CaptureStderr();
  LVTransaction::begin();
  extra->removeFromSuperlayer();
  extra = nullptr;
  LVTransaction::commit();
  change(remote);
  testing::internal::GetCapturedStderr();
  change(local);
  LV::Context::synchronize();
  EXPECT_EQ(describe(remoteRender.get(), remote.sub.get()), describe(localRender.get(), local.sub.get()));
  EXPECT_EQ(describe(remoteRender.get(), remote.root.get()), describe(localRender.get(), local.root.get()));
  std::lock_guard<LV::Render::Context> lock(*remoteRender);
  EXPECT_FALSE(remoteRender->lookup_object(extraId, LV::Render::kTypeLayer)) << "the deletion arrived";
}

// Shared memory first sent in a failed message travels again with the
// layers that use it.
TEST_F(RemoteCommitTest, ImageMemoryOfAFailedCommitTravelsAgain) {
  Tree remote(remoteContext());
  LV::Context::synchronize();
  Ref<LV::Render::Context> render = renderContextOf(remote.context);
  ASSERT_TRUE(render);
  std::vector<uint8_t> pixels;
  Ref<DXImage> image = largeImage(&pixels);
  LV::LVCommitFailNextSend(MACH_SEND_TOO_LARGE);
  testing::internal::CaptureStderr();
  LVTransaction::begin();
  remote.sub->setContents(image.get());
  commitAll();
  testing::internal::GetCapturedStderr();
  LVTransaction::begin();
  remote.mask->setOpacity(0.5f);
  commitAll();
  LV::Context::synchronize();
  std::vector<LV::Render::Shmem*> sent = sentBlocks(remote.context);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(describe(render.get(), remote.sub.get()).find("contents image"), std::string::npos);
  std::lock_guard<LV::Render::Context> lock(*render);
  EXPECT_TRUE(render->lookup_object(reinterpret_cast<uintptr_t>(sent[0]), LV::Render::kTypeShmem));
}

}  // namespace
