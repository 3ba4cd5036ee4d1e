// The reader core of the layer-tree markup: a document context that runs
// libxml2's push parser with its own SAX callbacks and drives a stack of
// element states, the value types' base class, and the records both keep
// (ids, entities, loaded resources, the recorded error).
//
// Readers derive from Context: they name their types (lookup_type,
// check_type) and may take over script elements and resource loading.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "helvin/Boquel.h"
#include "helvin/LVAtom.h"

struct _xmlParserCtxt;
struct x_hash_table_struct;

namespace LVML {

// The namespace URI of every element, shared by the readers and the writer.
extern const char kNamespaceURI[];

// Bounds on what a document may make its entities expand to: the bytes of
// replacement text expanded per document (the larger of the two figures)
// and the nesting of entities within entities.
inline constexpr size_t kMaxEntityExpansion = size_t(1) << 20;
inline constexpr size_t kEntityExpansionPerDocumentByte = 10;
inline constexpr int kMaxEntityNesting = 16;
// The longest text one element may collect (libxml2's own text bound
// without its huge-document option).
inline constexpr size_t kMaxElementText = size_t(10) << 20;
// The deepest nesting of elements (libxml2 bounds the depth of documents it
// reads whole, but not of those it is pushed): deeper values would be
// freed, and trees walked, by recursion.
inline constexpr int kMaxElementDepth = 256;

enum StateName : uint8_t {
  state_ignore = 0,
  state_document = 1,
  state_object = 2,
  state_array = 3,
  state_slot = 4,
  state_value = 5,
  state_script = 6,
};

class Context;
class State;
class Type;

// An element's attributes: (name, value) pairs of NUL-terminated copies,
// ending with a null name. A consumed attribute has the empty name.
struct Attribute {
  const char* name;
  const char* value;
};

// The value of the first attribute of the name, or null (also for a null
// list); with consume set the attribute's name becomes empty.
const char* memq_(Attribute* list, const char* name, bool consume);

using Setter = void (*)(Context* context, State* state);

void set_document(Context* context, State* state);
void set_property(Context* context, State* state);
void set_array(Context* context, State* state);
void set_value(Context* context, State* state);

// The base of the value types. Types are process-wide and never change
// once made.
class Type {
 public:
  explicit Type(const char* type_name) : name(type_name) {}
  virtual ~Type() = default;
  Type(const Type&) = delete;
  Type& operator=(const Type&) = delete;

  virtual void start(Context* context, State* state, Attribute* attributes);
  virtual void end(Context* context, State* state, char* text, size_t length);
  virtual bool is_numeric() const { return false; }
  virtual Type* property_type(Context* context, BQTypeRef object, LVAtom key);
  virtual void set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value);
  // Sets the property of the key from an attribute's text, with the value
  // and messages a value element of its declared type would give, where
  // the type can do it without making the value: true when it did.
  virtual bool set_property_from_text(Context* context, BQTypeRef object, LVAtom key, const char* text);

  const char* const name;
};

// One open element.
class State {
 public:
  static constexpr size_t kTextCapacity = 127;
  static constexpr uint32_t kFlagValueAttribute = 1;
  // Set once the text passed kMaxElementText: the rest is dropped.
  static constexpr uint32_t kFlagTextTooLong = 2;

  State(Context* owner, StateName state_name, State* below, LVAtom key_atom, Type* state_type, Setter state_setter);
  ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Runs the type's start, then consumes `value` and `id`.
  void start(Attribute* attributes);
  Type* property_type(LVAtom key_atom) const;
  // Replaces the value (retaining the new one).
  void set_value(BQTypeRef new_value);
  bool needs_characters() const;
  void characters(const char* bytes, size_t length);
  // Joins the text, runs the type's end, records the id, runs the setter.
  void finish();

  float opacity = 1.0f;
  Context* context;
  StateName name;
  State* previous;
  BQStringRef id = nullptr;
  LVAtom key;
  Type* type;
  Setter setter;
  BQTypeRef value = nullptr;
  char text[kTextCapacity + 1];
  size_t length = 0;
  struct Chunk;
  Chunk* overflow = nullptr;
  size_t overflow_bytes = 0;
  Attribute* attributes = nullptr;
  uint32_t flags = 0;
};

struct EntityRecord;

class Context {
 public:
  Context();
  virtual ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  // Reader hooks.
  virtual Type* lookup_type(const char* type_name) = 0;
  virtual bool check_type(Type* needed, Type* found) = 0;
  virtual void start_script(Attribute* attributes);
  virtual void end_script(State* state, const char* text, size_t length);
  virtual void finished() {}
  // The cached object of a URL, or null; did_load_resource caches one.
  virtual BQTypeRef will_load_resource(BQURLRef url);
  virtual void did_load_resource(BQURLRef url, BQTypeRef object);

  // Parses one chunk: true when no error was recorded while parsing it.
  bool push(const char* bytes, size_t length);
  // Finishes the document when the parser is open; the result (not
  // retained for the caller).
  BQTypeRef result();
  // The value recorded under the id (and its type), or null.
  BQTypeRef object(const char* id_text, Type** type_out = nullptr) const;

  BQURLRef base_url() const { return base_url_; }
  BQURLRef current_url() const { return current_url_; }
  BQErrorRef error_value() const { return error_; }
  void set_base_url(BQURLRef url);
  void set_current_url(BQURLRef url);
  void set_error(BQErrorRef error);
  void set_result(BQTypeRef value);

  void error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void warning(const char* format, ...) __attribute__((format(printf, 2, 3)));

  State* top() const { return top_; }
  // The parser's current line (0 outside a document).
  int current_line() const { return line(); }
  State* push_state(StateName name, LVAtom key, Type* type, Setter setter);
  void pop_state();
  void set_object(BQStringRef id_string, Type* type, BQTypeRef value);

  // Consumes `src`: a new URL of its text relative to the base URL, or
  // null. Only a file URL whose canonical path lies inside the base URL's
  // folder is given; anything else gives null.
  // present (when given) says whether there was a `src` at all.
  BQURLRef parse_src_attribute(Attribute* attributes, bool* present = nullptr);
  // Consumes `colorspace`: a new colour space (the shared sRGB space
  // without the attribute) or null, after the error.
  BQTypeRef parse_colorspace_attribute(Attribute* attributes);

  // SAX entry points (the shared handler table calls these).
  void start_element(const char* local_name, const char* uri, int attribute_count, const char** attributes);
  void end_element();
  void characters(const char* bytes, size_t length);
  void entity_decl(const char* name, int type, const char* public_id, const char* system_id, const char* content);
  void* get_entity(const char* name);
  void parser_message(bool is_error, const char* text);

 private:
  void message(bool is_error, const char* format, va_list args);
  int line() const;
  void object_attribute(Type* needed, const char* id_text, LVAtom key, Setter setter);
  void start_in_object(const char* local_name, Attribute* attributes);
  void start_in_slot(const char* local_name, Attribute* attributes, bool in_array);
  void set_attribute_properties(Attribute* attributes);
  // Reports the error and reads no more of the document.
  void stop_document(const char* format, ...) __attribute__((format(printf, 2, 3)));
  int entity_nesting(EntityRecord* record);
  // An attribute value with its entity references expanded (free it with
  // free_decoded), or null when it has none.
  char* decode_attribute(const char* value, size_t length);
  static void free_decoded(char* text);
  void free_states();

  _xmlParserCtxt* parser_ = nullptr;
  BQURLRef base_url_ = nullptr;
  BQURLRef current_url_ = nullptr;
  BQErrorRef error_ = nullptr;
  BQTypeRef result_ = nullptr;
  State* top_ = nullptr;
  x_hash_table_struct* entities_ = nullptr;
  struct IdRecord {
    Type* type;
    BQTypeRef value;
  };
  std::unordered_map<std::string, IdRecord> ids_;
  std::unordered_map<std::string, BQTypeRef> resources_;
  // Bytes pushed and entity text expanded in the current document; set
  // once the document was stopped for its entities.
  size_t document_bytes_ = 0;
  size_t expanded_bytes_ = 0;
  bool stopped_ = false;
  int depth_ = 0;
  uint32_t generation_ = 1;
  // Blocks of finished states, kept for the next elements.
  void* take_state_block();
  void give_state_block(State* state);
  std::vector<void*> free_states_;
  // Atoms of element and attribute names, by the address of the parser's
  // own copy of the name (one per name for the life of a parser): an open
  // table of a power-of-two size, at most half full.
  LVAtom name_atom(const char* name);
  struct NameAtom {
    const void* name;
    LVAtom atom;
  };
  std::vector<NameAtom> name_atoms_;
  size_t name_atom_count_ = 0;
  // The attribute list of the element being started, and its bytes.
  std::vector<Attribute> attribute_list_;
  std::vector<char> attribute_bytes_;
  int last_line_ = 0;
};

}  // namespace LVML
