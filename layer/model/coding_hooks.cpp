/*
 * Turns typed C++ calls into messages to coders, markup writers and markup parsers, so callers
 * need neither selectors nor casts. The calls go through send, with one shortcut: opening an
 * element, encoding an object and closing an element first ask LVMLWriterDirectCalls for a
 * function table and use it when the writer matches. That table pointer is the state the writer
 * calls share; the two model-object coder calls also run the coder installation before their first
 * message.
 */
#include "layer/model/coding_hooks.h"

#include <atomic>

#include "platform/runtime/message.h"

namespace {

// Message arguments travel as mutable MRObject pointers, so the const is dropped here; a null
// string stays null.
MRObject* obj(const MRString* s) { return static_cast<MRObject*>(const_cast<MRString*>(s)); }

// R has to be named by the caller, while A is deduced by value: the float of encodeFloat:forKey:
// is handed on as a float, not widened to double.
template <class R, class... A>
R send(MRObject* receiver, MRSelector sel, const char* what, A... args) {
  return MRSendRequired<R>(receiver, sel, what, args...);
}

// Holds the pointer and no copy, so an installed table has to outlive every later writer call.
std::atomic<const LVMLWriterCalls*> g_writer_calls{nullptr};

}  // namespace

// The release store pairs with the acquire load in LVMLWriterDirectCalls: fields filled in before
// this call are visible to a thread that sees the pointer. A later install replaces the earlier
// table.
void LVMLWriterInstallCalls(const LVMLWriterCalls* calls) { g_writer_calls.store(calls, std::memory_order_release); }

// The class must match exactly. A writer of a subclass gets null and is sent the selectors, so its
// overrides still run. Callers test only the table, not its entries, so beginPropertyElement,
// encodeObject and endElement must be set before installing.
const LVMLWriterCalls* LVMLWriterDirectCalls(const MRObject* writer) {
  const LVMLWriterCalls* calls = g_writer_calls.load(std::memory_order_acquire);
  return calls && writer && writer->isa() == calls->cls ? calls : nullptr;
}

void LVCoderEncodeModelObject(MRObject* coder, MRObject* object, const MRString* key, bool conditional) {
  // A function-local static is initialised once, even with several threads arriving together, and
  // before the send below.
  static const bool installed = (LVInstallCoderAdditions(), true);
  (void)installed;
  send<void>(coder, MR_SELECTOR("LV_encodeObject:forKey:conditional:"), "the coder", object, obj(key), conditional);
}

Ref<MRObject> LVCoderDecodeModelObject(MRObject* coder, const MRString* key) {
  // This static is separate from the encoder's, so a process that both encodes and decodes calls
  // LVInstallCoderAdditions twice; it has to tolerate that.
  static const bool installed = (LVInstallCoderAdditions(), true);
  (void)installed;
  return send<MRObject*>(coder, MR_SELECTOR("LV_decodeObjectForKey:"), "the coder", obj(key));
}

void LVCoderEncodeObject(MRObject* coder, MRObject* object, const MRString* key) {
  send<void>(coder, MR_SELECTOR("encodeObject:forKey:"), "the coder", object, obj(key));
}

Ref<MRObject> LVCoderDecodeObject(MRObject* coder, const MRString* key) {
  return send<MRObject*>(coder, MR_SELECTOR("decodeObjectForKey:"), "the coder", obj(key));
}

void LVCoderEncodeBool(MRObject* coder, bool value, const MRString* key) {
  send<void>(coder, MR_SELECTOR("encodeBool:forKey:"), "the coder", value, obj(key));
}

bool LVCoderContainsValue(MRObject* coder, const MRString* key) {
  return send<bool>(coder, MR_SELECTOR("containsValueForKey:"), "the coder", obj(key));
}

// Does not ask containsValueForKey: first; a caller that must tell an absent key from a stored
// false calls LVCoderContainsValue itself.
bool LVCoderDecodeBool(MRObject* coder, const MRString* key) {
  return send<bool>(coder, MR_SELECTOR("decodeBoolForKey:"), "the coder", obj(key));
}

void LVCoderEncodeInt(MRObject* coder, int32_t value, const MRString* key) {
  send<void>(coder, MR_SELECTOR("encodeInt:forKey:"), "the coder", value, obj(key));
}

// A double argument is narrowed before the coder sees it: 16777217.0 arrives as 16777216.
void LVCoderEncodeFloat(MRObject* coder, float value, const MRString* key) {
  send<void>(coder, MR_SELECTOR("encodeFloat:forKey:"), "the coder", value, obj(key));
}

void LVCoderEncodeDouble(MRObject* coder, double value, const MRString* key) {
  send<void>(coder, MR_SELECTOR("encodeDouble:forKey:"), "the coder", value, obj(key));
}

int32_t LVCoderDecodeInt(MRObject* coder, const MRString* key) {
  return send<int32_t>(coder, MR_SELECTOR("decodeIntForKey:"), "the coder", obj(key));
}

float LVCoderDecodeFloat(MRObject* coder, const MRString* key) {
  return send<float>(coder, MR_SELECTOR("decodeFloatForKey:"), "the coder", obj(key));
}

double LVCoderDecodeDouble(MRObject* coder, const MRString* key) {
  return send<double>(coder, MR_SELECTOR("decodeDoubleForKey:"), "the coder", obj(key));
}

void LVMLWriterBeginPropertyElement(MRObject* writer, const MRString* key) {
  // Returning here keeps the element from being opened a second time by the message below.
  if (const LVMLWriterCalls* calls = LVMLWriterDirectCalls(writer)) return calls->beginPropertyElement(writer, key);
  send<void>(writer, MR_SELECTOR("beginPropertyElement:"), "the markup writer", obj(key));
}

void LVMLWriterEncodeObject(MRObject* writer, MRObject* object) {
  if (const LVMLWriterCalls* calls = LVMLWriterDirectCalls(writer)) return calls->encodeObject(writer, object);
  send<void>(writer, MR_SELECTOR("encodeObject:"), "the markup writer", object);
}

// Looks the table up afresh, so an install between begin and end can send the two by different
// routes; both must work on the same writer state.
void LVMLWriterEndElement(MRObject* writer) {
  if (const LVMLWriterCalls* calls = LVMLWriterDirectCalls(writer)) return calls->endElement(writer);
  send<void>(writer, MR_SELECTOR("endElement"), "the markup writer");
}

void LVMLWriterSetElementAttribute(MRObject* writer, const MRString* value, const MRString* key) {
  send<void>(writer, MR_SELECTOR("setElementAttribute:forKey:"), "the markup writer", obj(value), obj(key));
}

void LVMLWriterSetElementContent(MRObject* writer, const MRString* text) {
  send<void>(writer, MR_SELECTOR("setElementContent:"), "the markup writer", obj(text));
}

Ref<MRString> LVMLWriterURLStringForResource(MRObject* writer, MRObject* resource) {
  MRObject* url = send<MRObject*>(writer, MR_SELECTOR("URLStringForResource:"), "the markup writer", resource);
  // A nil answer or an object that is not a string becomes a null Ref.
  return Ref<MRString>(dynamic_cast<MRString*>(url));
}

// An attribute value that is not a string reads the same as a missing one.
Ref<MRString> LVMLParserAttribute(MRObject* parser, const MRString* key, bool remove) {
  MRObject* value = send<MRObject*>(parser, MR_SELECTOR("attributeForKey:remove:"), "the markup parser", obj(key), remove);
  return Ref<MRString>(dynamic_cast<MRString*>(value));
}

void LVMLParserSetElementValue(MRObject* parser, MRObject* value) {
  send<void>(parser, MR_SELECTOR("setElementValue:"), "the markup parser", value);
}

// Returns whenever the parser's method does, so the caller has to leave its own parsing path after
// reporting.
void LVMLParserError(MRObject* parser, const MRString* message) {
  send<void>(parser, MR_SELECTOR("parserError:"), "the markup parser", obj(message));
}
