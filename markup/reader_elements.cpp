// The element state machine of the markup reader: what each element starts
// in the state on top, references by id, attributes that set properties,
// collected text, and what a finished element hands to its parent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "markup/reader_context.h"
#include "platform/boquel/bridge.h"
#include "platform/razador/array.h"

namespace LVML {

namespace {

// Drives the markup as a stack of states: a start tag copies its attributes and pushes a state
// chosen by the kind of state on top, and the end tag pops it. A state gathers text, gets a value
// from its type at the start or in finish(), and passes it on through its setter. Setters read the
// context's top state as the parent, so a state has to be off the stack before it finishes.
const char kConsumed[] = "";

}  // namespace

const char* memq_(Attribute* list, const char* name, bool consume) {
  if (!list) return nullptr;
  for (Attribute* a = list; a->name; ++a) {
    if (std::strcmp(a->name, name) != 0) continue;
    // Blanking the name keeps the list's length and its null-name terminator. Later lookups miss
    // the entry and set_attribute_properties skips it, so a used `id` is not also set as a
    // property.
    if (consume) a->name = kConsumed;
    return a->value;
  }
  return nullptr;
}

// ---- Types ---------------------------------------------------------------------

void Type::start(Context*, State*, Attribute*) {}
void Type::end(Context*, State*, char*, size_t) {}
Type* Type::property_type(Context*, BQTypeRef, LVAtom) { return nullptr; }
void Type::set_property(Context* context, BQTypeRef, LVAtom, BQTypeRef) {
  context->warning("Type `%s' has no property setter", name);
}
bool Type::set_property_from_text(Context*, BQTypeRef, LVAtom, const char*) { return false; }

// ---- States --------------------------------------------------------------------

struct State::Chunk {
  Chunk* next;
  size_t length;
  char bytes[1];
};

State::State(Context* owner, StateName state_name, State* below, LVAtom key_atom, Type* state_type,
             Setter state_setter)
    : context(owner), name(state_name), previous(below), key(key_atom), type(state_type), setter(state_setter) {
  text[0] = 0;
}

State::~State() {
  if (id) BQRelease(id);
  if (value) BQRelease(value);
  while (Chunk* c = overflow) {
    overflow = c->next;
    std::free(c);
  }
}

void State::set_value(BQTypeRef new_value) {
  // Retaining before releasing matters when new_value is the object already held, whose last
  // reference may be this one.
  if (new_value) BQRetain(new_value);
  if (value) BQRelease(value);
  value = new_value;
}

void State::start(Attribute* list) {
  attributes = list;
  if (type) type->start(context, this, list);
  attributes = nullptr;
  // The flag is set after characters(), since needs_characters() refuses text once it is set; the
  // element's body text is then ignored. A type's start may already have made this an array or
  // object, which takes no text.
  if (const char* v = memq_(list, "value", true)) {
    characters(v, std::strlen(v));
    flags |= kFlagValueAttribute;
  }
  if (const char* i = memq_(list, "id", true)) {
    if (id) BQRelease(id);
    id = BQStringCreateWithCString(i, kBQStringEncodingUTF8);
  }
  // A value made at the start is registered here, before any child element arrives, so children
  // can refer to the enclosing object by id. Values made from text are registered in finish().
  if (id && value) context->set_object(id, type, value);
}

Type* State::property_type(LVAtom key_atom) const {
  if (!value || !type) return nullptr;
  return type->property_type(context, value, key_atom);
}

bool State::needs_characters() const {
  return (name == state_value || name == state_script) && !(flags & kFlagValueAttribute);
}

void State::characters(const char* bytes, size_t count) {
  if (!needs_characters() || (flags & kFlagTextTooLong)) return;
  // The bound covers buffer and chunks together, and the run that would cross it is dropped whole.
  // Text already gathered stays, but finish() no longer passes it to the type.
  if (length + overflow_bytes + count > kMaxElementText) {
    // Text past the bound is dropped, with one error.
    flags |= kFlagTextTooLong;
    context->error("Text of element longer than %zu bytes", kMaxElementText);
    return;
  }
  // Once the buffer is full, room is 0 and further runs go whole into chunks, which preserves
  // order. With 10 bytes of room, a run of 25 is split into 10 and 15.
  const size_t room = kTextCapacity - length;
  const size_t now = count < room ? count : room;
  std::memcpy(text + length, bytes, now);
  length += now;
  text[length] = 0;
  if (now == count) return;
  const size_t rest = count - now;
  auto* chunk = static_cast<Chunk*>(std::malloc(offsetof(Chunk, bytes) + rest));
  if (!chunk) throw std::bad_alloc();
  chunk->next = overflow;
  chunk->length = rest;
  std::memcpy(chunk->bytes, bytes + now, rest);
  overflow = chunk;
  overflow_bytes += rest;
}

void State::finish() {
  // The text: the buffer, then the overflow chunks in arrival order (the
  // list holds the latest first).
  char* joined = text;
  size_t joined_length = length;
  std::unique_ptr<char[]> heap;
  if (overflow) {
    joined_length = length + overflow_bytes;
    heap.reset(new char[joined_length + 1]);
    joined = heap.get();
    std::memcpy(joined, text, length);
    // Filling from the back undoes the newest-first order. With 100 bytes in the buffer and chunks
    // of 20 and then 5, the total is 125: the 5 go to offset 120, the 20 to offset 100.
    size_t end = joined_length;
    for (Chunk* c = overflow; c; c = c->next) {
      end -= c->length;
      std::memcpy(joined + end, c->bytes, c->length);
    }
    joined[joined_length] = 0;
  }
  // The name may differ from the one the state was pushed with, since a type's start can change
  // it. Ignored states and slots make nothing here, yet still reach the setter below.
  switch (name) {
    case state_script:
      context->end_script(this, joined, joined_length);
      break;
    case state_object:
    case state_array:
    case state_value:
      // A value whose text was cut short is no value.
      if (type && !(flags & kFlagTextTooLong)) type->end(context, this, joined, joined_length);
      break;
    default:
      break;
  }
  if (id && value) context->set_object(id, type, value);
  if (setter) setter(context, this);
}

// ---- Setters -------------------------------------------------------------------

void set_property(Context* context, State* state) {
  State* parent = context->top();
  if (!state->value) {
    const char* key = LVAtomGetCString(state->key);
    context->warning("Undefined property value for key `%s'", key ? key : "");
    return;
  }
  // An object that could not be made (a filter of an unknown name) takes
  // no properties: its error was reported when it started.
  if (!parent || !parent->type || !parent->value) return;
  parent->type->set_property(context, parent->value, state->key, state->value);
}

void set_array(Context* context, State* state) {
  State* parent = context->top();
  if (!parent || !state->value) return;
  if (auto* array = bq::as<MRMutableArray>(parent->value)) array->addObject(bq::object(state->value));
}

void set_value(Context* context, State* state) {
  // The last child wins: a second child of a slot replaces the first one's value, and one that
  // produced nothing clears it.
  if (State* parent = context->top()) parent->set_value(state->value);
}

void set_document(Context* context, State* state) { context->set_result(state->value); }

// ---- Reader hooks of the base ----------------------------------------------------

void Context::start_script(Attribute*) {
  error("<script> element not supported");
  // A rejected element still needs a state, because its end tag pops one. Below it, child elements
  // are ignored as well and text is not collected.
  push_state(state_ignore, 0, nullptr, nullptr);
}

void Context::end_script(State*, const char*, size_t) {}

// ---- Elements ------------------------------------------------------------------

void Context::object_attribute(Type* needed, const char* id_text, LVAtom key, Setter setter) {
  Type* found = nullptr;
  BQTypeRef value = object(id_text, &found);
  if (!value) {
    error("Unknown object id: `%s'", id_text);
    push_state(state_ignore, 0, nullptr, nullptr);
    return;
  }
  if (needed && found && !check_type(needed, found)) {
    error("Invalid type `%s' (need `%s')", found->name, needed->name);
    push_state(state_ignore, 0, nullptr, nullptr);
    return;
  }
  // The value is already known, so the state is pushed as ignored: the type's start and end do not
  // run, but finish() still calls the setter with the referenced object.
  push_state(state_ignore, key, needed, setter)->set_value(value);
}

namespace {

// Hashes the address, not the characters. The mask works as a modulus only while the table size is
// a power of two, which starting at 64 and doubling maintains.
size_t name_slot(const void* name, size_t mask) {
  return size_t((uint64_t(reinterpret_cast<uintptr_t>(name)) * 0x9E3779B97F4A7C15u) >> 32) & mask;
}

}  // namespace

// Caches atoms by the address of the name, so a string passed here must keep its address and text
// for as long as the table is used.
LVAtom Context::name_atom(const char* name) {
  if (name_atoms_.empty()) name_atoms_.assign(64, NameAtom{nullptr, 0});
  size_t mask = name_atoms_.size() - 1;
  size_t i = name_slot(name, mask);
  for (; name_atoms_[i].name; i = (i + 1) & mask) {
    if (name_atoms_[i].name == name) return name_atoms_[i].atom;
  }
  const LVAtom atom = LVInternAtomWithCString(name, true);
  name_atoms_[i] = {name, atom};
  // Growth comes with the 33rd name in 64 slots (66 > 64). Staying at least half empty guarantees
  // that the probing loops meet a free slot. Entries are placed again because their slots depend
  // on the mask.
  if (++name_atom_count_ * 2 > name_atoms_.size()) {
    std::vector<NameAtom> old(name_atoms_.size() * 2, NameAtom{nullptr, 0});
    old.swap(name_atoms_);
    mask = name_atoms_.size() - 1;
    for (const NameAtom& entry : old) {
      if (!entry.name) continue;
      size_t j = name_slot(entry.name, mask);
      while (name_atoms_[j].name) j = (j + 1) & mask;
      name_atoms_[j] = entry;
    }
  }
  return atom;
}

void Context::start_in_object(const char* local_name, Attribute* attributes) {
  LVAtom key;
  if (std::strcmp(local_name, "p") == 0) {
    const char* key_text = memq_(attributes, "key", true);
    if (!key_text) {
      error("`p' element must have `key' attribute");
      push_state(state_ignore, 0, nullptr, nullptr);
      return;
    }
    // Interned directly, not through name_atom(): key_text points into attribute storage that is
    // reused, so the same address can later hold another key.
    key = LVInternAtomWithCString(key_text, true);
  } else {
    key = name_atom(local_name);
  }
  Type* declared = top_->property_type(key);
  Type* type = declared;
  // The attribute may replace the declared type with one that passes check_type, or supply a
  // missing one. After an error the declared type stays in force.
  if (const char* type_text = memq_(attributes, "type", true)) {
    Type* found = lookup_type(type_text);
    if (!found) {
      error("Unknown type `%s'", type_text);
    } else if (!declared || check_type(declared, found)) {
      type = found;
    } else {
      error("Invalid type `%s' (need `%s')", type_text, declared->name);
    }
  }
  if (const char* id_text = memq_(attributes, "object", true)) {
    object_attribute(type, id_text, key, LVML::set_property);
  } else if (type) {
    push_state(state_value, key, type, LVML::set_property)->start(attributes);
  } else {
    // With no type known, the slot waits for a child element to supply the value, and set_property
    // hands it on when the slot finishes.
    push_state(state_slot, key, nullptr, LVML::set_property);
  }
}

void Context::start_in_slot(const char* local_name, Attribute* attributes, bool in_array) {
  const Setter setter = in_array ? LVML::set_array : LVML::set_value;
  Type* type = nullptr;
  if (std::strcmp(local_name, "o") == 0) {
    const char* type_text = memq_(attributes, "type", true);
    if (type_text) type = lookup_type(type_text);
  } else {
    type = lookup_type(local_name);
    if (!type) error("Unknown value element `%s'", local_name);
  }
  if (const char* id_text = memq_(attributes, "object", true)) {
    object_attribute(type, id_text, 0, setter);
  } else if (type) {
    push_state(state_value, 0, type, setter)->start(attributes);
  } else {
    error("`o' element must have `type' attribute");
    push_state(state_ignore, 0, nullptr, nullptr);
  }
}

void Context::set_attribute_properties(Attribute* attributes) {
  for (Attribute* a = attributes; a->name; ++a) {
    if (!a->name[0]) continue;
    if (top_->name != state_object) return;
    const LVAtom key = name_atom(a->name);
    Type* declared = top_->property_type(key);
    if (!declared) {
      warning("Ignoring untyped attribute `%s'", a->name);
    } else if (std::strlen(a->value) > kMaxElementText ||
               !top_->type->set_property_from_text(this, top_->value, key, a->value)) {
      // Numbers are set straight from the text where the type can (a
      // declared type implies the object); any other value is made as its
      // element would make it: started and finished at once, so its state
      // lives on the stack (as the top state while it runs).
      Attribute value_list[] = {{"value", a->value}, {nullptr, nullptr}};
      // Text over the length bound comes this way without being offered to set_property_from_text,
      // so it meets the same limit and error as element text.
      State property(this, state_value, top_, key, declared, LVML::set_property);
      top_ = &property;
      ++depth_;
      property.start(value_list);
      // The parent must be back on top before finish(), because the setter looks there for the
      // object to change.
      top_ = property.previous;
      --depth_;
      property.finish();
    }
    a->name = kConsumed;
  }
}

void Context::start_element(const char* local_name, const char* uri, int attribute_count, const char** raw) {
  if (stopped_ || !top_) return;
  // The document state is one deeper than the elements.
  if (depth_ > kMaxElementDepth) {
    stop_document("Elements nest deeper than %d", kMaxElementDepth);
    return;
  }
  if (uri && std::strcmp(uri, kNamespaceURI) != 0) {
    error("Unknown namespace URI: %s", uri);
    push_state(state_ignore, 0, nullptr, nullptr);
    return;
  }
  // The attribute list: each value copied once, NUL-terminated, with its
  // entity references expanded (the parser leaves them in attribute values
  // when it does not substitute entities itself).
  const size_t count = attribute_count > 0 ? size_t(attribute_count) : 0;
  size_t bytes = 0;
  // Each attribute has five pointers: the name at 0, the value's start at 3 and its end at 4.
  // Sizing the buffer in full before copying keeps pointers into it valid.
  for (size_t i = 0; i < count; ++i) bytes += size_t(raw[5 * i + 4] - raw[5 * i + 3]) + 1;
  attribute_bytes_.resize(bytes);
  attribute_list_.resize(count + 1);
  std::vector<char*> decoded;
  char* at = attribute_bytes_.data();
  for (size_t i = 0; i < count; ++i) {
    const char* begin = raw[5 * i + 3];
    const size_t n = size_t(raw[5 * i + 4] - begin);
    attribute_list_[i].name = raw[5 * i];
    if (char* expanded = decode_attribute(begin, n)) {
      // Expanded copies belong to this call and are freed at its end, so attribute values must not
      // be kept beyond it.
      decoded.push_back(expanded);
      attribute_list_[i].value = expanded;
    } else {
      std::memcpy(at, begin, n);
      at[n] = 0;
      attribute_list_[i].value = at;
    }
    at += n + 1;
  }
  attribute_list_[count] = {nullptr, nullptr};
  Attribute* attributes = attribute_list_.data();

  if (std::strcmp(local_name, "script") == 0) {
    start_script(attributes);
  } else {
    switch (top_->name) {
      case state_ignore:
      case state_script:
        error("Ignoring element `%s'", local_name);
        push_state(state_ignore, 0, nullptr, nullptr);
        break;
      case state_document:
        if (std::strcmp(local_name, "lvml") == 0) {
          push_state(state_slot, 0, nullptr, LVML::set_document);
        } else {
          push_state(state_ignore, 0, nullptr, nullptr);
          error("Root element must be `lvml'");
        }
        break;
      case state_object:
        start_in_object(local_name, attributes);
        break;
      case state_array:
      case state_slot:
        start_in_slot(local_name, attributes, top_->name == state_array);
        break;
      case state_value:
        push_state(state_ignore, 0, nullptr, nullptr);
        break;
    }
    // Each branch above has pushed a state, so top_ is the new element; it is state_object only if
    // its type's start made it so.
    if (count > 0 && top_->name == state_object) set_attribute_properties(attributes);
  }
  for (char* d : decoded) free_decoded(d);
}

void Context::end_element() {
  if (stopped_) return;
  // The document state is never popped by an element.
  if (top_ && top_->name != state_document) pop_state();
}

void Context::characters(const char* bytes, size_t count) {
  if (top_ && !stopped_) top_->characters(bytes, count);
}

}  // namespace LVML
