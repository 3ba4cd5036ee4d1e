/*
 * Registers free functions as runtime methods on JXFilter and JXImage, so that objects of the
 * image API answer the layer model's selectors. The methods exist on those classes once
 * LVInstallImageFilterAdditions has run. Attribute queries, by selector or by direct call, end in
 * LVImageFilterAttributesForKeyPath, which rewrites an entry of the filter's own attributes under
 * the layer model's keys. In markup a filter is created from a registry name and then takes values
 * by key, while the writer emits that name and the inputs that have a value. The image category
 * adds markup methods and nothing else.
 */
#include "layer/filters/image_filter_values.h"

#include <cstring>

#include "compositor/filters/render_filter_hooks.h"
#include "image/api/filters/filter_registry.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "layer/model/coding_hooks.h"
#include "layer/model/render_value.h"
#include "platform/dizuzi/image.h"
#include "platform/razador/array.h"
#include "platform/razador/number.h"
#include "platform/runtime/category.h"
#include "platform/runtime/message.h"
#include "render/objects/filter.h"

namespace {

bool is(const MRString* s, const char* text) { return s && std::strcmp(s->UTF8String(), text) == 0; }

// Builds a description without ranges. A null subtype leaves the key out altogether, so "name"
// yields just a type while "enabled" yields a type and the subtype "bool".
Ref<MRDictionary> typeOnly(const char* type, const char* subtype) {
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  d->setObject(MRSTR(type).get(), MRSTR("type").get());
  if (subtype) d->setObject(MRSTR(subtype).get(), MRSTR("subtype").get());
  return Ref<MRDictionary>(d.get());
}

// The image API's attribute types in the layer model's words (made once).
const MRDictionary* subtypeTable() {
  // The initialiser of a function-local static runs once even with several threads calling. The
  // dictionary is leaked on purpose of lifetime: callers hold the bare pointer, so it has to stay
  // valid until the process ends.
  static MRDictionary* const table = [] {
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    const char* const pairs[][2] = {
        {"JXAttributeTypeBoolean", "bool"},  {"JXAttributeTypeDistance", "distance"},
        {"JXAttributeTypeAngle", "angle"},   {"JXAttributeTypeScalar", "float"},
        {"JXAttributeTypePosition", "point"}, {"JXAttributeTypeOffset", "size"},
        {"JXAttributeTypeRectangle", "rect"},
    };
    // The second string of a pair is the value and the first is the key, so looking up
    // "JXAttributeTypeScalar" gives "float".
    for (const auto& p : pairs) d->setObject(MRSTR(p[1]).get(), MRSTR(p[0]).get());
    return Ref<MRDictionary>(d.get()).leak();
  }();
  return table;
}

JXFilter* filterOf(MRObject* self) { return static_cast<JXFilter*>(self); }

// ---- JXFilter ----

void* filterRenderValue(MRObject* self, MRSelector) {
  // The hooks go in before the render filter is made, the same order LVFilter::copyRenderValue
  // keeps.
  LV::OGL::install_render_filter_hooks();
  // The caller receives an owned reference, not an autoreleased one. The cast to Object happens
  // before the pointer turns into void*, so that code reading it back as an Object gets the right
  // address even if that base does not sit at the start of Filter.
  return static_cast<LV::Render::Object*>(LV::Render::Filter::new_image_filter(self).leak());
}

MRObject* filterAttributesForKeyPath(MRObject* self, MRSelector, MRObject* keyPath) {
  // A key path that is not a string becomes null through the cast, and the callee answers null for
  // it. The Ref's reference then moves to the autorelease pool, so the caller does not own the
  // result.
  Ref<MRDictionary> d = LVImageFilterAttributesForKeyPath(self, dynamic_cast<MRString*>(keyPath));
  return d ? d.leak()->autorelease() : nullptr;
}

MRObject* filterMarkupType(MRObject*, MRSelector) { return MRSTR("JXFilter").leak()->autorelease(); }

// Only the two properties of the filter itself have a fixed markup type; an input key gets null
// here.
MRObject* filterMarkupTypeForKey(MRObject*, MRSelector, MRObject* key) {
  auto* k = dynamic_cast<MRString*>(key);
  if (is(k, "name")) return MRSTR("string").leak()->autorelease();
  if (is(k, "enabled")) return MRSTR("bool").leak()->autorelease();
  return nullptr;
}

void filterStartElement(MRObject*, MRSelector, MRObject* parser) {
  Ref<MRString> name = LVMLParserAttribute(parser, MRSTR("filter").get(), true);
  if (!name) {
    LVMLParserError(parser, MRSTR("Filter name not specified").get());
    return;
  }
  // A document names filters of the registry only: making any filter
  // class by its class name would let outside input reach internals.
  Ref<JXFilter> filter = JXFilterRegistryHasName(name.get()) ? JXFilter::filterWithName(name.get()) : nullptr;
  if (!filter) {
    LVMLParserError(parser, MRString::stringWithFormat("Unable to create filter: %s", name->UTF8String()).get());
    return;
  }
  // Defaults are set before the filter is handed to the parser, since setting them later could
  // overwrite values already read from the document.
  filter->setDefaults();
  LVMLParserSetElementValue(parser, filter.get());
}

void filterMarkupSetValue(MRObject* self, MRSelector, MRObject*, MRObject* value, MRObject* key) {
  self->setValue_forKey(value, dynamic_cast<MRString*>(key));
}

void filterEncodeMarkup(MRObject* self, MRSelector, MRObject* writer) {
  JXFilter* f = filterOf(self);
  MRDictionary* attributes = f->attributes();
  auto* filterName =
      attributes ? dynamic_cast<MRString*>(attributes->objectForKey(MRSTR("JXAttributeFilterName").get())) : nullptr;
  // The class name stands in when the attributes hold no filter name. filterStartElement accepts
  // such an element only if the registry knows that name too.
  Ref<MRString> className = MRSTR(MRStringFromClass(self->isa()));
  LVMLWriterSetElementAttribute(writer, filterName ? filterName : className.get(), MRSTR("filter").get());
  if (MRString* name = f->name()) LVMLWriterSetElementAttribute(writer, name, MRSTR("name").get());
  // The attribute is written just for a disabled filter, so an element without it stands for an
  // enabled one.
  if (!f->isEnabled()) LVMLWriterSetElementAttribute(writer, MRSTR("0").get(), MRSTR("enabled").get());
  if (MRArray* keys = f->inputKeys()) {
    for (MRObject* key : *keys) {
      auto* k = dynamic_cast<MRString*>(key);
      if (!k) continue;
      Ref<MRObject> value = f->valueForKey(k);
      // An input without a value gets no element at all, rather than an empty one.
      if (!value) continue;
      LVMLWriterBeginPropertyElement(writer, k);
      LVMLWriterEncodeObject(writer, value.get());
      LVMLWriterEndElement(writer);
    }
  }
}

// ---- JXImage ----

MRObject* imageMarkupType(MRObject*, MRSelector) { return MRSTR("JXImage").leak()->autorelease(); }

void imageEncodeMarkup(MRObject* self, MRSelector, MRObject* writer) {
  Ref<MRString> url = LVMLWriterURLStringForResource(writer, self);
  if (!url) {
    // An image with a picture of its own may still get a URL from the
    // writer's delegate: it is asked once more, for no resource (the
    // picture is not handed over).
    auto* image = static_cast<JXImage*>(self);
    if (image->dxImageRepresentation()) url = LVMLWriterURLStringForResource(writer, nullptr);
  }
  // With no URL from either request the element is written without a "src" attribute, and no error
  // is raised.
  if (url) LVMLWriterSetElementAttribute(writer, url.get(), MRSTR("src").get());
}

}  // namespace

MR_DEFINE_CATEGORY(JXFilter, LVJXFilterAdditions, [](MRCategoryBuilder& c) {
  c.addMethod(LV::copyRenderValueSelector(), &filterRenderValue);
  c.addMethod(MR_SELECTOR("LV_attributesForKeyPath:"), &filterAttributesForKeyPath);
  c.addMethod(MR_SELECTOR("LVMLType"), &filterMarkupType);
  c.addMethod(MR_SELECTOR("LVMLTypeForKey:"), &filterMarkupTypeForKey);
  c.addMethod(MR_SELECTOR("LVMLParser:setValue:forKey:"), &filterMarkupSetValue);
  c.addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &filterEncodeMarkup);
  // This is a class method because no filter exists yet when its element starts; the method itself
  // makes one.
  c.addClassMethod(MR_SELECTOR("LVMLParserStartElement:"), &filterStartElement);
})

MR_DEFINE_CATEGORY(JXImage, LVJXFilterAdditions, [](MRCategoryBuilder& c) {
  c.addMethod(MR_SELECTOR("LVMLType"), &imageMarkupType);
  c.addMethod(MR_SELECTOR("encodeWithLVMLWriter:"), &imageEncodeMarkup);
})

void LVInstallImageFilterAdditions() {
  MR_INSTALL_CATEGORY(JXFilter, LVJXFilterAdditions);
  MR_INSTALL_CATEGORY(JXImage, LVJXFilterAdditions);
}

Ref<MRDictionary> LVImageFilterAttributesForKeyPath(MRObject* imageFilter, const MRString* keyPath) {
  auto* f = dynamic_cast<JXFilter*>(imageFilter);
  // Inputs are looked up as whole keys, so "inputRadius" can be found but "inputRadius.x" is
  // turned away before any lookup.
  if (!f || !keyPath || std::strchr(keyPath->UTF8String(), '.')) return nullptr;
  if (is(keyPath, "name")) return typeOnly("MRString", nullptr);
  if (is(keyPath, "enabled")) return typeOnly("MRNumber", "bool");
  MRDictionary* attributes = f->attributes();
  // An entry that is not a dictionary is treated like a missing one, and both give null.
  auto* entry = attributes ? dynamic_cast<MRDictionary*>(attributes->objectForKey(keyPath)) : nullptr;
  if (!entry) return nullptr;
  Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
  // Each part is copied only if the entry has it. An entry with class MRNumber, type
  // JXAttributeTypeDistance, minimum 0 and slider maximum 100 becomes type MRNumber, subtype
  // "distance", min 0 and sliderMax 100, with no max and no sliderMin.
  if (MRObject* cls = entry->objectForKey(MRSTR("JXAttributeClass").get())) d->setObject(cls, MRSTR("type").get());
  if (MRObject* type = entry->objectForKey(MRSTR("JXAttributeType").get()))
    if (MRObject* subtype = subtypeTable()->objectForKey(type)) d->setObject(subtype, MRSTR("subtype").get());
  const char* const ranges[][2] = {{"JXAttributeMin", "min"},
                                   {"JXAttributeMax", "max"},
                                   {"JXAttributeSliderMin", "sliderMin"},
                                   {"JXAttributeSliderMax", "sliderMax"}};
  for (const auto& r : ranges)
    if (MRObject* v = entry->objectForKey(MRSTR(r[0]).get())) d->setObject(v, MRSTR(r[1]).get());
  return Ref<MRDictionary>(d.get());
}
