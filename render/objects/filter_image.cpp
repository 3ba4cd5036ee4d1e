// Render filters that wrap an image filter object of the image API. The
// object is reached through its selectors and key-value access; every call
// into it runs inside an autorelease pool, and an exception of the object
// runtime is logged and ignored.

#include <cstring>

#include "platform/razador/array.h"
#include "platform/razador/string.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "render/objects/filter.h"
#include "platform/libsystem/log.h"

namespace LV::Render {

namespace {

struct InputFlag {
  const char *key;
  uint16_t flag;
};
constexpr InputFlag kInputFlags[] = {
    {"inputImage", Filter::kFlagInputImage},   {"inputBackgroundImage", Filter::kFlagInputBackgroundImage},
    {"inputTargetImage", Filter::kFlagInputTargetImage}, {"inputExtent", Filter::kFlagInputExtent},
    {"inputTime", Filter::kFlagInputTime},
};

MRString *input_image_key() {
  static MRString *const key = MRSTR("inputImage").leak();
  return key;
}

MRString *output_image_key() {
  static MRString *const key = MRSTR("outputImage").leak();
  return key;
}

MRArray *input_keys_of(MRObject *image_filter) {
  MRObject *keys = MRSend<MRObject *>(image_filter, MR_SELECTOR("inputKeys"));
  return dynamic_cast<MRArray *>(keys);
}

}  // namespace

Ref<Filter> Filter::new_image_filter(MRObject *image_filter) {
  if (!image_filter) return nullptr;
  Ref<Filter> filter = Ref<Filter>::adopt(new Filter);
  if (!filter) return nullptr;
  MRAutoreleasePool pool;
  try {
    filter->image_filter_ = image_filter->copy();
    MRObject *copy = filter->image_filter_.get();
    if (!copy) return nullptr;
    if (auto *name = dynamic_cast<MRString *>(MRSend<MRObject *>(copy, MR_SELECTOR("name"))))
      filter->name_ = static_cast<BQStringRef>(BQRetain(static_cast<BQStringRef>(name)));
    // Each flag is stored as soon as it is known, so that an exception
    // keeps what was gathered before it.
    if (MRSend<bool>(copy, MR_SELECTOR("isEnabled"))) filter->change_flags(kFlagEnabled, 0);
    if (MRArray *keys = input_keys_of(copy)) {
      for (MRObject *key : *keys) {
        auto *k = dynamic_cast<MRString *>(key);
        if (!k) continue;
        const char *text = k->UTF8String();
        for (const InputFlag &f : kInputFlags)
          if (text && std::strcmp(text, f.key) == 0) filter->change_flags(f.flag, 0);
      }
    }
  } catch (const MRException &e) {
    log_ignored_exception(e.reason());
  }
  if (!filter->image_filter_) return nullptr;
  return filter;
}

void Filter::apply_image_dod(DXRect *rect) const {
  const FilterHooks hooks = filter_hooks();
  const bool has_input = flags() & kFlagInputImage;
  if (!hooks.image_extent || (has_input && !hooks.placeholder_image)) return;
  MRObject *f = image_filter_.get();
  // The image filter's inputs change for the question: one thread at a
  // time, so that renderers drawing one tree on several threads each get
  // the answer for their own rectangle.
  std::lock_guard<std::mutex> guard(image_lock_);
  MRAutoreleasePool pool;
  bool input_set = false;
  try {
    if (has_input) {
      Ref<MRObject> image = hooks.placeholder_image(*rect);
      f->setValue_forKey(image.get(), input_image_key());
      input_set = true;
    }
    Ref<MRObject> output = f->valueForKey(output_image_key());
    if (has_input) {
      input_set = false;
      f->setValue_forKey(nullptr, input_image_key());
    }
    *rect = output ? hooks.image_extent(output.get()) : DXRect{};
  } catch (const MRException &e) {
    log_ignored_exception(e.reason());
    // The placeholder is not left behind in the filter.
    if (input_set) {
      try {
        f->setValue_forKey(nullptr, input_image_key());
      } catch (const MRException &again) {
        log_ignored_exception(again.reason());
      }
    }
  }
}

void Filter::show_image_filter(int indent) const {
  MRObject *f = image_filter_.get();
  x_log("(filter %s", MRStringFromClass(f->isa()));
  MRAutoreleasePool pool;
  std::lock_guard<std::mutex> guard(image_lock_);
  try {
    if (MRArray *keys = input_keys_of(f)) {
      for (MRObject *key : *keys) {
        auto *k = dynamic_cast<MRString *>(key);
        if (!k) continue;
        Ref<MRObject> value = f->valueForKey(k);
        if (!value) continue;
        Ref<MRString> text = value->description();
        show_newline(indent + 1);
        x_log("(%s %s)", k->UTF8String(), text ? text->UTF8String() : "");
      }
    }
  } catch (const MRException &e) {
    log_ignored_exception(e.reason());
  }
  x_log(")");
}

}  // namespace LV::Render
