// Command-stream throughput for a commit of 10,000 objects. Each object
// stands in for a render layer with a record of the same shape: an array of
// its bounds (a 4-value vector), its transform (a 16-value vector), its
// name (a base-library string) and its contents (a proxy), stored under an
// id with commit flags.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/mach/mach.h"
#include "render/objects/array.h"
#include "render/objects/bq_object.h"
#include "render/coding/command_stream.h"
#include "render/coding/commit_message.h"
#include "render/context/context.h"
#include "render/coding/decoder.h"
#include "render/coding/encoder.h"
#include "render/objects/proxy.h"
#include "render/objects/vector.h"

namespace {

using namespace LV::Render;

constexpr int kObjects = 10000;

// Builds one four-field array per object. The local Refs end with each pass of the loop, so
// afterwards the fields live on through the array.
std::vector<Ref<Array>> make_records() {
  std::vector<Ref<Array>> records;
  records.reserve(kObjects);
  for (int i = 0; i < kObjects; ++i) {
    const double bounds[4] = {0, 0, 100.0 + i, 50};
    // An identity matrix with a translation in elements 12 and 13, so that the records differ:
    // object 3 moves by (3, 6).
    double transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, double(i), double(2 * i), 0, 1};
    Ref<Vector> b = Vector::new_vector(4, bounds);
    Ref<Vector> t = Vector::new_vector(16, transform);
    const std::string name = "layer" + std::to_string(i);
    BQStringRef s = BQStringCreateWithCString(name.c_str(), kBQStringEncodingRoman);
    Ref<BQObject> n = BQObject::new_bqobject(s);
    // The Create call gave this function a reference of its own, which is dropped once the wrapper
    // has been made.
    BQRelease(s);
    Ref<Proxy> contents = Proxy::new_proxy(Proxy::kKindContextObject, uint64_t(0x100000 + i));
    Object *fields[4] = {b.get(), t.get(), n.get(), contents.get()};
    records.push_back(Array::new_array(4, reinterpret_cast<void *const *>(fields), true, 0));
  }
  return records;
}

// Built on the first call and kept until exit, so the benchmarks encode the same objects and
// building is paid for once.
const std::vector<Ref<Array>> &records() {
  static const std::vector<Ref<Array>> r = make_records();
  return r;
}

// Writes the same commands on every call. The ids lie 64 apart, so they are distinct within a
// commit: object 1 gets 0x7f0000000040. Repeated commits address the same ids again.
void encode_commit(Encoder &encoder) {
  const auto &r = records();
  for (int i = 0; i < kObjects; ++i) encoder.encode_set_object(uint64_t(0x7f0000000000ull + 64 * i), r[i].get(), 3);
}

// One context serves both decoding benchmarks; adopt takes over the reference that new returns.
Ref<Context> &target() {
  static Ref<Context> context = Ref<Context>::adopt(new Context);
  return context;
}

void BM_EncodeCommit(benchmark::State &state) {
  // Makes the records now, so that the first timed iteration does not include building them.
  records();
  size_t bytes = 0;
  for (auto _ : state) {
    // The heap starts out in this stack buffer, which must therefore outlive it. The inner scope
    // below ends the encoder before x_heap_free takes away the memory it was given.
    alignas(16) char first_chunk[8192];
    x_heap *heap = x_heap_new_with_ptr(4096, first_chunk, sizeof first_chunk);
    {
      // This stream is never decoded, so a plain 1 takes the place of the context id that the
      // other benchmarks pass.
      Encoder encoder(heap, 0, nullptr, 1);
      encode_commit(encoder);
      encoder.finish();
      bytes = encoder.length();
      benchmark::DoNotOptimize(encoder.bytes());
    }
    x_heap_free(heap);
  }
  // bytes holds the length from the last iteration, which serves for all of them because each
  // encodes the same records.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
  state.counters["stream_bytes"] = double(bytes);
}
BENCHMARK(BM_EncodeCommit)->Unit(benchmark::kMillisecond);

void BM_DecodeCommit(benchmark::State &state) {
  Context *context = target().get();
  // Encoded once, outside the timing. Every iteration decodes these same bytes, so the encoder has
  // to stay alive through the loop.
  Encoder encoder(nullptr, 0, nullptr, context->id());
  encode_commit(encoder);
  encoder.finish();
  const mach_port_t port = context->server_port();
  for (auto _ : state) {
    Decoder decoder(nullptr, port, encoder.bytes(), encoder.length(), nullptr, 0);
    if (!run_command_stream(decoder)) state.SkipWithError("the stream did not decode");
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(encoder.length()));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_DecodeCommit)->Unit(benchmark::kMillisecond);

// The whole road in one process: encode, send as an out-of-line commit
// message, receive, take apart and decode.
void BM_SendAndDecodeCommit(benchmark::State &state) {
  Context *context = target().get();
  const mach_port_t port = context->server_port();
  // Receives the message itself, while the stream travels out of line, so this size need not grow
  // with kObjects.
  std::vector<uint8_t> buffer(65536);
  size_t bytes = 0;
  for (auto _ : state) {
    {
      // The encoder's scope closes before the receive, so decoding works from what the message
      // carried and not from the encoder's memory.
      Encoder encoder(nullptr, 0, nullptr, context->id());
      encode_commit(encoder);
      if (encoder.send_msg(port) != MACH_MSG_SUCCESS) state.SkipWithError("send failed");
      bytes = encoder.length();
    }
    auto *header = reinterpret_cast<mach_msg_header_t *>(buffer.data());
    // Sender and receiver are the same thread, so the message waits in the port's queue between
    // the two calls.
    if (mach_msg(header, MACH_RCV_MSG, 0, mach_msg_size_t(buffer.size()), port, 0, 0) != MACH_MSG_SUCCESS) {
      state.SkipWithError("receive failed");
      break;
    }
    x_heap *heap = x_heap_new(4096);
    CommitMessage message;
    if (read_commit_message(header, header->size, heap, &message)) {
      // The decoder reads the message's stream and uses the heap, so its scope must end before
      // release_commit_message, and the heap goes last.
      Decoder decoder(heap, port, message.stream, message.stream_size, message.attachments,
                      message.attachment_count);
      run_command_stream(decoder);
    }
    release_commit_message(&message);
    x_heap_free(heap);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
  state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_SendAndDecodeCommit)->Unit(benchmark::kMillisecond);

}  // namespace
