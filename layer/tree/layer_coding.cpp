#include "layer/tree/layer_coding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "helvin/LVAtom.h"
#include "layer/animation/animation.h"
#include "layer/animation/layer_animation.h"
#include "layer/model/coding_hooks.h"
#include "layer/model/object_attributes.h"
#include "layer/model/object_coding.h"
#include "layer/tree/layer.h"
#include "layer/tree/layer_state.h"
#include "layer/transaction/transaction.h"
#include "platform/razador/array.h"
#include "platform/runtime/message.h"
#include "server/backing_store/backing_store.h"

bool LVEncodeBackingStores = false;

namespace {

thread_local bool tArchivingBackingStores = false;

const char kAnimationsKey[] = "LVLayerAnimations";
const char kAnimationKeysKey[] = "LVLayerAnimationKeys";

// Keys archived only once a setter stored them.
struct SetterKey {
  const char* name;
  LVStateBit bit;
};
const SetterKey kSetterKeys[] = {
    {"position", lv_state::kSetPosition},
    {"bounds", lv_state::kSetBounds},
    {"delegate", lv_state::kSetDelegate},
    {"contentsGravity", lv_state::kSetContentsGravity},
    {"edgeAntialiasingMask", lv_state::kSetEdgeAntialiasingMask},
    {"autoresizingMask", lv_state::kSetAutoresizingMask},
    {"hidden", lv_state::kSetHidden},
    {"opaque", lv_state::kSetOpaque},
    {"needsDisplayOnBoundsChange", lv_state::kSetNeedsDisplayOnBoundsChange},
    {"needsLayoutOnGeometryChange", lv_state::kSetNeedsLayoutOnGeometryChange},
    {"masksToBounds", lv_state::kSetMasksToBounds},
    {"clearsContext", lv_state::kSetClearsContext},
    {"geometryFlipped", lv_state::kSetGeometryFlipped},
    {"sortsSublayers", lv_state::kSetSortsSublayers},
    {"canDrawConcurrently", lv_state::kSetCanDrawConcurrently},
};

LVLayer* asLayer(MRObject* o) { return static_cast<LVLayer*>(o); }

// The entries worth keeping: live, and not removed when they finish.
void archivedAnimations(LVLayer* layer, std::vector<MRObject*>* animations, std::vector<MRObject*>* keys) {
  if (!layer->ivars.animations) return;
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  for (_LVLayerAnimation* e = LVLayerGetAnimations(layer); e; e = e->next) {
    if (e->flags & (kLVEntryRemoved | kLVEntrySuperseded)) continue;
    if (!e->animation || e->animation->isRemovedOnCompletion() || !e->key) continue;
    e->animation->retain();
    e->key->retain();
    animations->push_back(e->animation);
    keys->push_back(e->key);
  }
}

void releaseAll(std::vector<MRObject*>& objects) {
  for (MRObject* o : objects) o->release();
}

bool shouldArchiveImp(MRObject* self, MRSelector, MRObject* key) {
  return LVLayerShouldArchiveValueForKey(asLayer(self), dynamic_cast<MRString*>(key));
}

void encodeImp(MRObject* self, MRSelector, MRObject* coder) {
  LVObject_encodeWithCoder(self, coder);
  std::vector<MRObject*> animations, keys;
  archivedAnimations(asLayer(self), &animations, &keys);
  if (animations.empty()) return;
  Ref<MRArray> a = MRArray::arrayWithObjects(animations.data(), animations.size());
  Ref<MRArray> k = MRArray::arrayWithObjects(keys.data(), keys.size());
  releaseAll(animations);
  releaseAll(keys);
  LVCoderEncodeObject(coder, a.get(), MRSTR(kAnimationsKey).get());
  LVCoderEncodeObject(coder, k.get(), MRSTR(kAnimationKeysKey).get());
}

MRObject* initWithCoderImp(MRObject* self, MRSelector, MRObject* coder) {
  LVObject_initWithCoder(self, coder);
  Ref<MRObject> a = LVCoderDecodeObject(coder, MRSTR(kAnimationsKey).get());
  Ref<MRObject> k = LVCoderDecodeObject(coder, MRSTR(kAnimationKeysKey).get());
  auto* animations = dynamic_cast<MRArray*>(a.get());
  auto* keys = dynamic_cast<MRArray*>(k.get());
  if (!animations || !keys || animations->count() != keys->count()) return self;
  // The archive is outside input: only animations under string keys are
  // restored, and an array holding anything else restores none.
  for (size_t i = 0; i < animations->count(); ++i) {
    if (!dynamic_cast<LVAnimation*>(animations->objectAtIndex(i)) || !dynamic_cast<MRString*>(keys->objectAtIndex(i))) {
      return self;
    }
  }
  for (size_t i = 0; i < animations->count(); ++i) {
    asLayer(self)->addAnimation_forKey(static_cast<LVAnimation*>(animations->objectAtIndex(i)),
                                       static_cast<MRString*>(keys->objectAtIndex(i)));
  }
  return self;
}

MRObject* markupTypeImp(MRObject* self, MRSelector, MRObject* key) {
  auto* k = dynamic_cast<MRString*>(key);
  static MRString* const dictionary = MRString::stringWithUTF8String("MRDictionary").leak();
  if (k && k->utf8() == "animations") return dictionary;
  Ref<MRString> type = LVObject_LVMLTypeForKey(self, k);
  return type ? static_cast<MRObject*>(type.leak())->autorelease() : nullptr;
}

void parserSetValueImp(MRObject* self, MRSelector, MRObject*, MRObject* value, MRObject* key) {
  auto* k = dynamic_cast<MRString*>(key);
  if (!k) return;
  if (k->utf8() == "animations") {
    auto* d = dynamic_cast<MRDictionary*>(value);
    if (!d) return;
    Ref<MRArray> keys = d->allKeys()->sortedArrayUsingCompare();
    for (MRObject* entryKey : *keys) {
      auto* animation = dynamic_cast<LVAnimation*>(d->objectForKey(entryKey));
      auto* name = dynamic_cast<MRString*>(entryKey);
      if (animation && name) asLayer(self)->addAnimation_forKey(animation, name);
    }
    return;
  }
  self->setValue_forKey(value, k);
}

void encodeMarkupImp(MRObject* self, MRSelector, MRObject* writer) {
  // A layer's valueForKey is the model's own.
  LVObject_encodeWithLVMLWriter(self, writer, true);
  std::vector<MRObject*> animations, keys;
  archivedAnimations(asLayer(self), &animations, &keys);
  if (animations.empty()) return;
  LVMLWriterBeginPropertyElement(writer, MRSTR("animations").get());
  MRSendRequired<void>(writer, MR_SELECTOR("beginElement:"), "the markup writer", uint32_t{1});
  for (size_t i = 0; i < animations.size(); ++i) {
    LVMLWriterBeginPropertyElement(writer, static_cast<MRString*>(keys[i]));
    LVMLWriterEncodeObject(writer, animations[i]);
    LVMLWriterEndElement(writer);
  }
  LVMLWriterEndElement(writer);
  LVMLWriterEndElement(writer);
  releaseAll(animations);
  releaseAll(keys);
}

void startElementImp(MRObject* self, MRSelector, MRObject* parser) {
  Ref<MRObject> layer = static_cast<MRClass*>(self)->createInstance();
  if (layer) LVMLParserSetElementValue(parser, layer.get());
}

void endElementImp(MRObject*, MRSelector, MRObject* parser) {
  auto* layer = dynamic_cast<LVLayer*>(MRSend<MRObject*>(parser, MR_SELECTOR("elementValue")));
  if (layer && layer->needsDisplayOnBoundsChange()) layer->setNeedsDisplay();
}

MRObject* debugDescriptionImp(MRObject* self, MRSelector) {
  return static_cast<MRObject*>(LVLayerDebugDescription(asLayer(self)).leak())->autorelease();
}

MRObject* attributesImp(MRObject*, MRSelector) { return LVLayerAttributes(); }

}  // namespace

bool LVEncodingBackingStores() { return LVEncodeBackingStores || tArchivingBackingStores; }

LVEncodeBackingStoresScope::LVEncodeBackingStoresScope() : previous_(tArchivingBackingStores) {
  tArchivingBackingStores = true;
}

LVEncodeBackingStoresScope::~LVEncodeBackingStoresScope() { tArchivingBackingStores = previous_; }

namespace {

// The keys with rules of their own, by atom (made once): 1 + the index of
// a setter key, or one of the rules below; 0 for the keys archived when a
// value is stored.
enum : uint8_t { kRuleStored = 0, kRuleContents = 100, kRuleMask, kRuleSublayers, kRuleSizeRequisition };

struct KeyRules {
  std::vector<uint8_t> byAtom;
  uint8_t operator()(LVAtom atom) const { return atom < byAtom.size() ? byAtom[atom] : uint8_t{kRuleStored}; }
};

const KeyRules& keyRules() {
  static const KeyRules rules = [] {
    KeyRules r;
    auto add = [&r](const char* name, uint8_t rule) {
      const LVAtom atom = LVInternAtomWithCString(name, true);
      if (atom >= r.byAtom.size()) r.byAtom.resize(size_t(atom) + 1, kRuleStored);
      r.byAtom[atom] = rule;
    };
    for (size_t i = 0; i < sizeof kSetterKeys / sizeof kSetterKeys[0]; ++i) add(kSetterKeys[i].name, uint8_t(1 + i));
    add("contents", kRuleContents);
    add("mask", kRuleMask);
    add("sublayers", kRuleSublayers);
    add("sizeRequisition", kRuleSizeRequisition);
    return r;
  }();
  return rules;
}

}  // namespace

bool LVLayerShouldArchiveValueForKey(LVLayer* layer, const MRString* key) {
  if (!layer || !key) return false;
  return LVLayerShouldArchiveAtom(layer, LVInternAtom(key, true));
}

namespace {

// The answer of a key's own rule; for the keys archived when a value is
// stored, false with *stored set.
bool answerOfRule(LVLayer* layer, const _LVLayerState* state, uint8_t rule, bool* stored) {
  *stored = false;
  switch (rule) {
    case kRuleStored:
      *stored = true;
      return false;
    case kRuleContents: {
      if (!lv_state::get(state, lv_state::kSetContents)) return false;
      MRObject* contents = layer->contents();
      return LVEncodingBackingStores() || !contents || !LVBackingStoreIsBackingStore(contents);
    }
    case kRuleMask:
      return layer->mask() != nullptr;
    case kRuleSublayers:
      return layer->sublayers() != nullptr;
    case kRuleSizeRequisition:
      return false;
    default:
      return lv_state::get(state, kSetterKeys[rule - 1].bit);
  }
}

// The atoms of the layer's stored attributes, appended to *atoms.
void storedAtoms(LVLayer* layer, std::vector<LVAtom>* atoms) {
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  LVAttrListForeach(
      LVLayerGetState(layer)->attributes,
      [](LVAtom a, const void*, _LVValueType, void* info) { static_cast<std::vector<LVAtom>*>(info)->push_back(a); },
      atoms);
}

}  // namespace

bool LVLayerShouldArchiveAtom(LVLayer* layer, LVAtom atom, LVArchiveScratch* scratch) {
  bool stored = false;
  const bool answer = answerOfRule(layer, LVLayerGetState(layer), keyRules()(atom), &stored);
  if (!stored) return answer;
  if (scratch) {
    if (!scratch->filled) {
      storedAtoms(layer, &scratch->atoms);
      scratch->filled = true;
    }
    return std::find(scratch->atoms.begin(), scratch->atoms.end(), atom) != scratch->atoms.end();
  }
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  struct Search {
    LVAtom atom;
    bool found;
  } search{atom, false};
  LVAttrListForeach(
      LVLayerGetState(layer)->attributes,
      [](LVAtom a, const void*, _LVValueType, void* info) {
        auto* s = static_cast<Search*>(info);
        if (a == s->atom) s->found = true;
      },
      &search);
  return search.found;
}

namespace {

// What a key list asks of every layer, worked out once per list: where
// each key with a rule of its own stands, and where each key archived when
// a value is stored stands, by atom.
struct KeyListRules {
  std::vector<LVAtom> keys;
  std::vector<std::pair<uint32_t, uint8_t>> ruled;  // index, rule (other than a setter's)
  struct SetterRule {
    uint32_t index;
    LVStateBit bit;  // set once the key's setter ran
  };
  std::vector<SetterRule> setters;
  std::vector<uint32_t> storedIndex;  // by atom: 1 + the first index, or 0
  std::vector<uint32_t> nextSame;  // by index: 1 + the next index of the key, or 0
};

const KeyListRules& keyListRules(const LVAtom* keys, size_t count) {
  // Callers ask with the same few lists over and over (one per class):
  // the last one is kept, and known by its contents.
  thread_local KeyListRules last;
  if (last.keys.size() == count && std::equal(keys, keys + count, last.keys.begin())) return last;
  const KeyRules& rules = keyRules();
  last.keys.assign(keys, keys + count);
  last.ruled.clear();
  last.setters.clear();
  last.storedIndex.clear();
  last.nextSame.assign(count, 0);
  for (size_t i = count; i-- > 0;) {
    const uint8_t rule = rules(keys[i]);
    if (rule != kRuleStored && rule < kRuleContents) {
      last.setters.push_back({uint32_t(i), kSetterKeys[rule - 1].bit});
      continue;
    }
    if (rule != kRuleStored) {
      last.ruled.emplace_back(uint32_t(i), rule);
      continue;
    }
    if (keys[i] >= last.storedIndex.size()) last.storedIndex.resize(size_t(keys[i]) + 1, 0);
    last.nextSame[i] = last.storedIndex[keys[i]];
    last.storedIndex[keys[i]] = uint32_t(i + 1);
  }
  return last;
}

}  // namespace

void LVLayerSelectArchivedAtoms(LVLayer* layer, const LVAtom* keys, size_t count, uint8_t* wanted) {
  const KeyListRules& list = keyListRules(keys, count);
  const _LVLayerState* state = LVLayerGetState(layer);
  std::fill(wanted, wanted + count, uint8_t{0});
  for (const KeyListRules::SetterRule& r : list.setters) wanted[r.index] = lv_state::get(state, r.bit);
  for (const auto& [index, rule] : list.ruled) {
    bool byStore = false;
    wanted[index] = answerOfRule(layer, state, rule, &byStore);
  }
  // The keys archived when a value is stored: the layer's stored
  // attributes, found in the list by atom as the attributes are walked (a
  // key listed twice answers at each place).
  if (list.storedIndex.empty()) return;
  struct Marking {
    const KeyListRules* list;
    uint8_t* wanted;
  } marking{&list, wanted};
  LV::Transaction* t = LV::Transaction::ensure();
  LV::TransactionLock lock(t);
  LVAttrListForeach(
      LVLayerGetState(layer)->attributes,
      [](LVAtom atom, const void*, _LVValueType, void* info) {
        const Marking& m = *static_cast<const Marking*>(info);
        if (atom >= m.list->storedIndex.size()) return;
        for (uint32_t at = m.list->storedIndex[atom]; at; at = m.list->nextSame[at - 1]) m.wanted[at - 1] = 1;
      },
      &marking);
}

Ref<MRString> LVLayerDebugDescription(LVLayer* layer) {
  Ref<MRMutableString> s = MRMutableString::string();
  s->appendFormat("<%s:%p; ", MRStringFromClass(layer->isa()), static_cast<void*>(layer));
  const DXPoint p = layer->position();
  const DXRect b = layer->bounds();
  s->appendFormat("position = DXPoint (%g %g); ", p.x, p.y);
  s->appendFormat("bounds = DXRect (%g %g; %g %g); ", b.origin.x, b.origin.y, b.size.width, b.size.height);
  if (MRObject* d = layer->delegate()) s->appendFormat("delegate = %@; ", d);
  if (MRObject* c = layer->contents()) s->appendFormat("contents = %@; ", c);
  if (layer->isHidden()) s->appendUTF8String("hidden = YES; ");
  if (layer->isOpaque()) s->appendUTF8String("opaque = YES; ");
  if (layer->needsDisplayOnBoundsChange()) s->appendUTF8String("needsDisplayOnBoundsChange = YES; ");
  if (!layer->needsLayoutOnGeometryChange()) s->appendUTF8String("needsLayoutOnGeometryChange = NO; ");
  if (layer->masksToBounds()) s->appendUTF8String("masksToBounds = YES; ");
  if (!layer->clearsContext()) s->appendUTF8String("clearsContext = NO; ");
  if (layer->isGeometryFlipped()) s->appendUTF8String("geometryFlipped = YES; ");
  if (!layer->sortsSublayers()) s->appendUTF8String("sortsSublayers = NO; ");
  if (layer->canDrawConcurrently()) s->appendUTF8String("canDrawConcurrently = YES; ");
  {
    LV::Transaction* t = LV::Transaction::ensure();
    LV::TransactionLock lock(t);
    LVAttrListAppendDescription(LVLayerGetState(layer)->attributes, s.get());
  }
  s->appendUTF8String(">");
  return Ref<MRString>(s.get());
}

void LVLayerAddCodingMethods(MRClass* cls) {
  // These replace the generic model-object methods of the same names.
  cls->replaceMethod(MR_SELECTOR("shouldArchiveValueForKey:"), &shouldArchiveImp);
  cls->replaceMethod(MR_SELECTOR("encodeWithCoder:"), &encodeImp);
  cls->replaceMethod(MR_SELECTOR("initWithCoder:"), &initWithCoderImp);
  cls->replaceMethod(MR_SELECTOR("LVMLTypeForKey:"), &markupTypeImp);
  cls->replaceMethod(MR_SELECTOR("LVMLParser:setValue:forKey:"), &parserSetValueImp);
  cls->replaceMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &encodeMarkupImp);
  cls->replaceMethod(MR_SELECTOR("debugDescription"), &debugDescriptionImp);
  cls->metaclass()->replaceMethod(MR_SELECTOR("LVMLParserStartElement:"), &startElementImp);
  cls->metaclass()->replaceMethod(MR_SELECTOR("LVMLParserEndElement:"), &endElementImp);
  cls->metaclass()->replaceMethod(MR_SELECTOR("LV_attributes"), &attributesImp);
  LVObjectRegisterArchiveTest(
      reinterpret_cast<MRIMP>(&shouldArchiveImp),
      [](MRObject* object, LVAtom key, LVArchiveScratch* scratch) {
        return LVLayerShouldArchiveAtom(asLayer(object), key, scratch);
      },
      [](MRObject* object, const LVAtom* keys, size_t count, uint8_t* wanted) {
        LVLayerSelectArchivedAtoms(asLayer(object), keys, count, wanted);
      });
}
