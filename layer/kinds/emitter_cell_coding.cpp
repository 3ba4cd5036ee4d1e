// What an emitter cell adds to the model objects' generic archiving and
// markup: only the values set on the cell are archived, and the markup
// reader makes a new cell for each element and sets its properties by
// key-value coding.
#include "layer/kinds/emitter_cell.h"
#include "layer/model/coding_hooks.h"
#include "layer/model/object_coding.h"
#include "layer/transaction/transaction.h"
#include "platform/runtime/message.h"

namespace {

bool shouldArchiveImp(MRObject* self, MRSelector, MRObject* key) {
  return static_cast<LVEmitterCell*>(self)->hasValueForKey(dynamic_cast<MRString*>(key));
}

void startElementImp(MRObject* self, MRSelector, MRObject* parser) {
  Ref<MRObject> cell = static_cast<MRClass*>(self)->createInstance();
  if (cell) LVMLParserSetElementValue(parser, cell.get());
}

void parserSetValueImp(MRObject* self, MRSelector, MRObject*, MRObject* value, MRObject* key) {
  if (auto* k = dynamic_cast<MRString*>(key)) self->setValue_forKey(value, k);
}

}  // namespace

bool LVEmitterCell::hasValueForKey(const MRString* key) const {
  if (!key) return false;
  const LVAtom atom = LVInternAtom(key, false);
  return atom && hasValueForAtom(atom);
}

bool LVEmitterCell::hasValueForAtom(LVAtom atom) const {
  struct Search {
    LVAtom atom;
    bool found;
  } search{atom, false};
  LV::TransactionLock lock(LV::Transaction::ensure_exists());
  LVAttrListForeach(
      attr_,
      [](LVAtom a, const void*, _LVValueType, void* info) {
        auto* s = static_cast<Search*>(info);
        if (a == s->atom) s->found = true;
      },
      &search);
  return search.found;
}

void LVEmitterCellAddCodingMethods(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("shouldArchiveValueForKey:"), &shouldArchiveImp);
  cls->addMethod(MR_SELECTOR("LVMLParser:setValue:forKey:"), &parserSetValueImp);
  cls->addClassMethod(MR_SELECTOR("LVMLParserStartElement:"), &startElementImp);
  LVObjectRegisterArchiveTest(reinterpret_cast<MRIMP>(&shouldArchiveImp), [](MRObject* object, LVAtom key, LVArchiveScratch*) {
    return static_cast<LVEmitterCell*>(object)->hasValueForAtom(key);
  });
}
