// Image queues and image providers, one thread:
// - queued 1920 x 1080 BGRA shared surfaces shown frame by frame through
//   the frame step (selection, surface cache) and the software rasteriser,
//   against pixman copying (SRC) the same surface each frame: each side on
//   its own, and both in turns of a few frames into one destination;
// - the selection of one frame over blocks of 16 and 256 slots, in ns;
// - copy_subtexture of 1,000 resident tiles of an image provider per frame.

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "helvin/LVRenderOGL.h"
#include "helvin/LVRenderUpdate.h"
#include "platform/plexa/plexa.h"
#include "render/coding/shmem.h"
#include "render/context/context.h"
#include "render/images/image.h"
#include "render/images/image_provider.h"
#include "render/images/image_queue.h"
#include "render/images/pixel_format.h"
#include "render/layers/layer.h"
#include "render/objects/array.h"
#include "bench/bench_timing.h"

namespace {

using namespace LV::Render;
using namespace LV::Render::queue_block;

constexpr int kWidth = 1920, kHeight = 1080;
double g_pixman_seconds = 0;

using bench::seconds_since;

PlexaRef g_surfaces[2];
PlexaRef copy_surface(void *, uint32_t id) {
  for (PlexaRef s : g_surfaces)
    if (PlexaGetID(s) == id) return PlexaRetain(s);
  return nullptr;
}
Ref<Texture> copy_texture(void *, uint64_t) { return nullptr; }
const ImageQueueProducer kOps = {copy_texture, copy_surface};

void make_surfaces() {
  if (g_surfaces[0]) return;
  for (int i = 0; i < 2; i++) {
    g_surfaces[i] = PlexaCreateWithSize(kWidth, kHeight, 4, 0x42475241);
    auto *p = static_cast<uint32_t *>(PlexaGetBaseAddress(g_surfaces[i]));
    const size_t row = PlexaGetBytesPerRow(g_surfaces[i]) / 4;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) p[size_t(y) * row + x] = 0xFF000000u | uint32_t(x + i * 64) << 8 | uint32_t(y);
  }
}

// Writes one image into a slot, as a producer does.
void put_image(uint8_t *block, uint32_t slot, uint32_t kind, uint64_t id, double time, uint32_t w, uint32_t h) {
  uint8_t *s = block + kHeaderSize + kSlotSize * slot;
  const uint32_t zero = 0, flags = kImageOpaque;
  std::memcpy(s + kSlotState, &zero, 4);
  std::memcpy(s + kSlotDisplayCount, &zero, 4);
  std::memcpy(s + kSlotTime, &time, 8);
  std::memcpy(s + kSlotId, &id, 8);
  std::memcpy(s + kSlotWidth, &w, 4);
  std::memcpy(s + kSlotHeight, &h, 4);
  std::memcpy(s + kSlotFlags, &flags, 4);
  std::memcpy(s + kSlotKind, &kind, 4);
}

Ref<Shmem> new_block(uint32_t capacity) {
  Ref<Shmem> block = Shmem::new_shmem(block_size(capacity));
  auto *b = static_cast<uint8_t *>(block->data());
  std::memcpy(b + kMarkerOffset, &kMarker, 4);
  std::memcpy(b + kCapacity, &capacity, 4);
  std::memcpy(b + kCanonicalGeneration, &kNoGeneration, 4);
  return block;
}

// A top-down 1920 x 1080 destination.
using Target = std::vector<uint32_t>;
Target new_target() { return Target(size_t(kWidth) * kHeight); }

// pixman copying the two surfaces in turn into a top-down target.
struct PixmanFrames {
  uint32_t *target;
  pixman_image_t *dst = nullptr;
  pixman_image_t *src[2] = {nullptr, nullptr};
  int frame = 0;

  explicit PixmanFrames(Target &to) : target(to.data()) {
    make_surfaces();
    dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, target, kWidth * 4);
    for (int i = 0; i < 2; i++)
      src[i] = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight,
                                        static_cast<uint32_t *>(PlexaGetBaseAddress(g_surfaces[i])),
                                        int(PlexaGetBytesPerRow(g_surfaces[i])));
  }
  ~PixmanFrames() {
    for (auto *s : src) pixman_image_unref(s);
    pixman_image_unref(dst);
  }
  void next() {
    pixman_image_composite32(PIXMAN_OP_SRC, src[frame++ & 1], nullptr, dst, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(target);
  }
};

// Our frames: the producer queues the two surfaces in turn, each frame
// steps the queue and draws its layer with the software rasteriser.
struct QueueFrames {
  Ref<Shmem> block = new_block(4);
  Ref<ImageQueue> queue = ImageQueue::new_queue(block.get());
  Ref<Context> context = Ref<Context>::adopt(new Context);
  uint32_t *target;
  LVRenderOGLRef renderer = nullptr;
  int frame = 0;

  explicit QueueFrames(Target &to) : target(to.data()) {
    make_surfaces();
    static int tag;
    queue->set_producer(&tag, &kOps);
    Ref<Layer> layer = Layer::new_layer();
    layer->set_bounds(DXRect{{0, 0}, {double(kWidth), double(kHeight)}});
    layer->set_position(DXPoint{kWidth / 2.0, kHeight / 2.0});
    layer->set_contents(queue.get());
    // Shown pixel for pixel: sampled by nearest texel.
    layer->set_minification_filter(kImageFilterNearest);
    layer->set_magnification_filter(kImageFilterNearest);
    layer->change_flags(Layer::kFlagById, 0);
    context->will_commit();
    context->set_object(1, layer, 0x3FFFF);
    context->set_layer_id(1);
    context->did_commit(true);
    renderer = LVRenderOGLNew(&kLVRenderSoftwareCallbacks, nullptr, 0);
    LVRenderSoftwareSetDestination(renderer, target, kWidth * 4, 32, target, kWidth * 4, 0, 0, kWidth, kHeight);
  }
  ~QueueFrames() {
    LVRenderOGLDestroy(renderer);
    queue->set_producer(nullptr, nullptr);
    context->destroy();
  }
  void next() {
    // The producer queues the next image; the frame shows it.
    const double t = frame / 30.0;
    const DXRect bounds{{0, 0}, {double(kWidth), double(kHeight)}};
    put_image(static_cast<uint8_t *>(block->data()), uint32_t(frame & 3), kKindPlexa,
              PlexaGetID(g_surfaces[frame & 1]), t, kWidth, kHeight);
    LVRenderUpdateRef update = LVRenderUpdateBegin(nullptr, 0, t, nullptr, 0, &bounds);
    context->lock();
    LVRenderUpdateAddContext(update, reinterpret_cast<LVRenderContextRef>(context.get()));
    LVRenderOGLRender(renderer, update);
    context->unlock();
    LVRenderOGLCollect(renderer, update);
    LVRenderUpdateFinish(update);
    frame++;
    benchmark::DoNotOptimize(target);
  }
  // Samples of the last frame that differ from the last surface queued.
  int differing_samples() const {
    const auto *last = static_cast<const uint32_t *>(PlexaGetBaseAddress(g_surfaces[(frame - 1) & 1]));
    const size_t row = PlexaGetBytesPerRow(g_surfaces[0]) / 4;
    int differing = 0;
    for (int y = 0; y < kHeight; y += 17)
      for (int x = 0; x < kWidth; x += 13) differing += target[size_t(y) * kWidth + x] != last[size_t(y) * row + x];
    return differing;
  }
};

void PixmanCopy(benchmark::State &state) {
  Target target = new_target();
  PixmanFrames pixman(target);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) pixman.next();
  if (state.iterations()) g_pixman_seconds = seconds_since(start) / double(state.iterations());
}

void QueuedSurfaces(benchmark::State &state) {
  Target target = new_target();
  QueueFrames ours(target);
  auto const start = std::chrono::steady_clock::now();
  for (auto _ : state) ours.next();
  const double seconds = state.iterations() ? seconds_since(start) / double(state.iterations()) : 0;
  // The last frame shows the last surface pixel for pixel.
  const int differing = ours.differing_samples();
  state.counters["same_output"] = differing == 0 ? 1 : 0;
  state.counters["differing_samples"] = differing;
  if (differing == 0 && g_pixman_seconds > 0 && seconds > 0) state.counters["ours_over_pixman"] = seconds / g_pixman_seconds;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Both sides in turn, a few frames each (the argument), every frame timed
// on its own: a load that comes and goes on the machine reaches both
// alike. Both draw into one destination, as a window has one bitmap: with
// a target each, the two targets and the two surfaces (33 MB) overflowed
// the 32 MB last-level cache, each turn began by evicting the other
// side's target, and that eviction, not the drawing, moved the ratio from
// run to run (pixman timed against itself so gave 0.95 to 1.12). A side's
// first frame of a turn is still not counted. The time reported is a turn
// of both sides; the ratio is that of the two sides' median frames.
void InterleavedWithPixman(benchmark::State &state) {
  const int kTurn = int(state.range(0));
  Target target = new_target();
  PixmanFrames pixman(target);
  QueueFrames ours(target);
  std::vector<double> pixman_frames, our_frames;
  for (auto _ : state) {
    for (int i = 0; i < kTurn; i++) {
      auto const p = std::chrono::steady_clock::now();
      pixman.next();
      if (i) pixman_frames.push_back(seconds_since(p));
    }
    for (int i = 0; i < kTurn; i++) {
      auto const o = std::chrono::steady_clock::now();
      ours.next();
      if (i) our_frames.push_back(seconds_since(o));
    }
  }
  if (our_frames.empty()) return;
  // The check draws one more frame of ours into a cleared destination, so
  // that pixman's pixels cannot pass for ours.
  std::fill(target.begin(), target.end(), 0u);
  ours.next();
  const int differing = ours.differing_samples();
  const double ours_median = median(our_frames), pixman_median = median(pixman_frames);
  state.counters["same_output"] = differing == 0 ? 1 : 0;
  state.counters["differing_samples"] = differing;
  state.counters["ours_ms"] = ours_median * 1e3;
  state.counters["pixman_ms"] = pixman_median * 1e3;
  if (differing == 0) state.counters["ours_over_pixman"] = ours_median / pixman_median;
}

void Selection(benchmark::State &state) {
  const uint32_t slots = uint32_t(state.range(0));
  Ref<Shmem> block = new_block(slots);
  auto *b = static_cast<uint8_t *>(block->data());
  for (uint32_t i = 0; i < slots; i++) put_image(b, i, kKindBuffer, i + 1, i / 30.0, 64, 64);
  FrameInfo frame;
  ImageQueueInfo info{};
  uint32_t n = 0;
  for (auto _ : state) {
    // Paused in the middle of the queue: every slot is looked at, nothing
    // is consumed, so every frame does the same work.
    frame.seed = ++n;
    frame.retired_seed = n - 1;
    benchmark::DoNotOptimize(
        LVShmemImageQueueCopyImageInfo(b, block->size(), &frame, &info, nullptr, slots / 60.0, 0.0f));
  }
  state.SetLabel("ns per frame");
}

void CopySubtexture(benchmark::State &state) {
  Ref<Context> context = Ref<Context>::adopt(new Context);
  ImageProvider::create(context.get(), 1, 256 * 40, 256 * 25, 256, 256, 1, 0, 0);
  const size_t rows[1] = {256 * 4};
  static std::vector<uint32_t> pixels(256 * 256);
  Ref<Image> tile = Image::new_image(kFormatBGRA8888, 256, 256, 1, nullptr, pixels.data(), rows, nullptr, nullptr);
  for (int y = 0; y < 25; y++)
    for (int x = 0; x < 40; x++) ImageProvider::set_subimage(context.get(), 1, 0, x, y, tile, 0, 0);
  auto *provider = static_cast<ImageProvider *>(context->lookup_object(1, kTypeImageProvider));
  FrameInfo frame;
  for (auto _ : state) {
    frame.seed++;
    for (int y = 0; y < 25; y++)
      for (int x = 0; x < 40; x++) benchmark::DoNotOptimize(provider->copy_subtexture(&frame, 0, x, y, 0, nullptr, nullptr));
  }
  state.SetItemsProcessed(state.iterations() * 1000);
  context->destroy();
}

BENCHMARK(PixmanCopy)->Name("ImageQueue/PixmanCopy1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(QueuedSurfaces)->Name("ImageQueue/QueuedSurfaces1920x1080")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(InterleavedWithPixman)
    ->Name("ImageQueue/InterleavedWithPixman1920x1080")
    ->ArgName("turn")
    ->Arg(8)
    ->Arg(32)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Selection)->Name("ImageQueue/Selection")->Arg(16)->Arg(256)->Unit(benchmark::kNanosecond);
BENCHMARK(CopySubtexture)->Name("ImageProvider/CopySubtexture1000Tiles")->Unit(benchmark::kMicrosecond);

}  // namespace
