/*
 * Links the contexts of this process to a debugger that announces itself through window server
 * notifications. Attaching looks up the debugger's port and puts a JXContextDebugImpl proxy
 * between each live facade and its implementation; facades made later get theirs through the init
 * callback. A proxy forwards calls to the implementation it wraps, sends a description before a
 * render and, on request, collects and sends kernel timings. Detaching puts the wrapped
 * implementations back. The connection state has one process-wide lock, and a proxy has another
 * for the implementation it wraps.
 */
#include "image/api/jx_context_debug.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "helvin/Boquel.h"
#include "helvin/JXPlugInKeys.h"
#include "image/api/jx_dx_context.h"
#include "image/api/jx_image.h"
#include "image/api/jx_opengl_context.h"
#include "image/engine/context_profile.h"
#include "platform/dizuzi/rect_dictionary.h"
#include "platform/dizuzi/server/notify_procs.h"
#include "platform/libsystem/log.h"
#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/string.h"

namespace {

Ref<MRString> S(const char* text) { return MRString::stringWithUTF8String(text); }

constexpr mach_msg_timeout_t kEventSendTimeout = 1000;  // milliseconds

// The process-wide state of the link, under one lock: notifications arrive
// on the window server's thread while contexts render on theirs.
struct DebuggerState {
  // Guards the fields below. They are copied out or changed under it, while descriptions are sent
  // with it released.
  std::mutex lock;
  bool connected = false;
  // Copied from the attach notification: the second word names the debugger's port and the third
  // is the process id being addressed. It stays unchanged while connected, because a further
  // attach is turned away before the copy.
  uint32_t handshake[3] = {0, 0, 0};
  char portName[100] = {0};
  // A send right obtained by the look-up and owned here until a detach takes it out and
  // deallocates it.
  mach_port_t port = MACH_PORT_NULL;
};

// Allocated once and not destroyed, so a notification that arrives while the process is exiting
// still finds its lock.
DebuggerState& debugger() {
  static DebuggerState* s = new DebuggerState;
  return *s;
}

bool connected() {
  std::lock_guard<std::mutex> guard(debugger().lock);
  return debugger().connected;
}

// The port and the process id the messages carry, while connected.
bool destination(mach_port_t* port, uint32_t* pid) {
  // Both values are copied out under one lock, so they belong to the same connection, and the send
  // that follows, which can wait, does not hold the lock.
  std::lock_guard<std::mutex> guard(debugger().lock);
  if (!debugger().connected) return false;
  *port = debugger().port;
  *pid = debugger().handshake[2];
  return true;
}

void init_callback(JXContext* facade) { JXContextDebugImpl::hookUpContext(facade); }

// Every proxy of a live context.
std::vector<Ref<JXContextDebugImpl>> live_proxies() {
  // The references keep the proxies alive while the caller works through them, even if a facade
  // drops its proxy meanwhile. Facades whose implementation is not a proxy are left out.
  std::vector<Ref<JXContextDebugImpl>> proxies;
  Ref<MRArray> all = JXContext::_allContexts();
  if (!all) return proxies;
  for (MRObject* f : *all)
    if (auto* proxy = dynamic_cast<JXContextDebugImpl*>(static_cast<JXContext*>(f)->_impl()))
      proxies.emplace_back(proxy);
  return proxies;
}

// Sends the dictionary as an XML property list in page memory that leaves
// with the message.
void send_description(const MRDictionary* d, uint32_t kind, const char* caller, int line) {
  // These are filled in only when destination() answers true; without a connection nothing is
  // serialised or allocated.
  mach_port_t port;
  uint32_t pid;
  if (!destination(&port, &pid)) return;
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(d, MRPropertyListXMLFormat, nullptr);
  if (!data) return;  // a value a property list cannot hold: nothing is sent
  vm_address_t buffer = 0;
  // Whole pages of their own are needed because the message gives the memory away: a successful
  // send removes it from this process, which must not happen to memory owned by the data object.
  if (vm_allocate(mach_task_self(), &buffer, data->length(), VM_FLAGS_ANYWHERE) != KERN_SUCCESS || buffer == 0) {
    x_log("%s %d: Unable to create buffer for plist data\n", caller, line);
    return;
  }
  std::memcpy(reinterpret_cast<void*>(buffer), data->bytes(), data->length());
  if (_JXDebugSendEventDescription(port, pid, kind, reinterpret_cast<void*>(buffer),
                                   static_cast<uint32_t>(data->length())) != MACH_MSG_SUCCESS)
    vm_deallocate(mach_task_self(), buffer, data->length());  // a failed send leaves the pages here
}



}  // namespace

MR_DEFINE_CLASS(JXContextDebugImpl, JXContextImpl)

// Messages.

JXDebugAttachMessage JXDebugMakeAttachMessage(mach_port_t port, uint32_t pid) {
  // Zeroed first, so fields that are not set below go out as zero.
  JXDebugAttachMessage m{};
  // COPY_SEND sends with a copy of the right, so the caller's own right remains for later messages
  // and for the deallocation at detach.
  m.header.bits = MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  m.header.size = sizeof m;
  m.header.remote_port = port;
  m.header.local_port = MACH_PORT_NULL;
  m.header.id = 12345;
  m.ndr = NDR_record;
  m.pid = pid;
  return m;
}

JXDebugEventMessage JXDebugMakeEventMessage(mach_port_t port, uint32_t pid, uint32_t kind, const void* data,
                                            uint32_t length) {
  JXDebugEventMessage m{};
  // The complex bit tells the kernel that a descriptor follows the header; without it the address
  // would travel as plain bytes and no memory would be transferred.
  m.header.bits = MACH_MSGH_BITS_COMPLEX | MACH_MSGH_BITS(MACH_MSG_TYPE_COPY_SEND, 0);
  m.header.size = sizeof m;
  m.header.remote_port = port;
  m.header.local_port = MACH_PORT_NULL;
  m.header.id = 12346;
  m.body.descriptor_count = 1;
  m.data.address = reinterpret_cast<uintptr_t>(data);
  // The sender's pages are unmapped as part of a successful send. This is why send_description()
  // frees the buffer itself only after a failed one.
  m.data.deallocate = 1;
  m.data.copy = MACH_MSG_VIRTUAL_COPY;
  m.data.type = MACH_MSG_OOL_DESCRIPTOR;
  m.data.size = length;
  m.ndr = NDR_record;
  m.pid = pid;
  m.kind = kind;
  // The length goes out twice, in the descriptor for the kernel and here as ordinary data for the
  // receiver.
  m.length = length;
  return m;
}

kern_return_t _JXDebugDidAttach(mach_port_t port, uint32_t pid) {
  JXDebugAttachMessage m = JXDebugMakeAttachMessage(port, pid);
  return mach_msg(&m.header, MACH_SEND_MSG, sizeof m, 0, MACH_PORT_NULL, MACH_MSG_TIMEOUT_NONE, MACH_PORT_NULL);
}

kern_return_t _JXDebugSendEventDescription(mach_port_t port, uint32_t pid, uint32_t kind, const void* data,
                                           uint32_t length) {
  JXDebugEventMessage m = JXDebugMakeEventMessage(port, pid, kind, data, length);
  // A debugger that stops reading must not stop the renders: a full queue
  // is waited for a second at most, and the description dropped.
  return mach_msg(&m.header, MACH_SEND_MSG | MACH_SEND_TIMEOUT, sizeof m, 0, MACH_PORT_NULL, kEventSendTimeout,
                  MACH_PORT_NULL);
}

// An element is a pair of pointers, key then value, so the entry is at index 1. The longest time
// sorts first: for a = 0.2 and b = 0.5 the answer is 1 and b goes ahead. The times are compared,
// not subtracted, because a difference such as 0.3 would become 0 as an int.
int profile_sort(const void* a, const void* b) {
  const auto* ea = static_cast<const fe_profile_entry*>(static_cast<void* const*>(a)[1]);
  const auto* eb = static_cast<const fe_profile_entry*>(static_cast<void* const*>(b)[1]);
  if (eb->time > ea->time) return 1;
  if (ea->time > eb->time) return -1;
  return 0;
}

bool JXDebuggerIsConnected() { return connected(); }

std::string JXDebuggerPortName() {
  std::lock_guard<std::mutex> guard(debugger().lock);
  // Keeps the last name built from a handshake for this process, also after a detach, and is empty
  // before the first.
  return debugger().portName;
}

Ref<MRMutableDictionary> JXContextDescriptionForDebugger(JXContextImpl* impl) {
  const MRDictionary* options = impl ? impl->optionsDictionary() : nullptr;
  // A copy is made so that the debugger's keys do not end up in the context's own options. An
  // option with the same name as one of those keys is overwritten in the copy.
  Ref<MRMutableDictionary> d =
      options ? MRMutableDictionary::dictionaryWithDictionary(options) : MRMutableDictionary::dictionary();
  if (impl == nullptr) return d;
  d->setObject(DXRectCreateDictionaryRepresentation(impl->bounds()).get(), S(kJXDebuggerExtentKey).get());
  // The address serves as the context's name. The proxy passes the implementation it wraps, so the
  // name stays the same across renders and matches the one in the profiling entries.
  d->setObject(MRString::stringWithFormat("%p", static_cast<void*>(impl)).get(), S(kJXDebuggerContextNameKey).get());
  if (auto* gl = dynamic_cast<JXOpenGLContextImpl*>(impl))
    d->setObject(MRNumber::numberWithBool(gl->isAccelerated()).get(), S(kJXDebuggerAcceleratedKey).get());
  if (auto* dx = dynamic_cast<JXDXContextImpl*>(impl); dx != nullptr && dx->outputSpace() != nullptr)
    d->setObject(dx->outputSpace()->description().get(), S(kJXDebuggerOutputColorSpaceKey).get());
  return d;
}

// Notifications.

void JXContextDebugImpl::registerNotifications() {
  // Both the class set-up and _initWithImpl() come here, and a second registration would have to
  // be avoided; the flag lets one call through, which registers the six types 1900 to 1905.
  static std::once_flag once;
  std::call_once(once, [] {
    for (uint32_t type = 1900; type <= 1905; ++type) DXSRegisterNotifyProc(&notifyHandler, type, nullptr);
  });
}

void JXContextDebugImpl::notifyHandler(uint32_t type, void* data, uint32_t dataLength, void*) {
  DebuggerState& s = debugger();
  switch (type) {
    case 1900: {
      // The handshake is three 32-bit words, so fewer than 12 bytes are turned away before the
      // copy.
      if (data == nullptr || dataLength < 3 * sizeof(uint32_t)) return;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        if (s.connected) return;
        std::memcpy(s.handshake, data, sizeof s.handshake);
        // The notification can concern another process; the link goes on only when the third word
        // is this one's id.
        if (s.handshake[2] != static_cast<uint32_t>(getpid())) return;
        // The second word is written as eight hex digits: 0x1a2b gives "HKJX00001a2b".
        std::snprintf(s.portName, sizeof s.portName, "HKJX%08x", s.handshake[1]);
        mach_port_t bootstrap = MACH_PORT_NULL, port = MACH_PORT_NULL;
        if (task_get_bootstrap_port(mach_task_self(), &bootstrap) != KERN_SUCCESS) return;
        // The look-up answers only a server of this user on this machine.
        if (bootstrap_look_up(bootstrap, s.portName, &port) != KERN_SUCCESS) return;
        // The link counts as connected only after the debugger has been sent the attach message.
        // If that fails, the right from the look-up is given back and the state stays
        // disconnected.
        if (_JXDebugDidAttach(port, s.handshake[2]) != MACH_MSG_SUCCESS) {
          mach_port_deallocate(mach_task_self(), port);
          return;
        }
        s.port = port;
        s.connected = true;
      }
      // The callback is set before the existing contexts are listed, so a context made in between
      // is not missed. It may be reached both ways, and hookUpContext() leaves one that already
      // has a proxy alone.
      JXContext::_setInitCallback(&init_callback);
      if (Ref<MRArray> all = JXContext::_allContexts())
        for (MRObject* f : *all) hookUpContext(static_cast<JXContext*>(f));
      return;
    }
    case 1901: {
      mach_port_t port;
      {
        std::lock_guard<std::mutex> guard(s.lock);
        if (!s.connected) return;
        // Clearing the flag and taking the port in one locked step lets a second detach return
        // early, so the port is deallocated once.
        s.connected = false;
        port = s.port;
        s.port = MACH_PORT_NULL;
      }
      // Cleared before the sweep, so contexts made from here on do not gain a proxy that the sweep
      // has already passed by.
      JXContext::_setInitCallback(nullptr);
      if (Ref<MRArray> all = JXContext::_allContexts())
        for (MRObject* f : *all) {
          JXContextImpl* impl = static_cast<JXContext*>(f)->_impl();
          // An exact class match, which makes the static cast valid; facades without a proxy are
          // left as they are.
          if (impl != nullptr && impl->isa() == classRecord()) static_cast<JXContextDebugImpl*>(impl)->unhook();
        }
      mach_port_deallocate(mach_task_self(), port);
      return;
    }
    case 1902:
    case 1903:
      if (!connected()) return;
      for (const auto& proxy : live_proxies()) proxy->startOrStopProfiling(type == 1902);
      return;
    case 1904:
      if (!connected()) return;
      for (const auto& proxy : live_proxies()) proxy->sendProfilingData();
      return;
    case 1905:
      if (!connected()) return;
      for (const auto& proxy : live_proxies()) proxy->resetProfilingData();
      return;
    default:
      return;
  }
}

// Hooking.

void JXContextDebugImpl::hookUpContext(JXContext* facade) {
  // Does nothing for a facade that is null, has no implementation or already has a proxy, so
  // proxies are not stacked on one another.
  if (facade == nullptr) return;
  Ref<JXContextImpl> impl(facade->_impl());
  if (!impl || impl->isa() == classRecord()) return;
  Ref<JXContextDebugImpl> proxy = MRMake<JXContextDebugImpl>();
  // The proxy must wrap the implementation before the facade takes it: the facade's _setImpl()
  // calls setOwner() on the proxy, which passes the owner on, and a call arriving right after the
  // swap needs somewhere to go.
  proxy->_setImpl(impl.get());
  facade->_setImpl(proxy.get());
}

void JXContextDebugImpl::unhook() {
  // The facade may hold the last reference to this proxy and drops it in the swap below; this one
  // keeps the proxy alive until the method returns.
  Ref<JXContextDebugImpl> self(this);
  Ref<JXContextImpl> impl = held();
  if (!impl) return;
  // The facade is found through the wrapped implementation, whose owner setOwner() keeps up to
  // date.
  if (JXContext* owner = impl->owner()) owner->_setImpl(impl.get());
}

JXContextDebugImpl::~JXContextDebugImpl() {
  // While profiling runs the engine context holds the table; otherwise
  // the proxy does, and frees it.
  if (profilingData_ != nullptr && !profiling_) x_hash_table_free(profilingData_);
}

Ref<JXContextImpl> JXContextDebugImpl::held() const {
  std::lock_guard<std::mutex> guard(lock_);
  return oldImpl_;
}

JXContextImpl* JXContextDebugImpl::_impl() const {
  std::lock_guard<std::mutex> guard(lock_);
  return oldImpl_.get();
}

void JXContextDebugImpl::_setImpl(JXContextImpl* impl) {
  // Declared before the guard, so it is destroyed after it: the old implementation is released
  // with the lock already free.
  Ref<JXContextImpl> previous;
  std::lock_guard<std::mutex> guard(lock_);
  previous = std::move(oldImpl_);
  oldImpl_ = Ref<JXContextImpl>(impl);
}

// Rendering and profiling.

void JXContextDebugImpl::render(JXImage* image) {
  Ref<JXContextImpl> impl = held();
  if (!impl) return;
  // The description goes out before the drawing starts, so a debugger with a full queue can delay
  // the render until the send times out. A null image is described by a placeholder text, and the
  // render call is forwarded all the same.
  if (connected()) {
    Ref<MRMutableDictionary> d = JXContextDescriptionForDebugger(impl.get());
    Ref<MRString> tree = image ? image->description() : S("{JXImage}");
    d->setObject(tree.get(), S(kJXDebuggerFilterTreeDescriptionKey).get());
    send_description(d.get(), 0, "-[JXContextDebugImpl render:]", 402);
  }
  impl->render(image);
}

void JXContextDebugImpl::startOrStopProfiling(bool start) {
  profiling_ = start;
  Ref<JXContextImpl> impl = held();
  fe_context_struct* context = impl ? impl->_lockfeContext() : nullptr;
  if (context == nullptr) return;
  if (start) {
    // The table from an earlier run is handed back to the engine, so the figures go on adding up
    // over a stop and a start. On the first start it is null.
    fe_context_start_profiling(context, profilingData_);
  } else if (x_hash_table* table = fe_context_stop_profiling(context)) {
    // The engine usually returns the table it was given, which must not be freed here because it
    // is kept below; only a different, older table is dropped.
    if (profilingData_ != nullptr && profilingData_ != table) x_hash_table_free(profilingData_);
    profilingData_ = table;
  }
  impl->_unlockfeContext();
}

// Drops whatever table there is, the proxy's or the running one, and
// profiles on into a fresh table.
void JXContextDebugImpl::resetProfilingData() {
  // With no table and no profiling there is nothing to drop.
  if (profilingData_ == nullptr && !profiling_) return;
  Ref<JXContextImpl> impl = held();
  fe_context_struct* context = impl ? impl->_lockfeContext() : nullptr;
  if (context == nullptr) return;
  x_hash_table* running = fe_context_stop_profiling(context);
  if (running != nullptr) x_hash_table_free(running);
  // While profiling runs, the engine's table and the proxy's pointer can be the same table; the
  // comparison keeps it from being freed twice.
  if (profilingData_ != nullptr && profilingData_ != running) x_hash_table_free(profilingData_);
  profilingData_ = nullptr;
  fe_context_start_profiling(context, nullptr);
  impl->_unlockfeContext();
}

void JXContextDebugImpl::sendProfilingData() {
  if (!connected()) return;
  Ref<JXContextImpl> impl = held();
  if (!impl) return;
  Ref<MRMutableDictionary> d = JXContextDescriptionForDebugger(impl.get());
  // Stopping brings the table back from the engine, so that it can be read here while no render
  // adds to it. The earlier state is remembered to resume with the same table at the end.
  const bool was = profiling_;
  if (was) startOrStopProfiling(false);
  const uint64_t n = profilingData_ ? x_hash_table_size(profilingData_) : 0;
  if (n > 0) {
    impl->_lockfeContext();
    // Keys and values alternate, so n entries need 2n slots: with n = 3 there are six, and the
    // values sit at 1, 3 and 5. The sort moves whole pairs, which keeps this layout.
    std::vector<void*> pairs(static_cast<size_t>(n) * 2);
    x_hash_table_copy_keys_and_values(profilingData_, pairs.data());
    std::qsort(pairs.data(), static_cast<size_t>(n), 2 * sizeof(void*), &profile_sort);
    Ref<MRMutableArray> entries = MRMutableArray::array();
    Ref<MRString> name = MRString::stringWithFormat("%p", static_cast<void*>(impl.get()));
    for (size_t i = 0; i < n; ++i) {
      // The entries belong to the table, so their figures and names are copied into the
      // dictionaries while the context is locked.
      const auto* e = static_cast<const fe_profile_entry*>(pairs[2 * i + 1]);
      entries->addObject(MRDictionary::dictionaryWithPairs(
                             {{S(kJXDebuggerTimeKey).get(), MRNumber::numberWithDouble(e->time).get()},
                              {S(kJXDebuggerQuadsKey).get(), MRNumber::numberWithLongLong(e->count).get()},
                              {S(kJXDebuggerPixelsKey).get(), MRNumber::numberWithDouble(e->area).get()},
                              {S(kJXDebuggerKernelNameKey).get(), S(e->name ? e->name : "").get()},
                              {S(kJXDebuggerContextNameKey).get(), name.get()}})
                             .get());
    }
    d->setObject(entries.get(), S(kJXDebuggerProfilingArrayKey).get());
    // Kind 1 marks profiling data, where render() sends kind 0. With an empty table nothing is
    // sent.
    send_description(d.get(), 1, "-[JXContextDebugImpl sendProfilingData]", 354);
    impl->_unlockfeContext();
  }
  // Comes after the unlock above, since startOrStopProfiling() takes and releases the engine lock
  // itself.
  if (was) startOrStopProfiling(true);
}

// Forwarding.

void JXContextDebugImpl::setOwner(JXContext* owner) {
  facade_ = owner;
  JXContextImpl::setOwner(owner);
  // The wrapped implementation must follow the proxy's owner: unhook() finds the facade through
  // it, and the null owner from the facade's invalidate() has to reach it too.
  if (Ref<JXContextImpl> impl = held()) impl->setOwner(owner);
}

// Makes up a whole method body. The local reference keeps the wrapped implementation alive until
// the call returns, even if the proxy is given another one meanwhile. Methods that return nothing
// leave the second argument empty, which turns the early exit into a plain return.
#define HV_FORWARD(call, otherwise)         \
  Ref<JXContextImpl> impl = held();         \
  if (!impl) return otherwise;              \
  return impl->call

DXRect JXContextDebugImpl::bounds() const { HV_FORWARD(bounds(), DXRect{}); }
void JXContextDebugImpl::setBounds(DXRect bounds) { HV_FORWARD(setBounds(bounds), ); }
// The fallback is in parentheses because the preprocessor would otherwise split the braced list at
// its commas into further macro arguments.
DXAffineTransform JXContextDebugImpl::CTM() const { HV_FORWARD(CTM(), (DXAffineTransform{0, 0, 0, 0, 0, 0})); }
void JXContextDebugImpl::setCTM(DXAffineTransform ctm) { HV_FORWARD(setCTM(ctm), ); }
MRObject* JXContextDebugImpl::userInfo() const { HV_FORWARD(userInfo(), nullptr); }
void JXContextDebugImpl::setUserInfo(MRObject* info) { HV_FORWARD(setUserInfo(info), ); }
void JXContextDebugImpl::setObject_forKey(MRObject* value, MRString* key) { HV_FORWARD(setObject_forKey(value, key), ); }
Ref<MRObject> JXContextDebugImpl::objectForKey(MRString* key) { HV_FORWARD(objectForKey(key), Ref<MRObject>()); }
const MRDictionary* JXContextDebugImpl::optionsDictionary() { HV_FORWARD(optionsDictionary(), nullptr); }
const MRDictionary* JXContextDebugImpl::optionsDictionaryWithPixelAligment() {
  HV_FORWARD(optionsDictionaryWithPixelAligment(), nullptr);
}
fe_context_struct* JXContextDebugImpl::_feContext() const { HV_FORWARD(_feContext(), nullptr); }
// The lock is taken on the wrapped implementation, so code that locks through the proxy and code
// that locks the implementation directly exclude each other.
fe_context_struct* JXContextDebugImpl::_lockfeContext() { HV_FORWARD(_lockfeContext(), nullptr); }
void JXContextDebugImpl::_unlockfeContext() { HV_FORWARD(_unlockfeContext(), ); }
void JXContextDebugImpl::renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function,
                                          void* info) {
  HV_FORWARD(renderWithBounds(bounds, matrix, function, info), );
}
void JXContextDebugImpl::render_toBitmap(JXImage* image, void* data, int64_t rowBytes, DXRect bounds,
                                         int32_t format, DXColorSpace* colorSpace) {
  HV_FORWARD(render_toBitmap(image, data, rowBytes, bounds, format, colorSpace), );
}
Ref<DXImage> JXContextDebugImpl::createDXImage(JXImage* image, DXRect fromRect, int32_t format,
                                               DXColorSpace* colorSpace) {
  HV_FORWARD(createDXImage(image, fromRect, format, colorSpace), Ref<DXImage>());
}
Ref<JXImage> JXContextDebugImpl::flatten(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) {
  HV_FORWARD(flatten(image, fromRect, format, colorSpace), Ref<JXImage>());
}
bool JXContextDebugImpl::measureRequirementsOf(JXImage* image, int32_t count, JXImage* const* images,
                                               DXRect* results) {
  HV_FORWARD(measureRequirementsOf(image, count, images, results), false);
}
Ref<JXImage> JXContextDebugImpl::imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                                        const MRDictionary* options) {
  HV_FORWARD(imageByRenderingInRect(rect, format, callback, data, options), Ref<JXImage>());
}
float JXContextDebugImpl::progress() { HV_FORWARD(progress(), 0.0f); }
uint32_t JXContextDebugImpl::passes() { HV_FORWARD(passes(), 0u); }
void JXContextDebugImpl::abort() { HV_FORWARD(abort(), ); }
void JXContextDebugImpl::waitImage(JXImage* image) { HV_FORWARD(waitImage(image), ); }
bool JXContextDebugImpl::testImage(JXImage* image) { HV_FORWARD(testImage(image), true); }
void JXContextDebugImpl::collect(bool all) { HV_FORWARD(collect(all), ); }

#undef HV_FORWARD
