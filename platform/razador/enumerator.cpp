/*
 * Gives the base enumerator a nextObject() that is already at its end, and drains whatever a
 * subclass still hands out into an array.
 */
#include "platform/razador/enumerator.h"

#include "platform/razador/array.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(MREnumerator, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("nextObject"), MRImplementation<&MREnumerator::nextObject>());
})

MRObject* MREnumerator::nextObject() { return nullptr; }

Ref<MRArray> MREnumerator::allObjects() {
  Ref<MRMutableArray> all = MRMutableArray::array();
  while (MRObject* object = nextObject()) all->addObject(object);
  return all;
}
