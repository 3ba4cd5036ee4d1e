/*
 * Turns kernel source text into engine kernels, and turns each application of a kernel into a lazy
 * image. Source passes through the parser, after which compile_one compiles, optimizes and wraps
 * each kernel declaration; stored text goes straight to the engine instead. The apply variants
 * sort their input into an argument array and an option list and end in apply_to_params, which
 * converts the arguments and obtains the promise from the engine. When the engine later needs a
 * sampler's region, roi_through_delegate messages the filter, or the target of a forwarder that
 * carries the application's own selector.
 */
#include "image/api/jx_kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "helvin/JXFilterAttributes.h"
#include "helvin/JXKernel.h"
#include "image/api/filters/filter_apply_recorder.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_color.h"
#include "image/api/jx_image.h"
#include "image/api/jx_sampler.h"
#include "image/api/jx_vector.h"
#include "image/compiler/ir/program.h"
#include "image/compiler/language/parser.h"
#include "image/compiler/lowering/driver.h"
#include "image/compiler/optimize.h"
#include "image/compiler/passes/reg_unalloc.h"
#include "image/engine/graph/builtin_kernels.h"
#include "image/engine/graph/tree.h"
#include "image/engine/nodes/image_nodes.h"
#include "image/engine/nodes/kernel_object.h"
#include "image/engine/params.h"
#include "image/engine/params_holder.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/number.h"
#include "platform/razador/string.h"
#include "platform/razador/value.h"
#include "platform/runtime/exception.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(JXKernel, MRObject)

// The delegate of an application that names its own region selector: the
// engine's region question goes to the target with that selector.
class JXRegionForwarder : public MRObject {
  MR_DECLARE_CLASS(JXRegionForwarder, MRObject)

 public:
  JXRegionForwarder() = default;
  Ref<MRObject> target;
  // Used in place of the name in the kernel's callback slot, so a later setROISelector on the
  // shared kernel does not change what this application asks.
  MRSelector selector;
};

MR_DEFINE_CLASS(JXRegionForwarder, MRObject)

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

// ---- Compiling source.

const char* const kMessageTypes[] = {kJXKernelMessageTypeWarning, kJXKernelMessageTypeSyntaxError,
                                     kJXKernelMessageTypeError, kJXKernelMessageTypeInternalError,
                                     kJXKernelMessageTypeFunctionName};

// The text of one diagnostic. The arguments are read twice when the text
// does not fit the first buffer, so each formatting works on its own copy.
std::string format_message(const char* format, va_list args) {
  // vsnprintf returns the full length without the terminator even when it cuts the text. A message
  // of 255 characters fits here; one of 256 does not and is formatted again into 257 bytes.
  char small[256];
  va_list first;
  va_copy(first, args);
  int length = std::vsnprintf(small, sizeof small, format, first);
  va_end(first);
  // A negative length is a formatting error, and the message then has an empty description.
  if (length < 0) return std::string();
  if (static_cast<size_t>(length) < sizeof small) return std::string(small, static_cast<size_t>(length));
  std::vector<char> large(static_cast<size_t>(length) + 1);
  va_list second;
  va_copy(second, args);
  std::vsnprintf(large.data(), large.size(), format, second);
  va_end(second);
  return std::string(large.data(), static_cast<size_t>(length));
}

// Appends one dictionary per diagnostic to the log passed as info. The kind indexes kMessageTypes,
// so kind 2 is logged as kJXKernelMessageTypeError, and a kind above 4 has no entry and is
// dropped. The file name and a line number that is not positive are left out, so readers of the
// log must expect those keys to be missing.
void log_message(gsl_parser_struct*, void* info, uint32_t kind, const char* file, int32_t line, const char* format,
                 va_list args) {
  if (kind > 4 || format == nullptr) return;
  auto* log = static_cast<MRMutableArray*>(info);
  Ref<MRMutableDictionary> message = MRMutableDictionary::dictionary();
  message->setObject(S(kMessageTypes[kind]).get(), S(kJXKernelMessageType).get());
  if (file != nullptr) message->setObject(S(file).get(), S(kJXKernelMessageFilename).get());
  if (line > 0) message->setObject(MRNumber::numberWithInt(line).get(), S(kJXKernelMessageLineNumber).get());
  std::string text = format_message(format, args);
  message->setObject(MRString::stringWithUTF8Bytes(text.data(), text.size()).get(), S(kJXKernelMessageDescription).get());
  log->addObject(message.get());
}

// Until the message log is installed the parser would print its
// diagnostics; without a log they are dropped instead.
void drop_message(gsl_parser_struct*, void*, uint32_t, const char*, int32_t, const char*, va_list) {}

// Receives each kernel declaration of a parsed source, with the output array as info. A
// declaration that yields no compiled kernel adds nothing to the array; kernelsWithString looks at
// the parser's error count after the walk to decide whether the array may be returned at all.
void compile_one(gsl_parser_struct* parser, gsl_decl_struct* decl, void* info) {
  auto* kernels = static_cast<MRMutableArray*>(info);
  sl_kernel_struct* compiled = gsl_basic_compile_kernel(parser, decl, 1, 0);
  if (compiled == nullptr) return;
  // Both passes work in place on the compiled form, so they have to run before the engine kernel
  // is built over it.
  sl_kernel_optimize(compiled);
  if (compiled->program != nullptr) sl_program_reg_unalloc(compiled->program);
  Ref<JXKernel> kernel = JXKernel::_kernelWithfeKernel(fe_kernel_new_with_kernel(compiled));
  if (kernel) kernels->addObject(kernel.get());
}

// ---- Applying.

const char* const kDefaultROISelector = "regionOf:destRect:userInfo:";

// The engine's region-of-interest call, answered by the delegate's method
// for the kernel's selector: region of interest (DXRect) for a sampler
// index (int), a destination rectangle and the user information.
void roi_through_delegate(DXRect* result, MRObject* delegate, void* selector, uint32_t index, const void* user_info,
                          const DXRect* rect) {
  // The callback slot holds a selector name, not a selector, so it is looked up on each call. A
  // forwarder then replaces both the receiver and this selector.
  MRSelector sel = MRSelectorLookupName(static_cast<const char*>(selector));
  if (auto* forwarder = dynamic_cast<JXRegionForwarder*>(delegate)) {
    delegate = forwarder->target.get();
    sel = forwarder->selector;
  }
  // A method of two arguments (sampler index, destination rectangle) is
  // handed no user information.
  const char* name = sel.name();
  // The colons in a selector name count its arguments. "regionOf:destRect:" has two and is sent
  // without user information; the default "regionOf:destRect:userInfo:" has three and gets it as
  // the last argument.
  int colons = 0;
  for (const char* c = name; c != nullptr && *c != 0; c++) colons += *c == ':';
  if (colons == 2) {
    *result = MRSend<DXRect>(delegate, sel, static_cast<int32_t>(index), *rect);
    return;
  }
  *result = MRSend<DXRect>(delegate, sel, static_cast<int32_t>(index), *rect,
                           static_cast<MRObject*>(const_cast<void*>(user_info)));
}

// Promises keep the option without a reference: one value for the process.
MRValue* roi_value() {
  // The function pointer travels in a value object because option lists hold objects. The
  // reference is leaked on purpose, so a promise that outlives its caller still finds the value
  // alive.
  static MRValue* const value = MRValue::valueWithPointer(reinterpret_cast<const void*>(&roi_through_delegate)).leak();
  return value;
}

// An application made for a filter straight through the kernel, recorded
// as JXFilter records its own (the options as a dictionary, a later entry
// overriding an earlier one).
void record_kernel_road(JXKernel* kernel, MRObject* filter, MRObject* const* arguments, int32_t n,
                        const fe_params_struct* options, MRSelector regionSelector) {
  JXFilterApplyRecorder* recorder = JXFilterApplyRecorder::current();
  // Applications that come through JXFilter are recorded there; taking them here too would record
  // them twice.
  if (recorder == nullptr || JXFilterApplyRecorder::onFilterRoad()) return;
  auto* f = dynamic_cast<JXFilter*>(filter);
  if (f == nullptr) return;
  JXFilterApplication a;
  a.filter = f;
  if (Ref<MRString> name = kernel->name()) a.kernelName = name->UTF8String();
  // The arguments are recorded as the caller passed them, before images are wrapped in samplers or
  // vectors turned into colours.
  for (int32_t i = 0; i < n; ++i) a.arguments.emplace_back(arguments[i]);
  // Setting the pairs in list order makes the last value for a repeated key win: a list with k=1
  // and then k=2 is recorded as k=2. Pairs with a null key or value are skipped.
  Ref<MRMutableDictionary> merged = MRMutableDictionary::dictionary();
  if (options != nullptr)
    for (int32_t i = 0; i < options->n_params; ++i)
      if (options->params[i].key != nullptr && options->params[i].value != nullptr)
        merged->setObject(options->params[i].value, options->params[i].key);
  a.options = Ref<MRDictionary>(merged.get());
  a.regionSelector = regionSelector;
  recorder->record(std::move(a));
}

Ref<MRString> class_name_of(const MRObject* filter) {
  return S(filter != nullptr ? filter->isa()->name() : "(null)");
}

// A key that is not a string, null included, drops its pair without an error.
void add_pair(fe_params_struct* list, MRObject* key, MRObject* value) {
  if (auto* k = dynamic_cast<MRString*>(key)) fe_params_add(list, k, value);
}

}  // namespace

// Gives back the engine reference that _kernelWithfeKernel took over.
JXKernel::~JXKernel() { fe_release(kernel_); }

Ref<JXKernel> JXKernel::_kernelWithfeKernel(fe_kernel_struct* engine) {
  if (engine == nullptr) return Ref<JXKernel>();
  // A new handle starts with the default selector in slot 0, whatever the engine kernel held there
  // before. A filter with another method name needs setROISelector afterwards, or a selector
  // passed with the application.
  fe_kernel_set_callback(engine, 0, const_cast<char*>(MRSelectorRegisterName(kDefaultROISelector).name()));
  Ref<JXKernel> kernel = MRMake<JXKernel>();
  kernel->kernel_ = engine;
  return kernel;
}

Ref<JXKernel> JXKernel::kernelWithCString(const char* text, bool /*noCopy*/) {
  if (text == nullptr) return Ref<JXKernel>();
  return _kernelWithfeKernel(fe_kernel_new_with_string(text, 0));
}

// Parses the whole source first and compiles only when parsing left no errors. The result is all
// or nothing: one reported error discards the kernels that did compile. A source without kernel
// functions and without errors gives an empty array, not null.
Ref<MRMutableArray> JXKernel::kernelsWithString(const MRString* source, MRMutableArray* messageLog) {
  const char* text = source ? source->UTF8String() : nullptr;
  if (text == nullptr) return Ref<MRMutableArray>();
  gsl_parser_struct* parser = gsl_parser_new();
  // The handler is installed before the buffer is read, since reading is what produces the first
  // diagnostics.
  if (messageLog != nullptr)
    gsl_parser_set_error_handler(parser, &log_message, messageLog);
  else
    gsl_parser_set_error_handler(parser, &drop_message, nullptr);
  gsl_parser_read_buffer(parser, text, std::strlen(text));
  if (gsl_parser_errors(parser, false) != 0) {
    gsl_parser_free(parser);
    return Ref<MRMutableArray>();
  }
  Ref<MRMutableArray> kernels = MRMutableArray::array();
  gsl_parser_foreach_kernel(parser, &compile_one, kernels.get(), true);
  // Compiling can add errors to those counted after parsing, so the count is read again, and
  // before the parser that holds it is freed.
  const bool failed = gsl_parser_errors(parser, false) != 0;
  gsl_parser_free(parser);
  return failed ? Ref<MRMutableArray>() : kernels;
}

// Double-checked creation. The acquire load pairs with the release store below, so a thread that
// sees the pointer also sees the finished kernel, and later calls take no lock. The caller
// supplies the slot and must pair it with the same text each time, because the text is ignored
// once the slot is filled.
JXKernel* JXKernel::internCString(const char* text, std::atomic<JXKernel*>* slot) {
  JXKernel* kernel = slot->load(std::memory_order_acquire);
  if (kernel != nullptr) return kernel;
  // One lock serves all slots, so first uses of different kernels wait for each other.
  static std::mutex intern_lock;
  std::lock_guard<std::mutex> guard(intern_lock);
  // Another thread may have filled the slot while this one waited. The mutex already orders the
  // two, so a relaxed load is enough.
  kernel = slot->load(std::memory_order_relaxed);
  if (kernel == nullptr) {
    // The slot's reference lasts for the process.
    kernel = kernelWithCString(text, true).leak();
    // A text that does not read leaves the slot null, and the next call parses it again.
    if (kernel != nullptr) slot->store(kernel, std::memory_order_release);
  }
  return kernel;
}

JXKernel* JXKernel::colorMatrixBiasKernel() {
  static JXKernel* const kernel = [] {
    fe_kernel_struct* engine = fe_kernel_builtin(FE_KERNEL_MATRIX);
    // _kernelWithfeKernel takes over a reference, so one is added here to keep the engine's own
    // hold on its builtin kernel intact.
    fe_retain(engine);
    return _kernelWithfeKernel(engine).leak();
  }();
  return kernel;
}

const char* JXKernel::kernelName() const { return fe_kernel_name(kernel_); }

Ref<MRString> JXKernel::name() const {
  const char* n = kernelName();
  return n ? S(n) : Ref<MRString>();
}

Ref<MRString> JXKernel::description() const {
  return MRString::stringWithFormat("{JXKernel %s}", kernelName() ? kernelName() : "(null)");
}

// Builds the list from the engine's parameter table. A parameter of vector type and size 1 is
// listed as "MRNumber"; one of size 3 is listed as "JXVector" with "JXVectorSize" 3. A parameter
// of another type still gets a dictionary, without a class, so that indexes here match the
// argument positions of an application.
Ref<MRArray> JXKernel::parameters() const {
  Ref<MRMutableArray> out = MRMutableArray::array();
  const int32_t n = fe_kernel_get_n_params(kernel_);
  for (int32_t i = 0; i < n; ++i) {
    Ref<MRMutableDictionary> d = MRMutableDictionary::dictionary();
    uint8_t size = 0;
    const char* cls = nullptr;
    switch (fe_kernel_get_param_type(kernel_, i, &size)) {
      case FE_PARAM_SAMPLER: cls = "JXSampler"; break;
      case FE_PARAM_VECTOR:
        cls = size == 1 ? "MRNumber" : "JXVector";
        if (size != 1) d->setObject(MRNumber::numberWithInt(size).get(), S("JXVectorSize").get());
        break;
      case FE_PARAM_COLOR: cls = "JXColor"; break;
      default: break;
    }
    if (cls != nullptr) d->setObject(S(cls).get(), S(kJXAttributeClass).get());
    if (const char* name = fe_kernel_get_param_name(kernel_, i)) d->setObject(S(name).get(), S(kJXAttributeName).get());
    out->addObject(d.get());
  }
  return Ref<MRArray>(out.get());
}

// Changes the kernel for all its later applications. For a shared kernel, such as one from
// internCString, passing the selector with the application avoids affecting other users.
void JXKernel::setROISelector(MRSelector selector) {
  fe_kernel_set_callback(kernel_, 0, const_cast<char*>(selector.name()));
}

MRSelector JXKernel::roiSelector() const {
  return MRSelectorLookupName(static_cast<const char*>(fe_kernel_callback(kernel_, 0)));
}

Ref<JXImage> JXKernel::apply_to_options(MRObject* filter, std::initializer_list<MRObject*> list,
                                        const MRDictionary* options, MRSelector regionSelector) {
  const size_t n = static_cast<size_t>(fe_kernel_get_n_params(kernel_));
  if (list.size() < n)
    MRException::raise("JXKernelMissingArgument", "%@: %s: too few arguments", class_name_of(filter).get(),
                       kernelName());
  // The list is split at the parameter count. With n = 2, {image, color, key, value, nullptr}
  // gives two arguments and one pair, and the null in key position ends the walk.
  std::vector<MRObject*> arguments(list.begin(), list.begin() + static_cast<ptrdiff_t>(n));
  fe_params_holder params;
  for (auto it = list.begin() + static_cast<ptrdiff_t>(n); it != list.end() && *it != nullptr; it += 2) {
    // A key in last place has no value to read, so it is ignored.
    if (it + 1 == list.end()) break;
    add_pair(params.list(), it[0], it[1]);
  }
  fe_params_add_dict(params.list(), options);
  return apply_to_params(filter, arguments.data(), params.list(), regionSelector);
}

Ref<JXImage> JXKernel::apply_to_options1_options2(MRObject* filter, const MRArray* array, const MRDictionary* options1,
                                                  const MRDictionary* options2, MRSelector regionSelector) {
  const size_t n = static_cast<size_t>(fe_kernel_get_n_params(kernel_));
  if ((array ? array->count() : 0) < n)
    MRException::raise("JXKernelMissingArgument", "%@: %s: too few arguments", class_name_of(filter).get(),
                       kernelName());
  // Elements beyond the parameter count are ignored, unlike in apply_to_options, where they are
  // read as option pairs.
  std::vector<MRObject*> arguments(n);
  for (size_t i = 0; i < n; ++i) arguments[i] = array->objectAtIndex(i);
  fe_params_holder params;
  fe_params_add_dict(params.list(), options1);
  fe_params_add_dict(params.list(), options2);
  return apply_to_params(filter, arguments.data(), params.list(), regionSelector);
}

// Converts each argument to the raw pointer the engine expects for its parameter type, adds the
// region callback and delegate to the options, and asks the engine for a promise. The raises all
// come before the option list is initialised, so an exception leaves no list to free.
Ref<JXImage> JXKernel::apply_to_params(MRObject* filter, MRObject* const* arguments, const fe_params_struct* options,
                                       MRSelector regionSelector) {
  const int32_t n = fe_kernel_get_n_params(kernel_);
  const char* kname = kernelName();
  record_kernel_road(this, filter, arguments, n, options, regionSelector);
  std::vector<void*> vector(static_cast<size_t>(n), nullptr);
  // Four floats per parameter, allocated in full up front: vector[i] points into this storage
  // (parameter 2 uses floats 8 to 11), and growing it later would leave those pointers dangling.
  std::vector<float> floats(static_cast<size_t>(n) * 4, 0.0f);
  std::vector<Ref<JXSampler>> samplers;  // default samplers of images given as sampler arguments
  std::vector<Ref<DXColor>> colors;      // colours of vectors given as colour arguments
  for (int32_t i = 0; i < n; ++i) {
    MRObject* argument = arguments[i];
    const char* pname = fe_kernel_get_param_name(kernel_, i);
    if (pname == nullptr) pname = "";
    if (argument == nullptr)
      MRException::raise("JXKernelNilArgument", "%@: %s: nil value for argument #%d (%s)", class_name_of(filter).get(),
                         kname, i, pname);
    switch (fe_kernel_get_param_type(kernel_, i, nullptr)) {
      case FE_PARAM_SAMPLER:
        if (auto* s = dynamic_cast<JXSampler*>(argument)) {
          vector[i] = s->_feSampler();
        } else if (auto* image = dynamic_cast<JXImage*>(argument)) {
          // The engine gets a bare sampler pointer, so the wrapper is kept in samplers until the
          // apply call has returned.
          Ref<JXSampler> wrapped = JXSampler::samplerWithImage(image);
          vector[i] = wrapped ? wrapped->_feSampler() : nullptr;
          samplers.push_back(wrapped);
        } else {
          MRException::raise("JXKernelBadArgument", "%@: %s: argument #%d (%s) should be a JXSampler object",
                             class_name_of(filter).get(), kname, i, pname);
        }
        break;
      case FE_PARAM_COLOR:
        if (auto* c = dynamic_cast<JXColor*>(argument)) {
          vector[i] = c->dxColor();
        } else if (auto* v = dynamic_cast<JXVector*>(argument)) {
          // A vector answers its colour too (premultiplied), made for the
          // apply; the engine retains the colours it is given.
          Ref<DXColor> color = v->dxColor();
          vector[i] = color.get();
          colors.push_back(color);
        } else {
          MRException::raise("JXKernelBadArgument", "%@: %s: argument #%d (%s) should be a JXColor object",
                             class_name_of(filter).get(), kname, i, pname);
        }
        break;
      case FE_PARAM_VECTOR: {
        float* f = &floats[static_cast<size_t>(i) * 4];
        if (auto* v = dynamic_cast<JXVector*>(argument)) {
          f[0] = static_cast<float>(v->X());
          f[1] = static_cast<float>(v->Y());
          f[2] = static_cast<float>(v->Z());
          f[3] = static_cast<float>(v->W());
        } else if (auto* c = dynamic_cast<JXColor*>(argument)) {
          c->convertToRGBA(f);
        } else if (auto* number = dynamic_cast<MRNumber*>(argument)) {
          // A number fills all four components: 0.5 becomes (0.5, 0.5, 0.5, 0.5), so it also
          // serves where the kernel declares a wider vector.
          f[0] = f[1] = f[2] = f[3] = number->floatValue();
        } else {
          MRException::raise("JXKernelBadArgument", "%@: %s: argument #%d (%s) should be a JXVector object",
                             class_name_of(filter).get(), kname, i, pname);
        }
        vector[i] = f;
        break;
      }
      default:
        MRException::raise("JXKernelUnknownArgument", "%@: %s: argument #%d (%s) has unknown type",
                           class_name_of(filter).get(), kname, i, pname);
    }
  }
  fe_params_struct list;
  fe_params_init(&list);
  // The caller's options go in first, so that the test for a delegate below sees one given there.
  fe_params_add_params(&list, options);
  Ref<MRString> roi_key = S("roi_callback"), delegate_key = S("delegate");
  Ref<JXRegionForwarder> forwarder;  // the list holds it without a reference
  if (filter != nullptr) {
    MRSelector sel = regionSelector ? regionSelector : roiSelector();
    // The callback is added only for a filter that implements the selector; otherwise the engine
    // would send a message the filter cannot answer.
    if (sel && filter->respondsToSelector(sel)) {
      fe_params_add(&list, roi_key.get(), roi_value());
    }
    // A delegate named in the options takes precedence over the filter.
    if (fe_params_get(&list, delegate_key.get()) == nullptr) {
      if (regionSelector) {
        // The application's own selector travels with its delegate.
        forwarder = MRMake<JXRegionForwarder>();
        forwarder->target = filter;
        forwarder->selector = regionSelector;
        fe_params_add(&list, delegate_key.get(), forwarder.get());
      } else {
        fe_params_add(&list, delegate_key.get(), filter);
      }
    }
  }
  fe_image_struct* promise = fe_kernel_applyv(kernel_, &list, vector.data());
  fe_params_free(&list);
  return JXImage::_imageWithfeImage(promise);
}
