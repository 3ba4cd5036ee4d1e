// The render side's readers of the image-queue shared block: selection of
// the image to show, refresh timing for the producer, flags, flush and the
// debug printout.

#include "render/images/image_queue_block.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include <algorithm>

#include "helvin/LVMediaTime.h"
#include "platform/libsystem/log.h"
#include "render/animation/timing.h"
#include "render/objects/object.h"


namespace LV::Render::queue_block {

namespace {

uint32_t swap32(uint32_t v) { return __builtin_bswap32(v); }
uint64_t swap64(uint64_t v) { return __builtin_bswap64(v); }

}  // namespace

// The marker tells the byte order of whoever wrote the block. A reversed marker is accepted and
// makes every later load and store swap; anything else, or a block shorter than the header, yields
// an invalid view whose base must not be used.
View View::of(void *block, size_t size) {
  View v{nullptr, 0, false};
  if (!block || size < kHeaderSize) return v;
  auto *base = static_cast<uint8_t *>(block);
  const uint32_t marker = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(base)).load();
  if (marker != kMarker && marker != swap32(kMarker)) return v;
  v.base = base;
  v.size = size;
  v.swapped = marker != kMarker;
  return v;
}

// The capacity comes from shared memory, so it is capped by what the mapping can hold: a claim of
// 100 in a block with room for 8 gives 8. The subtraction relies on the size check made when the
// view was built.
uint32_t View::slot_count() const {
  const uint32_t claimed = load32(base + kCapacity);
  const size_t fit = (size - kHeaderSize) / kSlotSize;
  return claimed > fit ? uint32_t(fit) : claimed;
}

uint32_t View::load32(const uint8_t *p) const {
  const uint32_t v = std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(const_cast<uint8_t *>(p)))
                         .load(std::memory_order_acquire);
  return swapped ? swap32(v) : v;
}

void View::store32(uint8_t *p, uint32_t value) const {
  std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t *>(p))
      .store(swapped ? swap32(value) : value, std::memory_order_release);
}

uint64_t View::load64(const uint8_t *p) const {
  const uint64_t v = std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t *>(const_cast<uint8_t *>(p)))
                         .load(std::memory_order_acquire);
  return swapped ? swap64(v) : v;
}

void View::store64(uint8_t *p, uint64_t value) const {
  std::atomic_ref<uint64_t>(*reinterpret_cast<uint64_t *>(p))
      .store(swapped ? swap64(value) : value, std::memory_order_release);
}

double View::load_double(const uint8_t *p) const { return std::bit_cast<double>(load64(p)); }
void View::store_double(uint8_t *p, double value) const { store64(p, std::bit_cast<uint64_t>(value)); }

uint32_t View::fetch_add32(uint8_t *p, uint32_t value) const {
  std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t *>(p));
  // A native add works only in native byte order, because carries would run the wrong way in a
  // swapped word: 0xFF is stored as 0xFF000000, and adding 1 to that reads back as 0x010000FF, not
  // 0x100. The loop below swaps, adds and swaps back, and a failed exchange reloads the old word
  // before retrying.
  if (!swapped) return word.fetch_add(value, std::memory_order_acq_rel);
  uint32_t old = word.load(std::memory_order_acquire);
  while (!word.compare_exchange_weak(old, swap32(swap32(old) + value), std::memory_order_acq_rel)) {
  }
  return swap32(old);
}

}  // namespace LV::Render::queue_block

using namespace LV::Render;
using namespace LV::Render::queue_block;

namespace {

// One slot as read once from the block.
struct SlotCopy {
  double time;
  uint64_t id;
  uint32_t state, generation, kind, flags, width, height, seed;
};

// Callers decide on this copy, so a field that changes in the block midway through a pass cannot
// give two different answers.
SlotCopy read_slot(const View &v, const uint8_t *s) {
  SlotCopy c;
  c.kind = v.load32(s + kSlotKind);
  // Keeps the loads below from moving ahead of the kind, so the other fields are read after the
  // slot is seen to be in use.
  std::atomic_thread_fence(std::memory_order_acquire);
  c.time = v.load_double(s + kSlotTime);
  c.id = v.load64(s + kSlotId);
  c.state = v.load32(s + kSlotState);
  c.generation = v.load32(s + kSlotGeneration);
  c.flags = v.load32(s + kSlotFlags);
  c.width = v.load32(s + kSlotWidth);
  c.height = v.load32(s + kSlotHeight);
  c.seed = v.load32(s + kSlotSeed);
  return c;
}

// Moves a state on only from the value this reader saw, so a slot the
// producer freed meanwhile is left alone.
void mark(const View &v, uint8_t *s, uint32_t from, uint32_t to) {
  std::atomic_ref<uint32_t> word(*reinterpret_cast<uint32_t *>(s + kSlotState));
  // The exchange compares raw words, so both states are first put in the block's byte order.
  uint32_t expected = v.swapped ? __builtin_bswap32(from) : from;
  word.compare_exchange_strong(expected, v.swapped ? __builtin_bswap32(to) : to, std::memory_order_acq_rel);
}

}  // namespace

extern "C" {

// Makes one pass over the slots, retiring outdated ones on the way, and picks the latest image due
// at t in the direction of play. With t = 2 and rate 1, queued times 1.0, 1.5 and 2.5 give 1.5:
// the first is marked consumed and the last counted as pending.
bool LVShmemImageQueueCopyImageInfo(void *header, size_t size, const FrameInfo *frame, ImageQueueInfo *info,
                                    uint32_t *pending_out, double t, float rate) {
  const View v = View::of(header, size);
  if (pending_out) *pending_out = 0;
  if (!v.valid() || !frame || !info) return false;
  const int direction = rate > 0 ? 1 : (rate < 0 ? -1 : 0);
  // The starting value loses to any finite time. At rate 0 it is infinity, so the first distance
  // compared always wins.
  double best_time = direction > 0 ? -INFINITY : INFINITY;
  double next_time = direction < 0 ? -INFINITY : INFINITY;
  int64_t best = -1, next = -1;
  SlotCopy best_copy{}, next_copy{};
  bool late = false;

  const uint32_t generation = v.load32(v.base + kGeneration);
  if (generation == v.load32(v.base + kCanonicalGeneration)) {
    const double canonical = v.load_double(v.base + kCanonicalTime);
    // Playback has passed the canonical time of the current generation, so whatever is picked
    // counts as late. At rate 0 this is not tested.
    if ((direction > 0 && canonical < t) || (direction < 0 && canonical > t)) late = true;
  }

  uint32_t pending = 0;
  bool freeable = false;
  const uint32_t count = v.slot_count();
  for (uint32_t i = 0; i < count; i++) {
    uint8_t *s = v.slot(i);
    SlotCopy c = read_slot(v, s);
    if (c.kind == kKindFree || c.state == kStateConsumed || c.state == kStateFlushed) {
      freeable = true;
      continue;
    }
    // Only the kinds the render side can show take part.
    if (c.kind != kKindSurface && c.kind != kKindBuffer && c.kind != kKindPlexa) continue;
    // The signed difference survives wraparound: slot generation 0xFFFFFFFF against a current 0
    // gives -1, still older.
    const int32_t age = int32_t(c.generation - generation);
    const bool old = age < 0, current = age == 0;
    bool displayed_newer = false;
    if (c.state == kStateDisplayed) {
      // A displayed slot goes back to queued once the frame that showed it has retired, and can
      // then be shown again, consumed or flushed below. With a retired seed of 7, a slot stamped 7
      // is released and one stamped 8 stays displayed.
      if (int32_t(c.seed - frame->retired_seed) <= 0) {
        mark(v, s, kStateDisplayed, kStateQueued);
        c.state = kStateQueued;
      } else {
        displayed_newer = true;
      }
    } else if (c.state != kStateQueued) {
      continue;  // a state the render side never writes
    }
    if (c.state == kStateQueued && old) {
      mark(v, s, kStateQueued, kStateFlushed);
      freeable = true;
      continue;
    }
    // Old but still displayed: its frame has not retired, so the slot is left alone until a later
    // pass can flush it.
    if (old) continue;
    (void)displayed_newer;
    const double T = c.time;
    if (!std::isfinite(T)) continue;
    if (direction != 0) {
      // The tolerance lets an image due a hair after t count as due now: at t = 1.0 going forward,
      // 1.00005 is shown and 1.001 waits.
      const bool future = direction > 0 ? T > t + 0.0001 : T < t - 0.0001;
      if (future) {
        pending++;
        // Images of a newer generation count as pending but cannot become the next candidate.
        if (current && (direction > 0 ? T < next_time : T > next_time)) {
          next_time = T;
          next = i;
          next_copy = c;
        }
        continue;
      }
      const bool not_newer = direction > 0 ? T <= best_time : T >= best_time;
      // Another due image is at least as recent, so this one will not be shown. On equal times the
      // slot met first wins.
      if (not_newer) {
        if (current && c.state == kStateQueued) mark(v, s, kStateQueued, kStateConsumed);
        continue;
      }
      if (current) {
        // The earlier candidate is overtaken. Only a queued one is consumed; a displayed one may
        // still be in use by an unretired frame.
        if (best >= 0 && best_copy.state == kStateQueued) mark(v, v.slot(uint32_t(best)), kStateQueued, kStateConsumed);
        best = i;
        best_time = T;
        best_copy = c;
      }
    } else if (current && std::fabs(T - t) < std::fabs(best_time - t)) {
      // At rate 0 the nearest image on either side wins and nothing is consumed: for t = 1.0,
      // times 0.8 and 1.1 give 1.1.
      best = i;
      best_time = T;
      best_copy = c;
    }
  }

  // Nothing is due, but the queue asks for the nearest future image instead. It leaves the pending
  // count because it is shown now, and is reported late because its time has not come.
  if (best < 0 && (v.load32(v.base + kQueueFlags) & kQueueShowNextFuture) && pending != 0 && next >= 0) {
    best = next;
    best_time = next_time;
    best_copy = next_copy;
    pending--;
    late = true;
  }
  // With no reusable slot found the count is raised by one, so the caller sees work outstanding
  // and keeps stepping.
  if (pending_out) *pending_out = pending + (freeable ? 0 : 1);
  if (best < 0) return false;

  uint8_t *s = v.slot(uint32_t(best));
  v.store32(s + kSlotState, kStateDisplayed);
  // The stamp that later passes compare with the retired seed before they release the slot.
  v.store32(s + kSlotSeed, frame->seed);
  const uint32_t shown = v.load32(s + kSlotDisplayCount);
  v.store32(s + kSlotDisplayCount, shown + 1);
  // Only the first display records its time; repeats on later frames just raise the count.
  if (shown == 0) {
    v.store_double(s + kSlotDisplayTime, t);
    if (frame->timestamp) v.store64(s + kSlotDisplayHostTime, frame->timestamp->hostTime);
  }
  info->kind = best_copy.kind;
  info->generation = best_copy.generation;
  info->flags = best_copy.flags;
  info->width = best_copy.width;
  info->height = best_copy.height;
  info->id = best_copy.id;
  info->time = best_time;
  info->late = late;
  return true;
}

void LVShmemImageQueueUpdate(void *header, size_t size, uint32_t display_mask, Timing *const *timings,
                             size_t timing_count, const FrameInfo *frame, uint32_t update_flags, float rate) {
  const View v = View::of(header, size);
  if (!v.valid() || !frame) return;
  const ZVTimeStamp *ts = frame->timestamp;
  // Used when the time stamp has no valid refresh period. Otherwise a period of 1001 on a time
  // scale of 60000 gives about 0.01668 seconds.
  double period = 1.0 / 60;
  if (ts && (ts->flags & kZVTimeStampVideoRefreshPeriodValid) && ts->videoRefreshPeriod > 0 && ts->videoTimeScale > 0)
    period = double(ts->videoRefreshPeriod) / double(ts->videoTimeScale);
  uint64_t host = (ts && (ts->flags & kZVTimeStampHostTimeValid)) ? ts->hostTime : LVHostTimeWithTime(frame->time);
  const uint64_t host_period = LVHostTimeWithTime(period);

  // Outermost timing first.
  std::vector<Timing *> order(timings, timings + timing_count);
  std::reverse(order.begin(), order.end());

  // The two counters bracket the writes: the first rises before them and the second after, so they
  // differ while the record is half written. A return between them would leave them unequal for
  // good.
  v.fetch_add32(v.base + kTimingSeq1, 1);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  v.store32(v.base + kDisplayMask, display_mask);
  double time = frame->time;
  // With bit 0x10 clear an image was shown on time, so the predictions start at the next refresh.
  // At 60 Hz and frame time 10.0 the first entry is 10.0167, otherwise 10.0.
  if (!(update_flags & 0x10)) {
    time += period;
    host += host_period;
  }
  for (size_t e = 0; e < kRefreshEntryCount; e++) {
    double local = time;
    bool done = false;
    if (order.size() == 1) {
      Timing *only = order[0];
      // A lone timing is mapped directly while the result lies within its duration: begin 5, speed
      // 2 and offset 1 turn time 8 into 7. Outside that range the general walk below decides.
      const double mapped = (time - only->begin_time()) * only->speed() + only->time_offset();
      if (mapped >= 0 && mapped < only->duration()) {
        local = mapped;
        done = true;
      }
    }
    if (!done) {
      // Each timing converts the result of the one outside it, in place. A negative value means
      // that this refresh has no local time, and it is published as such.
      for (Timing *timing : order) {
        if (local < 0) break;
        if (!timing->map_time(&local)) {
          local = -1;
          break;
        }
      }
    }
    uint8_t *entry = v.base + kRefreshEntries + kRefreshEntrySize * e;
    v.store64(entry, host);
    v.store_double(entry + 8, local);
    v.store32(entry + 16, std::bit_cast<uint32_t>(rate));
    time += period;
    host += host_period;
  }
  v.store32(v.base + kRefreshCount, kRefreshEntryCount);
  // Fields the time stamp does not mark as valid are not written, so the block keeps their
  // previous values.
  if (ts) {
    v.store32(v.base + kVideoTimeScale, uint32_t(ts->videoTimeScale));
    if (ts->flags & kZVTimeStampVideoTimeValid) v.store64(v.base + kVideoTime, uint64_t(ts->videoTime));
    if (ts->flags & kZVTimeStampVideoRefreshPeriodValid)
      v.store64(v.base + kRefreshPeriod, uint64_t(ts->videoRefreshPeriod));
    if (ts->flags & kZVTimeStampRateScalarValid) v.store_double(v.base + kRateScalar, ts->rateScalar);
  }
  std::atomic_thread_fence(std::memory_order_seq_cst);
  v.fetch_add32(v.base + kTimingSeq2, 1);
}

uint32_t LVShmemImageQueueGetFlags(const void *header, size_t size) {
  const View v = View::of(const_cast<void *>(header), size);
  // An invalid block reads the same as a queue with no flags set.
  return v.valid() ? v.load32(v.base + kQueueFlags) : 0;
}

void LVShmemImageQueueFlush(void *header, size_t size) {
  const View v = View::of(header, size);
  // No slot is touched here. Going from 4 to 5 makes slots of generation 4 one step old, and the
  // next selection pass marks the queued ones flushed.
  if (v.valid()) v.fetch_add32(v.base + kGeneration, 1);
}

void LVShmemImageQueueShow(const void *header, size_t size, uint32_t flags, int indent, uint32_t) {
  const View v = View::of(const_cast<void *>(header), size);
  if (!v.valid()) {
    x_log("(image-queue)");
    return;
  }
  const uint32_t qflags = v.load32(v.base + kQueueFlags);
  x_log("(image-queue%s%s", (qflags & kQueueAsync) ? " async" : "", (flags & 2) ? " changed" : "");
  show_newline(indent + 1);
  x_log("(generation 0x%08x)", v.load32(v.base + kGeneration));
  show_newline(indent + 1);
  x_log("(samples");
  const uint32_t count = v.slot_count();
  for (uint32_t i = 0; i < count; i++) {
    const SlotCopy c = read_slot(v, v.slot(i));
    // Free slots are left out, while consumed and flushed ones are still listed until their kind
    // changes.
    if (c.kind == kKindFree) continue;
    const char *kind = c.kind == 2 ? "surface" : c.kind == 3 ? "buffer" : c.kind == 4 ? "plexa" : "unknown";
    const char *state = c.state == kStateQueued      ? "unconsumed"
                        : c.state == kStateDisplayed ? "displayed"
                        : c.state == kStateConsumed  ? "consumed"
                        : c.state == kStateFlushed   ? "flushed"
                                                     : "unknown";
    show_newline(indent + 2);
    x_log("(0x%llx %s [%d %d] %f (generation 0x%08x) %s%s%s)", (unsigned long long)c.id, kind, int(c.width),
          int(c.height), c.time, c.generation, state, (c.flags & kImageOpaque) ? " opaque" : "",
          (c.flags & kImageFlipped) ? " flipped" : "");
  }
  x_log("))");
}
}
