// The object classes applications use for client contexts: LVContext
// makes and holds an LV::Context (its instances are of the subclass
// LVContextImpl), and LVSlotProxy stands for the object another process
// put into a slot.
#pragma once

#include <cstdint>

#include "helvin/HelvinExport.h"
#include "platform/runtime/class.h"
#include "platform/runtime/object.h"
#include "platform/runtime/ref.h"
#include "render/context/context.h"
#include "render/objects/proxy.h"

class DXColorSpace;
class LVLayer;
class LVSlotProxy;
class MRArray;
class MRDictionary;
namespace LV {
class Context;
}

class HELVIN_EXPORT LVContext : public MRObject {
  MR_DECLARE_CLASS(LVContext, MRObject)

 public:
  // New contexts, or null when they cannot connect. Options name the
  // render server ("port_number", "port_name"), the second client port
  // ("client_port_number") and render settings ("disableGroupOpacity",
  // "disableEdgeAA").
  static Ref<LVContext> localContext();
  static Ref<LVContext> localContextWithOptions(const MRDictionary* options);
  static Ref<LVContext> remoteContext();
  static Ref<LVContext> remoteContextWithOptions(const MRDictionary* options);
  // This system has no window server: always null.
  static Ref<LVContext> contextWithDXSConnection(uint32_t connection, const MRDictionary* options);
  // The context being committed by the calling thread's transaction, or
  // null.
  static LVContext* currentContext();
  static Ref<MRArray> allContexts();
  // The port number later registrations give the server as the second
  // client port.
  static void setClientPort(uint32_t port);
  static Ref<LVSlotProxy> objectForSlot(uint32_t slot);

  LVContext() = default;

  virtual LVLayer* layer() const { return nullptr; }
  virtual void setLayer(LVLayer*) {}
  virtual uint32_t contextId() const { return 0; }
  virtual DXColorSpace* colorSpace() const { return nullptr; }
  virtual void setColorSpace(DXColorSpace*) {}
  virtual uint32_t displayNumber() const { return 0; }
  virtual void setDisplayNumber(uint32_t) {}
  virtual Ref<LV::Render::Context> renderContext() const { return nullptr; }
  virtual bool valid() const { return false; }
  virtual void invalidate() {}
  virtual uint32_t createSlot() { return 0; }
  virtual void setObject_forSlot(MRObject*, uint32_t) {}
  virtual void deleteSlot(uint32_t) {}
};

class LVContextImpl : public LVContext {
  MR_DECLARE_CLASS(LVContextImpl, LVContext)

 public:
  LVContextImpl() = default;
  ~LVContextImpl() override;

  // Each makes the record; false when it cannot connect (the caller then
  // drops the object).
  bool initWithOptions(const MRDictionary* options, bool localContext);
  bool initRemoteWithOptions(const MRDictionary* options);
  bool initWithDXSConnection(uint32_t connection, const MRDictionary* options);

  LV::Context* context() const { return context_; }

  LVLayer* layer() const override;
  void setLayer(LVLayer* layer) override;
  uint32_t contextId() const override;
  DXColorSpace* colorSpace() const override;
  void setColorSpace(DXColorSpace* space) override;
  uint32_t displayNumber() const override;
  void setDisplayNumber(uint32_t display) override;
  Ref<LV::Render::Context> renderContext() const override;
  bool valid() const override;
  void invalidate() override;
  uint32_t createSlot() override;
  void setObject_forSlot(MRObject* object, uint32_t slot) override;
  void deleteSlot(uint32_t slot) override;

 private:
  LV::Context* context_ = nullptr;
};

class LVSlotProxy : public MRObject {
  MR_DECLARE_CLASS(LVSlotProxy, MRObject)

 public:
  LVSlotProxy() = default;
  // Names the slot.
  void initWithName(uint32_t slot);
  // The render proxy of the slot (not referenced), or null.
  LV::Render::Proxy* proxy() const { return proxy_.get(); }

 private:
  Ref<LV::Render::Proxy> proxy_;
};
