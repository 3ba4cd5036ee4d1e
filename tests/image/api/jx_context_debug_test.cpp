/*
 * Tests the debugger link of image contexts by playing the debugger inside the test process.
 * Posted notifications drive the link: 1900 attaches, 1901 detaches, 1902 and 1903 start and stop
 * profiling, 1904 sends the profile and 1905 resets it. Attaching puts a proxy in place of a
 * context's implementation, and the proxy sends Mach messages to the port that Debugger published.
 * A Debugger must therefore exist before 1900 is posted. Its receive thread queues messages under
 * a lock for the tests to count. The attached state belongs to the process, so the fixture
 * detaches after each test.
 */
#include "image/api/jx_context_debug.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helvin/JXImageFormats.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "image/engine/context_profile.h"
#include "platform/dizuzi/server/notify_procs.h"
#include "platform/mach/bootstrap.h"
#include "platform/mach/mach_msg.h"
#include "platform/mach/mach_port.h"
#include "platform/mach/mach_vm.h"
#include "platform/razador/array.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/property_list.h"
#include "platform/runtime/autorelease_pool.h"
#include "tests/image/api/api_test_support.h"

using namespace api_test;

namespace {

// Copies the word out in host byte order, so offset need not be aligned. Nothing checks the range:
// offset + 4 must not pass the end of bytes.
uint32_t word_at(const std::vector<uint8_t>& bytes, size_t offset) {
  uint32_t v = 0;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

// The debugger: publishes its port under the name the attach asks for and
// collects what arrives, on a thread of its own.
class Debugger {
 public:
  struct Message {
    std::vector<uint8_t> bytes;  // as received, without the trailer
    Ref<MRDictionary> plist;     // the out-of-line description, if any
  };

  explicit Debugger(uint32_t key) : key_(key) {
    char name[32];
    // The key is padded to eight hex digits, so 0x1a2b gives HKJX00001a2b. The attach builds the
    // same name from the key it is sent.
    std::snprintf(name, sizeof name, "HKJX%08x", key);
    mach_port_t bootstrap = MACH_PORT_NULL;
    task_get_bootstrap_port(mach_task_self(), &bootstrap);
    // If the name cannot be claimed, ok_ stays false, no thread starts and the destructor leaves
    // the port alone.
    ok_ = bootstrap_check_in(bootstrap, name, &port_) == KERN_SUCCESS;
    if (ok_) thread_ = std::thread([this] { run(); });
  }
  ~Debugger() {
    // The order matters: the thread must have left its receive loop before the port goes. The 20
    // ms receive timeout bounds how long an idle join waits.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (ok_) mach_port_destroy(mach_task_self(), port_);
  }
  bool ok() const { return ok_; }
  uint32_t key() const { return key_; }

  // Waits (a few seconds at most) until n messages have arrived.
  std::vector<Message> waitFor(size_t n) {
    // 500 rounds of 10 ms make about 5 seconds. After that the copy returned may hold fewer than n
    // messages, so callers check its size before they index it.
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> guard(lock_);
        if (got_.size() >= n) return got_;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> guard(lock_);
    return got_;
  }
  size_t count() {
    std::lock_guard<std::mutex> guard(lock_);
    return got_.size();
  }

 private:
  void run() {
    alignas(8) uint8_t buffer[1024];
    while (!stop_) {
      auto* header = reinterpret_cast<mach_msg_header_t*>(buffer);
      // The timeout brings the loop back to stop_ every 20 ms when nothing arrives. A timeout and
      // a failed receive are treated alike: try again.
      if (mach_msg(header, MACH_RCV_MSG | MACH_RCV_TIMEOUT, 0, sizeof buffer, port_, 20, MACH_PORT_NULL) !=
          MACH_MSG_SUCCESS)
        continue;
      Message m;
      m.bytes.assign(buffer, buffer + header->size);
      // The descriptor starts at byte 28, after the 24-byte header and the 4-byte descriptor
      // count, and its 16 bytes end at 44. A shorter message cannot hold one.
      if ((header->bits & MACH_MSGH_BITS_COMPLEX) != 0 && header->size >= 44) {
        mach_msg_ool_descriptor_t ool;
        std::memcpy(&ool, buffer + 28, sizeof ool);
        Ref<MRData> data = MRData::dataWithBytes(reinterpret_cast<void*>(ool.address), ool.size);
        // The out-of-line pages belong to the receiver and are given back here, so data must hold
        // its own copy for the parse that follows.
        vm_deallocate(mach_task_self(), ool.address, ool.size);
        Ref<MRObject> plist = MRPropertyListSerialization::propertyListWithData(data.get(), 0, nullptr, nullptr);
        // A payload that is not a dictionary leaves plist null, which the tests assert against.
        m.plist = Ref<MRDictionary>(dynamic_cast<MRDictionary*>(plist.get()));
      }
      std::lock_guard<std::mutex> guard(lock_);
      got_.push_back(std::move(m));
    }
  }

  uint32_t key_;
  bool ok_ = false;
  mach_port_t port_ = MACH_PORT_NULL;
  std::atomic<bool> stop_{false};
  // Started in the constructor's body, when lock_ and got_ below are already built and run() may
  // use them.
  std::thread thread_;
  std::mutex lock_;
  std::vector<Message> got_;
};

// Sends three words, with the key at byte 4 and the process id at byte 8. The tests look at the
// result right after the call, so they count on the handler having run by then.
void post(uint32_t type, uint32_t key = 0, uint32_t pid = 0) {
  const uint32_t words[3] = {0, key, pid};
  DXSPostNotification(type, words, sizeof words);
}

uint32_t self_pid() { return static_cast<uint32_t>(getpid()); }

class DebuggerLinkTest : public ::testing::Test {
 protected:
  void SetUp() override { JXContextDebugImpl::registerNotifications(); }
  // Also runs when an ASSERT has ended the test early. The test's own Debugger is destroyed by
  // then, so this detach happens without its port.
  void TearDown() override { post(1901); }

  // A bitmap context over memory of its own, with its engine context made.
  Ref<JXBitmapContext> context() {
    // Growing pixels_ moves the inner vectors but not their heap buffers, so the addresses given
    // to earlier contexts stay valid.
    pixels_.emplace_back(16 * 16 * 4);
    Ref<JXBitmapContext> c =
        JXBitmapContext::contextWithBitmap(pixels_.back().data(), 16 * 4, DXRectMake(0, 0, 16, 16), kJXFormatRGBA8);
    // The first render makes the engine context. While attached it also sends a message, which the
    // tests must count.
    c->render(image(4, 4).get());
    return c;
  }
  static bool hooked(JXContext* c) { return dynamic_cast<JXContextDebugImpl*>(c->_impl()) != nullptr; }

  std::vector<std::vector<uint8_t>> pixels_;
  MRAutoreleasePool pool_;
};

TEST_F(DebuggerLinkTest, AttachLooksUpTheNamedPortOfThisProcessOnly) {
  post(1900, 0x1a2b, self_pid() + 1);  // another process's attach: no look-up
  // Looks only for the absence of this key, since an earlier test may have left another name
  // behind.
  EXPECT_EQ(JXDebuggerPortName().find("HKJX00001a2b"), std::string::npos);
  post(1900, 0x1a2b, self_pid());  // no debugger publishes that name
  EXPECT_EQ(JXDebuggerPortName(), "HKJX00001a2b");
  EXPECT_FALSE(JXDebuggerIsConnected());
  const uint32_t shortData = 5;
  DXSPostNotification(1900, &shortData, sizeof shortData);  // too short: ignored
  EXPECT_FALSE(JXDebuggerIsConnected());
}

TEST_F(DebuggerLinkTest, MessagesHaveTheirLayouts) {
  // The port 7 and the process id 4242 are made-up values, easy to find again in the bytes;
  // nothing is sent.
  JXDebugAttachMessage a = JXDebugMakeAttachMessage(7, 4242);
  std::vector<uint8_t> bytes(sizeof a);
  std::memcpy(bytes.data(), &a, sizeof a);
  EXPECT_EQ(bytes.size(), 36u);
  EXPECT_EQ(word_at(bytes, 0), 0x13u);
  EXPECT_EQ(word_at(bytes, 4), 36u);
  EXPECT_EQ(word_at(bytes, 8), 7u);
  EXPECT_EQ(word_at(bytes, 12), 0u);
  EXPECT_EQ(word_at(bytes, 20), 12345u);
  EXPECT_EQ(word_at(bytes, 32), 4242u);

  const char payload[] = "abc";
  JXDebugEventMessage e = JXDebugMakeEventMessage(7, 4242, 1, payload, 3);
  bytes.resize(sizeof e);
  std::memcpy(bytes.data(), &e, sizeof e);
  EXPECT_EQ(bytes.size(), 64u);
  // The top bit marks a complex message, the flag Debugger tests before it reads a descriptor.
  EXPECT_EQ(word_at(bytes, 0), 0x80000013u);
  EXPECT_EQ(word_at(bytes, 4), 64u);
  EXPECT_EQ(word_at(bytes, 20), 12346u);
  EXPECT_EQ(word_at(bytes, 24), 1u);
  EXPECT_EQ(bytes[36], 1u);  // deallocate
  EXPECT_EQ(bytes[37], 1u);  // virtual copy
  EXPECT_EQ(bytes[39], 1u);  // out-of-line memory
  // The payload length 3 appears twice: here in the descriptor and at byte 60 in the body, the
  // last word of the 64 bytes.
  EXPECT_EQ(word_at(bytes, 40), 3u);
  EXPECT_EQ(word_at(bytes, 52), 4242u);
  EXPECT_EQ(word_at(bytes, 56), 1u);
  EXPECT_EQ(word_at(bytes, 60), 3u);
}

TEST_F(DebuggerLinkTest, AttachedContextsSendDescriptionsBeforeDrawing) {
  Ref<JXBitmapContext> a = context(), b = context(), c = context();
  // Mixing in the process id keeps test runs side by side from claiming one name; the leading byte
  // differs from test to test.
  Debugger debugger(0x51000000u ^ self_pid());
  ASSERT_TRUE(debugger.ok());
  post(1900, debugger.key(), self_pid());
  ASSERT_TRUE(JXDebuggerIsConnected());
  std::vector<Debugger::Message> got = debugger.waitFor(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].bytes.size(), 36u);
  EXPECT_EQ(word_at(got[0].bytes, 20), 12345u);
  EXPECT_EQ(word_at(got[0].bytes, 32), self_pid());
  for (JXContext* x : {a.get(), b.get(), c.get()}) EXPECT_TRUE(hooked(x));
  Ref<JXBitmapContext> later = context();
  EXPECT_TRUE(hooked(later.get()));
  post(1900, debugger.key(), self_pid());  // attached already: ignored
  EXPECT_EQ(debugger.waitFor(2).size(), 2u);  // the render that made `later`

  a->render(image(4, 4).get());
  got = debugger.waitFor(3);
  ASSERT_EQ(got.size(), 3u);
  const Debugger::Message& d = got[2];
  EXPECT_EQ(d.bytes.size(), 64u);
  EXPECT_EQ(word_at(d.bytes, 20), 12346u);
  EXPECT_EQ(word_at(d.bytes, 52), self_pid());
  // The word at byte 56 tells the events apart: 0 for a render's description, 1 for a profile.
  EXPECT_EQ(word_at(d.bytes, 56), 0u);
  ASSERT_TRUE(d.plist);
  EXPECT_NE(d.plist->objectForKey(S("debugger_filter_tree").get()), nullptr);
  EXPECT_NE(d.plist->objectForKey(S("debugger_extent").get()), nullptr);
  EXPECT_NE(d.plist->objectForKey(S("debugger_context_name").get()), nullptr);
  EXPECT_EQ(a->bounds().size.width, 16);  // forwarded

  post(1901);
  EXPECT_FALSE(JXDebuggerIsConnected());
  for (JXContext* x : {a.get(), b.get(), c.get(), later.get()}) EXPECT_FALSE(hooked(x));
  Ref<JXBitmapContext> after = context();
  EXPECT_FALSE(hooked(after.get()));
  a->render(image(4, 4).get());
  // A message that must not come cannot be waited for, so this leaves time for a stray one to be
  // received before counting.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(debugger.count(), 3u);  // not attached: only drawn
}

TEST_F(DebuggerLinkTest, ProfilesAreSentAndResetWithoutLosingTables) {
  Ref<JXBitmapContext> ctx = context();
  Debugger debugger(0x52000000u ^ self_pid());
  ASSERT_TRUE(debugger.ok());
  post(1900, debugger.key(), self_pid());
  ASSERT_TRUE(JXDebuggerIsConnected());
  // The raw pointer stays good because nothing detaches before the end of this test.
  auto* proxy = dynamic_cast<JXContextDebugImpl*>(ctx->_impl());
  ASSERT_NE(proxy, nullptr);
  post(1904);  // nothing profiled yet: nothing sent
  post(1902);
  EXPECT_TRUE(proxy->isProfiling());
  ctx->render(image(4, 4).get());
  post(1904);
  std::vector<Debugger::Message> got = debugger.waitFor(3);
  ASSERT_EQ(got.size(), 3u);  // attach, render, profile
  EXPECT_EQ(word_at(got[2].bytes, 56), 1u);
  ASSERT_TRUE(got[2].plist);
  auto* entries = dynamic_cast<MRArray*>(got[2].plist->objectForKey(S("debugger_profiling_array").get()));
  ASSERT_NE(entries, nullptr);
  EXPECT_GT(entries->count(), 0u);
  EXPECT_TRUE(proxy->isProfiling());  // profiling goes on

  post(1903);
  EXPECT_FALSE(proxy->isProfiling());
  EXPECT_NE(proxy->profilingData(), nullptr);
  post(1905);  // drops the held table, profiles into a new one
  EXPECT_EQ(proxy->profilingData(), nullptr);
  // Goes past the proxy to the engine context, under its lock, to show that the reset left
  // profiling running. The table then belongs to the test, which frees it.
  fe_context_struct* engine = proxy->_lockfeContext();
  x_hash_table* fresh = fe_context_stop_profiling(engine);
  EXPECT_NE(fresh, nullptr);
  proxy->_unlockfeContext();
  if (fresh) x_hash_table_free(fresh);

  // Reset while profiling runs into a table the proxy never held: the
  // figures so far are dropped too.
  post(1902);
  ctx->render(image(4, 4).get());
  post(1905);
  EXPECT_EQ(proxy->profilingData(), nullptr);
  post(1903);
  ASSERT_NE(proxy->profilingData(), nullptr);
  // Nothing was rendered between reset and stop, so an entry here would be a leftover of the
  // render before the reset.
  EXPECT_EQ(x_hash_table_size(proxy->profilingData()), 0u);
}

TEST_F(DebuggerLinkTest, ProfileEntriesSortLongestFirst) {
  fe_profile_entry shortRun{"short", 1, 10, 0.5}, longRun{"long", 2, 20, 2.0};
  void* pairs[4] = {const_cast<char*>("short"), &shortRun, const_cast<char*>("long"), &longRun};
  // One element is a key and value pointer pair, so the two move together and the entries sit at
  // indexes 1 and 3. The 2.0 entry starts at 3 and must end at 1.
  std::qsort(pairs, 2, 2 * sizeof(void*), &profile_sort);
  EXPECT_EQ(static_cast<fe_profile_entry*>(pairs[1])->time, 2.0);
  EXPECT_EQ(static_cast<fe_profile_entry*>(pairs[3])->time, 0.5);
}

// A context renders on its own thread while the debugger attaches and
// detaches: every call keeps the implementation it started with.
TEST_F(DebuggerLinkTest, ProxiesSwapWhileAnotherThreadRenders) {
  Ref<JXBitmapContext> ctx = context();
  Debugger debugger(0x53000000u ^ self_pid());
  ASSERT_TRUE(debugger.ok());
  std::atomic<bool> done{false};
  std::thread renderer([&] {
    MRAutoreleasePool pool;
    Ref<JXImage> picture = image(4, 4);
    for (int i = 0; i < 300; ++i) {
      ctx->render(picture.get());
      (void)ctx->bounds();
    }
    done = true;
  });
  // Each round ends with a detach, so however the threads interleave, the context must be unhooked
  // after the join.
  for (int i = 0; i < 40 && !done; ++i) {
    post(1900, debugger.key(), self_pid());
    post(1901);
  }
  renderer.join();
  EXPECT_FALSE(hooked(ctx.get()));
}

}  // namespace
