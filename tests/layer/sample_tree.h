// A small tree for tests that commit one tree to two places: a named root
// with two sublayers, one of them with a sublayer of its own.
#pragma once

#include "layer/commit/context.h"
#include "layer/transaction/transaction_class.h"
#include "layer/tree/layer.h"
#include "platform/razador/string.h"

struct SampleTree {
  Ref<LVLayer> root = LVLayer::layer();
  Ref<LVLayer> panel = LVLayer::layer();
  Ref<LVLayer> badge = LVLayer::layer();
  Ref<LVLayer> footer = LVLayer::layer();

  // Builds the tree under one transaction, hands it to the context and
  // commits with commit.
  template <class Commit>
  void attach(LVContext *context, Commit commit) {
    LVTransaction::begin();
    root->setBounds({{0, 0}, {320, 240}});
    root->setName(MRString::stringWithUTF8String("root").get());
    panel->setBounds({{0, 0}, {200, 100}});
    panel->setPosition({110, 70});
    badge->setBounds({{0, 0}, {24, 24}});
    footer->setPosition({0, 230});
    root->addSublayer(panel.get());
    root->addSublayer(footer.get());
    panel->addSublayer(badge.get());
    context->setLayer(root.get());
    commit();
  }
  // Changes the panel's opacity and the badge's position without actions:
  // trees committed at different times would otherwise animate from
  // different begin times.
  template <class Commit>
  void change(Commit commit) {
    LVTransaction::begin();
    LVTransaction::setDisableActions(true);
    panel->setOpacity(0.25f);
    badge->setPosition({5, 6});
    commit();
  }
};
