/*
 * Runs render_layers over a chain of layers and checks which are drawn, in what order and under
 * what clip. Pass builds the chain front to back, gives each layer a head that logs instead of
 * drawing, and keeps the log after the frame has closed. The expected strings therefore show both
 * the culling and the clipping.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "compositor/pass/prepared_layer.h"
#include "compositor/recording/recording_context.h"
#include "helvin/LVDebug.h"
#include "render/layers/layer_node.h"
#include "toolkit/shape.h"

namespace LV::OGL {
namespace {

// A head that logs its name and the size of the clip it draws under.
struct NamedNode : ImagingNode {
  NamedNode(Context &c, Layer *l, std::string const *n, std::vector<std::string> *log)
      : ImagingNode(c, l), name(n), log(log) {}
  // Unbounded, so the node's own extent does not reduce the clip it logs.
  void compute_dod(LV::Bounds &out) override { out = LV::Bounds::infinity_; }
  void apply(Surface **) override {
    LV::Bounds b;
    gstate.clip->get_bounds(b);
    log->push_back(*name + ":" + std::to_string(b.width) + "x" + std::to_string(b.height));
  }
  // Points at a string owned by Pass, which keeps the node small enough for the size limit
  // asserted below.
  std::string const *name;
  std::vector<std::string> *log;
};
static_assert(sizeof(NamedNode) <= kImagingNodeSize);

// Layers named front to back, each with an opaque area (or none).
struct Pass {
  explicit Pass(std::vector<std::pair<std::string, std::optional<LV::Bounds>>> layers)
      : dirty(LV::Bounds{0, 0, 100, 100}) {
    g.clip = &dirty;
    g.culling_allowed = true;
    for (auto &[name, opaque] : layers) {
      nodes.push_back(LV::Render::LayerNode::new_node());
      if (opaque) nodes.back()->set_opaque_shape(LV::Shape::new_shape(*opaque));
      names.push_back(name);
    }
    // Sized once, before any address is taken: the records link to each other by pointer, and
    // growing the vector later would leave those links dangling.
    records.resize(layers.size());
    for (size_t i = 0; i < layers.size(); i++) {
      records[i].node = nodes[i];
      records[i].next = i + 1 < layers.size() ? &records[i + 1] : nullptr;
    }
  }
  ~Pass() {
    for (auto *n : nodes) n->unref();
  }
  void run() {
    // Opened before the heads are allocated, since they come from this frame's memory.
    Context::FrameScope scope(c, &g);
    // Heads live in the frame's arena, as every imaging node does.
    for (size_t i = 0; i < records.size(); i++)
      records[i].head = new (c) NamedNode(c, &records[i], &names[i], &log);
    render_layers(c, &records[0], g);
  }
  RecordingContext c;
  LV::Shape dirty;
  Gstate g;
  std::vector<LV::Render::LayerNode *> nodes;
  std::vector<std::string> names;
  std::vector<Layer> records;
  std::vector<std::string> log;
};

TEST(RenderLayers, OpaqueFrontLayerCullsTheLayerBehind) {
  Pass p({{"front", LV::Bounds{0, 0, 100, 100}}, {"back", std::nullopt}});
  p.run();
  EXPECT_EQ(p.log, (std::vector<std::string>{"front:100x100"}));
}

// Front hides the top 40 of 100 rows, leaving 60 for both layers behind it. Middle has no opaque
// area and so takes nothing from back. Front itself keeps the full clip, as nothing lies before
// it.
TEST(RenderLayers, SurvivorsDrawBackToFrontClippedToWhatStaysVisible) {
  Pass p({{"front", LV::Bounds{0, 0, 100, 40}}, {"middle", std::nullopt}, {"back", std::nullopt}});
  p.run();
  EXPECT_EQ(p.log, (std::vector<std::string>{"back:100x60", "middle:100x60", "front:100x100"}));
}

TEST(RenderLayers, DisabledCullingDrawsEverything) {
  uint32_t const before = LVGetDebugFlags();
  Pass p({{"front", LV::Bounds{0, 0, 100, 100}}, {"back", std::nullopt}});
  p.c.debug_flags_ = 0;
  // The first argument selects the bits to change and the second gives their value. The old value
  // is put back before the check, so later tests see the setting they would have had.
  LVSetDebugFlags(0x800, 0x800);
  p.run();
  LVSetDebugFlags(0x800, before & 0x800);
  EXPECT_EQ(p.log, (std::vector<std::string>{"back:100x100", "front:100x100"}));
}

TEST(RenderLayers, BackMostLayerAndNonDefaultCompositingDoNotCull) {
  Pass p({{"front", LV::Bounds{0, 0, 100, 100}}, {"back", LV::Bounds{0, 0, 100, 100}}});
  // With this flag the front layer's opaque area no longer hides what is behind it. The back layer
  // is opaque too, but has nothing behind it to cull.
  p.records[0].flags = kLayerNonDefaultCompositing;
  p.run();
  EXPECT_EQ(p.log, (std::vector<std::string>{"back:100x100", "front:100x100"}));
}

}  // namespace
}  // namespace LV::OGL
