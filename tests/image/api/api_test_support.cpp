/*
 * Implements the keyed coder as free functions registered under the selectors that coding objects
 * send. Encoders store a tagged entry in the object's map under the key's UTF-8 text, and decoders
 * look the same text up again. Encoding a key twice keeps the later value.
 */
#include "tests/image/api/api_test_support.h"

#include "platform/runtime/message.h"

namespace {

// The cast is unchecked, so these functions must be reached only through a TestKeyedCoder
// receiver.
TestKeyedCoder* coder(MRObject* self) { return static_cast<TestKeyedCoder*>(self); }
std::string key(MRObject* k) { return static_cast<MRString*>(k)->UTF8String(); }

const TestKeyedCoder::Entry* find(MRObject* self, MRObject* k) {
  auto it = coder(self)->values.find(key(k));
  return it == coder(self)->values.end() ? nullptr : &it->second;
}

bool allows(MRObject* self, MRSelector) { return coder(self)->keyed; }
bool contains(MRObject* self, MRSelector, MRObject* k) { return find(self, k) != nullptr; }
void encode_int(MRObject* self, MRSelector, int32_t v, MRObject* k) { coder(self)->values[key(k)] = {'i', double(v), {}}; }
void encode_float(MRObject* self, MRSelector, float v, MRObject* k) { coder(self)->values[key(k)] = {'f', v, {}}; }
void encode_rect(MRObject* self, MRSelector, DXRect v, MRObject* k) { coder(self)->values[key(k)] = {'r', 0, v}; }
// A missing key decodes as 0, just like a stored 0; containsValueForKey: tells them apart. The
// entry's kind is not consulted, so a float 2.5 read as an int gives 2.
int32_t decode_int(MRObject* self, MRSelector, MRObject* k) {
  const auto* e = find(self, k);
  return e ? static_cast<int32_t>(e->number) : 0;
}
float decode_float(MRObject* self, MRSelector, MRObject* k) {
  const auto* e = find(self, k);
  return e ? static_cast<float>(e->number) : 0.0f;
}
DXRect decode_rect(MRObject* self, MRSelector, MRObject* k) {
  const auto* e = find(self, k);
  return e ? e->rect : DXRect{};
}

}  // namespace

// Each function's parameters must match what senders of its selector pass.
MR_DEFINE_CLASS(TestKeyedCoder, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("allowsKeyedCoding"), &allows);
  cls->addMethod(MR_SELECTOR("containsValueForKey:"), &contains);
  cls->addMethod(MR_SELECTOR("encodeInt:forKey:"), &encode_int);
  cls->addMethod(MR_SELECTOR("encodeFloat:forKey:"), &encode_float);
  cls->addMethod(MR_SELECTOR("encodeRect:forKey:"), &encode_rect);
  cls->addMethod(MR_SELECTOR("decodeIntForKey:"), &decode_int);
  cls->addMethod(MR_SELECTOR("decodeFloatForKey:"), &decode_float);
  cls->addMethod(MR_SELECTOR("decodeRectForKey:"), &decode_rect);
})
