// LVMLWriter: writes an object, and everything it holds, as a layer-tree
// markup document into mutable data. Objects describe themselves through
// LVMLType and encodeWithLVMLWriter:, calling back into the writer. The
// writer prints as the elements end, in the compact form (one-line texts
// and simple property values as attributes, element names carrying keys
// and types): an element that is still open is a frame on a stack, and the
// start tag of one whose children are already printed is left as a hole in
// the output, filled once its attributes are all known, when it ends.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "helvin/HelvinExport.h"
#include "helvin/LVTransform3D.h"
#include "markup/output_text.h"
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

  // The same as setElementAttribute and setElementContent, for the
  // writer's own value writers, without string objects.
  void setAttributeText(std::string_view name, std::string_view value);
  void setContentText(std::string_view text);
  // Writes what encodeObject writes of the value's box (LVValueBox) for a
  // number or geometry code; false, having written nothing, where it
  // cannot (other codes, a delegate that names objects, boxes that
  // describe themselves).
  bool encodeValue(int code, const void* value);
  // Writes what beginPropertyElement, encodeValue and endElement write
  // together where that is an attribute of the current element (a plain
  // key that the element's object declares the value's type for); false,
  // having written nothing, otherwise.
  bool encodeValueProperty(const MRString* key, int code, const void* value);

  // The texts of a colour written lately (colours are immutable; the
  // entry holds its colour), or null; and a new entry for the colour.
  struct ColorText {
    Ref<MRObject> color;
    bool has_opacity = false, has_text = false;
    std::string opacity, text;
  };
  const ColorText* writtenColor(const MRObject* color) const;
  ColorText* newColorEntry(MRObject* color);

 private:
  struct Frame;
  struct Hole {
    size_t at = 0;  // where in the output the start tag goes
    size_t begin = 0, length = 0;  // the start tag, printed later in the output
  };
  // A run of text in arena_.
  struct Span {
    size_t at = 0, length = 0;
  };
  // An attribute of an open element: its name (one of the names the
  // writer itself uses, by number, or text in arena_) and its value.
  struct Attribute {
    Span name, value;
    uint8_t known = 0;  // the number of a name the writer uses, or 0
    bool gone = false;
    bool plain = false;  // name and value hold no markup character
    // Where the name's text lies when it is not in arena_ (text that lives
    // as long as the writer).
    const char* stable_name = nullptr;
  };
  std::string_view text(Span s) const { return {arena_.data() + s.at, s.length}; }
  std::string_view nameOf(const Attribute& a) const;
  Span put(std::string_view s);
  // The live attribute of the frame with the name, or null; known is the
  // name's number (0 for other names).
  Attribute* slot(const Frame& f, uint8_t known, std::string_view name = {});
  // Sets an attribute of the frame, which must be the innermost one, from
  // text or from runs already in arena_.
  void set(Frame& f, uint8_t known, std::string_view name, std::string_view value, bool plain = false);
  void setSpans(Frame& f, uint8_t known, Span name, Span value, bool plain, const char* stableName = nullptr);
  void pushAttribute(const Attribute& a);
  // The frame the next child of frame i is printed in (frame i itself, or
  // the property frame that takes over an object frame).
  size_t printingParent(size_t i) const;
  // Makes frame i, and every frame it is printed in, ready for a child:
  // their start tags become holes at the end of the output.
  void openFrame(size_t i);
  void startTag(LVMLOutputText& out, const Frame& f, std::string_view name);
  // Leaves out the type attribute of frame `typed` where the owner of the
  // property frame declares that type for the property's key; false when
  // the owner's hook ended an element meanwhile (depth is top_ before).
  bool leaveOutDeclaredType(Frame& typed, const Frame& property, size_t depth);
  // Whether values may be written unboxed now (see encodeValue).
  bool writesValuesUnboxed();
  void finishDocument();
  // The type the owner declares for the key ("" for none).
  const std::string& declaredType(MRObject* owner, std::string_view key, MRString* keyString);
  struct TypeCacheEntry;
  // Where the recent answer for the class and key string is kept, and
  // that answer when it is for the key (null where answers are not kept).
  TypeCacheEntry* recentSlot(const MRClass* cls, const MRString* keyString);
  TypeCacheEntry* recentDeclaredType(const MRClass* cls, std::string_view key, const MRString* keyString);
  // The same for a class known to answer by class and key.
  TypeCacheEntry* recentAnswer(const MRClass* cls, std::string_view key, const MRString* keyString);

  struct DeclaredTypeKey {
    const MRClass* cls;
    std::string key;
  };
  struct DeclaredTypeLookup {
    const MRClass* cls;
    std::string_view key;
  };
  struct DeclaredTypeHash {
    using is_transparent = void;
    size_t operator()(const DeclaredTypeLookup& k) const {
      return std::hash<std::string_view>()(k.key) ^ (std::hash<const void*>()(k.cls) * 31);
    }
    size_t operator()(const DeclaredTypeKey& k) const { return (*this)(DeclaredTypeLookup{k.cls, k.key}); }
  };
  struct DeclaredTypeEqual {
    using is_transparent = void;
    static DeclaredTypeLookup view(const DeclaredTypeKey& k) { return {k.cls, k.key}; }
    static DeclaredTypeLookup view(const DeclaredTypeLookup& k) { return k; }
    template <class A, class B>
    bool operator()(const A& a, const B& b) const {
      return view(a).cls == view(b).cls && view(a).key == view(b).key;
    }
  };
  std::unordered_map<DeclaredTypeKey, std::string, DeclaredTypeHash, DeclaredTypeEqual> declared_types_;
  // Recent answers of declared_types_ (the entries point into it), with
  // whether the key may name an attribute of the owner's element.
  struct TypeCacheEntry {
    const MRClass* cls = nullptr;
    const MRString* keyObject = nullptr;
    Ref<MRString> held_key;
    bool fixed_text = false;  // keyObject is immutable and its text is key
    std::string key;
    const std::string* stable_key = nullptr;  // the key in declared_types_
    const std::string* type = nullptr;
    bool attributeName = false;
    uint8_t known = 0;  // the key's number as an attribute name
    // The value type asked about last (one of the writer's own type
    // texts), and whether the declared type covers it.
    const char* checked_type = nullptr;
    bool covers = false;
  };
  TypeCacheEntry type_cache_[64];
  std::string scratch_type_;

  Ref<MRMutableData> data_;
  Ref<MRURL> base_url_;
  Ref<MRObject> delegate_;
  // The open elements, outermost first; frames above top_ are kept for
  // their buffers.
  std::vector<std::unique_ptr<Frame>> frames_;
  size_t top_ = 0;
  std::string pending_id_;
  bool has_pending_id_ = false;
  std::unordered_set<std::string> written_ids_;
  // Objects being written, one inside the other, and the most there may be.
  static constexpr int kMaxNesting = 1024;
  int nesting_ = 0;
  bool logged_cut_ = false;
  bool delegate_gives_ids_ = false;
  bool delegate_gives_urls_ = false;
  bool boxes_checked_ = false;
  bool boxes_plain_ = false;
  // The document being printed: its text with holes, and after each hole
  // the start tag that fills it.
  LVMLOutputText out_;
  std::vector<Hole> holes_;
  std::vector<size_t> filled_;  // the holes in the order their tags were printed
  std::vector<size_t> chain_;
  // The attributes of the open elements, outermost first, and the texts
  // of their names, values and contents: an element's slots and texts
  // begin where its parent's end, and both are cut back when it ends.
  std::vector<Attribute> attributes_;  // the first attribute_count_ in use
  size_t attribute_count_ = 0;
  std::vector<Attribute> moved_;  // an element's slots, as its property takes them over
  std::string arena_;
  std::string type_key_;
  ColorText colors_[4];
  size_t next_color_ = 0;
};

// The markup type name of any object: its LVMLType when it answers one, the
// built-in names of base and 2D-graphics values, else its class name.
Ref<MRString> LVMLWriterTypeOf(MRObject* object);
// The same name as text, which stays valid while *held (which may receive
// the string object it lies in) and the object live; *encodesItself (when
// given) says whether the object answers encodeWithLVMLWriter:.
std::string_view LVMLWriterTypeText(MRObject* object, Ref<MRString>* held, bool* encodesItself = nullptr);
// Writes the object's content: its encodeWithLVMLWriter: when it answers
// one (encodesItself, as LVMLWriterTypeText tells), else the built-in
// content of base and 2D-graphics values.
void LVMLWriterEncodeContent(LVMLWriter* writer, MRObject* object, bool encodesItself);
// The type name and content text that the box of a number or geometry
// value of the code (LVValueBox) is written with; null for other codes.
// The text is appended to *text; *hasText is false where the box gets no
// content (a number that does not fit its text), and nothing is appended.
const char* LVMLWriterValueText(int code, const void* value, std::string* text, bool* hasText);
// Whether the object is a base or 2D-graphics value whose built-in content
// has no elements and asks no delegate (strings, numbers, colours, boxed
// values, paths, URLs, null).
bool LVMLWriterIsLeafValue(MRObject* object);
// A colour as sRGB text "r g b", with `opacity` when its alpha is not 1.
void LVMLWriterEncodeDXColor(LVMLWriter* writer, DXColor* color);
// The text of a 3D transform (transform functions, or a matrix).
std::string LVMLWriterTransformText(const LVTransform3D& transform);
