// Timing and value functions in keyed archives and in markup. A timing
// function archives its four control values and comes back as the shared
// built-in curve when they match one; in markup a built-in curve is its
// name and any other the four values. A value function archives and writes
// its name and comes back as the shared function of that name.

#include "layer/animation/function_coding.h"

#include "layer/animation/timing_function.h"
#include "layer/animation/value_function.h"
#include "layer/model/coding_hooks.h"
#include "platform/runtime/message.h"
#include "toolkit/value_string.h"

namespace {

const char* const kPointKeys[4] = {"c1x", "c1y", "c2x", "c2y"};
const char kIndexKey[] = "index";
const char kValueFunctionNameKey[] = "LVValueFunctionName";

MRObject* handBack(Ref<MRString> s) { return s ? static_cast<MRObject*>(s.leak())->autorelease() : nullptr; }

void timingEncode(MRObject* self, MRSelector, MRObject* coder) {
  static_cast<LVMediaTimingFunction*>(self)->encodeWithCoder(coder);
}
MRObject* timingInit(MRObject* self, MRSelector, MRObject* coder) {
  return static_cast<LVMediaTimingFunction*>(self)->initWithCoder(coder);
}

// An archive of a built-in curve gives the shared curve of its index, or
// of its values; values that match no built-in curve give nil.
MRObject* builtinInit(MRObject* self, MRSelector, MRObject* coder) {
  Ref<MRString> index = MRSTR(kIndexKey);
  if (LVCoderContainsValue(coder, index.get())) {
    const int32_t i = LVCoderDecodeInt(coder, index.get());
    return i >= 0 ? LVMediaTimingFunctionBuiltin::builtin(unsigned(i)) : nullptr;
  }
  MRObject* f = static_cast<LVMediaTimingFunction*>(self)->initWithCoder(coder);
  return f == self ? nullptr : f;
}

MRObject* timingMarkupType(MRObject*, MRSelector) { return handBack(MRSTR("LVMediaTimingFunction")); }

// The four values as text, "0.42 0 0.58 1".
void timingWriteMarkup(MRObject* self, MRSelector, MRObject* writer) {
  double points[4];
  static_cast<LVMediaTimingFunction*>(self)->getPoints(points);
  if (Ref<MRString> text = LVCreateStringWithDoubleArray(points, 4, 0.0001)) LVMLWriterSetElementContent(writer, text.get());
}

// A built-in curve by its name.
void builtinWriteMarkup(MRObject* self, MRSelector, MRObject* writer) {
  LVMLWriterSetElementContent(writer, static_cast<LVMediaTimingFunctionBuiltin*>(self)->description().get());
}

void valueEncode(MRObject* self, MRSelector, MRObject* coder) {
  Ref<MRString> name = static_cast<LVValueFunction*>(self)->name();
  LVCoderEncodeObject(coder, name.get(), MRSTR(kValueFunctionNameKey).get());
}
MRObject* valueInit(MRObject*, MRSelector, MRObject* coder) {
  Ref<MRObject> name = LVCoderDecodeObject(coder, MRSTR(kValueFunctionNameKey).get());
  auto* text = dynamic_cast<MRString*>(name.get());
  return text ? LVValueFunction::functionWithName(text) : nullptr;
}
void valueWriteMarkup(MRObject* self, MRSelector, MRObject* writer) {
  if (Ref<MRString> name = static_cast<LVValueFunction*>(self)->name())
    LVMLWriterSetElementAttribute(writer, name.get(), MRSTR("name").get());
}

}  // namespace

void LVTimingFunctionAddCoding(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &timingEncode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &timingInit);
  cls->addMethod(MR_SELECTOR("LVMLType"), &timingMarkupType);
  cls->addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &timingWriteMarkup);
}

void LVTimingFunctionBuiltinAddCoding(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &builtinInit);
  cls->addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &builtinWriteMarkup);
}

void LVValueFunctionAddCoding(MRClass* cls) {
  cls->addMethod(MR_SELECTOR("encodeWithCoder:"), &valueEncode);
  cls->addMethod(MR_SELECTOR("initWithCoder:"), &valueInit);
  cls->addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &valueWriteMarkup);
}

void LVMediaTimingFunction::encodeWithCoder(MRObject* coder) const {
  const float values[4] = {c1x_, c1y_, c2x_, c2y_};
  for (int i = 0; i < 4; ++i) LVCoderEncodeFloat(coder, values[i], MRSTR(kPointKeys[i]).get());
}

MRObject* LVMediaTimingFunction::initWithCoder(MRObject* coder) {
  float v[4];
  for (int i = 0; i < 4; ++i) v[i] = LVCoderDecodeFloat(coder, MRSTR(kPointKeys[i]).get());
  Ref<LVMediaTimingFunction> f = functionWithControlPoints(v[0], v[1], v[2], v[3]);
  // A built-in curve is the shared instance, which lives for the process.
  if (dynamic_cast<LVMediaTimingFunctionBuiltin*>(f.get())) return f.get();
  c1x_ = v[0], c1y_ = v[1], c2x_ = v[2], c2y_ = v[3];
  return this;
}
