// Layer hosts: which contexts a host may show, the links between host and
// contexts, and the commit bracket across them.

#include <gtest/gtest.h>

#include "render/layers/layer_host.h"
#include "tests/render/render_layer_support.h"

namespace {

using namespace render_layer_test;

constexpr uint32_t kAll = 0x3FFFF;
// Layer ids belong to one context, so two contexts can use the same pair of ids side by side.
constexpr uint64_t kRootId = 1;
constexpr uint64_t kHostLayerId = 2;

// A host may show a context with an equal client number. Tests that aren't about access give both
// sides the same number so that this check passes.
Ref<Context> context_of_client(uint64_t client) {
  Ref<Context> context = make_context();
  context->set_client(client);
  return context;
}

// Installs a root layer with one sublayer that carries a host of the
// context id, and commits the sublayer again so that the host sees itself
// in the root tree. The host installed last.
LayerHost *show_context(Context *context, uint32_t shown_id) {
  auto host_layer = [&]() {
    Ref<Layer> layer = client_layer();
    layer->set_subclass(LayerHost::new_layer_host(shown_id).get());
    context->set_object(kHostLayerId, layer, kAll);
    // The returned pointer is borrowed. The local Ref ends here, so it stays good only while the
    // context holds this layer, and a later commit under the same id can end that.
    return static_cast<LayerHost *>(layer->subclass(kTypeLayerHost));
  };
  // The root names its sublayer by id, so that layer goes in first. This host is thrown away: it
  // can't find itself under a root that isn't there yet.
  host_layer();
  Ref<Layer> root = client_layer();
  root->set_sublayers(ids_of({kHostLayerId}).get());
  context->set_object(kRootId, root, kAll);
  // The root has to be named before the last host commit, because that commit is when the host
  // looks for itself in the tree.
  context->set_layer_id(kRootId);
  return host_layer();
}

TEST(LayerHost, ShowsAContextOfTheSameClient) {
  Ref<Context> host = context_of_client(1);
  Ref<Context> shown = context_of_client(1);
  // The mask is set before the link exists, so the shown context can only have got its 4 through
  // linking.
  host->set_display_mask(4);
  LayerHost *layer_host = show_context(host.get(), shown->id());
  EXPECT_EQ(layer_host->hosted_context(), shown.get());
  EXPECT_EQ(layer_host->host_context(), host.get());
  EXPECT_EQ(shown->hosting_layer_host(), layer_host);
  EXPECT_EQ(shown->display_mask(), 4u);
}

// A client names another client's context: refused, nothing linked.
TEST(LayerHost, RefusesAnotherClientsContext) {
  Ref<Context> host = context_of_client(1);
  Ref<Context> other = context_of_client(2);
  LayerHost *layer_host = show_context(host.get(), other->id());
  EXPECT_EQ(layer_host->hosted_context(), nullptr);
  EXPECT_EQ(other->hosting_layer_host(), nullptr);
  // Asking the host directly meets the same refusal, so the commit isn't the only path that checks
  // the client.
  EXPECT_EQ(layer_host->retain_hosted_context(host.get()), nullptr);
}

TEST(LayerHost, ShowsAContextGrantedToTheClient) {
  Ref<Context> host = context_of_client(1);
  Ref<Context> other = context_of_client(2);
  // The grant is made on the context to be shown and names the client that may show it. It has to
  // come before the commit in which the host makes its check.
  other->grant_client(1);
  LayerHost *layer_host = show_context(host.get(), other->id());
  EXPECT_EQ(layer_host->hosted_context(), other.get());
}

TEST(LayerHost, NeverShowsItsOwnContextOrOneThatShowsIt) {
  Ref<Context> a = context_of_client(1);
  // Client numbers match throughout this test, so a refusal can only come from the rule against
  // loops.
  LayerHost *self = show_context(a.get(), a->id());
  EXPECT_EQ(self->hosted_context(), nullptr);
  Ref<Context> b = context_of_client(1);
  Ref<Context> c = context_of_client(1);
  LayerHost *b_shows_c = show_context(b.get(), c->id());
  ASSERT_EQ(b_shows_c->hosted_context(), c.get());
  // b already shows c. Letting c show b would close a ring, and a walk down through hosted
  // contexts would never end.
  LayerHost *c_shows_b = show_context(c.get(), b->id());
  EXPECT_EQ(c_shows_b->hosted_context(), nullptr);
}

TEST(LayerHost, HostOutsideTheRootTreeDropsItsLinks) {
  Ref<Context> host = context_of_client(0);
  Ref<Context> shown = context_of_client(0);
  LayerHost *layer_host = show_context(host.get(), shown->id());
  ASSERT_EQ(layer_host->hosted_context(), shown.get());
  // No layer was committed under 99, so the host layer is no longer below the context's root.
  host->set_layer_id(99);
  Ref<Layer> again = client_layer();
  // The same host object moves to a new layer, which makes it check its place again. Sharing it
  // also keeps the pointer good once the old layer is replaced.
  again->set_subclass(layer_host);
  host->set_object(kHostLayerId, again, kAll);
  EXPECT_EQ(layer_host->hosted_context(), nullptr);
  EXPECT_EQ(layer_host->host_context(), nullptr);
  EXPECT_EQ(shown->hosting_layer_host(), nullptr);
}

TEST(LayerHost, SecondHostTakesTheContextFromTheFirst) {
  Ref<Context> first = context_of_client(0);
  Ref<Context> second = context_of_client(0);
  Ref<Context> shown = context_of_client(0);
  LayerHost *a = show_context(first.get(), shown->id());
  // A context records one hosting layer host. The newcomer takes that place, and the first host
  // loses both of its links, not just the one to the shown context.
  LayerHost *b = show_context(second.get(), shown->id());
  EXPECT_EQ(a->hosted_context(), nullptr);
  EXPECT_EQ(a->host_context(), nullptr);
  EXPECT_EQ(b->hosted_context(), shown.get());
  EXPECT_EQ(shown->hosting_layer_host(), b);
}

TEST(LayerHost, CommitOfTheShownContextIsACommitOfItsHost) {
  Ref<Context> host = context_of_client(0);
  Ref<Context> shown = context_of_client(0);
  LayerHost *layer_host = show_context(host.get(), shown->id());
  ASSERT_EQ(layer_host->hosted_context(), shown.get());
  // The seed is read after the set-up, whose own commits would otherwise be counted.
  const uint32_t seed = host->commit_seed();
  Handle *host_handle = host->lookup_handle(kHostLayerId, false);
  Handle *root_handle = host->lookup_handle(kRootId, false);
  // Flags left by the set-up are wiped, so the equality checks below see exactly what the shown
  // context's commit sets.
  host_handle->clear_flags(~0u);
  root_handle->clear_flags(~0u);
  shown->will_commit();
  shown->did_commit(true);
  // The whole bracket counts as one commit of the host, not one for each of its two calls.
  EXPECT_EQ(host->commit_seed(), seed + 1);
  EXPECT_EQ(host_handle->handle_flags(), uint32_t(Handle::kFlagCommitted));
  // The mark also climbs from the host layer to its parent, so a walk from the root can find the
  // change.
  EXPECT_EQ(root_handle->handle_flags(), uint32_t(Handle::kFlagCommitted));
}

TEST(LayerHost, DestroyingEitherContextCutsTheLinks) {
  Ref<Context> host = context_of_client(0);
  Ref<Context> shown = context_of_client(0);
  LayerHost *layer_host = show_context(host.get(), shown->id());
  ASSERT_EQ(layer_host->hosted_context(), shown.get());
  // The Ref still keeps the object alive, so it is destroy that cuts the link, not the release of
  // the memory.
  shown->destroy();
  EXPECT_EQ(layer_host->hosted_context(), nullptr);
  Ref<Context> again = context_of_client(0);
  // This replaces the host layer and its host, so the old pointer must be overwritten and not used
  // again.
  layer_host = show_context(host.get(), again->id());
  ASSERT_EQ(layer_host->hosted_context(), again.get());
  // Only the surviving side is checked, since the host object may go together with its context.
  host->destroy();
  EXPECT_EQ(again->hosting_layer_host(), nullptr);
}

TEST(LayerHost, PrintsAndTravels) {
  Ref<Context> context = make_context();
  Ref<LayerHost> host = LayerHost::new_layer_host(0x2a);
  // Starting from true means that the round trip has to report success itself.
  bool failed = true;
  Ref<Object> back = round_trip(context.get(), host.get(), &failed);
  ASSERT_FALSE(failed);
  ASSERT_EQ(back->type(), kTypeLayerHost);
  EXPECT_EQ(static_cast<LayerHost *>(back.get())->hosted_context_id(), 0x2au);
  testing::internal::CaptureStderr();
  show_object(host.get());
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "(layer-host 0x2a)\n");
}

}  // namespace
