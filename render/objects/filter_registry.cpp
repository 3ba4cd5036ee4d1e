// The process-wide parts of render filters: the hooks the layers above
// install, the registry of the compositor's callback tables, the
// compositing table of image filter classes and the lighting array.

#include <mutex>
#include <unordered_map>

#include "platform/libsystem/spin_lock.h"
#include "platform/runtime/class.h"
#include "render/objects/array.h"
#include "render/objects/filter.h"
#include "render/objects/vector.h"

namespace LV::Render {

namespace {

sys::SpinLock g_hooks_lock;
FilterHooks g_hooks;

// filter_lock guards filter_table, which is made on the first registration.
sys::SpinLock filter_lock;
std::unordered_map<LVAtom, const FilterCallbacks *> *filter_table = nullptr;

struct ClassCode {
  const char *name;
  int code;
};
constexpr ClassCode kCompositingClasses[] = {
    {"JXSourceOutCompositing", kCompositingSource},
    {"JXSourceAtopCompositing", kCompositingDestination},
    {"JXAddBlendMode", kCompositingUnion},
    {"JXAdditionCompositing", kCompositingUnion},
    {"JXAlphaAddBlendMode", kCompositingUnion},
    {"JXBehindBlendMode", kCompositingUnion},
    {"JXColorBlendMode", kCompositingUnion},
    {"JXColorBurnBlendMode", kCompositingUnion},
    {"JXColorDodgeBlendMode", kCompositingUnion},
    {"JXDarkenBlendMode", kCompositingUnion},
    {"JXDifferenceBlendMode", kCompositingUnion},
    {"JXExclusionBlendMode", kCompositingUnion},
    {"JXHardLightBlendMode", kCompositingUnion},
    {"JXHardMixBlendMode", kCompositingUnion},
    {"JXHueBlendMode", kCompositingUnion},
    {"JXLightenBlendMode", kCompositingUnion},
    {"JXLinearBurnBlendMode", kCompositingUnion},
    {"JXLinearDodgeBlendMode", kCompositingUnion},
    {"JXLinearLightBlendMode", kCompositingUnion},
    {"JXLuminescentPremultiplyBlendMode", kCompositingUnion},
    {"JXLuminosityBlendMode", kCompositingUnion},
    {"JXMaximumCompositing", kCompositingUnion},
    {"JXMultiplyBlendMode", kCompositingUnion},
    {"JXOverlayBlendMode", kCompositingUnion},
    {"JXPinLightBlendMode", kCompositingUnion},
    {"JXSaturationBlendMode", kCompositingUnion},
    {"JXScreenBlendMode", kCompositingUnion},
    {"JXSoftLightBlendMode", kCompositingUnion},
    {"JXSourceOverCompositing", kCompositingUnion},
    {"JXSubtractBlendMode", kCompositingUnion},
    {"JXVividLightBlendMode", kCompositingUnion},
    {"JXMinimumCompositing", kCompositingIntersection},
    {"JXMultiplyCompositing", kCompositingIntersection},
    {"JXSourceInCompositing", kCompositingIntersection},
    {"JXStencilAlphaBlendMode", kCompositingIntersection},
    {"JXStencilLumaBlendMode", kCompositingIntersection},
    {"JXSilhouetteAlphaBlendMode", kCompositingSilhouette},
    {"JXSilhouetteLumaBlendMode", kCompositingSilhouette},
};
static_assert(sizeof(kCompositingClasses) / sizeof(kCompositingClasses[0]) == 38);

}  // namespace

void set_filter_hooks(const FilterHooks &hooks) {
  std::lock_guard<sys::SpinLock> guard(g_hooks_lock);
  g_hooks = hooks;
}

FilterHooks filter_hooks() {
  std::lock_guard<sys::SpinLock> guard(g_hooks_lock);
  return g_hooks;
}

void add_filter(LVAtom type, const FilterCallbacks *callbacks) {
  std::lock_guard<sys::SpinLock> guard(filter_lock);
  if (!filter_table) filter_table = new std::unordered_map<LVAtom, const FilterCallbacks *>;
  (*filter_table)[type] = callbacks;
}

const FilterCallbacks *lookup_filter(LVAtom type) {
  bool missing;
  {
    std::lock_guard<sys::SpinLock> guard(filter_lock);
    missing = filter_table == nullptr;
  }
  if (missing) {
    // The compositor's registration takes filter_lock itself.
    if (void (*initialize)() = filter_hooks().initialize_filters) initialize();
  }
  std::lock_guard<sys::SpinLock> guard(filter_lock);
  if (!filter_table) return nullptr;
  auto it = filter_table->find(type);
  return it == filter_table->end() ? nullptr : it->second;
}

// Keyed by class name: a class of the image API joins the runtime when it
// is first used, which may come after the table is made.
CompositingTable::CompositingTable() {
  for (const ClassCode &c : kCompositingClasses) codes_.emplace(c.name, c.code);
}

int CompositingTable::code(const MRClass *cls) const {
  const char *name = cls ? MRStringFromClass(cls) : nullptr;
  if (!name) return kCompositingNone;
  auto it = codes_.find(name);
  return it == codes_.end() ? kCompositingNone : it->second;
}

size_t CompositingTable::size() const { return codes_.size(); }

const CompositingTable &compositing_filters() {
  // Built once, by the first thread that asks; classes of the image API
  // are registered by name before any wrapping filter exists.
  static const CompositingTable *table = new CompositingTable;
  return *table;
}

Array *lighting_filters() {
  static Array *const array = [] {
    const LVAtom keys[2] = {LVInternAtomWithCString("inputScale", true), LVInternAtomWithCString("inputBias", true)};
    const double scale = 0.75, bias = 0.25;
    Object *values[2] = {Vector::new_vector(1, &scale).leak(), Vector::new_vector(1, &bias).leak()};
    Ref<Filter> lighting =
        Filter::new_filter(LVInternAtomWithCString("lighting", true), nullptr, 2, keys, values, false);
    if (!lighting) return static_cast<Array *>(nullptr);
    lighting->change_flags(Filter::kFlagEnabled, 0);
    const void *elements[1] = {lighting.get()};
    return Array::new_array(1, elements, true, 0).leak();
  }();
  return array;
}

}  // namespace LV::Render
