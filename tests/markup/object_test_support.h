// Helpers of the object reader's, writer's and archiving tests: a document
// written to a string, a writer delegate that names one object, and a
// small image.
#pragma once

#include <string>

#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"

namespace object_test {

// The document the writer makes of the object (with the delegate, when
// given).
std::string write(MRObject* object, MRObject* delegate = nullptr);

// A writer delegate that gives one object an id (and every other none).
class IdDelegate {
 public:
  IdDelegate(MRObject* named, const char* id);
  ~IdDelegate();
  MRObject* object() const { return delegate_.get(); }

 private:
  Ref<MRObject> delegate_;
};

// The object archived and read back with the classes a layer tree may
// hold and the forger's own class (the class of the object); null when
// either step fails.
Ref<MRObject> readForged(MRObject* forger);

// A 2 x 2 RGBA image with four different pixels.
Ref<MRObject> smallImage();

}  // namespace object_test
