// The object reader of the markup: a document context whose types make
// object-runtime objects. Built-in types give base values, boxed geometry,
// 2D-graphics values and image-API colours and images; any other element
// name names a class, which makes its objects through its class hooks
// (LVMLParserStartElement:, LVMLParserEndElement:content:,
// LVMLParserEndElement:, LVMLParser:setValue:forKey:, LVMLTypeForKey:).
// Scripts go to the parser's delegate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "markup/reader_context.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"

class LVMLParser;

namespace LVML {

// A type of this reader: the class of its values (null for values that
// are not runtime objects of one class).
class RunoType : public Type {
 public:
  using Start = void (*)(Context*, State*, Attribute*);
  using End = void (*)(Context*, State*, char*, size_t);
  RunoType(const char* type_name, MRClass* value_class, Start start_fn, End end_fn, bool numeric = false)
      : Type(type_name), cls(value_class), start_(start_fn), end_(end_fn), numeric_(numeric) {}

  void start(Context* context, State* state, Attribute* attributes) override;
  void end(Context* context, State* state, char* text, size_t length) override;
  bool is_numeric() const override { return numeric_; }
  // setValue:forKey: on the parent value.
  void set_property(Context* context, BQTypeRef object, LVAtom key, BQTypeRef value) override;

  MRClass* const cls;

 private:
  Start start_;
  End end_;
  bool numeric_;
};

// Installs the animation classes' class hooks (once).
void install_animation_hooks();
// Installs the constraint's class hook (once).
void install_layout_hooks();
// Installs the timing and value functions' class hooks (once).
void install_function_hooks();

class RunoContext : public Context {
 public:
  enum DelegateBits : uint32_t {
    kResourceForURL = 1,
    kDidLoadResource = 2,
    kEvaluateScriptElement = 4,
    kEvaluateScriptValue = 8,
  };

  explicit RunoContext(LVMLParser* owner);
  ~RunoContext() override;

  Type* lookup_type(const char* type_name) override;
  bool check_type(Type* needed, Type* found) override;
  void start_script(Attribute* attributes) override;
  void end_script(State* state, const char* text, size_t length) override;
  void finished() override {}
  BQTypeRef will_load_resource(BQURLRef url) override;
  void did_load_resource(BQURLRef url, BQTypeRef object) override;

  LVMLParser* parser() const { return parser_; }
  MRObject* delegate() const { return delegate_.get(); }
  void set_delegate(MRObject* delegate);
  uint32_t delegate_bits() const { return delegate_bits_; }

  // The state whose class hook is running, and the attributes of the
  // element whose start hook is running.
  State* hook_state = nullptr;
  Attribute* hook_attributes = nullptr;

  // Runs a hook: an exception of the object runtime it raises becomes an
  // error of the document. (The hook is called through a plain function
  // pointer: hooks run for every property set, and a std::function of a
  // lambda with a few captures would allocate each time.)
  template <class Hook>
  void run_hook(State* state, Attribute* attributes, Hook&& hook) {
    using H = std::remove_reference_t<Hook>;
    run_hook_call(state, attributes, [](void* h) { (*static_cast<H*>(h))(); }, const_cast<void*>(static_cast<const void*>(&hook)));
  }

  // The value of a script element or a script value, through the delegate.
  BQTypeRef script_value(const char* text, size_t length);

 private:
  void run_hook_call(State* state, Attribute* attributes, void (*call)(void*), void* hook);

  LVMLParser* parser_;
  Ref<MRObject> delegate_;
  uint32_t delegate_bits_ = 0;
};

}  // namespace LVML
