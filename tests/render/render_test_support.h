// Helpers shared by the render tests: a render context that records the
// commands it is given, and the road of a stream through a commit message.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mach/mach.h"
#include "render/coding/command_stream.h"
#include "render/coding/commit_message.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/object.h"

namespace render_test {

using namespace LV::Render;

// Writes every command it is given as one line of text and keeps the
// objects it is handed.
class RecordingContext : public Context {
 public:
  static Ref<RecordingContext> make() { return Ref<RecordingContext>::adopt(new RecordingContext); }

  std::vector<std::string> log;
  std::vector<Ref<Object>> objects;
  std::vector<uint64_t> ids;  // the id each object was set under

  void delete_object(uint64_t id) override { add("delete " + std::to_string(id)); }
  void set_object(uint64_t id, Ref<Object> object, uint32_t flags) override {
    add("set " + std::to_string(id) + " " + name(object.get()) + " " + std::to_string(flags));
    objects.push_back(std::move(object));
    ids.push_back(id);
  }
  void add_animation(uint64_t id, Ref<Object> animation) override {
    add("add-animation " + std::to_string(id) + " " + name(animation.get()));
  }
  void remove_all_animations(uint64_t id) override { add("remove-all-animations " + std::to_string(id)); }
  void remove_animation(uint64_t id, const KeyPath &key_path) override {
    add("remove-animation " + std::to_string(id) + " " + std::to_string(key_path_count(&key_path)));
  }
  void set_layer_id(uint64_t id) override { add("set-layer-id " + std::to_string(id)); }
  void set_slot(uint32_t slot, Ref<Object> object) override {
    add("set-slot " + std::to_string(slot) + " " + name(object.get()));
  }
  void delete_slot(uint32_t slot) override { add("delete-slot " + std::to_string(slot)); }
  void flush_image_queue(uint64_t id) override { add("flush " + std::to_string(id)); }
  void image_provider_create(uint64_t id, const int32_t p[6], float fade) override {
    add("provider-create " + std::to_string(id) + " " + std::to_string(p[0]) + " " + std::to_string(p[5]) + " " +
        std::to_string(fade));
  }
  void image_provider_set_image_size(uint64_t id, int32_t w, int32_t h) override {
    add("provider-size " + std::to_string(id) + " " + std::to_string(w) + "x" + std::to_string(h));
  }
  void image_provider_invalidate(uint64_t id, int32_t x, int32_t y, int32_t w, int32_t h) override {
    add("provider-invalidate " + std::to_string(id) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
        std::to_string(w) + " " + std::to_string(h));
  }
  Object *lookup_object(uint64_t id, uint32_t type) override {
    for (size_t i = 0; i < objects.size(); ++i) {
      Object *o = objects[i].get();
      if (o && ids[i] == id && (type == 0 || o->type() == type)) return o;
    }
    return nullptr;
  }

  static std::string name(const Object *o) { return o ? type_name(o->type()) : "null"; }

 private:
  void add(std::string line) { log.push_back(std::move(line)); }
};

// Decodes stream bytes (no attachments) into the context and runs them.
inline bool run_bytes(Context *context, const uint8_t *bytes, size_t size) {
  Decoder decoder(nullptr, context->server_port(), bytes, size, nullptr, 0);
  return run_command_stream(decoder);
}

// A receive buffer with room for every commit message of the tests.
struct MessageBuffer {
  alignas(8) uint8_t bytes[65536 + 64];
  mach_msg_header_t *header() { return reinterpret_cast<mach_msg_header_t *>(bytes); }
};

inline mach_msg_return_t receive(MessageBuffer &buffer, mach_port_t port, mach_msg_timeout_t timeout = 10000) {
  return mach_msg(buffer.header(), MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer.bytes, port, timeout,
                  MACH_PORT_NULL);
}

// Receives one commit message on the context's server port and applies
// it; false when no valid commit arrived. The result of the stream goes to
// *clean when given.
inline bool receive_and_run(Context *context, bool *clean = nullptr, mach_msg_id_t *id = nullptr) {
  MessageBuffer buffer;
  if (receive(buffer, context->server_port()) != MACH_MSG_SUCCESS) return false;
  if (id) *id = buffer.header()->id;
  x_heap *heap = x_heap_new(4096);
  CommitMessage message;
  if (!read_commit_message(buffer.header(), buffer.header()->size, heap, &message)) {
    x_heap_free(heap);
    return false;
  }
  bool ok;
  {
    Decoder decoder(heap, context->server_port(), message.stream, message.stream_size, message.attachments,
                    message.attachment_count);
    ok = run_command_stream(decoder);
  }
  release_commit_message(&message);
  x_heap_free(heap);
  if (clean) *clean = ok;
  return true;
}

// Everything written to the standard error stream while running f.
template <class F>
std::string captured_log(F f) {
  testing::internal::CaptureStderr();
  f();
  return testing::internal::GetCapturedStderr();
}

}  // namespace render_test
