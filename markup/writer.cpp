#include "markup/writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "layer/animation/animation.h"
#include "layer/tree/layer.h"
#include "layer/model/coding_hooks.h"
#include "markup/reader_context.h"
#include "platform/razador/number.h"
#include "platform/razador/value.h"
#include "platform/razador/log.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/message.h"

const char kLVMLWriterSrc[] = "src";

namespace {

enum : uint32_t {
  kBitRoot = 1,
  kBitObject = 2,
  kBitProperty = 4,
  kBitMerged = 6,
  kBitScript = 8,
};

std::string textOf(const MRObject* object) {
  auto* s = dynamic_cast<const MRString*>(object);
  return s ? s->utf8() : std::string();
}

// Whether the text can be an element or attribute name that every reader
// takes apart as one name: an XML name without a namespace colon.
bool isPlainName(std::string_view name) {
  // 1: may start a name; 2: may follow in one.
  static constexpr auto kClasses = [] {
    std::array<uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
      const bool start = c >= 0x80 || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
      const bool next = start || (c >= '0' && c <= '9') || c == '-' || c == '.';
      classes[static_cast<size_t>(c)] = uint8_t((start ? 1 : 0) | (next ? 2 : 0));
    }
    return classes;
  }();
  if (name.empty() || !(kClasses[static_cast<unsigned char>(name[0])] & 1)) return false;
  for (unsigned char c : name) {
    if (!(kClasses[c] & 2)) return false;
  }
  return true;
}

// A line break and the indentation of the depth: tabs for eight columns,
// then spaces.
void newline(LVMLOutputText& out, int depth) {
  const size_t columns = 2 * static_cast<size_t>(depth);
  char* to = out.room(1 + columns / 8 + columns % 8);
  *to++ = '\n';
  for (size_t i = 0; i < columns / 8; ++i) *to++ = '\t';
  for (size_t i = 0; i < columns % 8; ++i) *to++ = ' ';
  out.commit(to);
}

// Whether a type the owner declares for a key covers the type of the
// value written, so that the value's type is left out.
bool declares(const std::string& declared, std::string_view type) {
  return !declared.empty() && (declared == type || (type == "integer" && (declared == "real" || declared == "bool")) ||
                               (type == "string" && declared == "MRString"));
}

// The most bytes the text takes with its markup characters as entities.
size_t escapedRoom(std::string_view s) { return 6 * s.size(); }

// Writes the text with the five markup characters as entities.
char* putEscaped(char* to, std::string_view s) {
  for (const char c : s) {
    switch (c) {
      case '&': to = LVMLOutputText::put(to, "&amp;"); break;
      case '<': to = LVMLOutputText::put(to, "&lt;"); break;
      case '>': to = LVMLOutputText::put(to, "&gt;"); break;
      case '"': to = LVMLOutputText::put(to, "&quot;"); break;
      case '\'': to = LVMLOutputText::put(to, "&apos;"); break;
      default: *to++ = c; break;
    }
  }
  return to;
}

}  // namespace

namespace {

// The attribute names the writer itself sets and asks for, by number.
enum : uint8_t { kNameOther = 0, kNameKey, kNameType, kNameValue, kNameId, kNameObject, kNameXmlns, kNameOpacity };
constexpr std::string_view kKnownNames[] = {"", "key", "type", "value", "id", "object", "xmlns", "opacity"};

// The number of a name the writer uses, or kNameOther.
uint8_t knownName(std::string_view name) {
  switch (name.size()) {
    case 2: return name == "id" ? kNameId : kNameOther;
    case 3: return name == "key" ? kNameKey : kNameOther;
    case 4: return name == "type" ? kNameType : kNameOther;
    case 5: return name == "value" ? kNameValue : name == "xmlns" ? kNameXmlns : kNameOther;
    case 6: return name == "object" ? kNameObject : kNameOther;
    case 7: return name == "opacity" ? kNameOpacity : kNameOther;
    default: return kNameOther;
  }
}

// Whether a property's key may become an attribute of its object's
// element: a plain name that is none of the attributes the readers take
// as their own.
bool attributeKey(std::string_view key) {
  const uint8_t known = knownName(key);
  return known != kNameId && known != kNameType && known != kNameValue && known != kNameXmlns &&
         known != kNameObject && isPlainName(key);
}

}  // namespace

struct LVMLWriter::Frame {
  uint32_t kind = 0;
  // An object element that its property element takes over: its
  // attributes join the property's when it ends, its children are printed
  // as the property's.
  bool absorbed = false;
  bool has_text = false;
  int depth = 0;  // of the element printed, in levels of indentation
  int hole = -1;  // the hole of the start tag, once a child is printed
  MRObject* object = nullptr;  // the object being written (held by the caller)
  Ref<MRString> key;  // the key string of a property element
  // The frame's attributes are attributes_ from attribute_begin on, in
  // the order first set; a slot taken away stays in place, marked gone,
  // so that the others keep their order without being moved. live_count
  // is how many are not gone. Its texts lie in arena_ from arena_begin on.
  size_t attribute_begin = 0, arena_begin = 0, live_count = 0;
  Span text;
  size_t index = 0;  // in frames_
  // The object's class, once asked whether it answers declared types by
  // class and key, and that answer.
  const MRClass* typed_class = nullptr;
  bool typed_by_class = false;

  void reset(uint32_t k, size_t attributes, size_t arena) {
    typed_class = nullptr;
    kind = k;
    absorbed = false;
    has_text = false;
    hole = -1;
    object = nullptr;
    attribute_begin = attributes;
    arena_begin = arena;
    live_count = 0;
    text = Span{};
  }
};

std::string_view LVMLWriter::nameOf(const Attribute& a) const {
  if (a.known) return kKnownNames[a.known];
  return a.stable_name ? std::string_view(a.stable_name, a.name.length) : text(a.name);
}

LVMLWriter::Span LVMLWriter::put(std::string_view s) {
  Span span{arena_.size(), s.size()};
  arena_.append(s);
  return span;
}

LVMLWriter::Attribute* LVMLWriter::slot(const Frame& f, uint8_t known, std::string_view name) {
  // A frame's attributes end where those of the frame inside it begin.
  const size_t end = f.index + 1 < top_ ? frames_[f.index + 1]->attribute_begin : attribute_count_;
  for (size_t i = f.attribute_begin; i < end; ++i) {
    Attribute& a = attributes_[i];
    if (a.gone || a.known != known) continue;
    if (known) return &a;
    if (a.name.length == name.size() && nameOf(a) == name) return &a;
  }
  return nullptr;
}

void LVMLWriter::pushAttribute(const Attribute& a) {
  if (attribute_count_ == attributes_.size()) attributes_.resize(attributes_.size() * 2 + 16);
  attributes_[attribute_count_++] = a;
}

void LVMLWriter::setSpans(Frame& f, uint8_t known, Span name, Span value, bool plain, const char* stableName) {
  const std::string_view nameText =
      known ? std::string_view() : stableName ? std::string_view(stableName, name.length) : text(name);
  if (Attribute* existing = slot(f, known, nameText)) {
    existing->value = value;
    existing->plain = plain;
    return;
  }
  pushAttribute(Attribute{name, value, known, false, plain, stableName});
  ++f.live_count;
}

void LVMLWriter::set(Frame& f, uint8_t known, std::string_view name, std::string_view value, bool plain) {
  if (Attribute* existing = slot(f, known, name)) {
    existing->value = put(value);
    existing->plain = plain;
    return;
  }
  const Span n = known ? Span{} : put(name);
  pushAttribute(Attribute{n, put(value), known, false, plain});
  ++f.live_count;
}

namespace {

MRObject* self_(MRObject* o) { return o; }
LVMLWriter* writer(MRObject* o) { return static_cast<LVMLWriter*>(o); }

void encodeObjectImp(MRObject* self, MRSelector, MRObject* object) { writer(self)->encodeObject(object); }
void beginElementImp(MRObject* self, MRSelector, uint32_t kind) { writer(self)->beginElement(kind); }
void beginPropertyImp(MRObject* self, MRSelector, MRObject* key) {
  writer(self)->beginPropertyElement(dynamic_cast<MRString*>(key));
}
void endElementImp(MRObject* self, MRSelector) { writer(self)->endElement(); }
void setAttributeImp(MRObject* self, MRSelector, MRObject* value, MRObject* key) {
  writer(self)->setElementAttribute(dynamic_cast<MRString*>(value), dynamic_cast<MRString*>(key));
}
void setContentImp(MRObject* self, MRSelector, MRObject* content) {
  writer(self)->setElementContent(dynamic_cast<MRString*>(content));
}
MRObject* urlStringImp(MRObject* self, MRSelector, MRObject* resource) {
  Ref<MRString> url = writer(self)->URLStringForResource(resource);
  return url ? self_(url.leak())->autorelease() : nullptr;
}
MRObject* delegateImp(MRObject* self, MRSelector) { return writer(self)->delegate(); }
void setDelegateImp(MRObject* self, MRSelector, MRObject* delegate) { writer(self)->setDelegate(delegate); }
MRObject* baseURLImp(MRObject* self, MRSelector) { return writer(self)->baseURL(); }
void setBaseURLImp(MRObject* self, MRSelector, MRObject* url) { writer(self)->setBaseURL(dynamic_cast<MRURL*>(url)); }

void directBegin(MRObject* w, const MRString* key) { writer(w)->beginPropertyElement(key); }
void directEncode(MRObject* w, MRObject* object) { writer(w)->encodeObject(object); }
void directEnd(MRObject* w) { writer(w)->endElement(); }
bool directEncodeValue(MRObject* w, int code, const void* value) { return writer(w)->encodeValue(code, value); }
bool directEncodeValueProperty(MRObject* w, const MRString* key, int code, const void* value) {
  return writer(w)->encodeValueProperty(key, code, value);
}

// Whether boxes of numbers and geometry are written as the writer's own
// base values (no class hook of theirs describes them).
bool boxesArePlain() {
  static const MRSelector typeSel = MR_SELECTOR("LVMLType");
  static const MRSelector encodeSel = MR_SELECTOR("encodeWithLVMLWriter:");
  for (const MRClass* cls : {MRNumber::classRecord(), MRValue::classRecord()}) {
    if (cls->instancesRespondToSelector(typeSel) || cls->instancesRespondToSelector(encodeSel)) return false;
  }
  return true;
}

}  // namespace

MR_DEFINE_CLASS(LVMLWriter, MRObject, [](MRClass* cls) {
  static LVMLWriterCalls calls;
  calls.cls = cls;
  calls.beginPropertyElement = &directBegin;
  calls.encodeObject = &directEncode;
  calls.endElement = &directEnd;
  calls.encodeValue = &directEncodeValue;
  calls.encodeValueProperty = &directEncodeValueProperty;
  LVMLWriterInstallCalls(&calls);
  cls->addMethod(MR_SELECTOR("encodeObject:"), &encodeObjectImp);
  cls->addMethod(MR_SELECTOR("beginElement:"), &beginElementImp);
  cls->addMethod(MR_SELECTOR("beginPropertyElement:"), &beginPropertyImp);
  cls->addMethod(MR_SELECTOR("endElement"), &endElementImp);
  cls->addMethod(MR_SELECTOR("setElementAttribute:forKey:"), &setAttributeImp);
  cls->addMethod(MR_SELECTOR("setElementContent:"), &setContentImp);
  cls->addMethod(MR_SELECTOR("URLStringForResource:"), &urlStringImp);
  cls->addMethod(MR_SELECTOR("delegate"), &delegateImp);
  cls->addMethod(MR_SELECTOR("setDelegate:"), &setDelegateImp);
  cls->addMethod(MR_SELECTOR("baseURL"), &baseURLImp);
  cls->addMethod(MR_SELECTOR("setBaseURL:"), &setBaseURLImp);
  cls->addClassMethod(MR_SELECTOR("writerWithData:"), +[](MRObject*, MRSelector, MRObject* data) -> MRObject* {
    Ref<LVMLWriter> w = LVMLWriter::writerWithData(dynamic_cast<MRMutableData*>(data));
    return w ? static_cast<MRObject*>(w.leak())->autorelease() : nullptr;
  });
})

LVMLWriter::LVMLWriter() = default;

LVMLWriter::~LVMLWriter() = default;

Ref<LVMLWriter> LVMLWriter::writerWithData(MRMutableData* data) {
  if (!data) return nullptr;
  Ref<LVMLWriter> w = MRMake<LVMLWriter>();
  w->data_ = Ref<MRMutableData>(data);
  return w;
}

void LVMLWriter::setDelegate(MRObject* delegate) {
  if (delegate == delegate_.get()) return;
  delegate_ = Ref<MRObject>(delegate);
  delegate_gives_ids_ = delegate && delegate->respondsToSelector(MR_SELECTOR("LVMLWriter:IDForObject:"));
  delegate_gives_urls_ = delegate && delegate->respondsToSelector(MR_SELECTOR("LVMLWriter:URLForResource:"));
}

void LVMLWriter::encodeObject(MRObject* object) {
  if (top_ == 0) {
    MRAutoreleasePool pool;
    beginElement(kLVMLWriterRoot);
    set(*frames_[top_ - 1], kNameXmlns, {}, LVML::kNamespaceURI);
    encodeObject(object);
    endElement();
    return;
  }
  // An object inside itself (a cell among its own sub-cells, an array
  // holding itself) has no document form, and a nesting deeper than the
  // writer takes would run out of stack: such an object is left out.
  bool cycle = false;
  if (object) {
    for (size_t i = 0; i < top_ && !cycle; ++i) cycle = frames_[i]->object == object;
  }
  if (cycle || nesting_ >= kMaxNesting) {
    if (!logged_cut_) {
      MRLog("LVMLWriter: leaving out %s %s", object ? MRStringFromClass(object->isa()) : "nil",
            cycle ? "inside itself" : "nested too deeply");
      logged_cut_ = true;
    }
    return;
  }
  struct Nest {
    int& n;
    explicit Nest(int& count) : n(++count) {}
    ~Nest() { --n; }
  } nest(nesting_);
  Ref<MRString> held;
  bool encodesItself = false;
  const std::string_view type = LVMLWriterTypeText(object, &held, &encodesItself);
  if (delegate_gives_ids_) {
    auto* id = dynamic_cast<MRString*>(MRSend<MRObject*>(delegate_.get(), MR_SELECTOR("LVMLWriter:IDForObject:"),
                                                         static_cast<MRObject*>(this), object));
    if (id) {
      std::string idText = id->utf8();
      if (written_ids_.count(idText)) {
        beginElement(kLVMLWriterObject);
        Frame& f = *frames_[top_ - 1];
        set(f, kNameType, {}, type);
        set(f, kNameObject, {}, idText);
        endElement();
        return;
      }
      written_ids_.insert(idText);
      pending_id_ = std::move(idText);
      has_pending_id_ = true;
    }
  }
  if (!encodesItself && !has_pending_id_ && frames_[top_ - 1]->kind == kBitProperty && LVMLWriterIsLeafValue(object)) {
    // A value without elements of its own inside a property element: the
    // property takes its element over as it ends, so its type, attributes
    // and text are written into the property element at once.
    const size_t depth = top_;
    Frame& p = *frames_[depth - 1];
    p.has_text = false;
    p.text = Span{};
    set(p, kNameType, {}, type);
    LVMLWriterEncodeContent(this, object, false);
    if (p.has_text && text(p.text).find('\n') == std::string_view::npos) {
      setSpans(p, kNameValue, {}, p.text, false);
      p.has_text = false;
      p.text = Span{};
    }
    if (!leaveOutDeclaredType(p, p, depth)) return;
    p.kind = kBitMerged;
    return;
  }
  beginElement(kLVMLWriterObject);
  Frame& f = *frames_[top_ - 1];
  f.object = object;
  set(f, kNameType, {}, type);
  LVMLWriterEncodeContent(this, object, encodesItself);
  endElement();
}

bool LVMLWriter::leaveOutDeclaredType(Frame& typed, const Frame& property, size_t depth) {
  if (!(property.kind & kBitProperty) || property.index < 1) return true;
  const Frame& owner = *frames_[property.index - 1];
  if (!(owner.kind & kBitObject) || !owner.object) return true;
  const Attribute* key = slot(property, kNameKey);
  if (!key || !slot(typed, kNameType)) return true;
  const std::string& declared = declaredType(owner.object, text(key->value), property.key.get());
  if (top_ != depth || frames_[typed.index].get() != &typed) return false;
  // Looked up again: the owner's hook may have set attributes.
  if (Attribute* type = slot(typed, kNameType); type && declares(declared, text(type->value))) {
    type->gone = true;
    --typed.live_count;
  }
  return true;
}

const LVMLWriter::ColorText* LVMLWriter::writtenColor(const MRObject* color) const {
  for (const ColorText& c : colors_) {
    if (c.color.get() == color) return &c;
  }
  return nullptr;
}

LVMLWriter::ColorText* LVMLWriter::newColorEntry(MRObject* color) {
  ColorText& c = colors_[next_color_];
  next_color_ = (next_color_ + 1) % (sizeof colors_ / sizeof colors_[0]);
  c.color = Ref<MRObject>(color);
  return &c;
}

bool LVMLWriter::writesValuesUnboxed() {
  if (top_ == 0 || delegate_gives_ids_ || nesting_ >= kMaxNesting) return false;
  if (!boxes_checked_) {
    boxes_plain_ = boxesArePlain();
    boxes_checked_ = true;
  }
  return boxes_plain_;
}

namespace {

const MRSelector kTypeForKey = MR_SELECTOR("LVMLTypeForKey:");

// Whether a class's LVMLTypeForKey: is the layer model's own.
bool answersByClassAndKey(MRIMP imp) {
  static const MRIMP perClass[2] = {LVLayer::classRecord()->instanceMethodForSelector(kTypeForKey),
                                    LVAnimation::classRecord()->instanceMethodForSelector(kTypeForKey)};
  return imp && (imp == perClass[0] || imp == perClass[1]);
}

}  // namespace

bool LVMLWriter::encodeValueProperty(const MRString* key, int code, const void* value) {
  if (!key || !writesValuesUnboxed()) return false;
  const size_t depth = top_;
  Frame& owner = *frames_[depth - 1];
  if (owner.kind != kBitObject || !owner.object || has_pending_id_) return false;
  // Whether the owner's class answers declared types by class and key is
  // asked once per element, not once per value.
  const MRClass* cls = owner.object->isa();
  if (owner.typed_class != cls) {
    owner.typed_class = cls;
    owner.typed_by_class = answersByClassAndKey(cls->instanceMethodForSelector(kTypeForKey));
  }
  TypeCacheEntry* recent = nullptr;
  if (owner.typed_by_class) {
    TypeCacheEntry* slotFor = recentSlot(cls, key);
    if (slotFor->cls == cls && slotFor->keyObject == key && slotFor->fixed_text) recent = slotFor;
  }
  std::string_view keyText = recent ? std::string_view(recent->key) : std::string_view(key->UTF8String());
  if (!recent && owner.typed_by_class) recent = recentAnswer(cls, keyText, key);
  if (recent ? !recent->attributeName : !attributeKey(keyText)) return false;
  const size_t mark = arena_.size();
  bool hasText = false;
  const char* type = LVMLWriterValueText(code, value, &arena_, &hasText);
  if (!type || !hasText) return false;
  const Span valueText{mark, arena_.size() - mark};
  // A key answered lately is written from its own text; otherwise the key
  // is copied first, since asking the owner may change the text it lies
  // in (and what the owner's hook writes may even end the element).
  if (recent) {
    TypeCacheEntry& entry = *recent;
    if (entry.checked_type != type) {
      entry.checked_type = type;
      entry.covers = declares(*entry.type, type);
    }
    if (!entry.covers) {
      arena_.resize(mark);
      return false;
    }
    const std::string& stableKey = *entry.stable_key;
    setSpans(owner, entry.known, Span{0, stableKey.size()}, valueText, true, entry.known ? nullptr : stableKey.data());
    return true;
  }
  type_key_.assign(keyText);
  keyText = type_key_;
  const bool declared = declares(declaredType(owner.object, type_key_, const_cast<MRString*>(key)), type);
  if (top_ != depth || frames_[depth - 1].get() != &owner || arena_.size() < mark + valueText.length) return false;
  if (!declared) return false;
  // The key is a plain name and the text of a number or geometry value
  // holds no markup character.
  const uint8_t known = knownName(keyText);
  setSpans(owner, known, known ? Span{} : put(keyText), valueText, true);
  return true;
}

bool LVMLWriter::encodeValue(int code, const void* value) {
  if (!writesValuesUnboxed()) return false;
  const size_t mark = arena_.size();
  bool hasText = false;
  const char* type = LVMLWriterValueText(code, value, &arena_, &hasText);
  if (!type) return false;
  const Span valueText{mark, arena_.size() - mark};
  const size_t depth = top_;
  Frame& p = *frames_[depth - 1];
  if (p.kind == kBitProperty) {
    // The property element would take the value's element over as it
    // ends: what that leaves is written into the property element.
    bool keepType = true;
    if (depth >= 2) {
      const Frame& owner = *frames_[depth - 2];
      const Attribute* key = slot(p, kNameKey);
      if ((owner.kind & kBitObject) && owner.object && key) {
        keepType = !declares(declaredType(owner.object, text(key->value), p.key.get()), type);
        if (top_ != depth || frames_[depth - 1].get() != &p || arena_.size() < mark + valueText.length) return false;
      }
    }
    p.kind = kBitMerged;
    p.text = Span{};
    p.has_text = false;
    if (keepType) set(p, kNameType, {}, type);
    if (hasText) setSpans(p, kNameValue, {}, valueText, false);
    return true;
  }
  beginElement(kLVMLWriterObject);
  Frame& f = *frames_[top_ - 1];
  set(f, kNameType, {}, type);
  if (hasText) {
    f.has_text = true;
    f.text = valueText;
  }
  endElement();
  return true;
}

void LVMLWriter::beginElement(uint32_t kind) {
  if (top_ == frames_.size()) frames_.push_back(std::make_unique<Frame>());
  Frame& e = *frames_[top_];
  e.reset(kind < 32 ? 1u << kind : 0, attribute_count_, arena_.size());
  e.index = top_;
  if (top_ > 0) {
    const Frame& p = *frames_[top_ - 1];
    e.absorbed = e.kind == kBitObject && p.kind == kBitProperty;
    e.depth = e.absorbed ? p.depth : p.depth + 1;
  } else {
    e.depth = 0;
  }
  ++top_;
  if (e.kind == kBitObject && has_pending_id_) set(e, kNameId, {}, pending_id_);
  has_pending_id_ = false;
  pending_id_.clear();
}

void LVMLWriter::beginPropertyElement(const MRString* key) {
  beginElement(kLVMLWriterProperty);
  Frame& f = *frames_[top_ - 1];
  f.key = Ref<MRString>(const_cast<MRString*>(key));
  set(f, kNameKey, {}, key ? std::string_view(key->UTF8String()) : std::string_view());
}

void LVMLWriter::setElementAttribute(const MRString* value, const MRString* name) {
  if (top_ == 0 || !name) return;
  const std::string_view n = name->UTF8String();
  set(*frames_[top_ - 1], knownName(n), n, value ? std::string_view(value->UTF8String()) : std::string_view());
}

void LVMLWriter::setAttributeText(std::string_view name, std::string_view value) {
  if (top_ > 0) set(*frames_[top_ - 1], knownName(name), name, value);
}

void LVMLWriter::setElementContent(const MRString* content) {
  if (top_ == 0) return;
  Frame& f = *frames_[top_ - 1];
  f.has_text = content != nullptr;
  f.text = put(content ? std::string_view(content->UTF8String()) : std::string_view());
}

void LVMLWriter::setContentText(std::string_view text) {
  if (top_ == 0) return;
  Frame& f = *frames_[top_ - 1];
  f.has_text = true;
  f.text = put(text);
}


LVMLWriter::TypeCacheEntry* LVMLWriter::recentSlot(const MRClass* cls, const MRString* keyString) {
  const uintptr_t at = (reinterpret_cast<uintptr_t>(keyString) >> 4) ^ (reinterpret_cast<uintptr_t>(cls) >> 6);
  return &type_cache_[at % (sizeof type_cache_ / sizeof type_cache_[0])];
}

LVMLWriter::TypeCacheEntry* LVMLWriter::recentDeclaredType(const MRClass* cls, std::string_view key,
                                                            const MRString* keyString) {
  if (!keyString || !answersByClassAndKey(cls->instanceMethodForSelector(kTypeForKey))) return nullptr;
  return recentAnswer(cls, key, keyString);
}

LVMLWriter::TypeCacheEntry* LVMLWriter::recentAnswer(const MRClass* cls, std::string_view key,
                                                     const MRString* keyString) {
  TypeCacheEntry* recent = recentSlot(cls, keyString);
  if (recent && recent->cls == cls && recent->keyObject == keyString && recent->key == key) return recent;
  return nullptr;
}

// The layer model's own answers to LVMLTypeForKey: depend on the class
// and the key only, so they are asked once per document; any other
// object (a filter answers by its type) is asked every time. The walk asks
// with the same key strings over and over: the last answers are also kept
// by class and key string, and known by the key's text.
const std::string& LVMLWriter::declaredType(MRObject* owner, std::string_view key, MRString* keyString) {
  const MRClass* cls = owner->isa();
  const MRIMP imp = cls->instanceMethodForSelector(kTypeForKey);
  const bool cacheable = answersByClassAndKey(imp);
  TypeCacheEntry* recent = cacheable && keyString ? recentSlot(cls, keyString) : nullptr;
  if (recent && recent->cls == cls && recent->keyObject == keyString && recent->key == key) return *recent->type;
  auto remember = [&](const std::string& keyText, const std::string& type) -> const std::string& {
    if (recent) {
      recent->cls = cls;
      recent->keyObject = keyString;
      // A key string held here cannot be freed, so another string cannot
      // take its address; an immutable one keeps its text.
      recent->held_key = Ref<MRString>(keyString);
      recent->fixed_text = !dynamic_cast<const MRMutableString*>(keyString) &&
                           std::string_view(keyString->UTF8String()) == keyText;
      recent->key = keyText;
      recent->stable_key = &keyText;
      recent->type = &type;
      recent->attributeName = attributeKey(keyText);
      recent->known = knownName(keyText);
      recent->checked_type = nullptr;
    }
    return type;
  };
  if (cacheable) {
    auto found = declared_types_.find(DeclaredTypeLookup{cls, key});
    if (found != declared_types_.end()) return remember(found->first.key, found->second);
  }
  // The key is copied before the owner is asked: the text it lies in may
  // change meanwhile.
  std::string keyCopy(key);
  std::string declared;
  if (imp) {
    Ref<MRString> keyText = keyString ? Ref<MRString>(keyString) : MRString::stringWithUTF8String(keyCopy.c_str());
    declared = textOf(MRSend<MRObject*>(owner, kTypeForKey, static_cast<MRObject*>(keyText.get())));
  }
  if (!cacheable) {
    scratch_type_ = std::move(declared);
    return scratch_type_;
  }
  auto made = declared_types_.emplace(DeclaredTypeKey{cls, std::move(keyCopy)}, std::move(declared)).first;
  return remember(made->first.key, made->second);
}

size_t LVMLWriter::printingParent(size_t i) const {
  size_t j = i - 1;
  if (frames_[j]->absorbed) --j;
  return j;
}

void LVMLWriter::openFrame(size_t i) {
  // The frames without a hole yet, from frame i outwards; their holes are
  // made outermost first, so that the holes lie in document order.
  chain_.clear();
  for (size_t j = i; frames_[j]->hole < 0; j = printingParent(j)) {
    chain_.push_back(j);
    if (j == 0) break;
  }
  for (auto it = chain_.rbegin(); it != chain_.rend(); ++it) {
    frames_[*it]->hole = static_cast<int>(holes_.size());
    holes_.push_back(Hole{out_.size(), 0, 0});
  }
}

void LVMLWriter::endElement() {
  if (top_ == 0) return;
  const size_t index = top_ - 1;
  Frame& e = *frames_[index];
  if (e.kind == kBitObject && e.has_text && text(e.text).find('\n') == std::string_view::npos) {
    setSpans(e, kNameValue, {}, e.text, false);
    e.has_text = false;
    e.text = Span{};
  }
  Frame* p = index > 0 ? frames_[index - 1].get() : nullptr;

  // A type the property's owner declares for the key is left out. (The
  // element stays open while the owner is asked, so that whatever the
  // owner's hook writes cannot take its frame; should the hook end the
  // element itself, nothing is left to do here.)
  if (p && !leaveOutDeclaredType(e, *p, index + 1)) return;
  top_ = index;
  struct Release {
    Frame& f;
    ~Release() { f.key = nullptr; }
  } release{e};
  const size_t attributeBegin = std::min(e.attribute_begin, attribute_count_);

  // A property takes over its one object element (whose children are
  // printed as the property's already). The property's attributes then
  // refer to the element's texts, which stay in the arena.
  if (e.kind == kBitObject && p && p->kind == kBitProperty) {
    p->kind = kBitMerged;
    p->text = e.text;
    p->has_text = e.has_text;
    moved_.assign(attributes_.begin() + static_cast<std::ptrdiff_t>(attributeBegin),
                  attributes_.begin() + static_cast<std::ptrdiff_t>(attribute_count_));
    attribute_count_ = attributeBegin;
    for (const Attribute& a : moved_) {
      if (!a.gone) setSpans(*p, a.known, a.name, a.value, a.plain, a.stable_name);
    }
    return;
  }

  // A simple property value becomes an attribute of its object.
  if (e.kind == kBitMerged && e.hole < 0 && !e.has_text && p && p->kind == kBitObject && e.live_count == 2) {
    const Attribute* key = slot(e, kNameKey);
    const Attribute* value = slot(e, kNameValue);
    if (key && value && attributeKey(text(key->value))) {
      const Span name = key->value, v = value->value;
      attribute_count_ = attributeBegin;
      const uint8_t known = knownName(text(name));
      setSpans(*p, known, known ? Span{} : name, v, false);
      return;
    }
  }

  // A property is named by its key and an object by its type, when they
  // are names; the attribute then goes. (Element names are therefore plain
  // names, printed as they are.)
  std::string_view name;
  auto nameBy = [&](uint8_t known, std::string_view otherwise) {
    Attribute* a = slot(e, known);
    if (a && isPlainName(text(a->value))) {
      name = text(a->value);
      a->gone = true;
      --e.live_count;
    } else {
      name = otherwise;
    }
  };
  if (e.kind & kBitProperty) {
    nameBy(kNameKey, "p");
  } else if (e.kind == kBitObject) {
    nameBy(kNameType, "o");
  } else if (e.kind == kBitScript) {
    name = "script";
  } else if (e.kind == kBitRoot) {
    name = "lvml";
  } else {
    name = "unknown";
  }

  if (e.hole < 0) {
    if (p) openFrame(printingParent(index));
    newline(out_, e.depth);
    startTag(out_, e, name);
    if (e.has_text) {
      const std::string_view content = text(e.text);
      char* to = out_.room(4 + escapedRoom(content) + name.size());
      *to++ = '>';
      to = putEscaped(to, content);
      *to++ = '<';
      *to++ = '/';
      to = LVMLOutputText::put(to, name);
      *to++ = '>';
      out_.commit(to);
    } else {
      out_.append("/>");
    }
  } else {
    // The start tag goes to the end of the output too, where the document
    // is put together around it.
    Hole& h = holes_[static_cast<size_t>(e.hole)];
    h.begin = out_.size();
    newline(out_, e.depth);
    startTag(out_, e, name);
    out_.append(">");
    h.length = out_.size() - h.begin;
    filled_.push_back(static_cast<size_t>(e.hole));
    if (!e.has_text) newline(out_, e.depth);
    char* to = out_.room(3 + name.size());
    *to++ = '<';
    *to++ = '/';
    to = LVMLOutputText::put(to, name);
    *to++ = '>';
    out_.commit(to);
  }
  attribute_count_ = attributeBegin;
  if (e.arena_begin < arena_.size()) arena_.resize(e.arena_begin);
  if (!p) finishDocument();
}

void LVMLWriter::startTag(LVMLOutputText& out, const Frame& f, std::string_view name) {
  size_t room = 1 + name.size();
  for (size_t i = f.attribute_begin; i < attribute_count_; ++i) {
    const Attribute& a = attributes_[i];
    if (!a.gone) room += 4 + (a.plain ? nameOf(a).size() + a.value.length : escapedRoom(nameOf(a)) + 6 * a.value.length);
  }
  char* to = out.room(room);
  *to++ = '<';
  to = LVMLOutputText::put(to, name);
  for (size_t i = f.attribute_begin; i < attribute_count_; ++i) {
    const Attribute& a = attributes_[i];
    if (a.gone) continue;
    *to++ = ' ';
    if (a.plain) {
      to = LVMLOutputText::put(to, nameOf(a));
      *to++ = '=';
      *to++ = '"';
      to = LVMLOutputText::put(to, text(a.value));
    } else {
      to = putEscaped(to, nameOf(a));
      *to++ = '=';
      *to++ = '"';
      to = putEscaped(to, text(a.value));
    }
    *to++ = '"';
  }
  out.commit(to);
}

void LVMLWriter::finishDocument() {
  static const char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  const size_t head = sizeof kDeclaration - 1;
  if (data_) {
    // The output holds the document's text and, after each hole, the
    // start tag that fills it (every hole is filled once its element
    // ends). The holes lie in document order and the start tags in the
    // order they were printed: the document is the text with each start
    // tag moved into its hole.
    const size_t start = data_->length();
    data_->setLength(start + head + out_.size() + 1);
    char* to = static_cast<char*>(data_->mutableBytes()) + start;
    std::memcpy(to, kDeclaration, head);
    to += head;
    const char* text = out_.data();
    size_t from = 0, hole = 0, tag = 0;
    auto copyTo = [&](size_t end) {
      std::memcpy(to, text + from, end - from);
      to += end - from;
      from = end;
    };
    while (hole < holes_.size() || tag < filled_.size()) {
      const Hole* next = hole < holes_.size() ? &holes_[hole] : nullptr;
      const Hole* printed = tag < filled_.size() ? &holes_[filled_[tag]] : nullptr;
      if (next && (!printed || next->at <= printed->begin)) {
        copyTo(next->at);
        std::memcpy(to, text + next->begin, next->length);
        to += next->length;
        ++hole;
      } else {
        copyTo(printed->begin);
        from += printed->length;
        ++tag;
      }
    }
    copyTo(out_.size());
    *to = '\n';
  }
  out_.clear();
  holes_.clear();
  filled_.clear();
}

Ref<MRString> LVMLWriter::URLStringForResource(MRObject* resource) {
  if (!delegate_gives_urls_) return nullptr;
  auto* url = dynamic_cast<MRURL*>(MRSend<MRObject*>(delegate_.get(), MR_SELECTOR("LVMLWriter:URLForResource:"),
                                                     static_cast<MRObject*>(this), resource));
  if (!url) return nullptr;
  if (!base_url_) return url->absoluteString();
  if (url->baseURL() && url->baseURL()->isEqual(base_url_.get())) return Ref<MRString>(url->relativeString());
  if (url->isFileURL() && base_url_->isFileURL()) {
    auto components = [](const std::string& path) {
      std::vector<std::string> parts;
      size_t i = 0;
      while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        if (j > i) parts.push_back(path.substr(i, j - i));
        i = j + 1;
      }
      return parts;
    };
    std::vector<std::string> base = components(base_url_->fileSystemPath());
    std::vector<std::string> full = components(url->fileSystemPath());
    if (full.size() > base.size() && std::equal(base.begin(), base.end(), full.begin())) {
      std::string rest;
      for (size_t i = base.size(); i < full.size(); ++i) {
        if (!rest.empty()) rest += '/';
        for (unsigned char c : full[i]) {
          if (c >= 0x80 || c <= 0x20 || c == '%' || c == '"' || c == '#' || c == '?' || c == '<' || c == '>') {
            static const char hex[] = "0123456789ABCDEF";
            rest += '%';
            rest += hex[c >> 4];
            rest += hex[c & 15];
          } else {
            rest += static_cast<char>(c);
          }
        }
      }
      return MRString::stringWithUTF8String(rest.c_str());
    }
  }
  return url->absoluteString();
}
