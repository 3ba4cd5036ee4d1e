// Frames of layer kinds that the tests and benchmarks of text and OpenGL
// layers share: the render side's frame of an image queue at a refresh of
// the virtual display, and a tree in a local context composited by both
// back ends.
#pragma once

#include <utility>

#include "helvin/LVMediaTime.h"
#include "layer/commit/context.h"
#include "layer/sources/image_queue.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/zandor/virtual_display.h"
#include "render/coding/shmem.h"
#include "render/images/image_queue_block.h"
#include "tests/compositor/scene_renderers.h"

namespace layer_frames {

// The render side's frame at refresh n: the image for its time is taken
// (older ones consumed) when asked, and the next refreshes are written for
// the producer.
inline void render_queue_frame(LZAreraQueueRef q, uint64_t refresh, bool show = true) {
  LV::Render::Shmem *shmem = LZAreraQueueGetShmem(q);
  const ZVTimeStamp ts = ZVVirtualDisplayTimeStamp(refresh);
  LV::Render::FrameInfo frame;
  frame.time = LVTimeWithHostTime(ts.hostTime);
  frame.timestamp = &ts;
  frame.seed = uint32_t(refresh + 2);
  frame.retired_seed = frame.seed - 1;
  if (show) {
    LV::Render::ImageQueueInfo info{};
    LVShmemImageQueueCopyImageInfo(shmem->data(), shmem->size(), &frame, &info, nullptr, frame.time, 1);
  }
  LVShmemImageQueueUpdate(shmem->data(), shmem->size(), 1, nullptr, 0, &frame, 0, 1);
}

// A root layer of w x h in a local context, inside an open transaction.
struct LocalTree {
  Ref<LVLayer> root = LVLayer::layer();
  LV::Context *context = new LV::Context;
  bool connected;
  int width, height;

  LocalTree(int w, int h) : connected(context->connect_local()), width(w), height(h) {
    LVTransaction::begin();
    root->setBounds({{0, 0}, {double(w), double(h)}});
    root->setPosition({w / 2.0, h / 2.0});
    context->set_layer(root.get());
  }
  ~LocalTree() {
    context->invalidate();
    context->unref();
  }
  LocalTree(const LocalTree &) = delete;
  LocalTree &operator=(const LocalTree &) = delete;

  // The committed tree composited at the time by the software rasteriser
  // and by the OpenGL back end (empty without OpenGL).
  std::pair<scene_renderers::Picture, scene_renderers::Picture> draw(double time = 0) {
    Ref<LV::Render::Context> render = context->retain_render_ctx();
    return {scene_renderers::draw_software(render.get(), width, height, time),
            scene_renderers::draw_opengl(render.get(), width, height, time)};
  }
};

}  // namespace layer_frames
