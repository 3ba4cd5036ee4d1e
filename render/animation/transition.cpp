// Transition objects: construction, the lookup of callbacks by type, the
// registry the compositor may fill, the wire record and the printout.

#include "render/animation/transition.h"

#include <mutex>
#include <unordered_map>

#include "platform/libsystem/log.h"
#include "platform/libsystem/spin_lock.h"
#include "render/animation/transition_animation.h"
#include "render/animation/wire_bits.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/layers/layer.h"
#include "render/objects/filter.h"

namespace LV::Render {
namespace {

// transition_lock guards transition_table, made on the first registration.
sys::SpinLock transition_lock;
std::unordered_map<LVAtom, const TransitionCallbacks *> *transition_table = nullptr;

}  // namespace

// Only the atom "filter" is replaced, by the type of the filter itself; other types pass through
// unchanged. The result is 0 when the filter is null, is not a plain filter object or is an image
// filter.
LVAtom filter_transition_type(LVAtom type, const Filter *filter) {
  static const LVAtom filter_atom = LVInternAtomWithCString("filter", true);
  if (type != filter_atom) return type;
  if (!filter || filter->type() != kTypeFilter || filter->is_image_filter()) return 0;
  return filter->filter_type();
}

// The table keeps the bare pointer and has no removal, so callbacks must stay valid from here on.
// Registering a type again replaces its entry.
void add_transition(LVAtom type, const TransitionCallbacks *callbacks) {
  std::lock_guard<sys::SpinLock> guard(transition_lock);
  if (!transition_table) transition_table = new std::unordered_map<LVAtom, const TransitionCallbacks *>;
  (*transition_table)[type] = callbacks;
}

const TransitionCallbacks *Transition::lookup_transition(LVAtom type) {
  // Built-in types are answered first, so a registration under the same type is not reached from
  // here.
  if (is_builtin_transition(type)) return builtin_transition_callbacks();
  bool exists;
  {
    std::lock_guard<sys::SpinLock> guard(transition_lock);
    // What counts is whether a table exists, not whether it has this type. Two threads can both
    // find none and both run the hook, so the hook must bear being run more than once.
    exists = transition_table != nullptr;
  }
  if (!exists) {
    // The compositor's registration takes transition_lock itself.
    if (void (*initialize)() = filter_hooks().initialize_transitions) initialize();
  }
  std::lock_guard<sys::SpinLock> guard(transition_lock);
  // Still null when no hook is set or the hook registered nothing.
  if (!transition_table) return nullptr;
  auto it = transition_table->find(type);
  return it == transition_table->end() ? nullptr : it->second;
}

Transition::Transition(const TransitionAnimation &a, float progress, uint16_t flags)
    : Object(kTypeTransition, flags),
      type_(a.transition_type()),
      subtype_(a.subtype()),
      filter_(a.filter()),
      source_(a.source()),
      progress_(progress),
      old_cache_id_(a.old_cache_id()),
      new_cache_id_(a.new_cache_id()) {}

Transition::~Transition() = default;

// type_ itself stays as given, so encode sends it together with the filter and the receiver can
// work out the type again.
LVAtom Transition::actual_type() const { return filter_transition_type(type_, filter_.get()); }

const TransitionCallbacks *Transition::callbacks() {
  // A separate flag is needed because null is a valid answer: a failed lookup is remembered too,
  // and a later registration does not change it for this object.
  if (!looked_up_) {
    callbacks_ = lookup_transition(actual_type());
    looked_up_ = true;
  }
  return callbacks_;
}

// decode reads the fields in this same order. The cache ids and the looked-up callbacks are not
// part of the record.
void Transition::encode(Encoder &e) {
  e.encode_int16(flags());
  e.encode_atom(type_);
  e.encode_atom(subtype_);
  e.encode_object(source_.get());
  e.encode_int32(float_to_bits(progress_));
  e.encode_object(filter_.get());
}

Ref<Transition> Transition::decode(Decoder &d) {
  Ref<Transition> t = Ref<Transition>::adopt(new Transition);
  t->change_flags(d.decode_int16(), 0);
  t->type_ = d.decode_atom();
  t->subtype_ = d.decode_atom();
  Ref<Object> source = d.decode_object(kTypeLayer);
  t->source_ = Ref<Layer>::adopt(static_cast<Layer *>(source.leak()));
  t->progress_ = bits_to_float(d.decode_int32());
  Ref<Object> filter = d.decode_object(kTypeFilter);
  t->filter_ = Ref<Filter>::adopt(static_cast<Filter *>(filter.leak()));
  // Errors are checked once, after the last field; the half-filled object is then released by its
  // Ref.
  if (d.error()) return nullptr;
  return t;
}

void Transition::show(int indent, uint32_t flags) const {
  const char *name = LVAtomGetCString(type_);
  x_log("(transition %s", name ? name : "");
  if (source_) {
    show_newline(indent + 1);
    show_object(source_.get(), indent + 1, flags);
  }
  x_log(")");
}

}  // namespace LV::Render
