#include "markup/writer.h"

#include <algorithm>
#include <vector>

#include "layer/animation/animation.h"
#include "layer/tree/layer.h"
#include "markup/reader_context.h"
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

std::string text(const MRObject* object) {
  auto* s = dynamic_cast<const MRString*>(object);
  return s ? s->utf8() : std::string();
}

// Whether the text can be an element or attribute name that every reader
// takes apart as one name: an XML name without a namespace colon.
bool isPlainName(const std::string& name) {
  if (name.empty()) return false;
  auto start = [](unsigned char c) { return c >= 0x80 || c == '_' || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z'); };
  if (!start(static_cast<unsigned char>(name[0]))) return false;
  for (unsigned char c : name) {
    if (!(start(c) || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return true;
}

}  // namespace

struct LVMLWriter::Element {
  Element* parent = nullptr;
  std::vector<Element*> children;
  Ref<MRObject> object;
  Ref<MRString> key;  // the key string of a property element
  std::string name;
  bool named = false;
  std::vector<std::pair<std::string, std::string>> attributes;
  std::string text;
  bool has_text = false;
  uint32_t kind = 0;

  const std::string* attribute(const std::string& n) const {
    for (const auto& a : attributes) {
      if (a.first == n) return &a.second;
    }
    return nullptr;
  }
  bool take(const std::string& n, std::string* out) {
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
      if (it->first == n) {
        if (out) *out = std::move(it->second);
        attributes.erase(it);
        return true;
      }
    }
    return false;
  }
};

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

}  // namespace

MR_DEFINE_CLASS(LVMLWriter, MRObject, [](MRClass* cls) {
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

LVMLWriter::~LVMLWriter() {
  Element* root = current_;
  while (root && root->parent) root = root->parent;
  freeTree(root);
}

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

void LVMLWriter::freeTree(Element* element) {
  if (!element) return;
  // Iterative, so that deep trees free without deep recursion.
  std::vector<Element*> work{element};
  while (!work.empty()) {
    Element* e = work.back();
    work.pop_back();
    for (Element* c : e->children) work.push_back(c);
    delete e;
  }
}

void LVMLWriter::encodeObject(MRObject* object) {
  if (!current_) {
    MRAutoreleasePool pool;
    beginElement(kLVMLWriterRoot);
    setAttribute(current_, "xmlns", LVML::kNamespaceURI);
    encodeObject(object);
    endElement();
    return;
  }
  // An object inside itself (a cell among its own sub-cells, an array
  // holding itself) has no document form, and a nesting deeper than the
  // writer takes would run out of stack: such an object is left out.
  bool cycle = false;
  if (object) {
    for (const Element* e = current_; e && !cycle; e = e->parent) cycle = e->object.get() == object;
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
  Ref<MRString> type = LVMLWriterTypeOf(object);
  if (delegate_gives_ids_) {
    auto* id = dynamic_cast<MRString*>(MRSend<MRObject*>(delegate_.get(), MR_SELECTOR("LVMLWriter:IDForObject:"),
                                                         static_cast<MRObject*>(this), object));
    if (id) {
      std::string idText = id->utf8();
      if (written_ids_.count(idText)) {
        beginElement(kLVMLWriterObject);
        setAttribute(current_, "type", text(type.get()));
        setAttribute(current_, "object", idText);
        endElement();
        return;
      }
      written_ids_.insert(idText);
      pending_id_ = std::move(idText);
      has_pending_id_ = true;
    }
  }
  beginElement(kLVMLWriterObject);
  current_->object = Ref<MRObject>(object);
  setAttribute(current_, "type", text(type.get()));
  LVMLWriterEncodeContent(this, object);
  endElement();
}

void LVMLWriter::beginElement(uint32_t kind) {
  auto* e = new Element;
  e->attributes.reserve(4);
  e->kind = kind < 32 ? 1u << kind : 0;
  e->parent = current_;
  current_ = e;
  if (e->kind == kBitObject && has_pending_id_) setAttribute(e, "id", pending_id_);
  has_pending_id_ = false;
  pending_id_.clear();
}

void LVMLWriter::beginPropertyElement(const MRString* key) {
  beginElement(kLVMLWriterProperty);
  current_->key = Ref<MRString>(const_cast<MRString*>(key));
  setAttribute(current_, "key", text(key));
}

void LVMLWriter::setAttribute(Element* element, const std::string& name, const std::string& value) {
  setAttribute(element, std::string(name), std::string(value));
}

void LVMLWriter::setAttribute(Element* element, std::string&& name, std::string&& value) {
  if (!element) return;
  for (auto& a : element->attributes) {
    if (a.first == name) {
      a.second = std::move(value);
      return;
    }
  }
  element->attributes.emplace_back(std::move(name), std::move(value));
}

void LVMLWriter::setElementAttribute(const MRString* value, const MRString* name) {
  if (!current_ || !name) return;
  setAttribute(current_, name->utf8(), text(value));
}

void LVMLWriter::setElementContent(const MRString* content) {
  if (!current_) return;
  current_->has_text = content != nullptr;
  current_->text = content ? content->utf8() : std::string();
}

// The layer model's own answers to LVMLTypeForKey: depend on the class
// and the key only, so they are asked once per document; any other
// object (a filter answers by its type) is asked every time.
const std::string& LVMLWriter::declaredType(MRObject* owner, const std::string& key, MRString* keyString) {
  static const MRSelector typeForKey = MR_SELECTOR("LVMLTypeForKey:");
  static const MRIMP perClass[2] = {LVLayer::classRecord()->instanceMethodForSelector(typeForKey),
                                    LVAnimation::classRecord()->instanceMethodForSelector(typeForKey)};
  const MRClass* cls = owner->isa();
  const MRIMP imp = cls->instanceMethodForSelector(typeForKey);
  const bool cacheable = imp && (imp == perClass[0] || imp == perClass[1]);
  DeclaredTypeKey cacheKey{cls, key};
  if (cacheable) {
    auto found = declared_types_.find(cacheKey);
    if (found != declared_types_.end()) return found->second;
  }
  std::string declared;
  if (imp) {
    Ref<MRString> keyText = keyString ? Ref<MRString>(keyString) : MRString::stringWithUTF8String(key.c_str());
    declared = text(MRSend<MRObject*>(owner, typeForKey, static_cast<MRObject*>(keyText.get())));
  }
  if (!cacheable) {
    scratch_type_ = std::move(declared);
    return scratch_type_;
  }
  return declared_types_.emplace(std::move(cacheKey), std::move(declared)).first->second;
}

void LVMLWriter::endElement() {
  Element* e = current_;
  if (!e) return;
  if (e->kind == kBitObject && e->has_text && e->text.find('\n') == std::string::npos) {
    setAttribute(e, "value", std::move(e->text));
    e->has_text = false;
    e->text.clear();
  }
  Element* p = e->parent;
  current_ = p;

  // A type the property's owner declares for the key is left out.
  if (p && (p->kind & kBitProperty) && p->parent && (p->parent->kind & kBitObject) && p->parent->object) {
    const std::string* key = p->attribute("key");
    const std::string* type = e->attribute("type");
    if (key && type) {
      const std::string& declared = declaredType(p->parent->object.get(), *key, p->key.get());
      if (!declared.empty() && (declared == *type || (*type == "integer" && (declared == "real" || declared == "bool")) ||
                                (*type == "string" && declared == "MRString"))) {
        e->take("type", nullptr);
      }
    }
  }

  // A property takes over its one object element.
  if (e->kind == kBitObject && p && p->kind == kBitProperty) {
    p->kind = kBitMerged;
    p->text = std::move(e->text);
    p->has_text = e->has_text;
    for (Element* c : e->children) {
      c->parent = p;
      p->children.push_back(c);
    }
    e->children.clear();
    for (auto& a : e->attributes) setAttribute(p, std::move(a.first), std::move(a.second));
    delete e;
    return;
  }

  // A simple property value becomes an attribute of its object.
  if (e->kind == kBitMerged && e->children.empty() && !e->has_text && p && p->kind == kBitObject &&
      e->attributes.size() == 2) {
    const std::string* key = e->attribute("key");
    const std::string* value = e->attribute("value");
    if (key && value && *key != "id" && *key != "type" && *key != "value" && *key != "xmlns" && *key != "object" &&
        isPlainName(*key)) {
      setAttribute(p, std::string(*key), std::move(*const_cast<std::string*>(value)));
      delete e;
      return;
    }
  }

  if (!e->named) {
    std::string name;
    if (e->kind & kBitProperty) {
      const std::string* key = e->attribute("key");
      if (key && isPlainName(*key)) {
        name = *key;
        e->take("key", nullptr);
      } else {
        name = "p";
      }
    } else if (e->kind == kBitObject) {
      const std::string* type = e->attribute("type");
      if (type && isPlainName(*type)) {
        name = *type;
        e->take("type", nullptr);
      } else {
        name = "o";
      }
    } else if (e->kind == kBitScript) {
      name = "script";
    } else if (e->kind == kBitRoot) {
      name = "lvml";
    } else {
      name = "unknown";
    }
    e->name = std::move(name);
    e->named = true;
  }

  if (p) {
    p->children.push_back(e);
    return;
  }
  out_.clear();
  out_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  depth_ = 0;
  writeElementTree(e);
  out_ += '\n';
  if (data_) data_->appendBytes(out_.data(), out_.size());
  out_.clear();
  freeTree(e);
}

void LVMLWriter::newline() {
  out_ += '\n';
  const int columns = 2 * depth_;
  out_.append(static_cast<size_t>(columns / 8), '\t');
  out_.append(static_cast<size_t>(columns % 8), ' ');
}

void LVMLWriter::puts(const std::string& s, bool escape) {
  if (!escape) {
    out_ += s;
    return;
  }
  for (char c : s) {
    switch (c) {
      case '&': out_ += "&amp;"; break;
      case '<': out_ += "&lt;"; break;
      case '>': out_ += "&gt;"; break;
      case '"': out_ += "&quot;"; break;
      case '\'': out_ += "&apos;"; break;
      default: out_ += c;
    }
  }
}

void LVMLWriter::writeElementTree(const Element* root) {
  // An explicit stack: an element is visited once to open it and once to
  // close it.
  struct Step {
    const Element* element;
    bool closing;
  };
  std::vector<Step> work{{root, false}};
  while (!work.empty()) {
    Step step = work.back();
    work.pop_back();
    const Element* e = step.element;
    const bool empty = e->children.empty() && !e->has_text;
    if (step.closing) {
      --depth_;
      if (!e->has_text) newline();
      out_ += "</";
      puts(e->name, true);
      out_ += '>';
      continue;
    }
    newline();
    out_ += '<';
    puts(e->name, true);
    for (const auto& a : e->attributes) {
      out_ += ' ';
      puts(a.first, true);
      out_ += "=\"";
      puts(a.second, true);
      out_ += '"';
    }
    out_ += empty ? "/>" : ">";
    if (empty) continue;
    if (!e->children.empty()) {
      ++depth_;
      work.push_back({e, true});
      for (auto it = e->children.rbegin(); it != e->children.rend(); ++it) work.push_back({*it, false});
    } else {
      puts(e->text, true);
      out_ += "</";
      puts(e->name, true);
      out_ += '>';
    }
  }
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
