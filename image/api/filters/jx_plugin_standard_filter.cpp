/*
 * Builds a filter from a description dictionary and a kernel file, then runs the file's first
 * kernel over the input values. Initialisation finds the file, loads the kernel and turns the
 * described inputs into default values, attributes and an ordered key list. Key-value calls then
 * read and replace those values, and outputImage hands them to the kernel in key order. With the
 * debug flag on, a monitor thread queues loadKernel again after folder changes; filter and thread
 * share a Watch, which the destructor shuts down through stopWatching.
 */
#include "image/api/filters/jx_plugin_standard_filter.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include "helvin/Boquel.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXPlugInKeys.h"
#include "image/api/filters/jx_plugin.h"
#include "image/api/filters/local_image_file.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_kernel.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "platform/boquel/bundle_paths.h"
#include "platform/libsystem/file_watch.h"
#include "platform/libsystem/work_queue.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/url.h"
#include "platform/runtime/message.h"

namespace fs = std::filesystem;

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

MRObject* output_image_imp(MRObject* self, MRSelector) {
  return static_cast<JXPlugInStandardFilter*>(self)->outputImage();
}

bool is(const MRString* s, const char* text) { return s != nullptr && std::strcmp(s->UTF8String(), text) == 0; }

// Looks the text up in the bundle's "Description" table. Without a bundle the key itself comes
// back, and a null key gives null.
Ref<MRString> localized(const MRBundle* bundle, const MRString* key) {
  if (bundle == nullptr || key == nullptr) return Ref<MRString>(const_cast<MRString*>(key));
  return bundle->localizedStringForKey(key, nullptr, S("Description").get());
}

// The default image of an input: a resource of the bundle (name with its
// extension), or a path that lies inside the bundle. Paths elsewhere are
// refused: a description must not make the filter read other files.
Ref<JXImage> default_image(const MRBundle* bundle, const MRString* name) {
  if (bundle == nullptr || name == nullptr) return Ref<JXImage>();
  if (Ref<MRString> resource = bundle->pathForResource(name, nullptr))
    return JXImageFromLocalFile(resource.get());
  std::error_code error;
  // The path is resolved before the check, so ".." parts and links count for where they lead:
  // "../x.png" in /P/A.plugin becomes /P/x.png, which is outside. An absolute name replaces the
  // bundle path in the join and is tested as it stands.
  const fs::path file = fs::weakly_canonical(fs::path(bundle->bundlePath()->UTF8String()) / name->UTF8String(), error);
  if (error || !bq::isInside(file, bundle->bundlePath()->UTF8String())) {
    MRLog("The default image %@ of a plug-in filter lies outside its bundle", name);
    return Ref<JXImage>();
  }
  return JXImageFromLocalFile(S(file.c_str()).get());
}

}  // namespace

// Shared by the filter and its monitor thread: the filter clears its
// pointer (under the lock) before it stops the thread.
struct JXPlugInStandardFilter::Watch {
  explicit Watch(const std::string& folder) : folder_watch(folder) {}
  std::mutex lock;
  // Not an owning pointer, as an owning one would keep the filter from ever being destroyed. Read
  // and write it only with the lock held.
  JXPlugInStandardFilter* filter = nullptr;
  sys::FolderWatch folder_watch;
};

MR_DEFINE_CLASS(JXPlugInStandardFilter, JXFilter, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("outputImage"), &output_image_imp);
})

JXPlugInStandardFilter::~JXPlugInStandardFilter() { stopWatching(); }

// Call once on a new filter. A kernel file that exists but yields no kernel is no failure here:
// the filter is made, and outputImage answers null until a reload succeeds.
bool JXPlugInStandardFilter::initWithDescription(const MRDictionary* description, const MRString* kernelFile,
                                                 MRBundle* bundle) {
  if (description == nullptr || kernelFile == nullptr || bundle == nullptr) return false;
  Ref<MRString> path = bundle->pathForResource(kernelFile, S(kJXKernelFileExtension).get());
  if (!path) {
    MRLog("Kernel file %@ could not be found. The Gravlet seems to be defect.", kernelFile);
    return false;
  }
  description_ = Ref<MRDictionary>(const_cast<MRDictionary*>(description));
  kernelName_ = Ref<MRString>(const_cast<MRString*>(kernelFile));
  bundle_ = Ref<MRBundle>(bundle);
  kernelFilePath_ = path->UTF8String();
  kernelFolder_ = fs::path(kernelFilePath_).parent_path().string();
  // Watching needs kernelFolder_ and starts before the first load, so an edit made while the file
  // is being read still leads to a reload.
  if (JXPlugIn::debugFlag()) startWatching();
  loadKernel();

  if (auto* a = dynamic_cast<MRDictionary*>(description->objectForKey(S(kJXFilterAttributes).get())))
    attributes_->addEntriesFromDictionary(a);
  if (auto* shown = dynamic_cast<MRString*>(attributes_->objectForKey(S(kJXAttributeFilterDisplayName).get())))
    attributes_->setObject(localized(bundle, shown).get(), S(kJXAttributeFilterDisplayName).get());
  auto* inputs = dynamic_cast<MRArray*>(attributes_->objectForKey(S(kJXInputs).get()));
  if (inputs != nullptr) {
    // Holds the array through the loop, because an input named like the kJXInputs key would
    // replace its entry in attributes_ below.
    Ref<MRArray> held(inputs);
    for (MRObject* item : *held) {
      auto* given = dynamic_cast<MRDictionary*>(item);
      if (given == nullptr) continue;
      // Works on a copy, since the description is kept as the source for copies of the filter and
      // must stay unchanged.
      Ref<MRMutableDictionary> d = MRMutableDictionary::dictionaryWithDictionary(given);
      auto* name = dynamic_cast<MRString*>(d->objectForKey(S(kJXAttributeName).get()));
      if (name == nullptr) continue;
      auto* shown = dynamic_cast<MRString*>(d->objectForKey(S(kJXAttributeDisplayName).get()));
      d->setObject(localized(bundle, shown ? shown : name).get(), S(kJXAttributeDisplayName).get());
      auto* cls = dynamic_cast<MRString*>(d->objectForKey(S(kJXAttributeClass).get()));
      MRObject* def = d->objectForKey(S(kJXAttributeDefault).get());
      const bool known = is(cls, "MRNumber") || is(cls, "JXColor") || is(cls, "JXVector") || is(cls, "JXImage");
      // An unknown or absent class fails the whole filter, whereas an entry without a name is
      // merely skipped.
      if (!known) {
        MRLog("The filter tried to create an input with an invalid type %@", cls);
        return false;
      }
      Ref<MRObject> value;
      auto* text = dynamic_cast<MRString*>(def);
      // Without a default, an input starts as the number 0, a colour of four zeros, a vector with
      // no elements or the empty image, so the kernel still gets an argument for it.
      if (def == nullptr) {
        if (is(cls, "MRNumber")) value = Ref<MRObject>(MRNumber::numberWithInt(0).get());
        if (is(cls, "JXColor")) value = Ref<MRObject>(JXColor::colorWithRed(0, 0, 0, 0).get());
        if (is(cls, "JXVector")) value = Ref<MRObject>(JXVector::vectorWithValues(nullptr, 0).get());
        if (is(cls, "JXImage")) value = Ref<MRObject>(JXImage::emptyImage());
      } else if (is(cls, "JXColor")) {
        if (text) value = Ref<MRObject>(JXColor::colorWithString(text).get());
      } else if (is(cls, "JXVector")) {
        if (text) value = Ref<MRObject>(JXVector::vectorWithString(text).get());
      } else if (is(cls, "JXImage")) {
        value = Ref<MRObject>(default_image(bundle, text).get());
      } else {
        // A given default must have the matching form: a number input with the string "0.5" gets
        // no value here and is dropped, as is a colour whose default is not a string.
        value = Ref<MRObject>(dynamic_cast<MRNumber*>(def));
      }
      if (!value) continue;  // an input whose default cannot be made is left out
      inputs_->setObject(value.get(), name);
      // The order of this list is the kernel's argument order. It is extended together with
      // inputs_, so a listed key has a value.
      inputKeys_->addObject(name);
      d->setObject(value.get(), S(kJXAttributeDefault).get());
      attributes_->setObject(d.get(), name);
    }
  }
  outputKeys_->addObject(S(kJXOutputImageKey).get());
  attributes_->setObject(
      MRDictionary::dictionaryWithPairs({{S(kJXAttributeClass).get(), S("JXImage").get()}}).get(),
      S(kJXOutputImageKey).get());
  return true;
}

// The old kernel is dropped first, so a file that can no longer be read or compiled leaves the
// filter with none, not with the earlier one.
void JXPlugInStandardFilter::loadKernel() {
  kernel_ = Ref<JXKernel>();
  Ref<MRURL> url = MRURL::fileURLWithPath(kernelFilePath_.c_str());
  Ref<MRString> source = MRString::stringWithContentsOfURL(url.get(), kBQStringEncodingUTF8, nullptr);
  if (!source) return;
  Ref<MRMutableArray> kernels = JXKernel::kernelsWithString(source.get());
  if (kernels && kernels->count() > 0) kernel_ = Ref<JXKernel>(dynamic_cast<JXKernel*>(kernels->objectAtIndex(0)));
}

void JXPlugInStandardFilter::startWatching() {
  auto watch = std::make_shared<Watch>(kernelFolder_);
  // If the folder cannot be watched, watch_ stays null and the filter works without reloads.
  if (!watch->folder_watch.valid()) return;
  watch->filter = this;
  watch_ = watch;
  // The thread captures the shared Watch and not the filter, so the Watch outlives a filter that
  // goes away first.
  monitor_ = std::thread([watch] {
    for (;;) {
      const sys::FolderWatch::Result r = watch->folder_watch.wait(30.0);
      if (r == sys::FolderWatch::Result::TimedOut) continue;
      // Anything but a change or a timeout, such as the cancel from stopWatching, ends the thread.
      if (r != sys::FolderWatch::Result::Changed) return;
      // Declared outside the locked block: dropping this reference may destroy the filter, and
      // stopWatching then takes the same lock.
      Ref<JXPlugInStandardFilter> filter;
      {
        std::lock_guard<std::mutex> guard(watch->lock);
        // The filter may already be on its way to destruction, so a reference is only tried for.
        // adopt takes over the one gained without adding another.
        if (watch->filter != nullptr && watch->filter->tryRetain()) filter = Ref<JXPlugInStandardFilter>::adopt(watch->filter);
      }
      if (!filter) return;
      // The queued reload holds the filter until it has run.
      sys::async(sys::main_queue(), [filter] { filter->loadKernel(); });
    }
  });
}

// Does nothing when no watch is running. The lock is given up before the join, because the thread
// may be waiting for it and could then never finish.
void JXPlugInStandardFilter::stopWatching() {
  if (!watch_) return;
  {
    std::lock_guard<std::mutex> guard(watch_->lock);
    watch_->filter = nullptr;
  }
  watch_->folder_watch.cancel();
  if (monitor_.joinable()) {
    // The monitor thread may drop the last reference itself and so run the destructor. A thread
    // cannot join itself, so it is detached and ends on its own copy of the Watch.
    if (monitor_.get_id() == std::this_thread::get_id())
      monitor_.detach();
    else
      monitor_.join();
  }
  watch_.reset();
}

Ref<MRObject> JXPlugInStandardFilter::valueForUndefinedKey(const MRString* key) {
  if (key != nullptr && inputs_->containsKey(key)) return Ref<MRObject>(inputs_->objectForKey(key));
  return JXFilter::valueForUndefinedKey(key);
}

// Ignoring null for a declared input keeps the number of kernel arguments constant; removing the
// value would shift the later ones forward. Other keys go to the base class.
void JXPlugInStandardFilter::setValue_forUndefinedKey(MRObject* value, const MRString* key) {
  if (key != nullptr && inputKeys_->containsObject(key)) {
    if (value != nullptr) inputs_->setObject(value, key);
    return;
  }
  JXFilter::setValue_forUndefinedKey(value, key);
}

// For the keys image, radius the kernel receives a sampler of the image, then the number. The
// result is autoreleased, so a caller that keeps it must retain it.
MRObject* JXPlugInStandardFilter::outputImage() {
  if (!kernel_) return nullptr;
  Ref<MRMutableArray> arguments = MRMutableArray::array();
  for (MRObject* k : *inputKeys_) {
    MRObject* value = inputs_->objectForKey(k);
    if (auto* image = dynamic_cast<JXImage*>(value))
      arguments->addObject(JXSampler::samplerWithImage(image).get());
    else if (value != nullptr)
      arguments->addObject(value);
  }
  Ref<JXImage> out = apply_arguments_options(kernel_.get(), arguments.get(), nullptr);
  return out ? out.leak()->autorelease() : nullptr;
}

// Repeats the initialisation from the kept description, so the kernel file is read again and the
// inputs start at their defaults; current values are not carried over here.
Ref<JXFilter> JXPlugInStandardFilter::_provideFilterCopyWithZone() const {
  Ref<JXPlugInStandardFilter> f = MRMake<JXPlugInStandardFilter>();
  if (!f->initWithDescription(description_.get(), kernelName_.get(), bundle_.get())) return Ref<JXFilter>();
  return Ref<JXFilter>(f.get());
}
