/*
 * Gives the root class fallback answers to the class-level hooks and keeps the hooks' selectors in
 * one place. The fallbacks are class methods added to MRObject by a category, so a class that
 * implements no hook of its own inherits them. classDefaultValueForKey installs the category
 * before it sends its message.
 */
#include "layer/model/object_hooks.h"

#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/message.h"

namespace {

// The root has no generic accessors: its properties get none bound.
void* rootAccessorForType(MRObject*, MRSelector, int) { return nullptr; }
// Classes outside the model families notify observers automatically.
bool rootAutomaticallyNotifiesObservers(MRObject*, MRSelector, const MRClass*) { return true; }
// And have no defaults of their own.
MRObject* rootDefaultValueForKey(MRObject*, MRSelector, MRObject*) { return nullptr; }

}  // namespace

// These are class methods, so a hook is sent to the class and not to an instance; a subclass's own
// method takes precedence over the one added here.
MR_DEFINE_CATEGORY(MRObject, LVObjectHooks, [](MRCategoryBuilder& c) {
  c.addClassMethod(LVObject::setterForTypeSelector(), &rootAccessorForType);
  c.addClassMethod(LVObject::getterForTypeSelector(), &rootAccessorForType);
  c.addClassMethod(LVObject::automaticallyNotifiesObserversSelector(), &rootAutomaticallyNotifiesObservers);
  c.addClassMethod(LVObject::defaultValueForKeySelector(), &rootDefaultValueForKey);
})

namespace LVObject {

MRSelector setterForTypeSelector() { return MR_SELECTOR("LV_setterForType:"); }
MRSelector getterForTypeSelector() { return MR_SELECTOR("LV_getterForType:"); }
MRSelector automaticallyNotifiesObserversSelector() { return MR_SELECTOR("LV_automaticallyNotifiesObservers:"); }
MRSelector defaultValueForKeySelector() { return MR_SELECTOR("defaultValueForKey:"); }
MRSelector needsDisplayForKeySelector() { return MR_SELECTOR("needsDisplayForKey:"); }

MRObject* classDefaultValueForKey(const MRClass* cls, const MRString* key) {
  // Must come before the send: a class without its own defaultValueForKey: depends on the root's
  // method, which answers nil.
  MR_INSTALL_CATEGORY(MRObject, LVObjectHooks);
  return MRSend<MRObject*>(cls, defaultValueForKeySelector(), static_cast<MRObject*>(const_cast<MRString*>(key)));
}

}  // namespace LVObject
