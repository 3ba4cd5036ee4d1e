// LVMLWriter: writes an object, and everything it holds, as a layer-tree
// markup document into mutable data. Objects describe themselves through
// LVMLType and encodeWithLVMLWriter:, calling back into the writer; the
// writer keeps a tree of element records and rewrites it into the compact
// form (one-line texts and simple property values as attributes, element
// names carrying keys and types) before printing it when the outermost
// element ends.
#pragma once

#include <cstdint>
#include <string>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "helvin/HelvinExport.h"
#include "helvin/LVTransform3D.h"
#include "platform/razador/data.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class DXColor;

// The attribute name under which objects write the URLs of their
// resources.
extern "C" HELVIN_EXPORT const char kLVMLWriterSrc[];

enum LVMLWriterElementKind : uint32_t {
  kLVMLWriterRoot = 0,
  kLVMLWriterObject = 1,
  kLVMLWriterProperty = 2,
  kLVMLWriterScript = 3,
};

class HELVIN_EXPORT LVMLWriter : public MRObject {
  MR_DECLARE_CLASS(LVMLWriter, MRObject)

 public:
  LVMLWriter();
  ~LVMLWriter() override;

  // An autoreleased-style new writer, or null when data is null.
  static Ref<LVMLWriter> writerWithData(MRMutableData* data);

  MRURL* baseURL() const { return base_url_.get(); }
  void setBaseURL(MRURL* url) { base_url_ = Ref<MRURL>(url); }
  MRObject* delegate() const { return delegate_.get(); }
  void setDelegate(MRObject* delegate);

  void encodeObject(MRObject* object);
  void beginElement(uint32_t kind);
  void beginPropertyElement(const MRString* key);
  void endElement();
  void setElementAttribute(const MRString* value, const MRString* name);
  void setElementContent(const MRString* text);
  // The text written for a resource's URL, or null.
  Ref<MRString> URLStringForResource(MRObject* resource);

  struct Element;

 private:
  void setAttribute(Element* element, const std::string& name, const std::string& value);
  void setAttribute(Element* element, std::string&& name, std::string&& value);
  void writeElementTree(const Element* element);
  void newline();
  void puts(const std::string& text, bool escape);
  void freeTree(Element* element);
  // The type the owner declares for the key ("" for none).
  const std::string& declaredType(MRObject* owner, const std::string& key, MRString* keyString);

  struct DeclaredTypeKey {
    const MRClass* cls;
    std::string key;
    bool operator==(const DeclaredTypeKey& o) const { return cls == o.cls && key == o.key; }
  };
  struct DeclaredTypeHash {
    size_t operator()(const DeclaredTypeKey& k) const {
      return std::hash<std::string>()(k.key) ^ (std::hash<const void*>()(k.cls) * 31);
    }
  };
  std::unordered_map<DeclaredTypeKey, std::string, DeclaredTypeHash> declared_types_;
  std::string scratch_type_;

  Ref<MRMutableData> data_;
  Ref<MRURL> base_url_;
  Ref<MRObject> delegate_;
  Element* current_ = nullptr;
  std::string pending_id_;
  bool has_pending_id_ = false;
  std::unordered_set<std::string> written_ids_;
  int depth_ = 0;
  // Objects being written, one inside the other, and the most there may be.
  static constexpr int kMaxNesting = 1024;
  int nesting_ = 0;
  bool logged_cut_ = false;
  bool delegate_gives_ids_ = false;
  bool delegate_gives_urls_ = false;
  std::string out_;
};

// The markup type name of any object: its LVMLType when it answers one, the
// built-in names of base and 2D-graphics values, else its class name.
Ref<MRString> LVMLWriterTypeOf(MRObject* object);
// Writes the object's content: its encodeWithLVMLWriter: when it answers
// one, else the built-in content of base and 2D-graphics values.
void LVMLWriterEncodeContent(LVMLWriter* writer, MRObject* object);
// A colour as sRGB text "r g b", with `opacity` when its alpha is not 1.
void LVMLWriterEncodeDXColor(LVMLWriter* writer, DXColor* color);
// The text of a 3D transform (transform functions, or a matrix).
std::string LVMLWriterTransformText(const LVTransform3D& transform);
