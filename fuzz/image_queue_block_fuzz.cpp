// The render side's readers of the image-queue shared block fed random
// blocks: the first input byte picks the play direction, the rest is the
// block as another process wrote it. Selection and the timing writer must
// stay inside the block whatever its header claims.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "render/images/image_queue_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  const float rates[4] = {1, -1, 0, 2};
  const float rate = rates[data[0] & 3];
  std::vector<uint8_t> block(data + 1, data + size);
  // Blocks are word-aligned shared memory.
  std::vector<uint64_t> aligned((block.size() + 7) / 8 + 1, 0);
  std::memcpy(aligned.data(), block.data(), block.size());
  auto *header = reinterpret_cast<uint8_t *>(aligned.data());
  LV::Render::FrameInfo frame;
  frame.seed = 9;
  frame.retired_seed = 8;
  LV::Render::ImageQueueInfo info{};
  uint32_t pending = 0;
  LVShmemImageQueueCopyImageInfo(header, block.size(), &frame, &info, &pending, 10.0, rate);
  LVShmemImageQueueUpdate(header, block.size(), 1, nullptr, 0, &frame, data[0] & 0x10, rate);
  LVShmemImageQueueGetFlags(header, block.size());
  LVShmemImageQueueFlush(header, block.size());
  return 0;
}
