// Editing recipes: walking the tree with a stack of nodes and of the full
// parameter sets in force at each, storing in each node only what differs
// from its parent, changing the tree, and saving the recipe as a binary
// property list.

#include <cmath>
#include <string>
#include <vector>

#include "platform/boquel/bundle_paths.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "uibundle/bundle_base.h"
#include "uibundle/recipe_node.h"

using namespace uibundle;

namespace {

// The cast is unchecked. It holds because only the root and current nodes, both mutable
// dictionaries, are put on the node stack; index must be below the stack's count.
MRMutableDictionary* nodeAt(const MRArray* stack, size_t index) {
  return static_cast<MRMutableDictionary*>(stack->objectAtIndex(index));
}

MRMutableDictionary* mutableSubnodesOf(MRDictionary* node) {
  return dynamic_cast<MRMutableDictionary*>(entry(node, "subnodes"));
}

}  // namespace

// --- Opening and closing ---

void JXUIBundleBase::newCategoryFile_withCenter(const MRString* name, DXPoint center) {
  root_ = nullptr;
  rootFile_ = name ? MRString::stringWithString(name) : nullptr;
  changes_ = false;
  root_ = MRMutableDictionary::dictionary();
  // The parameters must have their starting values before recipe() reads them into the root's
  // properties on the next line.
  initializeRecipe(center);
  root_->setObject(recipe().get(), MRSTR("properties").get());
  openRootForEditing();
  // Set last, since the new category exists only in memory until saveRoot has written it.
  changes_ = true;
}

void JXUIBundleBase::openCategoryFileForEditing(const MRString* name) {
  openCategoryFile(name);
  // Cleared before updateRoot rather than after it, so that a change marked during the update is
  // not wiped out.
  changes_ = false;
  updateRoot();
  openRootForEditing();
}

void JXUIBundleBase::openCategoryFileForEditing_withData(const MRString* name, const MRData* data) {
  openCategoryFile_withData(name, data);
  changes_ = false;
  // The update has to come before openRootForEditing, which takes its snapshot of the parameters
  // from the opened root.
  updateRoot();
  openRootForEditing();
}

void JXUIBundleBase::updateRoot() {
  if (root_) addNewPropertiesToRecipe(root_.get());
}

// Starts both stacks at the root. Entry i of recipeStack_ is the full parameter set of entry i of
// nodeStack_, so the two must grow and shrink together. Without a root both stay empty, which
// makes the push, pop and save methods return at once.
void JXUIBundleBase::openRootForEditing() {
  openRoot(true);
  nodeStack_ = MRMutableArray::array();
  recipeStack_ = MRMutableArray::array();
  if (!root_) return;
  // recipe() builds a new dictionary at each call, so this snapshot does not follow later
  // parameter changes and can be compared with them.
  recipeStack_->addObject(recipe().get());
  nodeStack_->addObject(root_.get());
}

// Walks to a node from path components in any order after the category. On false the stacks stay
// at the deepest node that was reached, not at the place before the call.
bool JXUIBundleBase::setPathForEditing(const MRString* path) {
  Ref<MRString> category = firstComponent(path);
  Ref<MRString> file = MRString::stringWithFormat("%@.xml", category.get());
  // The file is read only when another category is asked for; within the same one the tree in
  // memory, with its edits, is used on.
  if (!rootFile_ || !rootFile_->isEqualToString(file.get())) openCategoryFileForEditing(file.get());
  openRootForEditing();
  globalPhase_ = 0;
  if (!root_) return false;
  Ref<MRMutableArray> remaining =
      MRMutableArray::arrayWithArray(componentsOf_separatedByString(dropFirstComponent(path).get(), MRSTR(".").get()).get());
  // At each level the first remaining component that names a subnode is taken, with no going back.
  // For "c.b.a" in a tree where a holds b, the root has no subnode b, so a is entered first and
  // then b.
  while (remaining->count()) {
    MRDictionary* subnodes = subnodesOf(currentNode_.get());
    if (!subnodes) return false;
    size_t found = MRArray::kNotFound;
    for (size_t i = 0; i < remaining->count() && found == MRArray::kNotFound; ++i)
      if (subnodeNamed(subnodes, static_cast<MRString*>(remaining->objectAtIndex(i)))) found = i;
    if (found == MRArray::kNotFound) return false;
    // The reference keeps the name alive once it is removed from the array.
    Ref<MRString> name = static_cast<MRString*>(remaining->objectAtIndex(found));
    remaining->removeObjectAtIndex(found);
    pushSubnodeForEditing(name.get());
  }
  return true;
}

// Serializes the whole tree, but first brings the nodes on the stack up to date. Returns null when
// nothing is open or the property list cannot be made.
Ref<MRData> JXUIBundleBase::rootData() {
  if (!root_ || !nodeStack_ || nodeStack_->count() == 0) return nullptr;
  saveRecipeChanges();
  // Nodes on the way to the current one get their properties anew from the stacks: the root its
  // full set, a deeper node only what differs from the set above it. If the root has a width of 10
  // and its subnode 12, the subnode stores just the width. Nodes off this way are left as they
  // are.
  for (size_t i = nodeStack_->count(); i-- > 0;) {
    auto* recipeHere = static_cast<MRDictionary*>(recipeStack_->objectAtIndex(i));
    Ref<MRMutableDictionary> properties =
        i == 0 ? MRMutableDictionary::dictionaryWithDictionary(recipeHere)
               : recipeDifference_with(recipeHere, static_cast<MRDictionary*>(recipeStack_->objectAtIndex(i - 1)));
    nodeAt(nodeStack_.get(), i)->setObject(properties.get(), MRSTR("properties").get());
  }
  Ref<BQError> error;
  Ref<MRData> data = MRPropertyListSerialization::dataWithPropertyList(root_.get(), MRPropertyListBinaryFormat, &error);
  if (!data) MRLog("%@", error ? error->localizedDescription().get() : MRSTR("recipe cannot be written").get());
  return data;
}

void JXUIBundleBase::saveRoot() {
  Ref<MRData> data = rootData();
  // The file name becomes part of a path inside the bundle, so a name that isSafeFileName rejects
  // is not written at all.
  if (!data || !bundlePath_ || !rootFile_ || !bq::isSafeFileName(rootFile_->utf8())) return;
  Ref<MRString> file = MRString::stringWithFormat("%@/Contents/Recipes/%@", bundlePath_.get(), rootFile_.get());
  // Written to a temporary file that is renamed over the recipe.
  if (!data->writeToFile(file->UTF8String(), true)) {
    MRLog("recipe %@ could not be written", file.get());
    return;
  }
  // Reached only after a successful write; after a failed one changes_ keeps its value.
  changes_ = false;
}

void JXUIBundleBase::closeRoot() {
  saveRoot();
  nodeStack_ = MRMutableArray::array();
  recipeStack_ = MRMutableArray::array();
  root_ = nullptr;
}

// Writes nothing itself, so edits not saved before the call are dropped. Clearing rootFile_ makes
// the next setPathForEditing read its file again.
void JXUIBundleBase::closeRootAfterSaving() {
  changes_ = false;
  nodeStack_ = MRMutableArray::array();
  recipeStack_ = MRMutableArray::array();
  root_ = nullptr;
  rootFile_ = nullptr;
  currentNode_ = nullptr;
  nodePath_ = nullptr;
}

// --- Walking and changing the tree ---

void JXUIBundleBase::pushSubnodeForEditing(const MRString* name) {
  if (!nodeStack_ || nodeStack_->count() == 0) return;
  // Must come before the push: afterwards recipe() would give the subnode's values, and they would
  // be compared with the set of the node being left.
  saveRecipeChanges();
  // A plain pointer is enough for the comparison, as the node stack still holds the node.
  MRDictionary* before = currentNode_.get();
  pushSubnode(name, true);
  if (currentNode_.get() == before) return;  // no such subnode: the stacks stay as they are
  recipeStack_->addObject(recipe().get());
  nodeStack_->addObject(currentNode_.get());
}

// Goes back to the parent; the root is not popped, so an open tree keeps at least one entry on
// each stack.
void JXUIBundleBase::popSubnode() {
  if (!nodeStack_ || nodeStack_->count() <= 1) return;
  // The save works on the tops of both stacks, so it has to run before they are removed.
  saveRecipeChanges();
  nodeStack_->removeLastObject();
  recipeStack_->removeLastObject();
  currentNode_ = static_cast<MRMutableDictionary*>(nodeStack_->lastObject());
  // The parent's set on the stack is complete, so loading it replaces the values that the subnode
  // had overridden.
  loadRecipeOverrides(static_cast<MRDictionary*>(recipeStack_->lastObject()), true);
  nodePath_ = dropLastComponent(nodePath_.get());
}

// Adds an empty node below the current one without walking into it. A subnode already stored under
// the name is replaced.
void JXUIBundleBase::addSubnode(const MRString* name) {
  if (!currentNode_ || !name) return;
  saveRecipeChanges();
  MRMutableDictionary* subnodes = mutableSubnodesOf(currentNode_.get());
  if (!subnodes) {
    Ref<MRMutableDictionary> made = MRMutableDictionary::dictionary();
    currentNode_->setObject(made.get(), MRSTR("subnodes").get());
    // The plain pointer outlives made because the current node now holds the dictionary.
    subnodes = made.get();
  }
  Ref<MRMutableDictionary> node = MRMutableDictionary::dictionary();
  // Empty properties mean that the new node takes over its parent's values unchanged.
  node->setObject(MRMutableDictionary::dictionary().get(), MRSTR("properties").get());
  subnodes->setObject(node.get(), name);
  changes_ = true;
}

namespace {

// The parent's subnodes holding the current node under the last component
// of the node path, or null (after the message) when they do not.
MRMutableDictionary* parentSubnodesHolding(const MRArray* nodeStack, const MRString* nodePath,
                                           const MRDictionary* node) {
  // Callers must have checked that at least two nodes are on the stack; with one, the index would
  // wrap around.
  MRMutableDictionary* parent = nodeAt(nodeStack, nodeStack->count() - 2);
  MRMutableDictionary* subnodes = mutableSubnodesOf(parent);
  Ref<MRString> name = JXUIBundleBase::lastComponent(nodePath);
  // Compared by identity, so that a different node stored under the same name is not deleted or
  // renamed by mistake.
  if (!subnodes || subnodes->objectForKey(name.get()) != node) {
    MRLog("path %@ inconsistent with top of node stack\n", nodePath);
    return nullptr;
  }
  return subnodes;
}

}  // namespace

void JXUIBundleBase::deleteNode() {
  if (!nodeStack_ || nodeStack_->count() <= 1) return;
  MRMutableDictionary* subnodes = parentSubnodesHolding(nodeStack_.get(), nodePath_.get(), currentNode_.get());
  if (!subnodes) return;
  // The name is read before the pop, which shortens the node path to the parent's.
  Ref<MRString> name = lastComponent(nodePath_.get());
  // Holds the dictionary through the pop and through the removal of "subnodes" below, while the
  // plain pointer is still in use.
  Ref<MRMutableDictionary> keep = subnodes;
  popSubnode();
  subnodes->removeObjectForKey(name.get());
  // After the last subnode is gone, the empty dictionary goes too, and the parent is stored as a
  // leaf again.
  if (subnodes->count() == 0) currentNode_->removeObjectForKey(MRSTR("subnodes").get());
  currentNode_ = static_cast<MRMutableDictionary*>(nodeStack_->lastObject());
  changes_ = true;
}

void JXUIBundleBase::renameNode(const MRString* name) {
  if (!nodeStack_ || nodeStack_->count() <= 1 || !name) return;
  MRMutableDictionary* subnodes = parentSubnodesHolding(nodeStack_.get(), nodePath_.get(), currentNode_.get());
  if (!subnodes) return;
  Ref<MRString> old = lastComponent(nodePath_.get());
  if (old->isEqualToString(name)) return;  // storing and then removing the same name would drop the node
  // Stored under the new name before the old one is removed. A sibling that already has the new
  // name is replaced. The stacks need no change, since the node and its parameters stay the same.
  subnodes->setObject(currentNode_.get(), name);
  subnodes->removeObjectForKey(old.get());
  // The node path follows the new name, so that the node can be deleted or
  // renamed again without walking to it anew.
  nodePath_ = MRString::stringWithFormat("%@.%@", dropLastComponent(nodePath_.get()).get(), name);
  changes_ = true;
}

bool JXUIBundleBase::isSubtree() const {
  MRDictionary* subnodes = subnodesOf(currentNode_.get());
  // A present but empty "subnodes" dictionary does not count as a subtree.
  return subnodes && subnodes->count() > 0;
}

// Copies what lies below the current node, not the node's own properties. Being a deep copy, the
// pattern is untouched by later edits of the tree; it is null when the node has no subnodes.
Ref<MRMutableDictionary> JXUIBundleBase::copySubtreePattern() const {
  MRDictionary* subnodes = subnodesOf(currentNode_.get());
  return subnodes ? deepSubnodeCopy(subnodes) : nullptr;
}

void JXUIBundleBase::pasteSubtreePattern(const MRDictionary* subnodes) {
  if (!currentNode_ || !subnodes) return;
  // The pattern is copied once more, so that pasting it at several places does not make them share
  // nodes. It replaces the present subnodes and is not merged with them. The current node is the
  // top of the stack, so no stacked node is cut off by this.
  currentNode_->setObject(deepSubnodeCopy(subnodes).get(), MRSTR("subnodes").get());
  changes_ = true;
}

Ref<MRMutableDictionary> JXUIBundleBase::deepSubnodeCopy(const MRDictionary* subnodes) {
  Ref<MRMutableDictionary> copy = MRMutableDictionary::dictionary();
  if (!subnodes) return copy;
  // Entries that are not dictionaries are left out of the copy. The copied nodes are mutable, as
  // subnodeNamed demands of a node before it can be entered.
  subnodes->forEach([&](const void* key, MRObject* value) {
    if (auto* node = dynamic_cast<MRDictionary*>(value))
      copy->setObject(deepNodeCopy(node).get(), static_cast<const MRObject*>(key));
  });
  return copy;
}

Ref<MRMutableDictionary> JXUIBundleBase::deepNodeCopy(const MRDictionary* node) {
  // The shallow copy carries over any other entries of the node; its properties and subnodes are
  // then replaced by copies of their own. This and deepSubnodeCopy call each other down to the
  // leaves.
  Ref<MRMutableDictionary> copy = MRMutableDictionary::dictionaryWithDictionary(node);
  if (MRDictionary* properties = propertiesOf(node))
    copy->setObject(deepPropertiesCopy(properties).get(), MRSTR("properties").get());
  if (MRDictionary* subnodes = subnodesOf(node))
    copy->setObject(deepSubnodeCopy(subnodes).get(), MRSTR("subnodes").get());
  return copy;
}

Ref<MRMutableDictionary> JXUIBundleBase::deepPropertiesCopy(const MRDictionary* properties) {
  // One level is enough here: the editing code replaces parameter values and does not alter them
  // in place.
  return MRMutableDictionary::dictionaryWithDictionary(properties);
}

// --- Parameter sets ---

Ref<MRMutableDictionary> JXUIBundleBase::recipe() {
  // Collects the values in force for ids from minparam_ up to but not including maxparam_. A
  // parameter without a value is missing from the set.
  Ref<MRMutableDictionary> set = MRMutableDictionary::dictionary();
  for (int32_t id = minparam_; id < maxparam_; ++id) saveParameter_to(id, set.get());
  return set;
}

// Brings the current node's stored properties in line with the parameters in force. It must run
// before the current node changes, and does nothing without an open node.
void JXUIBundleBase::saveRecipeChanges() {
  if (!nodeStack_ || nodeStack_->count() == 0 || !currentNode_) return;
  Ref<MRMutableDictionary> now = recipe();
  auto* stored = static_cast<MRDictionary*>(recipeStack_->lastObject());
  size_t depth = nodeStack_->count();
  // Compared with the full set from the last save, not with the node's properties, which hold only
  // a part of the values.
  if (recipeDiffers_from(now.get(), stored)) {
    changes_ = true;
    // The root has no parent and stores everything. At depth 3 the node's own set is at index 2
    // and the parent's, against which the difference is taken, at index 1.
    Ref<MRMutableDictionary> properties =
        depth == 1 ? now : recipeDifference_with(now.get(), static_cast<MRDictionary*>(recipeStack_->objectAtIndex(depth - 2)));
    currentNode_->setObject(properties.get(), MRSTR("properties").get());
    recipeStack_->replaceObjectAtIndex(depth - 1, now.get());
    return;
  }
  // From here on no parameter has changed, and only stored values that repeat an ancestor's are
  // cleared out. The root is exempt because the others build on its values.
  if (depth == 1) return;
  auto* properties = dynamic_cast<MRMutableDictionary*>(propertiesOf(currentNode_.get()));
  if (!properties) return;
  // The keys are listed beforehand, since entries are removed during the loop.
  Ref<MRArray> keys = properties->allKeys();
  for (MRObject* keyObject : *keys) {
    auto* key = dynamic_cast<MRString*>(keyObject);
    // Keys that are not known parameters are left in place.
    if (!key || !paramdict_->objectForKey(key)) continue;
    // Only the nearest ancestor that stores the key decides, as its value is the one inherited.
    // With a width of 10 at the root and 12 at the parent, a stored 12 is dropped, but a stored 10
    // stays although it equals the root's.
    for (size_t i = depth - 1; i-- > 0;) {
      MRDictionary* ancestor = propertiesOf(nodeAt(nodeStack_.get(), i));
      if (!ancestor || !ancestor->objectForKey(key)) continue;
      if (!parameter_differs_from(parameterForKey(key), properties, ancestor)) {
        properties->removeObjectForKey(key);
        changes_ = true;
      }
      break;
    }
  }
}

bool JXUIBundleBase::recipeDiffers_from(const MRDictionary* now, const MRDictionary* old) {
  for (int32_t id = minparam_; id < maxparam_; ++id)
    if (parameter_differs_from(id, now, old)) return true;
  return false;
}

Ref<MRMutableDictionary> JXUIBundleBase::recipeDifference_with(const MRDictionary* now, const MRDictionary* old) {
  Ref<MRMutableDictionary> difference = MRMutableDictionary::dictionary();
  for (int32_t id = minparam_; id < maxparam_; ++id) differenceParameter_new_old_into(id, now, old, difference.get());
  return difference;
}

void JXUIBundleBase::differenceParameter_new_old_into(int32_t param, const MRDictionary* now, const MRDictionary* old,
                                                      MRMutableDictionary* into) {
  if (!parameter_differs_from(param, now, old)) return;
  MRString* key = keyOf(param);
  MRObject* value = now && key ? now->objectForKey(key) : nullptr;
  // A parameter missing from the new set counts as different but leaves nothing to store.
  if (!value) return;
  auto* number = dynamic_cast<MRNumber*>(value);
  Ref<MRObject> stored;
  switch (typeOf(param)) {
    case kJXUIParamInt:
      // The number is rebuilt in the parameter's own kind. A value of the wrong kind leaves stored
      // null and is not written.
      if (number) stored = MRNumber::numberWithInt(number->intValue());
      break;
    case kJXUIParamBool:
      if (number) stored = MRNumber::numberWithBool(number->boolValue());
      break;
    case kJXUIParamFloat:
      stored = value;
      break;
    case kJXUIParamString:
      if (auto* s = dynamic_cast<MRString*>(value)) stored = MRString::stringWithString(s);
      break;
    default:
      break;
  }
  if (stored) into->setObject(stored.get(), key);
}

bool JXUIBundleBase::parameter_differs_from(int32_t param, const MRDictionary* now, const MRDictionary* old) {
  MRString* key = keyOf(param);
  if (!key) return false;
  MRObject* a = now ? now->objectForKey(key) : nullptr;
  MRObject* b = old ? old->objectForKey(key) : nullptr;
  // A missing value counts as a difference, even when it is missing on both sides.
  if (!a) {
    MRLog("parameter:differs:from: new recipe key %@ is nil\n", key);
    return true;
  }
  if (!b) {
    MRLog("parameter:differs:from: old recipe key %@ is nil\n", key);
    return true;
  }
  auto* na = dynamic_cast<MRNumber*>(a);
  auto* nb = dynamic_cast<MRNumber*>(b);
  switch (typeOf(param)) {
    case kJXUIParamInt:
      return !na || !nb || na->intValue() != nb->intValue();
    case kJXUIParamBool:
      return !na || !nb || na->boolValue() != nb->boolValue();
    case kJXUIParamString:
      return !a->isEqual(b);
    case kJXUIParamFloat: {
      // A single number and a list of pairs are different even if they describe the same values;
      // saveParameter_to writes level values that are all equal as a number.
      if ((na != nullptr) != (nb != nullptr)) return true;
      if (na) return !(na->floatValue() == nb->floatValue());
      auto* aa = dynamic_cast<MRArray*>(a);
      auto* ab = dynamic_cast<MRArray*>(b);
      if (!aa || !ab) return !a->isEqual(b);
      if (aa->count() != ab->count()) return true;
      for (size_t i = 0; i < aa->count(); ++i) {
        auto* x = dynamic_cast<MRNumber*>(aa->objectAtIndex(i));
        auto* y = dynamic_cast<MRNumber*>(ab->objectAtIndex(i));
        if (!x || !y) return true;
        // Densities and values share this tolerance, so 2.0005 matches 2. Written as a negated
        // "<=" so that NaN counts as different; a plain ">" would let it pass as equal.
        if (!(std::fabs(x->floatValue() - y->floatValue()) <= 0.001f)) return true;
      }
      return false;
    }
    default:
      return false;
  }
}

// Puts back the value a parameter would have without the current node's override. The search
// starts one above the top, at the parent, and the nearest node storing the key wins.
void JXUIBundleBase::restorePreviousParameterValue(const MRString* key) {
  if (!nodeStack_ || nodeStack_->count() <= 1 || !key || !paramdict_->objectForKey(key)) return;
  for (size_t i = nodeStack_->count() - 1; i-- > 0;) {
    MRDictionary* properties = propertiesOf(nodeAt(nodeStack_.get(), i));
    if (properties && properties->objectForKey(key)) {
      // Only the parameter in force changes here; the node's stored override is dealt with at the
      // next saveRecipeChanges.
      restoreParameter_from(parameterForKey(key), properties);
      changes_ = true;
      return;
    }
  }
}
