/*
 * Wraps an LV::Context in a runtime object that applications can hold. The class methods that make
 * contexts go through make_context, which allocates an LVContextImpl and runs one init on it; the
 * init creates the LV::Context, links it back to the wrapper and connects it. The instance methods
 * then forward to that context, and answer null, 0 or false, or do nothing, while there is none.
 * The wrapper owns one reference to its context, but the context points back without a count, so
 * neither keeps the other alive in a cycle.
 */
#include "layer/commit/context_class.h"

#include "layer/commit/context.h"
#include "layer/tree/layer.h"
#include "layer/transaction/transaction.h"
#include "platform/dizuzi/color_space.h"
#include "platform/razador/array.h"
#include "platform/razador/dictionary.h"
#include "platform/runtime/message.h"

MR_DEFINE_CLASS(LVContext, MRObject, [](MRClass* cls) {
  // Key-value access to the context's properties.
  cls->addMethod(MR_SELECTOR("layer"), MRImplementation<&LVContext::layer>());
  cls->addMethod(MR_SELECTOR("setLayer:"), MRImplementation<&LVContext::setLayer>());
  cls->addMethod(MR_SELECTOR("contextId"), MRImplementation<&LVContext::contextId>());
  cls->addMethod(MR_SELECTOR("colorSpace"), MRImplementation<&LVContext::colorSpace>());
  cls->addMethod(MR_SELECTOR("setColorSpace:"), MRImplementation<&LVContext::setColorSpace>());
  cls->addMethod(MR_SELECTOR("displayNumber"), MRImplementation<&LVContext::displayNumber>());
  cls->addMethod(MR_SELECTOR("setDisplayNumber:"), MRImplementation<&LVContext::setDisplayNumber>());
  cls->addMethod(MR_SELECTOR("valid"), MRImplementation<&LVContext::valid>());
  cls->addMethod(MR_SELECTOR("invalidate"), MRImplementation<&LVContext::invalidate>());
  // The strings use the Objective-C attribute encoding: T gives the type, & marks a retained value
  // and R a read-only one, which is why contextId and valid have no setter above.
  cls->addProperty("layer", "T@\"LVLayer\",&");
  cls->addProperty("contextId", "TI,R");
  cls->addProperty("colorSpace", "T@\"DXColorSpace\",&");
  cls->addProperty("displayNumber", "TI");
  cls->addProperty("valid", "TB,R");
})

MR_DEFINE_CLASS(LVContextImpl, LVContext)

MR_DEFINE_CLASS(LVSlotProxy, MRObject)

namespace {

// A new context made by init; null when init fails.
template <class Init>
Ref<LVContext> make_context(Init init) {
  Ref<LVContextImpl> context = MRMake<LVContextImpl>();
  // A failed init may already have created and listed an LV::Context. Dropping the wrapper here
  // runs its destructor, which gives that context up.
  if (!init(context.get())) return nullptr;
  return context;
}

}  // namespace

// --- Class methods ----------------------------------------------------

Ref<LVContext> LVContext::localContext() { return localContextWithOptions(nullptr); }

Ref<LVContext> LVContext::localContextWithOptions(const MRDictionary* options) {
  return make_context([options](LVContextImpl* c) { return c->initWithOptions(options, true); });
}

Ref<LVContext> LVContext::remoteContext() { return remoteContextWithOptions(nullptr); }

Ref<LVContext> LVContext::remoteContextWithOptions(const MRDictionary* options) {
  return make_context([options](LVContextImpl* c) { return c->initRemoteWithOptions(options); });
}

Ref<LVContext> LVContext::contextWithDXSConnection(uint32_t connection, const MRDictionary* options) {
  return make_context([=](LVContextImpl* c) { return c->initWithDXSConnection(connection, options); });
}

LVContext* LVContext::currentContext() {
  LV::Transaction* t = LV::Transaction::current_record();
  // A transaction may name no context, or one with no commit running on it; both count as not
  // committing.
  if (!t || !t->context || !t->context->commit()) return nullptr;
  // The transaction's reference keeps the client context, not its owner:
  // the owner is handed out autoreleased so that a dying one is never used.
  Ref<MRObject> owner = t->context->retain_runo_context();
  // The count taken by retain_runo_context passes to the autorelease pool. The cast holds because
  // initWithOptions sets the owner to an LVContextImpl.
  return owner ? static_cast<LVContext*>(owner.leak()->autorelease()) : nullptr;
}

// Contexts without a wrapper, or whose wrapper is already dying, are left out, so the array can be
// shorter than the list.
Ref<MRArray> LVContext::allContexts() { return LV::Context::retain_runo_contexts(); }

void LVContext::setClientPort(uint32_t port) { LV::Context::set_user_client_port(port); }

Ref<LVSlotProxy> LVContext::objectForSlot(uint32_t slot) {
  Ref<LVSlotProxy> proxy = MRMake<LVSlotProxy>();
  proxy->initWithName(slot);
  return proxy;
}

// --- LVContextImpl ----------------------------------------------------

bool LVContextImpl::initWithOptions(const MRDictionary* options, bool localContext) {
  // A second init would overwrite context_ and lose the reference it holds.
  if (context_) return false;
  context_ = new LV::Context(const_cast<MRDictionary*>(options));
  context_->set_runo_context(this);
  // With localContext false the record is left unconnected, for the calling init to connect.
  return !localContext || context_->connect_local();
}

bool LVContextImpl::initRemoteWithOptions(const MRDictionary* options) {
  return initWithOptions(options, false) && context_->connect_remote();
}

bool LVContextImpl::initWithDXSConnection(uint32_t connection, const MRDictionary* options) {
  return initWithOptions(options, false) && context_->connect_dxs(connection);
}

LVContextImpl::~LVContextImpl() {
  if (!context_) return;
  // The context can outlive this object through references from retain_all_contexts, so the link
  // is cleared first. This takes the list lock, so another thread in retain_runo_context either
  // finishes its tryRetain before the memory goes or finds null.
  context_->set_runo_context(nullptr);
  context_->unref();
}

LVLayer* LVContextImpl::layer() const { return context_ ? context_->layer() : nullptr; }

void LVContextImpl::setLayer(LVLayer* layer) {
  if (context_) context_->set_layer(layer);
}

// The client id, given by the render context or the server and 0 again after invalidate; queued
// commands use the local id instead.
uint32_t LVContextImpl::contextId() const { return context_ ? context_->client_id() : 0; }

DXColorSpace* LVContextImpl::colorSpace() const { return context_ ? context_->colorspace() : nullptr; }

void LVContextImpl::setColorSpace(DXColorSpace* space) {
  if (context_) context_->set_colorspace(space);
}

uint32_t LVContextImpl::displayNumber() const { return context_ ? context_->display_id() : 0; }

void LVContextImpl::setDisplayNumber(uint32_t display) {
  if (context_) context_->set_display_id(display);
}

Ref<LV::Render::Context> LVContextImpl::renderContext() const {
  return context_ ? context_->retain_render_ctx() : nullptr;
}

bool LVContextImpl::valid() const { return context_ && context_->valid(); }

void LVContextImpl::invalidate() {
  if (context_) context_->invalidate();
}

uint32_t LVContextImpl::createSlot() { return context_ ? context_->new_slot() : 0; }

void LVContextImpl::setObject_forSlot(MRObject* object, uint32_t slot) {
  if (context_) context_->set_slot(slot, object);
}

void LVContextImpl::deleteSlot(uint32_t slot) {
  if (context_) context_->delete_slot(slot);
}

// --- LVSlotProxy ------------------------------------------------------

void LVSlotProxy::initWithName(uint32_t slot) { proxy_ = LV::Render::Proxy::new_proxy(LV::Render::Proxy::kKindSlot, slot); }
