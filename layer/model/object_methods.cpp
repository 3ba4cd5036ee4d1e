/*
 * Adapts selector calls to the shared LVObject_ functions. The functions here have the plain shape
 * the runtime calls (receiver, selector, arguments), cast the untyped objects where needed and
 * forward, keeping no state of their own. LVObjectAddFamilyMethods registers them on a root class,
 * from which subclasses inherit them. Those added as class methods get the class itself as self,
 * the others an instance.
 */
#include "layer/model/object_methods.h"

#include "layer/model/class_description.h"
#include "layer/model/key_path_attributes.h"
#include "layer/model/object_attributes.h"
#include "layer/model/object_coding.h"
#include "platform/razador/string.h"

namespace {

// Valid only in the class methods, where the receiver is the class object; the cast is not
// checked.
const MRClass* asClass(MRObject* self) { return static_cast<MRClass*>(self); }
const MRString* asString(MRObject* o) { return static_cast<MRString*>(o); }

// Table methods hand back objects they do not own: new ones go to the
// autorelease pool.
template <class T>
MRObject* handBack(Ref<T> object) {
  // leak() gives up the Ref's ownership without a release and autorelease() passes that one
  // reference to the pool, so the count stays balanced. A null result skips both.
  return object ? object.leak()->autorelease() : nullptr;
}

bool resolveInstanceMethod(MRObject* self, MRSelector, MRSelector sel) {
  return LVObject_resolveInstanceMethod(asClass(self), sel);
}

bool automaticallyNotifiesObserversForKey(MRObject* self, MRSelector, MRObject* key) {
  return LVObject_automaticallyNotifiesObserversForKey(asClass(self), asString(key));
}

// Does not go through handBack: the result is already a plain pointer and is passed on as it
// comes.
MRObject* properties(MRObject* self, MRSelector) { return LVObject_propertyKeys(asClass(self)); }

MRObject* attributesForKey(MRObject* self, MRSelector, MRObject* key) {
  return handBack(LVObject_attributesForKey(asClass(self), asString(key)));
}

MRObject* attributesForKeyPath(MRObject* self, MRSelector, MRObject* keyPath) {
  return handBack(LVObject_attributesForKeyPath(self, asString(keyPath)));
}

MRObject* markupTypeForKey(MRObject* self, MRSelector, MRObject* key) {
  return handBack(LVObject_LVMLTypeForKey(self, asString(key)));
}

void encodeWithCoder(MRObject* self, MRSelector, MRObject* coder) { LVObject_encodeWithCoder(self, coder); }

MRObject* initWithCoder(MRObject* self, MRSelector, MRObject* coder) {
  LVObject_initWithCoder(self, coder);
  return self;
}

void encodeWithLVMLWriter(MRObject* self, MRSelector, MRObject* writer) {
  LVObject_encodeWithLVMLWriter(self, writer);
}

}  // namespace

void LVObjectAddFamilyMethods(MRClass* root) {
  root->addClassMethod(MR_SELECTOR("resolveInstanceMethod:"), &resolveInstanceMethod);
  root->addClassMethod(MR_SELECTOR("automaticallyNotifiesObserversForKey:"), &automaticallyNotifiesObserversForKey);
  root->addClassMethod(MR_SELECTOR("properties"), &properties);
  root->addClassMethod(MR_SELECTOR("attributesForKey:"), &attributesForKey);
  root->addMethod(MR_SELECTOR("attributesForKeyPath:"), &attributesForKeyPath);
  root->addMethod(MR_SELECTOR("LVMLTypeForKey:"), &markupTypeForKey);
  root->addMethod(MR_SELECTOR("encodeWithCoder:"), &encodeWithCoder);
  root->addMethod(MR_SELECTOR("initWithCoder:"), &initWithCoder);
  root->addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &encodeWithLVMLWriter);
}
