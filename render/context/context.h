// The render side of one client context: the objects that the client's
// commits store under ids (layers behind their Handles, shared memory,
// images), the id of the root layer, the area that changed since the last
// frame, the process-wide slots the context made, and the links to layer
// hosts. Commits reach it from the stream interpreter or from a local
// commit, always between will_commit and did_commit, which hold the
// context's lock; frame updates take the same lock.
//
// The process-wide tables of contexts and server ports hold no references:
// whoever made a context (the server's client registration, a local client
// context) holds it and destroys it; a context leaves the tables when it
// is destroyed or freed.
//
// The command operations are virtual so that tests can record what a
// stream asks for.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "helvin/HelvinExport.h"
#include "helvin/Boquel.h"
#include "helvin/DXGeometry.h"
#include "platform/mach/mach_types.h"
#include "render/context/object_table.h"
#include "render/objects/key_path.h"
#include "render/objects/object.h"
#include "toolkit/bounds.h"
#include "toolkit/hash_table.h"
#include "toolkit/list.h"
#include "toolkit/shape.h"

namespace LV::Render {

class Handle;
class Layer;
class LayerHost;
class LayerNode;

class Context : public Object {
 public:
  // Object flag bits.
  enum : uint16_t { kFlagCommitting = 0x0001, kFlagDestroyed = 0x0008 };
  // Context flags from the options.
  enum : uint32_t { kGroupOpacityDisabled = 0x80, kEdgeAntialiasingDisabled = 0x100 };
  // A dirty shape of more words than this becomes its bounding box.
  static constexpr int32_t kMaxDirtyShapeWords = 64;

  // Takes the next free id (never 0) and enters the table.
  Context();
  // The same, reading "disableGroupOpacity" and "disableEdgeAA" (booleans)
  // from the options, which are retained.
  explicit Context(BQDictionaryRef options);

  // New references, or null: by id (0, absent or destroyed give null), by
  // either client port, by server port and id.
  HELVIN_EXPORT static Ref<Context> context_by_id(uint32_t id);
  static Ref<Context> context_by_client_port(mach_port_t port);
  static Ref<Context> context_by_server_port(mach_port_t port, uint32_t id);
  // A new reference to the object in a process-wide slot, or null.
  static Ref<Object> copy_slot(uint32_t slot);

  uint32_t id() const { return id_; }
  uint32_t context_flags() const { return context_flags_; }
  BQDictionaryRef options() const { return options_; }
  bool destroyed() const { return flags() & kFlagDestroyed; }
  // The receive right (with a send right) on which commits for this context
  // arrive, made and registered on first use; 0 once destroyed.
  mach_port_t server_port();
  // The client's ports from its registration (send rights the context
  // owns and deallocates when destroyed).
  void set_client_ports(mach_port_t client_port, mach_port_t second_port);
  mach_port_t client_port() const { return client_port_; }
  // Releases the stored objects and slots, cuts the layer-host links and
  // leaves the tables; the record lives on while references remain.
  void destroy();

  // Which client the context belongs to (0: contexts made by this process
  // for itself). A layer host may only show contexts of its own context's
  // client, or contexts granted to that client.
  uint64_t client() const { return client_; }
  void set_client(uint64_t client) { client_ = client; }
  void grant_client(uint64_t client);
  bool may_be_hosted_by(const Context *host) const;

  // The context's lock: commits hold it between these, frame updates take
  // it directly.
  void will_commit();
  void did_commit(bool changed);
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }
  uint32_t commit_seed() const { return commit_seed_; }
  // Changes with every commit that moves, resizes or regroups a layer or
  // changes the root layer.
  uint32_t geometry_seed() const { return geometry_seed_; }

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
  // 0 (any). A Handle stands for its current layer when a layer or any type
  // is asked, and for nothing otherwise.
  virtual Object *lookup_object(uint64_t id, uint32_t type);
  // The first stored object for which match (object, info) is true (no
  // reference), or null; the caller holds the context's lock.
  Object *find_object(bool (*match)(Object *, void *), void *info) const { return objects_.find(match, info); }

  // The Handle stored under the id (no reference); when none is stored and
  // create is set, a new one (not for a destroyed context). Null when the id
  // holds something else.
  HELVIN_EXPORT Handle *lookup_handle(uint64_t id, bool create);

  // A new slot id owned by this context, with no object.
  uint32_t new_slot();

  uint64_t layer_id() const { return layer_id_; }
  Handle *root_layer_handle();
  HELVIN_EXPORT Layer *root_layer();
  // A new window-server region of the root Handle's cached bounds, or null
  // when they are empty; the caller owns it.
  void *copy_bounds_region();

  // The dirty area: a shape while it stays small, else its bounding box.
  void invalidate(const Bounds &bounds);
  void invalidate(const Bounds &bounds, const Shape *shape);
  void invalidate(const DXRect &rect);
  void reset_dirty_shape();
  // Null once the dirty area has become bounds.
  const Shape *dirty_shape() const { return dirty_shape_; }
  const Bounds &dirty_bounds() const { return dirty_bounds_; }

  // Adds a handle's cached area (its shape, or its bounds without one).
  void invalidate_handle_area(Handle *handle);

  // The display mask of the display that shows the context.
  uint32_t display_mask() const { return display_mask_; }
  void set_display_mask(uint32_t mask) { display_mask_ = mask; }

  // Frame-update state: the cached root node (the context holds one
  // reference), the visible shape of the last update that added the
  // context (one reference, or null) and that update's time.
  LayerNode *root_node() const { return layer_node_; }
  void set_root_node(LayerNode *node);  // takes over one reference
  Shape *visible_shape() const { return visible_shape_; }
  void set_visible_shape(Shape *shape);  // takes over one reference
  double last_update_time = 0;
  uint32_t last_update_seed = 0;

  // The layer host that shows this context inside another one, if any.
  LayerHost *hosting_layer_host() const { return hosting_host_; }

  Type type() const override { return kTypeContext; }

 protected:
  ~Context() override;

 private:
  friend class LayerHost;

  void read_options();
  void change_layer_id(uint64_t id);
  void before_set_layer(uint64_t id);
  void set_layer(uint64_t id, Layer *layer, uint32_t commit_flags);
  void add_dirty_shape(Shape *shape);
  void release_objects();
  // Fork handlers of the context tables (see context.cpp).
  static void install_fork_handlers();
  static void forget_parent_port_names();

  uint32_t id_ = 0;
  BQDictionaryRef options_ = nullptr;
  uint32_t context_flags_ = 0;
  uint32_t commit_seed_ = 0;
  uint32_t geometry_seed_ = 0;
  bool geometry_changed_ = false;
  std::recursive_mutex mutex_;
  ObjectTable objects_;              // id → one reference
  x_list *slots_ = nullptr;          // slot ids this context made
  mach_port_t server_port_ = MACH_PORT_NULL;
  mach_port_t client_port_ = MACH_PORT_NULL;
  mach_port_t client_port2_ = MACH_PORT_NULL;
  uint64_t layer_id_ = 0;
  Ref<Handle> root_handle_;
  // Layer-host links, under the layer-host lock.
  LayerHost *hosting_host_ = nullptr;
  x_list *layer_hosts_ = nullptr;
  Context *locked_host_ctx_ = nullptr;
  LayerNode *layer_node_ = nullptr;
  Shape *visible_shape_ = nullptr;
  Shape *dirty_shape_;
  Bounds dirty_bounds_;
  uint32_t display_mask_ = 0;
  uint64_t client_ = 0;
  std::vector<uint64_t> granted_clients_;
};

// Marks the whole root layer of the context for redisplay.
void invalidate_context(Context *context);

}  // namespace LV::Render
