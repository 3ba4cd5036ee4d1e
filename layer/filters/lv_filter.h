// LVFilter: the layer tree's own filter object, for a layer's `filters`,
// `backgroundFilters` and `compositingFilter`. A type from a fixed list
// (compositing modes, a colour or gradient multiply, a blur, fog, lighting,
// reflection), a name by which key paths find it, an enabled flag and input
// values by key. Its render value is a built-in render filter, kept until
// the filter changes.
//
// Filters are values: once set on a layer, the layer's key-path setters
// copy one before changing it. Inputs are read and written under the
// global layer lock, which each method takes itself; so are the cached
// render value and its exchange when the name or the enabled flag changes,
// since a commit on another thread reads it.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "helvin/LVAtom.h"
#include "layer/model/attr_list.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/objects/filter.h"

class HELVIN_EXPORT LVFilter : public MRObject {
  MR_DECLARE_CLASS(LVFilter, MRObject)

 public:
  LVFilter() = default;
  ~LVFilter() override;

  // A new enabled filter of the type, named after it; filterWithName is
  // the same.
  static Ref<LVFilter> filterWithType(const MRString* type);
  static Ref<LVFilter> filterWithName(const MRString* name) { return filterWithType(name); }
  // Enabled; the type interned (when given); the name the type's string.
  void initWithType(const MRString* type);

  // The type names of the built-in table, in order (made once).
  static MRArray* filterTypes();
  // The description of a key (see attributesForKeyPath), or null.
  static Ref<MRDictionary> attributesForKey(const MRString* key);

  // The type's input keys in table order (empty for other types).
  Ref<MRArray> inputKeys() const;
  Ref<MRArray> outputKeys() const;

  Ref<MRString> type() const;
  LVAtom typeAtom() const { return type_; }
  MRString* name() const { return name_.get(); }
  void setName(const MRString* name);
  bool isEnabled() const { return flags_ & kEnabled; }
  bool enabled() const { return isEnabled(); }
  void setEnabled(bool enabled);

  // "name", "enabled", else the stored input (null when none).
  Ref<MRObject> valueForKey(const MRString* key) override;
  // "name", "enabled" (true unless the value is the false boolean), else
  // the input: an equal value changes nothing and sends no notification.
  void setValue_forKey(MRObject* value, const MRString* key) override;
  // Frees the inputs.
  void setDefaults();

  // Same type, a copy of the name, the same flags and inputs; no cache.
  Ref<MRObject> copy() const override;
  Ref<MRObject> mutableCopy() const override { return copy(); }

  // Attribute descriptions in the layer model's vocabulary.
  Ref<MRDictionary> attributesForKeyPath(const MRString* keyPath);

  // The render filter (a new reference), or null without a type.
  Ref<LV::Render::Object> copyRenderValue();

  // Keyed archiving.
  void encodeWithCoder(MRObject* coder) const;
  void initWithCoder(MRObject* coder);

  // Markup.
  void encodeWithLVMLWriter(MRObject* writer) const;
  // A markup type name for the key's description, or null.
  Ref<MRString> LVMLTypeForKey(const MRString* key) const;
  // Makes the element's filter from its "filter" attribute.
  static void LVMLParserStartElement(MRObject* parser);

  Ref<MRString> description() const override;

 private:
  enum : uint32_t { kEnabled = 1 };
  // Drops the render value; the caller holds the layer lock and releases
  // the returned reference after giving it back.
  Ref<LV::Render::Filter> takeCache();

  LVAtom type_ = 0;
  Ref<MRString> name_;
  uint32_t flags_ = 0;
  _LVAttrList* attr_ = nullptr;
  Ref<LV::Render::Filter> cache_;
};
