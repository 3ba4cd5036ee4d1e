// Pass one's step for contents that change by themselves: an image
// provider keeps frames coming while its tiles fade in, and an image queue
// picks the image due at the layer's time.

#include <vector>

#include "render/images/image_provider.h"
#include "render/images/image_queue.h"
#include "render/layers/layer.h"
#include "server/update/passes.h"
#include "server/update/update.h"

namespace LV::Render {

FrameInfo frame_of(Update *update) {
  FrameInfo f;
  f.time = update->time;
  f.seed = update->seed;
  f.retired_seed = update->retired_seed;
  f.timestamp = static_cast<const ZVTimeStamp *>(update->timestamp);
  f.update_flags = &update->flags;
  return f;
}

void prepare_contents_sources(GlobalState &gs, LocalState0 &cs, Layer *layer) {
  Object *contents = layer ? layer->contents() : nullptr;
  if (!contents) return;
  Update *update = gs.update;
  if (contents->type() == kTypeImageProvider) {
    // Compared as a 32-bit float, as the fade end travels.
    const double end = double(float(static_cast<ImageProvider *>(contents)->fade_end()));
    if (end > update->time) {
      cs.flags_out |= 0x203;
      update->note_next_time(update->time);
    }
    return;
  }
  if (contents->type() != kTypeImageQueue) return;
  auto *queue = static_cast<ImageQueue *>(contents);
  cs.flags_out |= 0x80;
  std::vector<Timing *> timings;
  for (const TimingCell *c = cs.timings; c; c = c->next) timings.push_back(c->timing);
  const FrameInfo frame = frame_of(update);
  queue->update(gs.context, gs.current_context, cs.time, cs.speed, timings.data(), timings.size(), frame);
  const uint16_t result = queue->flags();
  if (result & ImageQueue::kFlagChanged)
    cs.flags_out |= 0xB;
  else if (result & ImageQueue::kFlagNewImage)
    cs.flags_out |= 0x401;
  if (result & ImageQueue::kFlagLate) cs.flags_out |= 0x1000000;
  if (result & (ImageQueue::kFlagSelectionLate | ImageQueue::kFlagAsync)) update->note_next_time(update->time);
}

}  // namespace LV::Render
