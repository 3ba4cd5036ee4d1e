// The link to the image debugger. The debugger posts window-server
// notifications 1900 to 1905 (attach, detach, start, stop, send and reset
// profiling); on an attach meant for this process it is looked up under
// the bootstrap name "HKJX<port key as 8 hex digits>" and told so with
// message 12345. While attached every context facade has a
// JXContextDebugImpl between it and its implementation: the proxy forwards
// every call and, for render, first sends the debugger a description of
// the context and of the image (message 12346, kind 0); profiling figures
// go the same way (kind 1).
//
// The debugger is a process of the same user on this machine: the
// bootstrap service and the port layer accept no other (bootstrap.h,
// peer_credentials.h).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "helvin/HelvinExport.h"
#include "image/api/jx_context.h"
#include "image/api/jx_context_impl.h"
#include "platform/mach/mach_types.h"
#include "platform/razador/dictionary.h"
#include "toolkit/hash_table.h"

class HELVIN_EXPORT JXContextDebugImpl : public JXContextImpl {
  MR_DECLARE_CLASS(JXContextDebugImpl, JXContextImpl)

 public:
  JXContextDebugImpl() = default;
  // Frees a profile table the proxy holds (one the engine context still
  // profiles into stays the context's).
  ~JXContextDebugImpl() override;

  // Registers the six notification procedures, once per process.
  static void registerNotifications();
  // The notification procedure.
  static void notifyHandler(uint32_t type, void* data, uint32_t dataLength, void* info);
  // Puts a proxy between the facade and its implementation (nothing when
  // it already has one).
  static void hookUpContext(JXContext* facade);
  // Gives the facade its implementation back.
  void unhook();

  // The wrapped implementation, and replacing it (under the proxy's lock;
  // every forwarded call holds the implementation it took).
  JXContextImpl* _impl() const;
  void _setImpl(JXContextImpl* impl);

  // The messages the proxy answers itself.
  void render(JXImage* image) override;
  void startOrStopProfiling(bool start);
  void resetProfilingData();
  void sendProfilingData();
  bool isProfiling() const { return profiling_; }
  x_hash_table* profilingData() const { return profilingData_; }

  // Forwarded to the wrapped implementation.
  void setOwner(JXContext* owner) override;
  DXRect bounds() const override;
  void setBounds(DXRect bounds) override;
  DXAffineTransform CTM() const override;
  void setCTM(DXAffineTransform ctm) override;
  MRObject* userInfo() const override;
  void setUserInfo(MRObject* info) override;
  void setObject_forKey(MRObject* value, MRString* key) override;
  Ref<MRObject> objectForKey(MRString* key) override;
  const MRDictionary* optionsDictionary() override;
  const MRDictionary* optionsDictionaryWithPixelAligment() override;
  fe_context_struct* _feContext() const override;
  fe_context_struct* _lockfeContext() override;
  void _unlockfeContext() override;
  void renderWithBounds(DXRect bounds, DXAffineTransform matrix, JXRenderFunction function, void* info) override;
  void render_toBitmap(JXImage* image, void* data, int64_t rowBytes, DXRect bounds, int32_t format,
                       DXColorSpace* colorSpace) override;
  Ref<DXImage> createDXImage(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) override;
  Ref<JXImage> flatten(JXImage* image, DXRect fromRect, int32_t format, DXColorSpace* colorSpace) override;
  bool measureRequirementsOf(JXImage* image, int32_t count, JXImage* const* images, DXRect* results) override;
  Ref<JXImage> imageByRenderingInRect(DXRect rect, int32_t format, void* callback, void* data,
                                      const MRDictionary* options) override;
  float progress() override;
  uint32_t passes() override;
  void abort() override;
  void waitImage(JXImage* image) override;
  bool testImage(JXImage* image) override;
  void collect(bool all) override;

 private:
  Ref<JXContextImpl> held() const;

  mutable std::mutex lock_;  // guards oldImpl_
  Ref<JXContextImpl> oldImpl_;
  x_hash_table* profilingData_ = nullptr;
  bool profiling_ = false;
  JXContext* facade_ = nullptr;  // not retained
};

// What a debugger receives of an implementation: its options, with
// "debugger_extent" and "debugger_context_name", "debugger_accelerated" for
// an OpenGL implementation and "debugger_output_color_space" for a
// 2D-graphics one with an output colour space.
Ref<MRMutableDictionary> JXContextDescriptionForDebugger(JXContextImpl* impl);

// The two messages: the attach confirmation (36 bytes) and the event
// description (64 bytes, the property list out of line).
#pragma pack(push, 4)
struct JXDebugAttachMessage {
  mach_msg_header_t header;
  NDR_record_t ndr;
  uint32_t pid;
};
struct JXDebugEventMessage {
  mach_msg_header_t header;
  mach_msg_body_t body;
  mach_msg_ool_descriptor_t data;
  NDR_record_t ndr;
  uint32_t pid;
  uint32_t kind;  // 0 render description, 1 profiling data
  uint32_t length;
};
#pragma pack(pop)
static_assert(sizeof(JXDebugAttachMessage) == 36);
static_assert(sizeof(JXDebugEventMessage) == 64);
JXDebugAttachMessage JXDebugMakeAttachMessage(mach_port_t port, uint32_t pid);
JXDebugEventMessage JXDebugMakeEventMessage(mach_port_t port, uint32_t pid, uint32_t kind, const void* data,
                                            uint32_t length);
// Sending them (the results are mach_msg's).
kern_return_t _JXDebugDidAttach(mach_port_t port, uint32_t pid);
kern_return_t _JXDebugSendEventDescription(mach_port_t port, uint32_t pid, uint32_t kind, const void* data,
                                           uint32_t length);
// Longest time first: 1 when b's time is greater, -1 when a's is.
int profile_sort(const void* a, const void* b);

// The link's state, for tests: whether a debugger is attached, and the
// bootstrap name the last attach looked up.
bool JXDebuggerIsConnected();
std::string JXDebuggerPortName();
