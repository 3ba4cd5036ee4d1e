// The bundle base: life cycle, the recipe tree and path resolution,
// resources, and the base versions of the kinds' operations.

#include "uibundle/bundle_base.h"

#include <cstdio>
#include <cstdlib>

#include "platform/boquel/bundle_paths.h"
#include "platform/dizuzi/image_source.h"
#include "platform/razador/error.h"
#include "platform/razador/log.h"
#include "platform/razador/number.h"
#include "platform/razador/property_list.h"
#include "platform/razador/url.h"
#include "uibundle/filters/generator_filters.h"
#include "uibundle/recipe_node.h"

// Turns a dotted element path into loaded parameter values. setPath opens the category's recipe as
// a mutable tree in root_, has permutedPath_matchesUnder_at find the order in which the tree nests
// the remaining names, then walks that order from the root, each step laying its properties over
// the values loaded before. The walk leaves currentNode_ and nodePath_ at the node it reached.
// initialize comes first and setBundlePath after it, because initialize clears the bundle path.
// quiesce drops images and scratch memory, and unquiesce, which setPath and verifyPath call first,
// fills in what is missing.
MR_DEFINE_CLASS(JXUIBundleBase, MRObject)

using namespace uibundle;

namespace {

// Whether a name from outside (a category token) may become a file name:
// no "/", no NUL, not "." or "..", not empty.
bool holdsNul(const MRString* text) {
  // Null counts as holding no NUL, so a caller that needs a name has to test for null itself.
  if (!text) return false;
  for (char16_t unit : text->characters())
    if (unit == u'\0') return true;
  return false;
}

// The null test comes first because name->utf8() needs an object. NUL is looked for separately
// because file paths are later passed on as C strings, where "a", NUL, "b" would end after "a".
bool isSafeName(const MRString* name) { return name && !holdsNul(name) && bq::isSafeFileName(name->utf8()); }

}  // namespace

JXUIBundleBase::~JXUIBundleBase() {
  // The records are terminated while their memory still exists; freeResolutionData then releases
  // it.
  terminateResolutionData();
  freeResolutionData();
  freeRenderScratch();
}

void JXUIBundleBase::freeResolutionData() {
  for (int i = 0; i < kJXUILevelCount; ++i) {
    std::free(resolutions_[i]);
    std::free(saveresolutions_[i]);
    // Null marks a record as missing: unquiesce tests resolutions_[0] to decide whether to build
    // the records again, and a second call here frees only nulls.
    resolutions_[i] = saveresolutions_[i] = nullptr;
  }
}

void JXUIBundleBase::initialize(const float ppis[kJXUILevelCount]) {
  // The bundles make the generator filters by class name.
  generator_filters::defineGeneratorFilters();
  for (int i = 0; i < kJXUILevelCount; ++i) resolutionPPIs_[i] = ppis[i];
  root_ = nullptr;
  rootFile_ = nullptr;
  currentNode_ = nullptr;
  nodePath_ = nullptr;
  bundlePath_ = nullptr;
  document_ = nullptr;
  initializeFiles();
  imagedict_ = MRMutableDictionary::dictionary();
  // The kind's table comes before the records, since registerParameters is what sets
  // resolutionDataSize_. unquiesce keeps the same order.
  initializeParameterDataStructures();
  initResolutionData();
  nodeStack_ = MRMutableArray::array();
  recipeStack_ = MRMutableArray::array();
}

void JXUIBundleBase::setBundlePath(const MRString* path) {
  bundlePath_ = path ? MRString::stringWithString(path) : nullptr;
  document_ = path ? MRBundle::bundleWithPath(path) : nullptr;
}

// Ids are dense and start at 0, so an id is also the index into paramarray_ and paramtypes_: for
// id 5 the key lands at index 5 and paramdict_ maps that key back to 5. The three containers must
// therefore be filled together and never reordered. Keys need to be distinct, because paramdict_
// holds one id per key.
void JXUIBundleBase::registerParameters(int32_t count, MRString* (*key)(int32_t), int32_t (*type)(int32_t),
                                        int32_t recordSize) {
  minparam_ = 0;
  maxparam_ = count;
  paramdict_ = MRMutableDictionary::dictionary();
  paramarray_ = MRMutableArray::array();
  paramtypes_ = MRMutableArray::array();
  for (int32_t id = 0; id < count; ++id) {
    MRString* k = key(id);
    paramdict_->setObject(MRNumber::numberWithInt(id).get(), k);
    paramarray_->addObject(k);
    paramtypes_->addObject(MRNumber::numberWithInt(type(id)).get());
  }
  resolutionDataSize_ = recordSize;
}

int32_t JXUIBundleBase::typeOf(int32_t param) const {
  // -1 lies outside the type codes 0 to 3, so it can stand for an id out of range or a table not
  // yet registered.
  if (!paramtypes_ || param < 0 || static_cast<size_t>(param) >= paramtypes_->count()) return -1;
  auto* n = dynamic_cast<MRNumber*>(paramtypes_->objectAtIndex(static_cast<size_t>(param)));
  return n ? n->intValue() : -1;
}

MRString* JXUIBundleBase::keyOf(int32_t param) const {
  if (!paramarray_ || param < 0 || static_cast<size_t>(param) >= paramarray_->count()) return nullptr;
  return dynamic_cast<MRString*>(paramarray_->objectAtIndex(static_cast<size_t>(param)));
}

int32_t JXUIBundleBase::parameterForKey(const MRString* key) const {
  // A null key, an unknown key and a missing table all give 0, which is also the first registered
  // id.
  auto* n = paramdict_ && key ? dynamic_cast<MRNumber*>(paramdict_->objectForKey(key)) : nullptr;
  return n ? n->intValue() : 0;
}

void JXUIBundleBase::quiesce() {
  changes_ = false;
  imagedict_ = nullptr;
  terminateResolutionData();
  freeRenderScratch();
}

void JXUIBundleBase::unquiesce() {
  // Each part is made only if absent, so calling this on a complete bundle changes nothing.
  if (!paramdict_) initializeParameterDataStructures();
  if (!resolutions_[0]) initResolutionData();
  if (!nodeStack_) nodeStack_ = MRMutableArray::array();
  if (!recipeStack_) recipeStack_ = MRMutableArray::array();
  if (!imagedict_) imagedict_ = MRMutableDictionary::dictionary();
}

// Tests root_ and not currentNode_, because a category that fails to load clears root_ but leaves
// currentNode_ at the node visited before.
MRDictionary* JXUIBundleBase::properties() const { return root_ ? propertiesOf(currentNode_.get()) : nullptr; }

// --- Paths ---

void JXUIBundleBase::openCategory(const MRString* category, const MRString* file) {
  (void)category;
  // rootFile_ changes only on a successful load, so after a failure it still names the earlier
  // file; the test of root_ makes that file load again instead of passing for open.
  if (!rootFile_ || !rootFile_->isEqualToString(file) || !root_) openCategoryFile(file);
}

// Resolves a path without loading values or moving currentNode_ and nodePath_. It still has
// effects: it may replace root_ with another category's tree, and it sets treeOrderPath_ to the
// match, or null if there is none.
bool JXUIBundleBase::verifyPath(const MRString* path) {
  unquiesce();
  Ref<MRString> category = firstComponent(path);
  Ref<MRString> rest = dropFirstComponent(path);
  // The category becomes a file name: a token that could leave the recipe
  // folder is a path that cannot be resolved.
  if (holdsNul(path) || !isSafeName(category.get())) {
    MRLog("path can not be resolved: %@\n", path);
    return false;
  }
  Ref<MRString> file = MRString::stringWithFormat("%@.xml", category.get());
  openCategory(category.get(), file.get());
  treeOrderPath_ = nullptr;
  Ref<MRArray> components = componentsOf_separatedByString(rest.get(), MRSTR(".").get());
  if (!permutedPath_matchesUnder_at(components.get(), root_.get(), category.get())) {
    MRLog("path can not be resolved: %@\n", path);
    return false;
  }
  return true;
}

// Names after the category may come in any order. If the recipe "button" nests "large" under
// "pressed", then "button.large.pressed" matches as "button.pressed.large", and the root,
// "pressed" and "large" are loaded in that order. The phase returns to 0 even when the path fails.
bool JXUIBundleBase::setPath(const MRString* path) {
  unquiesce();
  globalPhase_ = 0;
  Ref<MRString> category = firstComponent(path);
  Ref<MRString> rest = dropFirstComponent(path);
  if (holdsNul(path) || !isSafeName(category.get())) {
    MRLog("path can not be resolved: %@\n", path);
    return false;
  }
  Ref<MRString> file = MRString::stringWithFormat("%@.xml", category.get());
  openCategory(category.get(), file.get());
  treeOrderPath_ = nullptr;
  Ref<MRArray> components = componentsOf_separatedByString(rest.get(), MRSTR(".").get());
  if (!permutedPath_matchesUnder_at(components.get(), root_.get(), category.get())) {
    MRLog("path can not be resolved: %@\n", path);
    return false;
  }
  // Starts again at the root even if the category was already open, so that values are laid down
  // from ancestor to descendant.
  openRoot(false);
  Ref<MRArray> treeComponents = componentsOf_separatedByString(treeOrderPath_.get(), MRSTR(".").get());
  MRDictionary* node = root_.get();
  // Component 0 is the category, which is the root itself, so the walk begins at 1.
  for (size_t i = 1; i < treeComponents->count(); ++i) {
    auto* name = static_cast<MRString*>(treeComponents->objectAtIndex(i));
    MRDictionary* subnodes = subnodesOf(node);
    // The matcher has just walked these same names, so a miss here means that the tree and
    // treeOrderPath_ disagree. currentNode_ then stays at the last node pushed.
    if (!subnodes) {
      std::fputs("setPath: internal consistency error 1", stdout);
      return false;
    }
    MRMutableDictionary* next = subnodeNamed(subnodes, name);
    if (!next) {
      std::fputs("setPath: internal consistency error 2", stdout);
      return false;
    }
    // Pointers are recalculated once, after the last node's values are in, since values from the
    // nodes in between may still be overridden. A read-only bundle skips this step.
    bool last = i + 1 == treeComponents->count();
    pushSubnode(name, last && !readOnly_);
    node = next;
  }
  return true;
}

// Depth-first search with backtracking. Each level tries the unused components in the order given,
// descends into one that names a subnode and passes on the rest, so every component is used
// exactly once. With "a" and "b" under category "c" where only "b" holds "a", "a" is skipped, "b"
// is entered with "a" left over, and the result is "c.b.a". The first full match wins, and only a
// full match writes treeOrderPath_.
bool JXUIBundleBase::permutedPath_matchesUnder_at(const MRArray* components, MRDictionary* node,
                                                  const MRString* treePath) {
  if (!components || components->count() == 0) {
    treeOrderPath_ = MRString::stringWithString(treePath);
    return true;
  }
  MRDictionary* subnodes = subnodesOf(node);
  if (!subnodes) return false;
  for (size_t i = 0; i < components->count(); ++i) {
    auto* name = static_cast<MRString*>(components->objectAtIndex(i));
    MRMutableDictionary* subnode = subnodeNamed(subnodes, name);
    if (!subnode) continue;
    // The copy leaves the caller's list whole for its next attempt if this branch fails.
    Ref<MRMutableArray> others = MRMutableArray::arrayWithArray(components);
    others->removeObjectAtIndex(i);
    Ref<MRString> deeper = MRString::stringWithFormat("%@.%@", treePath, name);
    if (permutedPath_matchesUnder_at(others.get(), subnode, deeper.get())) return true;
  }
  return false;
}

// Expects names in tree order and tries no permutations. The first component is skipped without
// being compared with the open category, so a path of one component gives the root's subnodes.
MRDictionary* JXUIBundleBase::subnodesDictionaryForPath(const MRString* path) const {
  if (!root_) return nullptr;
  Ref<MRArray> components = componentsOf_separatedByString(path, MRSTR(".").get());
  MRDictionary* node = root_.get();
  for (size_t i = 1; i < components->count(); ++i) {
    node = subnodeNamed(subnodesOf(node), static_cast<MRString*>(components->objectAtIndex(i)));
    if (!node) return nullptr;
  }
  return subnodesOf(node);
}

void JXUIBundleBase::openCategoryFile(const MRString* name) {
  if (!isSafeName(name) || !bundlePath_) {
    root_ = nullptr;
    return;
  }
  Ref<MRString> file = MRString::stringWithFormat("%@/Contents/Recipes/%@", bundlePath_.get(), name);
  Ref<MRData> data = MRData::dataWithContentsOfFile(file->UTF8String());
  openCategoryFile_withData(name, data.get());
}

void JXUIBundleBase::openCategoryFile_withData(const MRString* name, const MRData* data) {
  Ref<BQError> error;
  // Mutable containers are required: the tree is kept as MRMutableDictionary, and an immutable
  // result would fail the cast below and count as no node.
  Ref<MRObject> plist = data ? MRPropertyListSerialization::propertyListWithData(
                                   data, MRPropertyListMutableContainers, nullptr, &error)
                             : nullptr;
  auto* dictionary = dynamic_cast<MRMutableDictionary*>(plist.get());
  if (dictionary) {
    root_ = dictionary;
    rootFile_ = MRString::stringWithString(name);
    return;
  }
  root_ = nullptr;
  if (error)
    MRLog("%@", error->localizedDescription().get());
  else if (!data)
    MRLog("recipe file %@ could not be read", name);
  else
    MRLog("recipe file %@ does not hold a node", name);
}

void JXUIBundleBase::openRoot(bool recalcPointers) {
  currentNode_ = root_;
  loadRecipeOverrides(propertiesOf(root_.get()), recalcPointers);
  std::string file = text(rootFile_.get());
  // Drops the four characters of ".xml", so "button.xml" starts the node path as "button"; a
  // shorter name gives an empty path.
  nodePath_ = string(file.size() >= 4 ? file.substr(0, file.size() - 4) : std::string());
}

void JXUIBundleBase::pushSubnode(const MRString* name, bool recalcPointers) {
  MRDictionary* subnodes = subnodesOf(currentNode_.get());
  if (!subnodes) {
    MRLog("subnode %@ does not exist: parent did not have any subnodes\n", name);
    return;
  }
  MRMutableDictionary* subnode = subnodeNamed(subnodes, name);
  if (!subnode) {
    MRLog("subnode %@ does not exist: name not found\n", name);
    return;
  }
  // Reached only once the subnode is found, so a failed push leaves values, currentNode_ and
  // nodePath_ as they were.
  loadRecipeOverrides(propertiesOf(subnode), recalcPointers);
  currentNode_ = subnode;
  nodePath_ = MRString::stringWithFormat("%@.%@", nodePath_ ? nodePath_.get() : MRSTR("").get(), name);
}

void JXUIBundleBase::loadRecipeOverrides(const MRDictionary* properties, bool recalcPointers) {
  for (int32_t id = minparam_; id < maxparam_; ++id) restoreParameter_from(id, properties);
  if (!recalcPointers) return;
  // Record 0 goes first because the other four are handed it as their first record. Its mask
  // differs from theirs only in the lowest bit, which is clear here.
  recalcPointersForResolutionData_mask_firstRes(resolutions_[0], 0x3FFC002, nullptr);
  for (int i = 1; i < kJXUILevelCount; ++i)
    recalcPointersForResolutionData_mask_firstRes(resolutions_[i], 0x3FFC003, resolutions_[0]);
}

// --- Resources ---

Ref<MRString> JXUIBundleBase::pathForResource_ofType(const MRString* name, const MRString* type) {
  if (!document_) return nullptr;
  if (!name || name->length() == 0) {
    // A separate flag is needed because a null answer is remembered too and must not be asked for
    // again.
    if (!emptyResourceAsked_) {
      emptyResourceAsked_ = true;
      pathForEmptyResource_ = document_->pathForResource(MRSTR("").get(), type);
    }
    return pathForEmptyResource_;
  }
  if (!pathCache_) pathCache_ = MRMutableDictionary::dictionary();
  if (auto* cached = dynamic_cast<MRString*>(pathCache_->objectForKey(name))) return cached;
  // The platform bundle refuses names that would leave its resource folder.
  Ref<MRString> found = document_->pathForResource(name, type);
  // Only hits are kept; a name that was not found is looked up again next time.
  if (found) pathCache_->setObject(found.get(), name);
  return found;
}

// The returned pointer is borrowed: imagedict_ holds the reference, and quiesce drops that
// dictionary. A caller that needs the image for longer must take its own Ref. Failed loads are not
// remembered.
JXImage* JXUIBundleBase::imageWithPath(const MRString* path) {
  if (!path) return nullptr;
  if (!imagedict_) imagedict_ = MRMutableDictionary::dictionary();
  if (auto* cached = dynamic_cast<JXImage*>(imagedict_->objectForKey(path))) return cached;
  Ref<JXImage> image = imageWithPathInner(path);
  if (!image) return nullptr;
  imagedict_->setObject(image.get(), path);
  return image.get();
}

Ref<JXImage> JXUIBundleBase::imageWithPathInner(const MRString* path) {
  if (!path) return nullptr;
  Ref<MRData> data = MRData::dataWithContentsOfFile(path->UTF8String());
  if (!data) return nullptr;
  // The provider gets its own copy of the bytes, since data is released when this function
  // returns.
  Ref<DXDataProvider> provider = DXDataProviderCreateWithCopyOfData(data->bytes(), data->length());
  if (!provider) return nullptr;
  Ref<DXImage> picture = DXImageCreateWithPNGDataProvider(provider.get(), nullptr, false, kDXRenderingIntentDefault);
  return picture ? JXImage::imageWithDXImage(picture.get()) : nullptr;
}

// --- Base versions of the kinds' operations ---

void JXUIBundleBase::initializeRecipe(DXPoint) {}
void JXUIBundleBase::addNewPropertiesToRecipe(MRMutableDictionary*) {}
void JXUIBundleBase::termPointersForResolutionData(void*) {}
void JXUIBundleBase::recalcPointersForResolutionData_mask_firstRes(void*, uint32_t, void*) {}
void JXUIBundleBase::installRatio_intoResolutionData(float, void*) {}
void JXUIBundleBase::initPointersForResolutionData(void*) {}
// The base metrics write nothing through their pointers, so a caller has to set the outputs
// beforehand if a kind may not override them.
void JXUIBundleBase::getResolutionData_figureMetricsTop_left_bottom_right(void*, int32_t*, int32_t*, int32_t*,
                                                                          int32_t*) {}
void JXUIBundleBase::getResolutionData_durnelMetricsTop_left_bottom_right(void*, int32_t*, int32_t*, int32_t*,
                                                                          int32_t*) {}
void JXUIBundleBase::getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void*, int32_t*, int32_t*,
                                                                                   int32_t*, int32_t*, int32_t*) {}
void JXUIBundleBase::getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(void*, int32_t*,
                                                                                            int32_t*, int32_t*,
                                                                                            int32_t*, int32_t*) {}
void JXUIBundleBase::getResolutionData_padMetricsTop_left_bottom_right(void*, int32_t*, int32_t*, int32_t*,
                                                                       int32_t*) {}
void JXUIBundleBase::restoreResolutionData_from(void*, void*) {}
void JXUIBundleBase::saveResolutionData_into(void*, void*) {}
void JXUIBundleBase::copyResolutionData_into_withRatio(void*, void*, float) {}
void JXUIBundleBase::recenterResolutionData_toX_andY(void*, float, float) {}
void JXUIBundleBase::constrainMeasurementsToInteger(Measurements*) {}
void JXUIBundleBase::scaleMeasurements_byFactor(Measurements*, float) {}
Ref<JXImage> JXUIBundleBase::buttonResultForResolutionData(void*) { return nullptr; }
DXRect JXUIBundleBase::buttonRectangleForResolutionData(void*) { return DXRect{}; }
// Passes the interpolated value through unchanged; a kind overrides this to impose its own limits.
float JXUIBundleBase::enforceParameter_interpolatedValue(int32_t, float value) { return value; }
void JXUIBundleBase::resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(Measurements*, void*,
                                                                                           float, float, bool) {}
void JXUIBundleBase::resetMeasurements_forInterpolatedResolutionData(Measurements*, void*) {}
void JXUIBundleBase::measurements_fromResolutionData(Measurements*, void*) {}
void JXUIBundleBase::setFloatParameterValue_to_inResolutionData(int32_t, float, void*) {}
int32_t JXUIBundleBase::setStringParameterValue_to_inResolutionData(int32_t, const MRString*, void*) { return 1; }
int32_t JXUIBundleBase::setStringParameterValue_to(int32_t, const MRString*) { return 1; }
void JXUIBundleBase::setIntParameterValue_to_inResolutionData(int32_t, int32_t, void*) {}
void JXUIBundleBase::setBoolParameterValue_to_inResolutionData(int32_t, bool, void*) {}
float JXUIBundleBase::floatParameterValue_forResolution(int32_t, int) { return 0; }
Ref<MRString> JXUIBundleBase::stringParameterValue(int32_t) { return nullptr; }
int32_t JXUIBundleBase::intParameterValue(int32_t) { return 0; }
bool JXUIBundleBase::boolParameterValue(int32_t) { return false; }
// With no table registered, minparam_ and maxparam_ stay 0 and loadRecipeOverrides restores no
// values. paramdict_ stays null as well, so each unquiesce calls this again.
void JXUIBundleBase::initializeParameterDataStructures() {}
void JXUIBundleBase::initializeFiles() {}
