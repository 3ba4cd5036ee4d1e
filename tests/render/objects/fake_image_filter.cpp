/*
 * Builds runtime classes that answer the selectors and keys a render filter asks for, so filter
 * wrapping can be tested without a real image filter. A crop takes an input image under
 * "inputImage" and makes a new image on request for "outputImage", whose extent is the input's
 * extent cut to its own rectangle. Counters on the crop record how often output was made and
 * whether calls overlapped in time. The hooks connect the render code to these classes and must be
 * installed before it needs a placeholder image or an extent.
 */
#include "tests/render/objects/fake_image_filter.h"

#include <thread>

#include "platform/dizuzi/geometry.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "render/objects/filter.h"

namespace fake_filter {

namespace {

// A null key matches nothing, so the callers below need no check of their own.
bool is(const MRString* key, const char* text) { return key && key->utf8() == text; }
// Message arguments here are passed as plain mutable objects, so a constant string has to lose its
// const first.
MRObject* o(const MRString* s) { return static_cast<MRObject*>(const_cast<MRString*>(s)); }

Crop* self_of(MRObject* self) { return static_cast<Crop*>(self); }

// The raise comes before the list is touched, so a caller that asks for it gets no key at all. The
// list is built once and leaked, which keeps the returned pointer valid for the life of the
// program.
MRObject* input_keys(MRObject* self, MRSelector) {
  if (self_of(self)->raise_in_ == "inputKeys") MRException::raise("FakeError", "inputKeys raised");
  static MRArray* const keys =
      MRArray::arrayWithObjects({MRSTR("inputImage").get(), MRSTR("inputRectangle").get(), MRSTR("inputTime").get()})
          .leak();
  return keys;
}
MRObject* name(MRObject* self, MRSelector) { return self_of(self)->name_.get(); }
bool is_enabled(MRObject* self, MRSelector) { return self_of(self)->enabled_; }

// The keys must match those read in init_coder. An unset name is left out instead of being written
// as null.
void encode(MRObject* self, MRSelector, MRObject* coder) {
  Crop* c = self_of(self);
  MRSend<void>(coder, MR_SELECTOR("encodeRect:forKey:"), c->rect_, o(MRSTR("rect").get()));
  MRSend<void>(coder, MR_SELECTOR("encodeBool:forKey:"), c->enabled_, o(MRSTR("enabled").get()));
  if (c->name_) MRSend<void>(coder, MR_SELECTOR("encodeObject:forKey:"), o(c->name_.get()), o(MRSTR("name").get()));
}
MRObject* init_coder(MRObject* self, MRSelector, MRObject* coder) {
  Crop* c = self_of(self);
  c->rect_ = MRSend<DXRect>(coder, MR_SELECTOR("decodeRectForKey:"), o(MRSTR("rect").get()));
  c->enabled_ = MRSend<bool>(coder, MR_SELECTOR("decodeBoolForKey:"), o(MRSTR("enabled").get()));
  // A decoded object that is not a string, or none at all, leaves the name null.
  c->name_ = dynamic_cast<MRString*>(MRSend<MRObject*>(coder, MR_SELECTOR("decodeObjectForKey:"), o(MRSTR("name").get())));
  return self;
}

}  // namespace

MR_DEFINE_CLASS(Image, MRObject)
MR_DEFINE_CLASS_NAMED(Crop, "FakeCrop", MRObject, [](MRClass* cls) {
  // Each function is bound to the selector through which callers reach it, so its signature must
  // fit the message sent. The two classes derived from Crop add no methods and rely on inheriting
  // these.
  cls->addMethod(MR_SELECTOR("inputKeys"), &input_keys);
  cls->addMethod(MR_SELECTOR("name"), &name);
  cls->addMethod(MR_SELECTOR("isEnabled"), &is_enabled);
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &encode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &init_coder);
})
MR_DEFINE_CLASS_NAMED(Silhouette, "JXSilhouetteLumaBlendMode", Crop)
MR_DEFINE_CLASS_NAMED(MultiplyCompositing, "JXMultiplyCompositing", Crop)

Ref<Crop> Crop::make(DXRect rect) {
  Ref<Crop> c = MRMake<Crop>();
  c->rect_ = rect;
  return c;
}

// "inputTime" is listed among the input keys but has no value here, so it ends in the null return
// like an unknown key.
Ref<MRObject> Crop::valueForKey(const MRString* key) {
  if (is(key, "inputImage")) return input_;
  if (is(key, "inputRectangle"))
    return MRString::stringWithFormat("[%g %g %g %g]", rect_.origin.x, rect_.origin.y, rect_.size.width,
                                      rect_.size.height);
  if (is(key, "outputImage")) {
    // Raising before the counter goes up matters: an exception thrown after it would leave inside_
    // raised, and later calls would be counted as overlaps.
    if (raise_in_ == "outputImage") MRException::raise("FakeError", "outputImage raised");
    // fetch_add returns the count before the addition, so a nonzero result means that another
    // thread is already making an output.
    if (inside_.fetch_add(1) != 0) ++overlaps_;
    Ref<Image> out = MRMake<Image>();
    auto* in = dynamic_cast<Image*>(input_.get());
    // Giving up the time slice in mid-call makes an overlap more likely to show if callers do not
    // take turns.
    if (slow_) std::this_thread::yield();
    out->extent_ = in ? DXRectIntersection(in->extent_, rect_) : rect_;
    ++outputs_;
    inside_.fetch_sub(1);
    return out;
  }
  return nullptr;
}

void Crop::setValue_forKey(MRObject* value, const MRString* key) {
  if (is(key, "inputImage")) {
    // Changing the input while an output is being made also counts as an overlap, since that
    // output could then come from the wrong image.
    if (inside_.load() != 0) ++overlaps_;
    input_ = value;
  }
}

Ref<MRObject> Crop::copy() const {
  // The instance is made from the object's own runtime class, so a copy of a subclass stays that
  // subclass. The counters are not copied and start at zero.
  Ref<MRObject> made = isa()->createInstance();
  auto* c = static_cast<Crop*>(made.get());
  c->rect_ = rect_;
  c->input_ = input_;
  c->name_ = name_;
  c->enabled_ = enabled_;
  c->raise_in_ = raise_in_;
  c->slow_ = slow_;
  return made;
}

// A name other than the two compared here gives a plain crop.
Ref<MRObject> make_named(const char* name) {
  if (std::string(name) == "JXSilhouetteLumaBlendMode") return MRMake<Silhouette>();
  if (std::string(name) == "JXMultiplyCompositing") return MRMake<MultiplyCompositing>();
  return MRMake<Crop>();
}

namespace {

Ref<MRArray> archive_classes() {
  // Asking for the class record first makes sure it exists before the name "FakeCrop" is handed
  // out.
  Crop::classRecord();
  return MRArray::arrayWithObjects({MRSTR("FakeCrop").get(), MRSTR("MRString").get(), MRSTR("MRNumber").get()});
}
Ref<MRObject> placeholder(DXRect rect) {
  Ref<Image> i = MRMake<Image>();
  i->extent_ = rect;
  return i;
}
// A null pointer or another kind of object fails the cast and gives the zero rectangle.
DXRect extent(MRObject* image) {
  auto* i = dynamic_cast<Image*>(image);
  return i ? i->extent_ : DXRect{};
}

}  // namespace

void install_hooks(void (*initializer)()) {
  LV::Render::FilterHooks hooks;
  hooks.initialize_filters = initializer;
  hooks.archive_classes = &archive_classes;
  hooks.placeholder_image = &placeholder;
  hooks.image_extent = &extent;
  LV::Render::set_filter_hooks(hooks);
}

}  // namespace fake_filter
