/*
 * Builds the small base-library objects the tests pass in and looks at the results on the render
 * side. Contexts are reached by id or through their generic context, and a missing one gives a
 * neutral answer instead of a crash. A test that reads the tree after a commit should wait for the
 * server first.
 */
#include "tests/layer/c_api/bq_test_support.h"

#include <gtest/gtest.h>

#include "layer/commit/c_api_contexts.h"
#include "layer/commit/context.h"
#include "render/context/context.h"
#include "render/layers/layer.h"
#include "render/objects/object.h"
#include "server/render_client.h"

namespace bq_test {

BQStringRef str(const char* text) { return BQStringCreateWithCString(text, kBQStringEncodingUTF8); }

BQDictionaryRef options(const char* key, BQTypeRef value) {
  BQStringRef k = str(key);
  const void* keys[1] = {k};
  const void* values[1] = {value};
  BQDictionaryRef d = BQDictionaryCreate(keys, values, 1, &kBQTypeDictionaryKeyCallBacks);
  // The dictionary holds its own reference to the key, so the local one can go.
  BQRelease(k);
  return d;
}

BQDictionaryRef options2(const char* key1, BQTypeRef value1, const char* key2, BQTypeRef value2) {
  BQStringRef k1 = str(key1), k2 = str(key2);
  const void* keys[2] = {k1, k2};
  const void* values[2] = {value1, value2};
  BQDictionaryRef d = BQDictionaryCreate(keys, values, 2, &kBQTypeDictionaryKeyCallBacks);
  BQRelease(k1);
  BQRelease(k2);
  return d;
}

std::string tree_text(uint32_t id) {
  Ref<LV::Render::Context> context = LV::Render::Context::context_by_id(id);
  if (!context) return "(no context)";
  // The lock keeps the tree still while it is printed. The printer writes to stderr, and as gtest
  // allows one capture at a time, callers must not have one open.
  context->lock();
  testing::internal::CaptureStderr();
  LV::Render::show_object(context->root_layer());
  std::string shown = testing::internal::GetCapturedStderr();
  context->unlock();
  return shown;
}

uint32_t client_id(LVBQContextRef context) {
  LV::GenericContext* generic = LVBQContextGetGenericContext(context);
  return generic ? generic->client_id() : 0;
}

void wait_for_server(LVBQContextRef context) {
  LV::GenericContext* generic = LVBQContextGetGenericContext(context);
  if (generic && generic->server_port()) _LVSPing(generic->server_port());
}

}  // namespace bq_test
