// The render side of one client context, as far as the command stream
// reaches it: the id that a client's commits name, the server port that
// they arrive on, the commit bracket, and the operations that the commands
// of a stream apply.
//
// The operations are virtual so that the full render context can give them
// their effects; this record keeps no objects itself: it takes over and
// drops the references it is handed, and answers look-ups with null.
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/mach/mach_types.h"
#include "render/key_path.h"
#include "render/object.h"

namespace LV::Render {

class Context : public Object {
 public:
  // Object flag bits.
  enum : uint16_t { kFlagCommitting = 0x0001, kFlagDestroyed = 0x0008 };

  // Takes the next free id (never 0).
  Context();

  // A new reference to the context registered for the server port when its
  // id matches and it is not destroyed, else null.
  static Ref<Context> context_by_server_port(mach_port_t port, uint32_t id);
  // A new reference to the object in a process-wide slot, or null.
  static Ref<Object> copy_slot(uint32_t slot);

  uint32_t id() const { return id_; }
  // The receive right (with a send right) on which commits for this context
  // arrive, made and registered on first use; 0 once destroyed.
  mach_port_t server_port();
  // Unregisters the context and its server port.
  void destroy();

  // A commit runs between these, holding the context's lock.
  void will_commit();
  void did_commit(bool changed);
  uint32_t commit_seed() const { return commit_seed_; }

  // The commands of a commit. Objects are handed over with one reference
  // (set_object keeps it; the others drop theirs when they return).
  virtual void delete_object(uint64_t id);
  virtual void set_object(uint64_t id, Ref<Object> object, uint32_t commit_flags);
  virtual void add_animation(uint64_t layer_id, Ref<Object> animation);
  virtual void remove_all_animations(uint64_t layer_id);
  virtual void remove_animation(uint64_t layer_id, const KeyPath &key_path);
  virtual void set_layer_id(uint64_t layer_id);
  virtual void set_slot(uint32_t slot, Ref<Object> object);
  virtual void delete_slot(uint32_t slot);
  virtual void flush_image_queue(uint64_t layer_id);
  virtual void image_provider_create(uint64_t provider_id, const int32_t parameters[6], float fade_duration);
  virtual void image_provider_set_image_size(uint64_t provider_id, int32_t width, int32_t height);
  virtual void image_provider_set_subimage(uint64_t provider_id, int32_t level, int32_t tile_x, int32_t tile_y,
                                           Ref<Object> image, int32_t flags, int32_t seed);
  virtual void image_provider_invalidate(uint64_t provider_id, int32_t x, int32_t y, int32_t width,
                                         int32_t height);
  // The object stored under the id (no reference), of the type unless it is
  // 0 (any).
  virtual Object *lookup_object(uint64_t id, uint32_t type);

  Type type() const override { return kTypeContext; }

 protected:
  ~Context() override;

 private:
  uint32_t id_;
  uint32_t commit_seed_ = 0;
  mach_port_t server_port_ = MACH_PORT_NULL;
  std::recursive_mutex mutex_;
};

}  // namespace LV::Render
