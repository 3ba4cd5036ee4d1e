// Ambiguity of a recipe tree: a request may name a node's path components
// in any order, so two tree paths made of the same names cannot be told
// apart. The checks run on the tree as it would be after an edit.

#include <string>
#include <vector>

#include "uibundle/bundle_base.h"
#include "uibundle/recipe_node.h"

using namespace uibundle;

namespace {

// A path's components sorted and joined with ".".
Ref<MRString> sortedPath(const MRString* path) {
  // Sorting gives one key for each set of names, whatever their order: "c.b.a" and "c.a.b" both
  // become "a.b.c". Two tree paths with equal keys are the ambiguous ones.
  Ref<MRArray> parts = JXUIBundleBase::componentsOf_separatedByString(path, MRSTR(".").get());
  Ref<MRArray> sorted = parts->sortedArrayUsingComparator([](MRObject* a, MRObject* b) {
    return static_cast<long>(static_cast<MRString*>(a)->compare(static_cast<MRString*>(b)));
  });
  Ref<MRMutableString> joined = MRMutableString::string();
  for (size_t i = 0; i < sorted->count(); ++i) {
    if (i) joined->appendUTF8String(".");
    joined->appendString(static_cast<MRString*>(sorted->objectAtIndex(i)));
  }
  return joined;
}

}  // namespace

// Walks the tree depth first and gathers one entry per node in permutations, from sorted path to
// tree path. The tree itself is not altered: the replaced node is walked as if subnodes were
// already its children.
void JXUIBundleBase::processNode_permutations_path_replacingNode_subtreeWith_into(
    const MRDictionary* node, MRMutableDictionary* permutations, const MRString* path,
    const MRDictionary* replacedNode, const MRDictionary* subnodes, MRMutableDictionary* collisions) {
  // The node is recognized by identity, not by content. With null subnodes the replaced node
  // counts as a leaf.
  const MRDictionary* children = node == replacedNode ? subnodes : subnodesOf(node);
  if (!children) return;
  Ref<MRArray> names = children->allKeys();
  for (MRObject* nameObject : *names) {
    auto* name = dynamic_cast<MRString*>(nameObject);
    auto* child = name ? dynamic_cast<MRDictionary*>(children->objectForKey(name)) : nullptr;
    // Entries whose key is not a string or whose value is not a dictionary are no nodes and are
    // passed over.
    if (!child) continue;
    Ref<MRString> childPath = MRString::stringWithFormat("%@.%@", path, name);
    Ref<MRString> sorted = sortedPath(childPath.get());
    // The first path to claim a key keeps it; a later one goes to collisions with the first as its
    // value. With branches a.b and b.a under category c, "c.b.a" is recorded against "c.a.b" if
    // the a branch is walked first.
    if (MRObject* earlier = permutations->objectForKey(sorted.get()))
      collisions->setObject(earlier, childPath.get());
    else
      permutations->setObject(childPath.get(), sorted.get());
    // The walk goes on below a colliding node too, so collisions holds the deeper pairs as well.
    processNode_permutations_path_replacingNode_subtreeWith_into(child, permutations, childPath.get(), replacedNode,
                                                                 subnodes, collisions);
  }
}

bool JXUIBundleBase::containsAmbiguousPaths_inCategory_replacingNode_subtreeWith(const MRDictionary* root,
                                                                                 const MRString* category,
                                                                                 const MRDictionary* node,
                                                                                 const MRDictionary* subnodes) {
  if (!root || !category) return false;
  Ref<MRMutableDictionary> permutations = MRMutableDictionary::dictionary();
  // The walk enters only the paths of children, so the category's own path is put in here.
  permutations->setObject(const_cast<MRString*>(category), sortedPath(category).get());
  Ref<MRMutableDictionary> collisions = MRMutableDictionary::dictionary();
  processNode_permutations_path_replacingNode_subtreeWith_into(root, permutations.get(), category, node, subnodes,
                                                               collisions.get());
  // The whole tree counts: two paths that collide outside the replaced part also give true.
  return collisions->count() > 0;
}

// Swaps the current node's subnodes as a whole, just as pasteSubtreePattern does, so the check
// sees the tree that the paste would leave.
bool JXUIBundleBase::isAmbiguousAfterPastingSubtree(const MRDictionary* subnodes) {
  return containsAmbiguousPaths_inCategory_replacingNode_subtreeWith(
      root_.get(), firstComponent(nodePath_.get()).get(), currentNode_.get(), subnodes);
}

namespace {

// Whether a tree path would already resolve, in some order, in the tree.
bool resolves(JXUIBundleBase* bundle, const MRString* path) {
  // The category stays out of the reordering: it is handed over separately as the path to start
  // from, and only the names below it are tried in other orders.
  Ref<MRArray> components = JXUIBundleBase::componentsOf_separatedByString(
      JXUIBundleBase::dropFirstComponent(path).get(), MRSTR(".").get());
  return bundle->permutedPath_matchesUnder_at(components.get(), bundle->root(),
                                              JXUIBundleBase::firstComponent(path).get());
}

}  // namespace

bool JXUIBundleBase::isAmbiguousAfterRenamingNodeToNewName(const MRString* name) {
  // Keeping the old name changes nothing, and the node's own path would otherwise be found and
  // reported as a clash.
  if (!name || !nodePath_ || lastComponent(nodePath_.get())->isEqualToString(name)) return false;
  treeOrderPath_ = nullptr;
  // With node path "c.a.b" and the name "d" the path looked up is "c.a.d". The tree still holds
  // the node under its old name during the search.
  Ref<MRString> renamed = MRString::stringWithFormat("%@.%@", dropLastComponent(nodePath_.get()).get(), name);
  return resolves(this, renamed.get());
}

bool JXUIBundleBase::isAmbiguousAfterAddingNewSubnodeWithName(const MRString* name) {
  if (!name || !nodePath_) return false;
  treeOrderPath_ = nullptr;
  // The new node would lie one level below the current one: "c.a" and the name "b" give "c.a.b".
  Ref<MRString> added = MRString::stringWithFormat("%@.%@", nodePath_.get(), name);
  return resolves(this, added.get());
}
