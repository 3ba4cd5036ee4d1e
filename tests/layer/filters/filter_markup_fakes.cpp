/*
 * Registers free functions as methods under selectors, so that code which only sends messages can
 * reach the fake writer and parser. Each function gets the receiver and the selector ahead of the
 * message's own arguments and casts the receiver back to the class it is registered on. Writer
 * calls pile up text that a test reads afterwards, while parser calls draw on attributes that the
 * test put in first. The two coder methods forward to plain keyed coding and are added to the
 * archivers by a separate install call.
 */
#include "tests/layer/filters/filter_markup_fakes.h"

#include "platform/razador/keyed_archiver.h"
#include "platform/razador/string.h"
#include "platform/runtime/category.h"
#include "platform/runtime/message.h"

namespace {

std::string text(MRObject* s) {
  // The cast gives null both for a null object and for one of another class, so either shows up as
  // "<nil>" in the recorded text.
  auto* str = dynamic_cast<MRString*>(s);
  return str ? str->utf8() : std::string("<nil>");
}

FilterMarkupWriter* writer(MRObject* self) { return static_cast<FilterMarkupWriter*>(self); }
FilterMarkupParser* parser(MRObject* self) { return static_cast<FilterMarkupParser*>(self); }

void setAttribute(MRObject* self, MRSelector, MRObject* value, MRObject* key) {
  writer(self)->attributes[text(key)] = text(value);
}
void beginProperty(MRObject* self, MRSelector, MRObject* key) { writer(self)->elements += "<" + text(key) + ">"; }
void encodeObject(MRObject* self, MRSelector, MRObject* object) {
  Ref<MRString> d = object ? object->description() : nullptr;
  writer(self)->elements += d ? d->utf8() : "nil";
}
void endElement(MRObject* self, MRSelector) { writer(self)->elements += "</>"; }
MRObject* urlFor(MRObject* self, MRSelector, MRObject* resource) {
  FilterMarkupWriter* w = writer(self);
  // Logged before an answer is chosen, so a request that gets null still counts.
  w->requests.push_back(resource != nullptr);
  // A resource other than the registered one gets an empty string, which is answered as null
  // below. The reference keeps the temporary string alive until the return.
  const std::string& url = resource ? (resource == w->resource ? w->resourceURL : std::string()) : w->noResourceURL;
  return url.empty() ? nullptr : MRString::stringWithUTF8String(url.c_str()).leak()->autorelease();
}

MRObject* attributeFor(MRObject* self, MRSelector, MRObject* key, bool remove) {
  auto& attributes = parser(self)->attributes;
  auto it = attributes.find(text(key));
  if (it == attributes.end()) return nullptr;
  // Built before the erase, which destroys the string that the iterator points to.
  MRObject* value = MRString::stringWithUTF8String(it->second.c_str()).leak()->autorelease();
  if (remove) attributes.erase(it);
  return value;
}
void setElementValue(MRObject* self, MRSelector, MRObject* value) { parser(self)->value = value; }
void parserError(MRObject* self, MRSelector, MRObject* message) { parser(self)->errors.push_back(text(message)); }

void encodeModelObject(MRObject* self, MRSelector, MRObject* object, MRObject* key, bool conditional) {
  MRSend<void>(self, conditional ? MR_SELECTOR("encodeConditionalObject:forKey:") : MR_SELECTOR("encodeObject:forKey:"),
               object, key);
}
MRObject* decodeModelObject(MRObject* self, MRSelector, MRObject* key) {
  return MRSend<MRObject*>(self, MR_SELECTOR("decodeObjectForKey:"), key);
}

}  // namespace

MR_DEFINE_CLASS(FilterMarkupWriter, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("setElementAttribute:forKey:"), &setAttribute);
  cls->addMethod(MR_SELECTOR("beginPropertyElement:"), &beginProperty);
  cls->addMethod(MR_SELECTOR("encodeObject:"), &encodeObject);
  cls->addMethod(MR_SELECTOR("endElement"), &endElement);
  cls->addMethod(MR_SELECTOR("URLStringForResource:"), &urlFor);
})

MR_DEFINE_CLASS(FilterMarkupParser, MRObject, [](MRClass* cls) {
  cls->addMethod(MR_SELECTOR("attributeForKey:remove:"), &attributeFor);
  cls->addMethod(MR_SELECTOR("setElementValue:"), &setElementValue);
  cls->addMethod(MR_SELECTOR("parserError:"), &parserError);
})

MR_DEFINE_CATEGORY(MRKeyedArchiver, FilterTestModelCoding, [](MRCategoryBuilder& c) {
  c.addMethod(MR_SELECTOR("LV_encodeObject:forKey:conditional:"), &encodeModelObject);
})
MR_DEFINE_CATEGORY(MRKeyedUnarchiver, FilterTestModelCoding, [](MRCategoryBuilder& c) {
  c.addMethod(MR_SELECTOR("LV_decodeObjectForKey:"), &decodeModelObject);
})

void InstallModelCodingOnKeyedArchivers() {
  MR_INSTALL_CATEGORY(MRKeyedArchiver, FilterTestModelCoding);
  MR_INSTALL_CATEGORY(MRKeyedUnarchiver, FilterTestModelCoding);
}
