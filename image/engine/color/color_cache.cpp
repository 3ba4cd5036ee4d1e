// The transform cache of colour matching and the list of destination
// transforms.

#include "image/engine/color/color_cache.h"

#include <deque>
#include <list>
#include <utility>

#include "image/engine/image.h"
#include "image/engine/object.h"

// Retaining both spaces keeps their addresses from being reused while the entry lives, which
// comparing keys by pointer depends on.
struct fe_color_xform {
  Ref<DXColorSpace> source;
  Ref<DXColorSpace> destination;
  uint32_t version;
  // A list keeps its elements in place, so pointers from find and add stay valid while further
  // realisations are added.
  std::list<fe_color_realisation> realisations;  // newest first
  ~fe_color_xform() {
    for (fe_color_realisation &r : realisations) {
      DXColorCodeFragmentRelease(r.fragment);
      fe_release(r.cube);
    }
  }
};

namespace {

constexpr size_t kMaxEntries = 8;
constexpr size_t kMaxTransforms = 3;

// In insertion order: the front is the oldest.
std::deque<fe_color_xform *> &entries() {
  // Allocated once and not destroyed at exit, so code running late in tear-down can still reach
  // it.
  static auto *list = new std::deque<fe_color_xform *>;
  return *list;
}

std::deque<std::pair<Ref<DXColorSpace>, Ref<DXColorTransform>>> &transforms() {
  static auto *list = new std::deque<std::pair<Ref<DXColorSpace>, Ref<DXColorTransform>>>;
  return *list;
}

}  // namespace

std::mutex &tree_color_mutex() {
  static auto *mutex = new std::mutex;
  return *mutex;
}

uint32_t xform_hash(const DXColorSpace *source, const DXColorSpace *destination, uint32_t version) {
  // The factor 33 makes the order count: addresses 16 and 32 with version 3 give 1075, swapped
  // 563.
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(source) + reinterpret_cast<uintptr_t>(destination) * 33 +
                               version);
}

// The result is borrowed from the list, and a later lookup may drop it. Here spaces match by
// equality, not by pointer.
DXColorTransform *fe_tree_color_lookup_transform(DXColorSpace *destination) {
  if (destination == nullptr) return nullptr;
  auto &list = transforms();
  for (auto &pair : list)
    if (DXColorSpaceEqualToColorSpace(pair.first.get(), destination)) return pair.second.get();
  while (list.size() > kMaxTransforms - 1) list.pop_front();
  // Room was made beforehand, so a failure here still costs the oldest transform of a full list.
  Ref<DXColorTransform> made = DXColorTransformCreate(destination);
  if (!made) return nullptr;
  list.emplace_back(Ref<DXColorSpace>(destination), made);
  return made.get();
}

// A hit doesn't move the entry, so age alone decides what is dropped. The pointer is good only
// until the entry is dropped or the caches are purged.
fe_color_xform *fe_color_xform_lookup(DXColorSpace *source, DXColorSpace *destination, uint32_t version) {
  auto &list = entries();
  for (fe_color_xform *entry : list)
    if (entry->source.get() == source && entry->destination.get() == destination && entry->version == version)
      return entry;
  if (list.size() >= kMaxEntries) {
    delete list.front();
    list.pop_front();
  }
  auto *entry = new fe_color_xform{Ref<DXColorSpace>(source), Ref<DXColorSpace>(destination), version, {}};
  list.push_back(entry);
  return entry;
}

const fe_color_realisation *fe_color_xform_find(const fe_color_xform *entry, int32_t kind) {
  for (const fe_color_realisation &r : entry->realisations)
    if (r.kind == kind) return &r;
  return nullptr;
}

const fe_color_realisation *fe_color_xform_add(fe_color_xform *entry, const fe_color_realisation &realisation) {
  entry->realisations.push_front(realisation);
  return &entry->realisations.front();
}

int fe_color_xform_count() { return static_cast<int>(entries().size()); }

void fe_color_caches_purge() {
  auto &list = entries();
  for (fe_color_xform *entry : list) delete entry;
  list.clear();
  transforms().clear();
}
