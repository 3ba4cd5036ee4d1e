// The document context of the markup reader: the push parser and its shared
// SAX handler table, chunks and the document's end, messages and the
// recorded error, ids, loaded resources, and the entities a document
// declares with the bounds on what they expand to.
#include "markup/reader_context.h"

#include <libxml/SAX2.h>
#include <libxml/entities.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "platform/boquel/bridge.h"
#include "platform/libsystem/log.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "toolkit/allocator.h"
#include "toolkit/color.h"
#include "toolkit/hash_table.h"

namespace LVML {

const char kNamespaceURI[] = "http://www.tessary.org/Lumavis/1.0";

// A declared entity in libxml2's layout, with what the reader keeps beside
// it. External entities are stored with empty replacement text: they are
// never read.
struct EntityRecord {
  xmlEntity entity;
  bool external;
  // 1 + the nesting of the deepest entity its text refers to, when
  // measured in the current generation of declarations; -1 while being
  // measured.
  int nesting;
  uint32_t generation;
};

namespace {

void free_entity_record(void* item) {
  auto* record = static_cast<EntityRecord*>(item);
  xmlEntity& e = record->entity;
  // The parser hands the raw text of a declaration to the record it looks
  // up right after declaring it, and may hang parsed content on it.
  if (e.children) xmlFreeNodeList(e.children);
  xmlFree(const_cast<xmlChar*>(e.name));
  xmlFree(const_cast<xmlChar*>(e.ExternalID));
  xmlFree(const_cast<xmlChar*>(e.SystemID));
  xmlFree(e.content);
  xmlFree(e.orig);
  xmlFree(const_cast<xmlChar*>(e.URI));
  std::free(record);
}

Context* context_of(void* user_data) { return static_cast<Context*>(user_data); }

void sax_start_element(void* ctx, const xmlChar* local_name, const xmlChar*, const xmlChar* uri, int,
                       const xmlChar**, int attribute_count, int, const xmlChar** attributes) {
  context_of(ctx)->start_element(reinterpret_cast<const char*>(local_name), reinterpret_cast<const char*>(uri),
                                 attribute_count, reinterpret_cast<const char**>(attributes));
}

void sax_end_element(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) { context_of(ctx)->end_element(); }

void sax_characters(void* ctx, const xmlChar* bytes, int length) {
  if (length > 0) context_of(ctx)->characters(reinterpret_cast<const char*>(bytes), size_t(length));
}

void sax_entity_decl(void* ctx, const xmlChar* name, int type, const xmlChar* public_id, const xmlChar* system_id,
                     xmlChar* content) {
  context_of(ctx)->entity_decl(reinterpret_cast<const char*>(name), type, reinterpret_cast<const char*>(public_id),
                               reinterpret_cast<const char*>(system_id), reinterpret_cast<const char*>(content));
}

xmlEntityPtr sax_get_entity(void* ctx, const xmlChar* name) {
  return static_cast<xmlEntityPtr>(context_of(ctx)->get_entity(reinterpret_cast<const char*>(name)));
}

void parser_messagev(void* ctx, bool is_error, const char* format, va_list args) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, args);
  size_t n = std::strlen(text);
  while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r')) text[--n] = 0;
  context_of(ctx)->parser_message(is_error, text);
}

void sax_warning(void* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  parser_messagev(ctx, false, format, args);
  va_end(args);
}

void sax_error(void* ctx, const char* format, ...) {
  va_list args;
  va_start(args, format);
  parser_messagev(ctx, true, format, args);
  va_end(args);
}

// The one handler table of every context, made on first use.
xmlSAXHandler* sax_handler() {
  static xmlSAXHandler handler = [] {
    xmlSAXHandler h;
    std::memset(&h, 0, sizeof h);
    h.getEntity = sax_get_entity;
    h.entityDecl = sax_entity_decl;
    h.startElementNs = sax_start_element;
    h.endElementNs = sax_end_element;
    h.characters = sax_characters;
    h.warning = sax_warning;
    h.error = sax_error;
    h.fatalError = sax_error;
    h.initialized = XML_SAX2_MAGIC;
    return h;
  }();
  return &handler;
}

void replace(BQTypeRef& field, BQTypeRef value) {
  if (value) BQRetain(value);
  if (field) BQRelease(field);
  field = value;
}

bool is_name_char(char c) {
  return c != ';' && c != '&' && c != 0 && c != ' ' && c != '<' && c != '"' && c != '\'';
}

}  // namespace

Context::Context() = default;

Context::~Context() {
  if (parser_) result();
  free_states();
  for (void* block : free_states_) x_mem_dealloc_size(sizeof(State), block);
  if (base_url_) BQRelease(base_url_);
  if (current_url_) BQRelease(current_url_);
  if (error_) BQRelease(error_);
  if (result_) BQRelease(result_);
  if (entities_) x_hash_table_free(entities_);
  for (auto& [id, record] : ids_) BQRelease(record.value);
  for (auto& [url, object] : resources_) BQRelease(object);
}

void Context::set_base_url(BQURLRef url) { replace(reinterpret_cast<BQTypeRef&>(base_url_), url); }
void Context::set_current_url(BQURLRef url) { replace(reinterpret_cast<BQTypeRef&>(current_url_), url); }
void Context::set_error(BQErrorRef error) { replace(reinterpret_cast<BQTypeRef&>(error_), error); }
void Context::set_result(BQTypeRef value) { replace(result_, value); }

// ---- Chunks and the document ---------------------------------------------------

bool Context::push(const char* bytes, size_t length) {
  set_error(nullptr);
  if (!parser_) {
    // The library's global tables are made once, before the first parser
    // of any thread: made lazily by parsers on several threads at once,
    // they race (and one thread's copy is lost).
    static std::once_flag library_ready;
    std::call_once(library_ready, [] { xmlInitParser(); });
    parser_ = xmlCreatePushParserCtxt(sax_handler(), this, nullptr, 0, nullptr);
    if (!parser_) return false;
    // No network, no DTD loading, no entity substitution by the parser
    // (which would read external entities), and libxml2's own bounds on
    // depth and text kept (never its huge-document option).
    xmlCtxtUseOptions(parser_, XML_PARSE_NONET);
    name_atoms_.clear();
    name_atom_count_ = 0;
    document_bytes_ = 0;
    expanded_bytes_ = 0;
    stopped_ = false;
    push_state(state_document, 0, nullptr, nullptr);
  }
  if (stopped_) {
    error("Document parsing was stopped");
    return false;
  }
  do {
    const int piece = int(std::min<size_t>(length, size_t(1) << 30));
    document_bytes_ += size_t(piece);
    xmlParseChunk(parser_, bytes, piece, 0);
    bytes += piece;
    length -= size_t(piece);
  } while (length > 0 && !stopped_);
  return error_ == nullptr;
}

BQTypeRef Context::result() {
  if (parser_) {
    if (!stopped_) xmlParseChunk(parser_, nullptr, 0, 1);
    last_line_ = line();
    // The parser makes a document of its own to expand entities in; it is
    // the caller's to free.
    if (parser_->myDoc) xmlFreeDoc(parser_->myDoc);
    parser_->myDoc = nullptr;
    xmlFreeParserCtxt(parser_);
    parser_ = nullptr;
    name_atoms_.clear();
    name_atom_count_ = 0;
    for (auto& [url, object] : resources_) BQRelease(object);
    resources_.clear();
    // A complete document has only its document state left; an incomplete
    // one (the parser reported its premature end) leaves the states of the
    // elements still open, which are freed unfinished.
    free_states();
    finished();
  }
  return result_;
}

void Context::free_states() {
  depth_ = 0;
  while (State* s = top_) {
    top_ = s->previous;
    give_state_block(s);
  }
}

void* Context::take_state_block() {
  if (free_states_.empty()) {
    void* block = x_mem_alloc_size(sizeof(State));
    if (!block) throw std::bad_alloc();
    return block;
  }
  void* block = free_states_.back();
  free_states_.pop_back();
  return block;
}

void Context::give_state_block(State* state) {
  state->~State();
  // A few blocks are kept: as many as elements are open at once, at most.
  if (free_states_.size() < 64) {
    free_states_.push_back(state);
  } else {
    x_mem_dealloc_size(sizeof(State), state);
  }
}

State* Context::push_state(StateName name, LVAtom key, Type* type, Setter setter) {
  void* block = take_state_block();
  top_ = new (block) State(this, name, top_, key, type, setter);
  ++depth_;
  return top_;
}

void Context::pop_state() {
  State* s = top_;
  if (!s) return;
  top_ = s->previous;
  --depth_;
  s->finish();
  give_state_block(s);
}

// ---- Messages ------------------------------------------------------------------

int Context::line() const { return parser_ ? xmlSAX2GetLineNumber(parser_) : last_line_; }

void Context::message(bool is_error, const char* format, va_list args) {
  char small[1024];
  va_list copy;
  va_copy(copy, args);
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  char* text = small;
  std::unique_ptr<char[]> large;
  if (needed >= int(sizeof small)) {
    large.reset(new char[size_t(needed) + 1]);
    std::vsnprintf(large.get(), size_t(needed) + 1, format, args);
    text = large.get();
  }
  x_log("LVML %s:%d: %s\n", is_error ? "error" : "warning", line(), text);
  if (!is_error || error_) return;
  BQStringRef domain = BQStringCreateWithCString("LVML", kBQStringEncodingUTF8);
  BQStringRef key = BQStringCreateWithCString("message", kBQStringEncodingUTF8);
  BQStringRef value = BQStringCreateWithCString(text, kBQStringEncodingUTF8);
  if (!value) value = BQStringCreateWithCString(text, kBQStringEncodingRoman);
  const void* keys[] = {key};
  const void* values[] = {value};
  BQDictionaryRef info = BQDictionaryCreate(keys, values, value ? 1 : 0, &kBQTypeDictionaryKeyCallBacks);
  error_ = BQErrorCreate(domain, 1, info);
  BQRelease(info);
  if (value) BQRelease(value);
  BQRelease(key);
  BQRelease(domain);
}

void Context::error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message(true, format, args);
  va_end(args);
}

void Context::warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message(false, format, args);
  va_end(args);
}

void Context::parser_message(bool is_error, const char* text) {
  // A stopped document says why once; what the parser reports while it
  // winds down adds nothing.
  if (stopped_) return;
  if (is_error) {
    error("%s", text);
  } else {
    warning("%s", text);
  }
}

void Context::stop_document(const char* format, ...) {
  va_list args;
  va_start(args, format);
  message(true, format, args);
  va_end(args);
  stopped_ = true;
  if (parser_) xmlStopParser(parser_);
}

// ---- Ids and resources ---------------------------------------------------------

void Context::set_object(BQStringRef id_string, Type* type, BQTypeRef value) {
  if (!value || !id_string) return;
  auto* string = static_cast<const MRString*>(id_string);
  IdRecord& record = ids_[string->UTF8String()];
  BQRetain(value);
  if (record.value) BQRelease(record.value);
  record = {type, value};
}

BQTypeRef Context::object(const char* id_text, Type** type_out) const {
  auto it = id_text ? ids_.find(id_text) : ids_.end();
  if (it == ids_.end()) {
    if (type_out) *type_out = nullptr;
    return nullptr;
  }
  if (type_out) *type_out = it->second.type;
  return it->second.value;
}

namespace {
std::string url_key(BQURLRef url) {
  Ref<MRString> s = static_cast<const MRURL*>(url)->absoluteString();
  return s ? s->UTF8String() : std::string();
}
}  // namespace

BQTypeRef Context::will_load_resource(BQURLRef url) {
  auto it = url ? resources_.find(url_key(url)) : resources_.end();
  return it == resources_.end() ? nullptr : it->second;
}

void Context::did_load_resource(BQURLRef url, BQTypeRef object) {
  if (!url || !object) return;
  BQTypeRef& slot = resources_[url_key(url)];
  replace(slot, object);
}

BQURLRef Context::parse_src_attribute(Attribute* attributes, bool* present) {
  const char* src = memq_(attributes, "src", true);
  if (present) *present = src != nullptr;
  if (!src || !base_url_) return nullptr;
  BQURLRef url = BQURLCreateWithBytes(reinterpret_cast<const uint8_t*>(src), BQIndex(std::strlen(src)),
                                      kBQStringEncodingUTF8, base_url_);
  if (!url) return nullptr;
  // Only a file of the base URL's folder (or below it) is read: resolve
  // both to canonical paths and compare.
  auto* u = static_cast<const MRURL*>(url);
  Ref<MRURL> folder = MRURL::URLWithUTF8String(".", static_cast<const MRURL*>(base_url_));
  bool inside = false;
  if (u->isFileURL() && folder && folder->isFileURL()) {
    char* file = realpath(u->fileSystemPath().c_str(), nullptr);
    char* root = realpath(folder->fileSystemPath().c_str(), nullptr);
    struct stat info;
    if (file && root && stat(file, &info) == 0 && S_ISREG(info.st_mode)) {
      const size_t n = std::strlen(root);
      inside = std::strncmp(file, root, n) == 0 && (file[n] == '/' || (n == 1 && root[0] == '/'));
    }
    std::free(file);
    std::free(root);
  }
  if (!inside) {
    BQRelease(url);
    return nullptr;
  }
  return url;
}

BQTypeRef Context::parse_colorspace_attribute(Attribute* attributes) {
  const char* name = memq_(attributes, "colorspace", true);
  Ref<DXColorSpace> space;
  if (name) {
    const std::string full = std::string("kDXColorSpace") + name;
    space = DXColorSpaceCreateWithName(full.c_str());
  } else {
    space = Ref<DXColorSpace>(LVGetColorSpace(kLVColorSpaceSRGB));
  }
  if (!space) {
    error("Unable to create colorspace: %s", name ? name : "sRGB");
    return nullptr;
  }
  return static_cast<const MRObject*>(space.leak());
}

// ---- Entities ------------------------------------------------------------------

void Context::entity_decl(const char* name, int type, const char* public_id, const char* system_id,
                          const char* content) {
  if (!name || stopped_) return;
  // Parameter entities are never expanded: the reader answers no look-up
  // of them, so the parser skips their references.
  if (type == XML_INTERNAL_PARAMETER_ENTITY || type == XML_EXTERNAL_PARAMETER_ENTITY) return;
  if (!entities_) {
    entities_ = x_hash_table_new_(x_string_hash, x_string_compare, nullptr, free_entity_record, nullptr, nullptr);
    if (!entities_) throw std::bad_alloc();
  }
  auto* record = static_cast<EntityRecord*>(std::calloc(1, sizeof(EntityRecord)));
  if (!record) throw std::bad_alloc();
  const bool external = type != XML_INTERNAL_GENERAL_ENTITY;
  xmlEntity& e = record->entity;
  e.type = XML_ENTITY_DECL;
  e.etype = external ? XML_INTERNAL_GENERAL_ENTITY : xmlEntityType(type);
  e.name = xmlStrdup(reinterpret_cast<const xmlChar*>(name));
  if (public_id) e.ExternalID = xmlStrdup(reinterpret_cast<const xmlChar*>(public_id));
  if (system_id) e.SystemID = xmlStrdup(reinterpret_cast<const xmlChar*>(system_id));
  e.content = xmlStrdup(reinterpret_cast<const xmlChar*>(external || !content ? "" : content));
  e.length = xmlStrlen(e.content);
  record->external = external;
  x_hash_table_replace(entities_, e.name, record);
  // A new declaration may change how deep earlier ones nest.
  ++generation_;
}

int Context::entity_nesting(EntityRecord* root) {
  // Nesting above the bound is kept as the bound plus one, and so is a
  // loop; a walk with a stack of its own, so that a long chain of entities
  // takes no stack.
  constexpr int kTooDeep = kMaxEntityNesting + 1;
  auto known = [this](EntityRecord* r) { return r->generation == generation_ && r->nesting != 0; };
  if (known(root)) return root->nesting < 0 ? kTooDeep : root->nesting;
  struct Frame {
    EntityRecord* record;
    const char* scan;
    int deepest;
  };
  std::vector<Frame> stack;
  auto enter = [&](EntityRecord* r) {
    r->generation = generation_;
    r->nesting = -1;  // on the stack
    stack.push_back({r, reinterpret_cast<const char*>(r->entity.content), 0});
  };
  enter(root);
  while (!stack.empty()) {
    EntityRecord* next = nullptr;
    {
      Frame& f = stack.back();
      while (!next && f.scan && (f.scan = std::strchr(f.scan, '&'))) {
        const char* p = ++f.scan;
        if (*p == '#') continue;
        const char* end = p;
        while (is_name_char(*end)) ++end;
        if (*end != ';' || end == p) continue;
        f.scan = end;
        const std::string name(p, end);
        auto* inner = static_cast<EntityRecord*>(x_hash_table_lookup(entities_, name.c_str(), nullptr));
        if (!inner) continue;
        if (!known(inner)) {
          next = inner;
        } else {
          f.deepest = std::max(f.deepest, inner->nesting < 0 ? kTooDeep : inner->nesting);
        }
      }
    }
    if (next) {
      enter(next);
      continue;
    }
    const int value = std::min(stack.back().deepest + 1, kTooDeep);
    stack.back().record->nesting = value;
    stack.pop_back();
    if (!stack.empty()) stack.back().deepest = std::max(stack.back().deepest, value);
  }
  return root->nesting;
}

void* Context::get_entity(const char* name) {
  if (!name || stopped_) return nullptr;
  auto* record = entities_ ? static_cast<EntityRecord*>(x_hash_table_lookup(entities_, name, nullptr)) : nullptr;
  if (!record) return xmlGetPredefinedEntity(reinterpret_cast<const xmlChar*>(name));
  // Inside the document type declaration the parser looks entities up to
  // keep their raw text, not to expand them.
  if (parser_ && parser_->inSubset) return record;
  if (record->external) {
    error("External entity `%s' is not read", name);
    return record;
  }
  if (entity_nesting(record) > kMaxEntityNesting) {
    stop_document("Entity `%s' nests other entities too deeply", name);
    return nullptr;
  }
  const size_t bound = std::max(kMaxEntityExpansion, kEntityExpansionPerDocumentByte * document_bytes_);
  expanded_bytes_ += size_t(record->entity.length);
  if (expanded_bytes_ > bound) {
    stop_document("Entity `%s' expands the document past its bound", name);
    return nullptr;
  }
  return record;
}

char* Context::decode_attribute(const char* value, size_t length) {
  if (!parser_ || !std::memchr(value, '&', length)) return nullptr;
  return reinterpret_cast<char*>(
      xmlStringLenDecodeEntities(parser_, reinterpret_cast<const xmlChar*>(value), int(length), XML_SUBSTITUTE_REF, 0, 0, 0));
}

void Context::free_decoded(char* text) { xmlFree(text); }

}  // namespace LVML
