/*
 * Turns each keyed-coder call into one runtime message that carries the key as a newly made string
 * object. The allowsKeyedCoding query checks that the method exists before sending; the other
 * calls share one helper that treats the method as required.
 */
#include "image/api/jx_coder.h"

#include "platform/razador/string.h"
#include "platform/runtime/message.h"

namespace {

// R is named at the call and A is deduced, so the argument types at the call site set the types
// sent. That is why callers cast the key to MRObject* and pass int32_t or float values
// unconverted.
template <class R, class... A>
R send(MRObject* coder, MRSelector sel, A... args) {
  return MRSendRequired<R>(coder, sel, "the coder", args...);
}

// The temporary Ref lives to the end of the caller's full expression, so the raw pointer taken
// from it stays valid during the send.
Ref<MRString> S(const char* key) { return MRString::stringWithUTF8String(key); }

}  // namespace

bool JXCoderAllowsKeyedCoding(MRObject* coder) {
  MRSelector sel = MR_SELECTOR("allowsKeyedCoding");
  return coder && coder->respondsToSelector(sel) && MRSend<bool>(coder, sel);
}

bool JXCoderContainsValue(MRObject* coder, const char* key) {
  return send<bool>(coder, MR_SELECTOR("containsValueForKey:"), static_cast<MRObject*>(S(key).get()));
}

void JXCoderEncodeInt(MRObject* coder, int32_t value, const char* key) {
  send<void>(coder, MR_SELECTOR("encodeInt:forKey:"), value, static_cast<MRObject*>(S(key).get()));
}

void JXCoderEncodeFloat(MRObject* coder, float value, const char* key) {
  send<void>(coder, MR_SELECTOR("encodeFloat:forKey:"), value, static_cast<MRObject*>(S(key).get()));
}

void JXCoderEncodeRect(MRObject* coder, DXRect value, const char* key) {
  send<void>(coder, MR_SELECTOR("encodeRect:forKey:"), value, static_cast<MRObject*>(S(key).get()));
}

int32_t JXCoderDecodeInt(MRObject* coder, const char* key) {
  return send<int32_t>(coder, MR_SELECTOR("decodeIntForKey:"), static_cast<MRObject*>(S(key).get()));
}

float JXCoderDecodeFloat(MRObject* coder, const char* key) {
  return send<float>(coder, MR_SELECTOR("decodeFloatForKey:"), static_cast<MRObject*>(S(key).get()));
}

DXRect JXCoderDecodeRect(MRObject* coder, const char* key) {
  return send<DXRect>(coder, MR_SELECTOR("decodeRectForKey:"), static_cast<MRObject*>(S(key).get()));
}
