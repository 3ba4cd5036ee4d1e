/*
 * Carries objects through the writer or the keyed archiver for the markup tests. write() encodes
 * an object into a growing buffer and returns its bytes as a string, while readForged() archives
 * an object and unarchives it at once under a list of allowed classes. IdDelegate wraps a runtime
 * object whose one method answers the writer's request for an id.
 */
#include "tests/markup/object_test_support.h"

#include <cstdint>
#include <string>
#include <vector>

#include "markup/layer_tree_archive.h"
#include "markup/writer.h"
#include "platform/dizuzi/color_space.h"
#include "platform/dizuzi/data_provider.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/data.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/string.h"

class ObjectTestIdDelegate : public MRObject {
  MR_DECLARE_CLASS(ObjectTestIdDelegate, MRObject)

 public:
  Ref<MRObject> named;
  Ref<MRString> id;
};

namespace {

MRObject* idFor(MRObject* self, MRSelector, MRObject*, MRObject* object) {
  auto* d = static_cast<ObjectTestIdDelegate*>(self);
  // The object is matched by address, so an equal but separate object gets no id.
  return object == d->named.get() ? static_cast<MRObject*>(d->id.get()) : nullptr;
}

}  // namespace

MR_DEFINE_CLASS(ObjectTestIdDelegate, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("LVMLWriter:IDForObject:"), &idFor);
})

namespace object_test {

Ref<MRObject> readForged(MRObject* forger) {
  Ref<MRData> data = MRKeyedArchiver::archivedDataWithRootObject(forger);
  if (!data) return nullptr;
  // The usual classes of a layer tree plus the forger's own, without which the root object itself
  // would not be on the list.
  std::vector<std::string> allowed = LVLayerTreeArchiveClassNames();
  allowed.push_back(MRStringFromClass(forger->isa()));
  return MRKeyedUnarchiver::unarchivedObjectOfClasses(allowed, data.get());
}

std::string write(MRObject* object, MRObject* delegate) {
  Ref<MRMutableData> data = MRMutableData::data();
  Ref<LVMLWriter> writer = LVMLWriter::writerWithData(data.get());
  writer->setDelegate(delegate);
  writer->encodeObject(object);
  return std::string(static_cast<const char*>(data->bytes()), data->length());
}

IdDelegate::IdDelegate(MRObject* named, const char* id) {
  Ref<ObjectTestIdDelegate> d = MRMake<ObjectTestIdDelegate>();
  d->named = Ref<MRObject>(named);
  d->id = MRString::stringWithUTF8String(id);
  delegate_ = d;
}

IdDelegate::~IdDelegate() = default;

Ref<MRObject> smallImage() {
  static const uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 128};
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(pixels, sizeof pixels);
  Ref<DXColorSpace> space = DXColorSpaceCreateDeviceRGB();
  // Two pixels of 4 bytes make a row of 8 bytes, and two rows use the 16 bytes above.
  return DXImageCreate(2, 2, 8, 32, 8, space.get(), kDXImageAlphaPremultipliedLast, provider.get(), nullptr, false,
                       kDXRenderingIntentDefault);
}

}  // namespace object_test
