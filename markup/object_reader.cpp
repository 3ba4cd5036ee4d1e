/*
 * Turns markup elements into runtime objects by giving each element name a type whose start, end
 * and property functions build the value held in the element's State. RunoContext::lookup_type
 * finds that type in a process-wide name table, or makes one for a runtime class of that name and
 * adds it. Class hooks, key-value sets and delegate calls run through run_hook, which turns
 * runtime exceptions into document errors. The name table and the cache of declared property types
 * are shared between threads, each under its own mutex, while hook state and delegate bits belong
 * to one context.
 */
#include "markup/object_reader.h"

#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "layer/animation/animation.h"
#include "layer/animation/keyframe_animation.h"
#include "layer/animation/property_animation.h"
#include "layer/animation/timing_function.h"
#include "layer/animation/value_function.h"
#include "layer/filters/image_filter_values.h"
#include "layer/filters/lv_filter.h"
#include "layer/layout/constraint.h"
#include "layer/layout/layout_managers.h"
#include "layer/tree/layer.h"
#include "markup/lvml_parser.h"
#include "markup/value_syntax.h"
#include "markup/value_types.h"
#include "platform/dizuzi/color.h"
#include "platform/dizuzi/image.h"
#include "platform/dizuzi/pdf_document.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/null.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/url.h"
#include "platform/razador/value.h"
#include "platform/runtime/autorelease_pool.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

namespace LVML {

namespace {

// The downcast is unchecked, so the types in this table may only be run with a RunoContext.
RunoContext* runo(Context* context) { return static_cast<RunoContext*>(context); }
// Nothing checks the object's class here. Code that needs a particular class follows this with a
// dynamic_cast, which also lets a null value through as null.
MRObject* object_of(BQTypeRef value) { return const_cast<MRObject*>(static_cast<const MRObject*>(value)); }

// Null text counts as empty whatever the length says, and bytes that give no string fall back to
// the empty string, so a hook still gets a string object as its content.
Ref<MRString> text_string(const char* text, size_t length) {
  Ref<MRString> s = MRString::stringWithUTF8Bytes(text ? text : "", text ? length : 0);
  return s ? s : MRString::string();
}

// Boxed geometry, made inside its own pool; the state retains it.
void take_value(State* state, Ref<MRValue> value) {
  MRAutoreleasePool pool;
  state->set_value(static_cast<const MRObject*>(value.get()));
}

void point_end(Context* context, State* state, char* text, size_t) {
  // Zeroed first, so that a coordinate the parser leaves unwritten is 0 and not stack garbage. The
  // size and rectangle readers rely on the same.
  DXPoint p{};
  check_trailer(context, parse_point(&p, text));
  take_value(state, MRValue::valueWithPoint(p));
}

void size_end(Context* context, State* state, char* text, size_t) {
  DXSize s{};
  check_trailer(context, parse_size(&s, text));
  take_value(state, MRValue::valueWithSize(s));
}

void rect_end(Context* context, State* state, char* text, size_t) {
  DXRect r{};
  check_trailer(context, parse_rect(&r, text));
  take_value(state, MRValue::valueWithRect(r));
}

void transform_end(Context* context, State* state, char* text, size_t) {
  LVTransform3D m;
  parse_transform(context, text, &m);
  take_value(state, MRValue::valueWithLVTransform3D(m));
}

void color_start(Context* context, State* state, Attribute* attributes) {
  dxcolor_start(context, state, attributes, true);
}

void jxcolor_start(Context* context, State* state, Attribute* attributes) {
  dxcolor_start(context, state, attributes, false);
}

// Works in two steps: dxcolor_end first leaves a DXColor in the state, then that colour is wrapped
// and takes its place. The wrapper must be made before set_value, which replaces the colour it is
// made from. If no DXColor came out, the state's value becomes null.
void jxcolor_end(Context* context, State* state, char* text, size_t length) {
  dxcolor_end(context, state, text, length);
  auto* color = dynamic_cast<DXColor*>(object_of(state->value));
  Ref<JXColor> jx = color ? JXColor::colorWithDXColor(color) : nullptr;
  state->set_value(jx ? static_cast<const MRObject*>(jx.get()) : nullptr);
}

// The type table pairs this with dximage_start, so the picture is already in the state when the
// element ends. Any value that is not a DXImage, or none, leaves the state with null.
void jximage_end(Context*, State* state, char*, size_t) {
  auto* image = dynamic_cast<DXImage*>(object_of(state->value));
  Ref<JXImage> jx = image ? JXImage::imageWithDXImage(image) : nullptr;
  state->set_value(jx ? static_cast<const MRObject*>(jx.get()) : nullptr);
}

void script_value_end(Context* context, State* state, char* text, size_t length) {
  BQTypeRef value = runo(context)->script_value(text, length);
  state->set_value(value);
}

// The layer model's own answers to LVMLTypeForKey: depend on the class and
// the key only: they are asked once per class and key, and the types they
// name are remembered for all readers.
bool declared_types_depend_on_class(MRIMP imp) {
  static const MRSelector typeForKey = MR_SELECTOR("LVMLTypeForKey:");
  // Comparing implementations instead of classes lets a subclass that merely inherits the method
  // share the cache, while one that overrides it gives a different pointer and is asked every
  // time.
  static const MRIMP per_class[2] = {LVLayer::classRecord()->instanceMethodForSelector(typeForKey),
                                     LVAnimation::classRecord()->instanceMethodForSelector(typeForKey)};
  return imp == per_class[0] || imp == per_class[1];
}

class DeclaredTypes {
 public:
  // The result has three cases: null means the pair was not asked yet, a pointer to null means it
  // was asked and has no declared type, and a pointer to a type is the answer. The pointer is read
  // after the lock is released, which works because entries are neither erased nor overwritten.
  const Type* const* find(const MRClass* cls, LVAtom key) {
    std::lock_guard<std::mutex> guard(mutex_);
    auto it = types_.find(Key{cls, key});
    return it == types_.end() ? nullptr : &it->second;
  }
  // Two threads may both miss and both insert the same pair; emplace keeps the first entry, so a
  // pointer find has already handed out still reads the same value.
  void insert(const MRClass* cls, LVAtom key, const Type* type) {
    std::lock_guard<std::mutex> guard(mutex_);
    types_.emplace(Key{cls, key}, type);
  }

 private:
  struct Key {
    const MRClass* cls;
    LVAtom atom;
    bool operator==(const Key& o) const { return cls == o.cls && atom == o.atom; }
  };
  struct Hash {
    size_t operator()(const Key& k) const { return std::hash<const void*>()(k.cls) ^ (size_t(k.atom) * 0x9e3779b97f4a7c15ull); }
  };
  std::mutex mutex_;
  // The map keeps its entries where they are while it grows.
  std::unordered_map<Key, const Type*, Hash> types_;
};

// Allocated once and not destroyed, so that readers still running while the process exits find the
// table intact.
DeclaredTypes& declared_types() {
  static DeclaredTypes* const table = new DeclaredTypes;
  return *table;
}

// A class found by name, with the hooks it answers.
class RunoMRObject : public RunoType {
 public:
  enum : uint32_t { kStart = 1, kEnd = 2, kEndContent = 4, kSetValue = 8 };

  RunoMRObject(const char* type_name, MRClass* value_class) : RunoType(type_name, value_class, nullptr, nullptr) {
    // The start and end hooks are class methods, so the metaclass is asked about them; setValue is
    // sent to the object made, so the class itself is asked. The answers are taken once, here: a
    // hook added to the class after its type exists goes unnoticed.
    const MRClass* meta = value_class->metaclass();
    if (meta->instancesRespondToSelector(MR_SELECTOR("LVMLParserStartElement:"))) bits_ |= kStart;
    if (meta->instancesRespondToSelector(MR_SELECTOR("LVMLParserEndElement:"))) bits_ |= kEnd;
    if (meta->instancesRespondToSelector(MR_SELECTOR("LVMLParserEndElement:content:"))) bits_ |= kEndContent;
    if (value_class->instancesRespondToSelector(MR_SELECTOR("LVMLParser:setValue:forKey:"))) bits_ |= kSetValue;
  }

  void start(Context* context, State* state, Attribute* attributes) override {
    // This comes before the early return, so a class that takes property values gets state_object
    // even when it has no start hook.
    if (bits_ & kSetValue) state->name = state_object;
    if (!(bits_ & kStart)) return;
    RunoContext* c = runo(context);
    c->run_hook(state, attributes, [&] {
      MRSend<void>(cls, MR_SELECTOR("LVMLParserStartElement:"), static_cast<MRObject*>(c->parser()));
    });
  }

  void end(Context* context, State* state, char* text, size_t length) override {
    RunoContext* c = runo(context);
    // A class that answers both end hooks gets only the one with content.
    if (bits_ & kEndContent) {
      Ref<MRString> content = text_string(text, length);
      c->run_hook(state, nullptr, [&] {
        MRSend<void>(cls, MR_SELECTOR("LVMLParserEndElement:content:"), static_cast<MRObject*>(c->parser()),
                     static_cast<MRObject*>(content.get()));
      });
    } else if (bits_ & kEnd) {
      c->run_hook(state, nullptr, [&] {
        MRSend<void>(cls, MR_SELECTOR("LVMLParserEndElement:"), static_cast<MRObject*>(c->parser()));
      });
    }
  }

  // Asks the object itself which type its property takes, and turns the name it answers into a
  // type through lookup_type. Null means no type is declared: the object is null, lacks the
  // method, answered no string, raised an exception, or named an unknown class.
  Type* property_type(Context* context, BQTypeRef value, LVAtom key) override {
    MRObject* object = object_of(value);
    static const MRSelector typeForKey = MR_SELECTOR("LVMLTypeForKey:");
    if (!object) return nullptr;
    const MRIMP imp = object->isa()->instanceMethodForSelector(typeForKey);
    if (!imp) return nullptr;
    const bool cacheable = declared_types_depend_on_class(imp);
    if (cacheable) {
      // A hit may hold a null type, which is returned as it is, so objects that declare nothing
      // for a key are not asked again.
      if (const Type* const* known = declared_types().find(object->isa(), key)) return const_cast<Type*>(*known);
    }
    MRString* name = nullptr;
    runo(context)->run_hook(nullptr, nullptr, [&] {
      name = dynamic_cast<MRString*>(MRSend<MRObject*>(
          object, typeForKey, static_cast<MRObject*>(const_cast<MRString*>(LVAtomGetString(key)))));
    });
    Type* type = name ? context->lookup_type(name->UTF8String()) : nullptr;
    // A name of no class is reported every time it is met.
    if (cacheable && (type || !name)) declared_types().insert(object->isa(), key, type);
    return type;
  }

  // Classes without the hook ignore property values without an error, unlike
  // RunoType::set_property, which sets them by key-value coding.
  void set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) override {
    if (!(bits_ & kSetValue) || !object) return;
    RunoContext* c = runo(context);
    // The layer's own hook sets every key but "animations" by key-value
    // coding: that is done here without sending the hook.
    static const MRSelector setValueSel = MR_SELECTOR("LVMLParser:setValue:forKey:");
    static const MRIMP layerSetValue = LVLayer::classRecord()->instanceMethodForSelector(setValueSel);
    static const LVAtom animations = LVInternAtomWithCString("animations", true);
    MRObject* target = object_of(object);
    // Compares the method the object would really run, so a layer subclass with its own hook still
    // receives the message. For a plain layer, a key such as "opacity" goes straight to key-value
    // coding, while "animations" is sent to the hook.
    if (key != animations && target->isa()->instanceMethodForSelector(setValueSel) == layerSetValue) {
      c->run_hook(nullptr, nullptr, [&] {
        target->setValue_forKey(object_of(value), static_cast<const MRString*>(LVAtomGetString(key)));
      });
      return;
    }
    c->run_hook(nullptr, nullptr, [&] {
      MRSend<void>(object_of(object), MR_SELECTOR("LVMLParser:setValue:forKey:"), static_cast<MRObject*>(c->parser()),
                   object_of(value), static_cast<MRObject*>(const_cast<MRString*>(LVAtomGetString(key))));
    });
  }

 private:
  uint32_t bits_ = 0;
};

// The process-wide name table: the built-in types and the class types
// found so far. Readers on several threads share it.
struct Names {
  std::mutex mutex;
  std::unordered_map<std::string, Type*> types;
};

// Built once, on first use; other threads wait for it to finish. Nothing called from the
// initialiser may call names() or lookup_type, since entering it again on the same thread is
// undefined. The table and its types are not freed, so Type pointers stay valid for the whole
// process.
Names& names() {
  static Names* const table = [] {
    auto* n = new Names;
    auto add = [&](RunoType* t) { n->types.emplace(t->name, t); };
    add(new RunoType("null", MRNull::classRecord(), nullptr, null_end));
    add(new RunoType("bool", MRNumber::classRecord(), nullptr, bool_end));
    // The numeric flag is set on integer and real but not on bool, although all three make
    // MRNumber values.
    add(new RunoType("integer", MRNumber::classRecord(), nullptr, integer_end, true));
    add(new RunoType("real", MRNumber::classRecord(), nullptr, real_end, true));
    auto* string = new RunoType("string", MRString::classRecord(), nullptr, string_end);
    add(string);
    // Both names lead to one Type object, so check_type finds them equal by pointer.
    n->types.emplace("MRString", string);
    add(new RunoType("script", nullptr, nullptr, script_value_end));
    add(new RunoType("MRArray", MRArray::classRecord(), array_start, nullptr));
    add(new RunoType("MRDictionary", MRDictionary::classRecord(), dictionary_start, nullptr));
    add(new RunoType("MRURL", MRURL::classRecord(), nullptr, url_end));
    add(new RunoType("DXPoint", MRValue::classRecord(), nullptr, point_end));
    add(new RunoType("DXSize", MRValue::classRecord(), nullptr, size_end));
    add(new RunoType("DXRect", MRValue::classRecord(), nullptr, rect_end));
    // Types with a null class, like this one, are matched by identity when needed: check_type has
    // no class to compare with.
    add(new RunoType("DXColor", nullptr, color_start, dxcolor_end));
    add(new RunoType("DXFont", nullptr, nullptr, dxfont_end));
    add(new RunoType("DXImage", nullptr, dximage_start, nullptr));
    add(new RunoType("DXPath", nullptr, nullptr, dxpath_end));
    add(new RunoType("DXPDFDocument", nullptr, dxpdfdocument_start, nullptr));
    add(new RunoType("LVTransform3D", MRValue::classRecord(), nullptr, transform_end));
    add(new RunoType("JXColor", JXColor::classRecord(), jxcolor_start, jxcolor_end));
    add(new RunoType("JXImage", JXImage::classRecord(), dximage_start, jximage_end));
    // The layer model's classes and the image API's markup hooks are made
    // known before the first document names them.
    LVLayer::classRecord();
    LVAnimation::classRecord();
    LVPropertyAnimation::classRecord();
    LVBasicAnimation::classRecord();
    LVKeyframeAnimation::classRecord();
    LVMediaTimingFunction::classRecord();
    LVValueFunction::classRecord();
    LVFilter::classRecord();
    LVBoxLayoutManager::classRecord();
    LVTableLayoutManager::classRecord();
    LVScrollLayoutManager::classRecord();
    LVWrappedLayoutManager::classRecord();
    LVConstraintLayoutManager::classRecord();
    LVConstraint::classRecord();
    LVInstallImageFilterAdditions();
    // The hooks have to be in place before any class type is made, because RunoMRObject's
    // constructor records which hooks a class answers.
    install_animation_hooks();
    install_layout_hooks();
    install_function_hooks();
    return n;
  }();
  return *table;
}

}  // namespace

// A null function means the type has nothing to do at that point: "integer", for example, works
// only at its end, and MRArray only at its start.
void RunoType::start(Context* context, State* state, Attribute* attributes) {
  if (start_) start_(context, state, attributes);
}

void RunoType::end(Context* context, State* state, char* text, size_t length) {
  if (end_) end_(context, state, text, length);
}

void RunoType::set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) {
  if (!object) return;
  // Key-value coding may raise for a key the object does not know; run_hook reports that as a
  // document error and parsing goes on.
  runo(context)->run_hook(nullptr, nullptr, [&] {
    object_of(object)->setValue_forKey(object_of(value), static_cast<const MRString*>(LVAtomGetString(key)));
  });
}

// Builds the table now, so the classes and hooks are ready before this reader meets its first
// element.
RunoContext::RunoContext(LVMLParser* owner) : parser_(owner) { names(); }

RunoContext::~RunoContext() = default;

// Built-in names are looked up first, so they win over a runtime class of the same name. The lock
// covers both the search and the insertion, which gives each class a single type even when two
// threads ask together; it is released before error() runs. Failures are not stored, so a class
// that is loaded later can still be found.
Type* RunoContext::lookup_type(const char* type_name) {
  if (!type_name) return nullptr;
  Names& n = names();
  {
    std::lock_guard<std::mutex> guard(n.mutex);
    auto it = n.types.find(type_name);
    if (it != n.types.end()) return it->second;
    if (MRClass* cls = MRClassFromString(type_name)) {
      // The type keeps a pointer to its name, so it gets a copy that outlives the caller's buffer;
      // the type lives as long as the process, and so does the copy.
      char* copy = strdup(type_name);
      Type* type = new RunoMRObject(copy, cls);
      n.types.emplace(copy, type);
      return type;
    }
  }
  error("No such class `%s'", type_name);
  return nullptr;
}

bool RunoContext::check_type(Type* needed, Type* found) {
  if (found == needed) return true;
  auto* n = static_cast<RunoType*>(needed);
  auto* f = static_cast<RunoType*>(found);
  if (!n->cls) return false;
  // A found type without a class, such as "script", passes here, as its value's class is not known
  // from the type. Types sharing a class pass too: where "real" is needed, "integer" fits, since
  // both are MRNumber.
  if (!f->cls || f->cls == n->cls) return true;
  if (n->is_numeric()) return f->is_numeric();
  return f->cls->isSubclassOfClass(n->cls);
}

// Asks the delegate once what it answers and keeps that as bits. They are cleared before the null
// check, so a set bit implies a delegate to send to, which the calls below rely on. Setting the
// same delegate again returns early and does not ask again.
void RunoContext::set_delegate(MRObject* delegate) {
  if (delegate == delegate_.get()) return;
  delegate_ = Ref<MRObject>(delegate);
  delegate_bits_ = 0;
  if (!delegate) return;
  if (delegate->respondsToSelector(MR_SELECTOR("LVMLParser:resourceForURL:"))) delegate_bits_ |= kResourceForURL;
  if (delegate->respondsToSelector(MR_SELECTOR("LVMLParser:didLoadResource:fromURL:"))) delegate_bits_ |= kDidLoadResource;
  if (delegate->respondsToSelector(MR_SELECTOR("LVMLParser:evaluateScriptElement:sourceURL:lineNumber:"))) {
    delegate_bits_ |= kEvaluateScriptElement;
  }
  if (delegate->respondsToSelector(MR_SELECTOR("LVMLParser:evaluateScriptValue:sourceURL:lineNumber:"))) {
    delegate_bits_ |= kEvaluateScriptValue;
  }
}

void RunoContext::run_hook_call(State* state, Attribute* attributes, void (*call)(void*), void* hook) {
  State* saved_state = hook_state;
  Attribute* saved_attributes = hook_attributes;
  // A null state leaves the outer one in force, so a property set from inside an element's hook
  // still sees that element. The attributes are replaced even by null, and both are put back
  // afterwards, which lets hooks nest.
  if (state) hook_state = state;
  hook_attributes = attributes;
  try {
    call(hook);
  } catch (const MRException& e) {
    error("%s: %s", e.name(), e.reason());
  }
  hook_state = saved_state;
  hook_attributes = saved_attributes;
}

// The result is autoreleased, so a caller that keeps it must retain it before the pool drains.
// With no support from the delegate, or after an exception in it, two errors are reported: the
// cause, and then the undefined value.
BQTypeRef RunoContext::script_value(const char* text, size_t length) {
  Ref<MRObject> value;
  if (delegate_bits_ & kEvaluateScriptValue) {
    Ref<MRString> script = text_string(text, length);
    run_hook(nullptr, nullptr, [&] {
      value = Ref<MRObject>(MRSend<MRObject*>(
          delegate_.get(), MR_SELECTOR("LVMLParser:evaluateScriptValue:sourceURL:lineNumber:"),
          static_cast<MRObject*>(parser_), static_cast<MRObject*>(script.get()),
          object_of(current_url()), static_cast<long>(current_line())));
    });
  } else {
    error("Delegate does not support script values.");
  }
  if (!value) {
    error("Undefined script value `%s'", text ? text : "");
    return nullptr;
  }
  // Kept alive by the caller's state, which retains it.
  return static_cast<MRObject*>(value.leak())->autorelease();
}

void RunoContext::start_script(Attribute* attributes) {
  const char* src_text = memq_(attributes, "src", false);
  if (!src_text) {
    // With no src, the script is the element's own text, which end_script hands over when the
    // element closes.
    push_state(state_script, 0, nullptr, nullptr);
    return;
  }
  std::string src = src_text;
  // Pushed before any check, so that every return below leaves exactly one state for the element,
  // and text inside a script that has a src is ignored.
  push_state(state_ignore, 0, nullptr, nullptr);
  if (!(delegate_bits_ & kEvaluateScriptElement)) {
    error("Delegate does not support <script>.");
    return;
  }
  // The script file obeys the rule of every file a document names: it
  // lies inside the base URL's folder.
  BQURLRef url = parse_src_attribute(attributes);
  auto* script_url = static_cast<MRURL*>(object_of(url));
  Ref<BQError> read_error;
  Ref<MRString> script =
      script_url ? MRString::stringWithContentsOfURL(script_url, kBQStringEncodingUTF8, &read_error) : nullptr;
  if (!script) {
    // A read error is passed on as it is; without one, the message names the full URL, or the src
    // text when no URL could be made.
    if (read_error) {
      set_error(static_cast<BQErrorRef>(static_cast<const MRObject*>(read_error.get())));
    } else {
      Ref<MRString> absolute = script_url ? script_url->absoluteString() : nullptr;
      error("Unable to open script: %s", absolute ? absolute->UTF8String() : src.c_str());
    }
    if (url) BQRelease(url);
    return;
  }
  // The script comes from its own file, so its lines are counted from 1, not from the document's
  // current line.
  run_hook(nullptr, nullptr, [&] {
    MRSend<void>(delegate_.get(), MR_SELECTOR("LVMLParser:evaluateScriptElement:sourceURL:lineNumber:"),
                 static_cast<MRObject*>(parser_), static_cast<MRObject*>(script.get()),
                 static_cast<MRObject*>(script_url), 1L);
  });
  if (url) BQRelease(url);
}

void RunoContext::end_script(State*, const char* text, size_t length) {
  // Only the length is tested, so a script of nothing but spaces still goes to the delegate.
  if (!text || length == 0) {
    error("Null <script> contents");
    return;
  }
  if (!(delegate_bits_ & kEvaluateScriptElement)) {
    error("Delegate does not support <script>.");
    return;
  }
  Ref<MRString> script = text_string(text, length);
  run_hook(nullptr, nullptr, [&] {
    MRSend<void>(delegate_.get(), MR_SELECTOR("LVMLParser:evaluateScriptElement:sourceURL:lineNumber:"),
                 static_cast<MRObject*>(parser_), static_cast<MRObject*>(script.get()), object_of(current_url()),
                 static_cast<long>(current_line()));
  });
}

// The context's own answer comes first and the delegate is asked only when there is none. An
// answer that is neither an image nor a PDF document is dropped without an error, just like null.
BQTypeRef RunoContext::will_load_resource(BQURLRef url) {
  if (BQTypeRef cached = Context::will_load_resource(url)) return cached;
  if (!(delegate_bits_ & kResourceForURL) || !url) return nullptr;
  MRObject* answer = nullptr;
  run_hook(nullptr, nullptr, [&] {
    answer = MRSend<MRObject*>(delegate_.get(), MR_SELECTOR("LVMLParser:resourceForURL:"),
                               static_cast<MRObject*>(parser_), object_of(url));
  });
  if (dynamic_cast<DXImage*>(answer) || dynamic_cast<DXPDFDocument*>(answer)) return answer;
  return nullptr;
}

// The base class is told of every load, even one that gave no object; the delegate hears only of
// those that did.
void RunoContext::did_load_resource(BQURLRef url, BQTypeRef object) {
  Context::did_load_resource(url, object);
  if (!object || !(delegate_bits_ & kDidLoadResource)) return;
  run_hook(nullptr, nullptr, [&] {
    MRSend<void>(delegate_.get(), MR_SELECTOR("LVMLParser:didLoadResource:fromURL:"), static_cast<MRObject*>(parser_),
                 object_of(object), object_of(url));
  });
}

}  // namespace LVML
