// Client contexts: the client-side record of one place a layer tree is
// shown. A local context applies commits to a render context of this
// process; a remote one sends them to its render server's port and is
// called back on a client port served by the main run loop. Every context
// is on a process-wide list (newest first) that commits visit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "helvin/HelvinExport.h"
#include "platform/mach/mach_types.h"
#include "platform/runtime/ref.h"
#include "platform/libsystem/spin_lock.h"
#include "render/context/context.h"

class BQMachPort;
class BQRunLoopSource;
class DXColorSpace;
class LVLayer;
class MRArray;
class MRDictionary;
namespace LV::Render {
class Shmem;
}
class MRObject;

namespace LV {

struct Transaction;
struct CommitState;
struct UnsentCommit;

// What layer kinds may ask of the context being committed, whichever API
// made it.
class GenericContext {
 public:
  virtual void release() = 0;
  virtual Ref<Render::Context> retain_render_context() = 0;
  virtual uint32_t local_id() const = 0;
  virtual uint32_t client_id() const = 0;
  virtual mach_port_t server_port() const = 0;
  virtual class Context* layer_context() = 0;

  // The context the calling thread's transaction is committing, or null.
  static GenericContext* committing_context();
  // A referenced context with that local id, or null.
  static GenericContext* retain_context_with_id(uint32_t id);
  // A process-wide id (never 0).
  static uint32_t next_id();

 protected:
  ~GenericContext() = default;
};

class Context final : public GenericContext {
 public:
  // State bits.
  enum : uint32_t { kSynchronized = 1u << 0, kServerGone = 1u << 1, kUnlisted = 1u << 2 };
  // The commands a context queues with the transaction.
  static constexpr int32_t kCommandSetRootLayer = 5;
  static constexpr int32_t kCommandSetSlot = 9;
  static constexpr int32_t kCommandDeleteSlot = 10;

  // A new context, count 1, at the head of the list with the next local id.
  explicit Context(MRObject* options = nullptr);

  void ref();
  void unref();
  // The names Ref<Context> holds a context by (release() is below).
  void retain() { ref(); }

  // References to every listed context, newest first.
  static std::vector<Ref<Context>> retain_all_contexts();
  static Context* retain_context_with_id(uint32_t local_id);
  Ref<Render::Context> retain_render_ctx();
  // A new array of the owning objects of every listed context that has one.
  static Ref<MRArray> retain_runo_contexts();
  // The owning object (not retained), under the list lock.
  void set_runo_context(MRObject* owner);
  // The owning LVContext with a reference, or null when it is gone or dying.
  Ref<MRObject> retain_runo_context();

  // Makes the local render context; its id becomes the client id.
  bool connect_local();
  // Registers with a render server: the "port_number" option, else the
  // server published under "port_name", else under the default name. On
  // failure logs and answers false.
  bool connect_remote();
  // Window-server contexts have no server in this system: always false.
  bool connect_dxs(uint32_t connection);
  // The receive right on which the server calls this context, made on
  // first use and served on the main run loop; 0 when none can be made.
  mach_port_t client_port();
  // The port number later registrations name as their second client port.
  static void set_user_client_port(mach_port_t port);
  static mach_port_t user_client_port();

  LVLayer* layer() const { return layer_; }
  // Attaches the root layer (raising "LVContextInvalidLayer" when it is
  // already shown by a context) and queues the root command.
  void set_layer(LVLayer* layer);
  bool valid() const { return !(state_ & kServerGone); }
  uint32_t state() const { return state_; }
  void set_state_bits(uint32_t bits) { state_ |= bits; }
  void clear_state_bits(uint32_t bits) { state_ &= ~bits; }

  // Detaches the root, leaves the list and gives up ports and the render
  // context.
  void invalidate();

  // The colour space the tree is shown in: not retained (the context keeps
  // it until it is replaced), or retained. Neither waits for the mutex, so
  // layers may ask while they hold the layer lock. Setting a different one
  // tells every layer of the tree.
  DXColorSpace* colorspace();
  Ref<DXColorSpace> retain_colorspace();
  void set_colorspace(DXColorSpace* space);
  // The display the tree is shown on. Setting a different one tells every
  // layer of the tree.
  uint32_t display_id() const { return display_id_; }
  void set_display_id(uint32_t display);
  // The colour space of the context that the transaction (null: the
  // calling thread's) is committing, else the display's RGB space. Not
  // retained: valid while the caller holds the layer lock.
  static DXColorSpace* current_colorspace(Transaction* t);

  // Slots: the object shown in a process-wide slot, queued with the
  // transaction; new_slot answers 0 when no slot can be made.
  void set_slot(uint32_t slot, MRObject* object);
  void delete_slot(uint32_t slot);
  uint32_t new_slot();

  std::recursive_mutex& mutex() { return mutex_; }
  MRObject* options() const { return options_; }

  // The state of the commit running on this context, or null.
  CommitState* commit() const { return commit_; }
  void set_commit(CommitState* state) { commit_ = state; }
  // A send or call found the server gone: later commits skip encoding.
  void mark_server_gone() { state_ |= kServerGone; }

  // The shared-memory blocks already sent to this context and the ids of
  // those that died since its last commit; both under
  // shmem_context_lock(). A listed block names this context as its owner.
  std::vector<Render::Shmem*>& shmems() { return shmems_; }
  std::vector<uint64_t>& deleted_shmems() { return deleted_; }
  static sys::SpinLock& shmem_context_lock();

  // What a commit whose message could not be sent carried, kept for the
  // next commit (made on first use); under the mutex.
  UnsentCommit& unsent();
  bool has_unsent() const { return unsent_ != nullptr; }
  void drop_unsent();

  // The commit of a transaction's changes to every context.
  static void commit_transaction(Transaction* t);
  // Waits until the server of every context that committed since the last
  // call has handled what was sent to it.
  HELVIN_EXPORT static void synchronize();
  // The number of calls contexts have made to their servers' ports (pings
  // and slot requests), for tests.
  static uint64_t server_call_count();
  // A function the commit calls with each transaction it is given (null:
  // none). For tests of the transaction machinery.
  using CommitHook = void (*)(Transaction* t, void* info);
  static void set_commit_hook(CommitHook hook, void* info);

  // GenericContext.
  void release() override { unref(); }
  Ref<Render::Context> retain_render_context() override { return retain_render_ctx(); }
  uint32_t local_id() const override { return local_id_; }
  uint32_t client_id() const override { return client_id_; }
  mach_port_t server_port() const override { return server_port_; }
  Context* layer_context() override { return this; }

 private:
  ~Context();
  // Takes the context off the list (under the list lock).
  void unlist_locked();
  // The parts of invalidate that give up the server's and the client's
  // ports (under the mutex).
  void disconnect_remote();
  // The options when they are a dictionary, else null.
  const MRDictionary* option_dictionary() const;

  uint32_t refcount_ = 1;
  Context* next_ = nullptr;
  std::recursive_mutex mutex_;
  uint32_t client_id_ = 0;
  uint32_t local_id_ = 0;
  LVLayer* layer_ = nullptr;
  Ref<Render::Context> render_context_;
  MRObject* runo_context_ = nullptr;
  MRObject* options_ = nullptr;
  Ref<DXColorSpace> colorspace_;
  uint32_t display_id_ = 0;
  mach_port_t server_port_ = MACH_PORT_NULL;
  mach_port_t client_port_ = MACH_PORT_NULL;
  Ref<BQMachPort> client_port_object_;
  Ref<BQRunLoopSource> client_port_source_;
  uint32_t state_ = 0;
  CommitState* commit_ = nullptr;
  std::vector<Render::Shmem*> shmems_;
  std::vector<uint64_t> deleted_;
  std::unique_ptr<UnsentCommit> unsent_;
};

}  // namespace LV
