/*
 * Puts the markup reader behind an object-runtime class. Nearly all work is passed on to the
 * context the parser owns: data, strings and URLs are pushed into it as chunks, and result()
 * finishes the document. While the context runs a class hook, the hook calls back through
 * elementValue, setElementValue and attributeForKey, which act on the state and attributes the
 * context holds at that moment. The method table offers the same functions to message senders.
 */
#include "markup/lvml_parser.h"

#include <cstring>

#include "markup/object_reader.h"
#include "platform/razador/log.h"
#include "platform/runtime/autorelease_pool.h"

namespace {

LVMLParser* parserOf(MRObject* self) { return static_cast<LVMLParser*>(self); }
// Gives up the Ref's ownership and autoreleases the string, so a message sender gets an object it
// does not own but that outlives this call.
MRObject* handBack(Ref<MRString> s) { return s ? static_cast<MRObject*>(s.leak())->autorelease() : nullptr; }

}  // namespace

// Each entry forwards to the member function of the same purpose. Arguments that need a certain
// class go through dynamic_cast, so an object of another class arrives as null, and the member
// functions must go on accepting null for them.
MR_DEFINE_CLASS(LVMLParser, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("elementValue"), +[](MRObject* self, MRSelector) { return parserOf(self)->elementValue(); });
  cls->addMethod(MR_SELECTOR("setElementValue:"),
                 +[](MRObject* self, MRSelector, MRObject* value) { parserOf(self)->setElementValue(value); });
  cls->addMethod(MR_SELECTOR("attributeForKey:remove:"), +[](MRObject* self, MRSelector, MRObject* key, bool remove) {
    return handBack(parserOf(self)->attributeForKey(dynamic_cast<MRString*>(key), remove));
  });
  cls->addMethod(MR_SELECTOR("parserError:"), +[](MRObject* self, MRSelector, MRObject* message) {
    parserOf(self)->parserError(dynamic_cast<MRString*>(message));
  });
  cls->addMethod(MR_SELECTOR("parserWarning:"), +[](MRObject* self, MRSelector, MRObject* message) {
    parserOf(self)->parserWarning(dynamic_cast<MRString*>(message));
  });
  cls->addMethod(MR_SELECTOR("objectById:"), +[](MRObject* self, MRSelector, MRObject* id) {
    return parserOf(self)->objectById(dynamic_cast<MRString*>(id));
  });
  cls->addMethod(MR_SELECTOR("baseURL"), +[](MRObject* self, MRSelector) -> MRObject* { return parserOf(self)->baseURL(); });
  cls->addMethod(MR_SELECTOR("delegate"), +[](MRObject* self, MRSelector) { return parserOf(self)->delegate(); });
  cls->addMethod(MR_SELECTOR("setDelegate:"),
                 +[](MRObject* self, MRSelector, MRObject* delegate) { parserOf(self)->setDelegate(delegate); });
  cls->addMethod(MR_SELECTOR("setBaseURL:"), +[](MRObject* self, MRSelector, MRObject* url) {
    parserOf(self)->setBaseURL(dynamic_cast<MRURL*>(url));
  });
  cls->addMethod(MR_SELECTOR("parseData:"), +[](MRObject* self, MRSelector, MRObject* data) {
    return parserOf(self)->parseData(dynamic_cast<MRData*>(data));
  });
  cls->addMethod(MR_SELECTOR("parseString:"), +[](MRObject* self, MRSelector, MRObject* string) {
    return parserOf(self)->parseString(dynamic_cast<MRString*>(string));
  });
  cls->addMethod(MR_SELECTOR("parseContentsOfURL:"), +[](MRObject* self, MRSelector, MRObject* url) {
    return parserOf(self)->parseURL(dynamic_cast<MRURL*>(url));
  });
  cls->addMethod(MR_SELECTOR("result"), +[](MRObject* self, MRSelector) { return parserOf(self)->result(); });
  cls->addMethod(MR_SELECTOR("error"), +[](MRObject* self, MRSelector) { return parserOf(self)->error(); });
  cls->addMethod(MR_SELECTOR("willLoadResourceFromURL:"), +[](MRObject* self, MRSelector, MRObject* url) {
    return parserOf(self)->willLoadResourceFromURL(dynamic_cast<MRURL*>(url));
  });
  cls->addMethod(MR_SELECTOR("didLoadResource:fromURL:"), +[](MRObject* self, MRSelector, MRObject* resource,
                                                               MRObject* url) {
    parserOf(self)->didLoadResource_fromURL(resource, dynamic_cast<MRURL*>(url));
  });
  cls->addClassMethod(MR_SELECTOR("parser"), +[](MRObject*, MRSelector) -> MRObject* {
    return static_cast<MRObject*>(LVMLParser::parser().leak())->autorelease();
  });
  // Shares its selector with the instance method above but answers differently: this one gives the
  // document's value, the instance method only whether the chunk parsed.
  cls->addClassMethod(MR_SELECTOR("parseContentsOfURL:"), +[](MRObject*, MRSelector, MRObject* url) -> MRObject* {
    Ref<MRObject> value = LVMLParser::parseContentsOfURL(dynamic_cast<MRURL*>(url));
    return value ? value.leak()->autorelease() : nullptr;
  });
})

LVMLParser::LVMLParser() : context_(std::make_unique<LVML::RunoContext>(this)) {}

LVMLParser::~LVMLParser() {
  // Finishes an unfinished document before the context goes.
  if (context_) context_->result();
}

Ref<LVMLParser> LVMLParser::parser() { return MRMake<LVMLParser>(); }

Ref<MRObject> LVMLParser::parseContentsOfURL(const MRURL* url) {
  Ref<LVMLParser> p = parser();
  p->parseURL(url);
  // Asked for before the error, because finishing the document may itself record one.
  MRObject* value = p->result();
  if (MRObject* e = p->error()) {
    Ref<MRString> text = url ? url->absoluteString() : nullptr;
    MRLog("Error while parsing Lumavis XML document %@: %@", text.get(), e);
    return nullptr;
  }
  // result() does not retain for its caller, so the reference is taken here, before the parser
  // goes out of scope.
  return Ref<MRObject>(value);
}

bool LVMLParser::parseData(const MRData* data) {
  MRAutoreleasePool pool;
  // Null data is still pushed, as a chunk of no bytes, and the context decides the outcome.
  if (!data) return context_->push(nullptr, 0);
  return context_->push(static_cast<const char*>(data->bytes()), data->length());
}

bool LVMLParser::parseString(const MRString* string) {
  MRAutoreleasePool pool;
  const char* text = string ? string->UTF8String() : "";
  // The length counts UTF-8 bytes, not characters: "é" is 2.
  return context_->push(text, std::strlen(text));
}

// Parses the URL's data with the context's current URL, and if need be its base URL, set for the
// time of the call. Data that cannot be read returns false before either is changed. Between
// setting and restoring there must be no early return, or later chunks would resolve against the
// wrong document.
bool LVMLParser::parseURL(const MRURL* url) {
  if (!url) return false;
  Ref<MRData> data = MRData::dataWithContentsOfURL(url);
  if (!data) return false;
  // Held by a Ref, since the context may drop its own hold when the new URL is set. Restoring it
  // lets a hook parse another URL with this parser and come back to the outer document's.
  Ref<MRURL> previous(const_cast<MRURL*>(context_->current_url()));
  const bool had_base = context_->base_url() != nullptr;
  // A base URL that is already set wins and stays. Otherwise the document's folder serves, so for
  // "scenes/a.xml" relative names resolve in "scenes/", and it is cleared again afterwards.
  Ref<MRURL> folder = had_base ? nullptr : url->URLByDeletingLastPathComponent();
  if (!had_base) context_->set_base_url(folder.get());
  context_->set_current_url(url);
  const bool ok = parseData(data.get());
  context_->set_current_url(previous.get());
  if (!had_base) context_->set_base_url(nullptr);
  return ok;
}

// The context hands out const pointers while object-runtime callers expect plain ones, hence the
// casts here and below. They add no ownership.
MRObject* LVMLParser::result() { return const_cast<MRObject*>(static_cast<const MRObject*>(context_->result())); }

MRObject* LVMLParser::error() const {
  return const_cast<MRObject*>(static_cast<const MRObject*>(context_->error_value()));
}

MRObject* LVMLParser::objectById(const MRString* id) const {
  if (!id) return nullptr;
  return const_cast<MRObject*>(static_cast<const MRObject*>(context_->object(id->UTF8String())));
}

MRURL* LVMLParser::baseURL() const {
  return const_cast<MRURL*>(context_->base_url());
}

void LVMLParser::setBaseURL(MRURL* url) { context_->set_base_url(url); }

MRObject* LVMLParser::delegate() const { return context_->delegate(); }

void LVMLParser::setDelegate(MRObject* delegate) { context_->set_delegate(delegate); }

MRObject* LVMLParser::willLoadResourceFromURL(const MRURL* url) {
  if (!url) return nullptr;
  return const_cast<MRObject*>(static_cast<const MRObject*>(context_->will_load_resource(url)));
}

void LVMLParser::didLoadResource_fromURL(MRObject* resource, const MRURL* url) {
  if (url) context_->did_load_resource(url, resource);
}

// Without a hook state there is no element in hand, and the answer is null.
MRObject* LVMLParser::elementValue() const {
  LVML::State* state = context_->hook_state;
  return state ? const_cast<MRObject*>(static_cast<const MRObject*>(state->value)) : nullptr;
}

// Without a hook state the value is dropped silently. Hooks such as the timing function's call
// this to hand over the object they made.
void LVMLParser::setElementValue(MRObject* value) {
  if (LVML::State* state = context_->hook_state) state->set_value(static_cast<const MRObject*>(value));
}

// Null means either that no attributes are at hand or that the key is not among them; callers
// cannot tell the two apart.
Ref<MRString> LVMLParser::attributeForKey(const MRString* key, bool remove) {
  if (!key || !context_->hook_attributes) return nullptr;
  const char* value = LVML::memq_(context_->hook_attributes, key->UTF8String(), remove);
  return value ? MRString::stringWithUTF8String(value) : nullptr;
}

// The message goes in as an argument, not as the format, because it may quote document text: a
// "%d" in there must be printed, not interpreted.
void LVMLParser::parserError(const MRString* message) { context_->error("%s", message ? message->UTF8String() : ""); }

void LVMLParser::parserWarning(const MRString* message) {
  context_->warning("%s", message ? message->UTF8String() : "");
}
