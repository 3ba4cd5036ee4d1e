// The coder additions of the keyed archiver and unarchiver through which
// the layer model's coding goes: values are archived through their coding
// proxies and decoded back from them.
#include <cstdlib>
#include <string>

#include "markup/coding_proxies.h"
#include "platform/razador/keyed_archiver.h"
#include "platform/razador/log.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"
#include "toolkit/value_string.h"

// Archives the object under the key, through a proxy where LVCodingCreateProxy supplies one. A
// coder that is not a keyed archiver gets nothing written and no error is raised.
void LVCoderEncodeObjectForKey(MRObject* coder, MRObject* object, const MRString* key, bool conditional) {
  auto* archiver = dynamic_cast<MRKeyedArchiver*>(coder);
  if (!archiver) return;
  Ref<MRObject> proxy = LVCodingCreateProxy(object);
  // No proxy means the object is archived as itself. The Ref above keeps a proxy alive until the
  // encode call has returned.
  MRObject* archived = proxy ? proxy.get() : object;
  if (conditional) {
    archiver->encodeConditionalObject_forKey(archived, key);
  } else {
    archiver->encodeObject_forKey(archived, key);
  }
}

Ref<MRObject> LVCoderDecodeObjectForKey(MRObject* coder, const MRString* key) {
  auto* unarchiver = dynamic_cast<MRKeyedUnarchiver*>(coder);
  if (!unarchiver) return nullptr;
  try {
    Ref<MRObject> object = unarchiver->decodeObjectForKey(key);
    // The Ref to return is made before the local object lets go of the proxy, so the value is held
    // throughout.
    if (auto* proxy = dynamic_cast<LVCodingProxy*>(object.get())) return Ref<MRObject>(proxy->decodedObject());
    return object;
  } catch (const MRException& e) {
    // An exception of the runtime's type ends here: it is logged and the key reads as null, the
    // same result as for a coder of the wrong class.
    MRLog("%s: ignoring exception %@", "-[MRCoder(LVCoderAdditions) LV_decodeObjectForKey:]", e.description().get());
    return nullptr;
  }
}

void LVCoderEncodeFloatArray(MRObject* coder, const double* values, size_t count, const MRString* key) {
  auto* archiver = dynamic_cast<MRKeyedArchiver*>(coder);
  if (!archiver) return;
  // The whole array becomes one string under one key. If no string could be made, the key is left
  // out.
  Ref<MRString> text = LVCreateStringWithDoubleArray(values, count, 1e-6);
  if (text) archiver->encodeObject_forKey(text.get(), key);
}

bool LVCoderDecodeFloatArray(MRObject* coder, double* values, size_t count, const MRString* key) {
  auto* unarchiver = dynamic_cast<MRKeyedUnarchiver*>(coder);
  if (!unarchiver) return false;
  Ref<MRObject> object = unarchiver->decodeObjectForKey(key);
  auto* text = dynamic_cast<MRString*>(object.get());
  // On this and the earlier false return, values has not been written.
  if (!text) return false;
  const std::string s = text->utf8();
  const char* p = s.c_str();
  for (size_t i = 0; i < count; ++i) {
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // strtod leaves end at p when it finds no number. Since p then stays put, every later slot
    // becomes 0 too: the text "0.5 2" read with a count of 4 gives 0.5, 2, 0, 0, and the result is
    // still true.
    if (end == p) {
      values[i] = 0;
      continue;
    }
    values[i] = v;
    p = end;
  }
  return true;
}

namespace {

void encodeModelObject(MRObject* self, MRSelector, MRObject* object, MRObject* key, bool conditional) {
  LVCoderEncodeObjectForKey(self, object, dynamic_cast<MRString*>(key), conditional);
}

MRObject* decodeModelObject(MRObject* self, MRSelector, MRObject* key) {
  Ref<MRObject> object = LVCoderDecodeObjectForKey(self, dynamic_cast<MRString*>(key));
  // leak gives up the Ref's count without releasing it and autorelease balances that later, so the
  // sender of the message receives an object it does not own.
  return object ? object.leak()->autorelease() : nullptr;
}

void encodeFloatArray(MRObject* self, MRSelector, const double* values, size_t count, MRObject* key) {
  LVCoderEncodeFloatArray(self, values, count, dynamic_cast<MRString*>(key));
}

bool decodeFloatArray(MRObject* self, MRSelector, double* values, size_t count, MRObject* key) {
  return LVCoderDecodeFloatArray(self, values, count, dynamic_cast<MRString*>(key));
}

}  // namespace

// Added once; a coder that already answers the methods (a program's own
// additions) keeps them.
void LVInstallCoderAdditions() {
  // The static's initialiser runs once however often this is called, so the methods are added a
  // single time.
  static const bool installed = [] {
    MRClass* archiver = MRKeyedArchiver::classRecord();
    MRClass* unarchiver = MRKeyedUnarchiver::classRecord();
    archiver->addMethod(MR_SELECTOR("LV_encodeObject:forKey:conditional:"), &encodeModelObject);
    archiver->addMethod(MR_SELECTOR("LV_encodeDXFloatArray:count:forKey:"), &encodeFloatArray);
    unarchiver->addMethod(MR_SELECTOR("LV_decodeObjectForKey:"), &decodeModelObject);
    unarchiver->addMethod(MR_SELECTOR("LV_decodeDXFloatArray:count:forKey:"), &decodeFloatArray);
    return true;
  }();
  (void)installed;
}
