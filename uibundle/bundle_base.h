// JXUIBundleBase: what both kinds of UI-element bundle share. It knows the
// bundle folder, reads the recipe of one category at a time, resolves an
// element path to a node of the recipe tree, and loads the parameter values
// along that node's path into five density records, each node overriding
// what its ancestors set. What a widget is (the parameter table, the
// records' layout, geometry, drawing) belongs to the kind: the virtual
// operations below, whose base versions do nothing.
//
// Bundle folder:
//   <bundle>/Contents/Recipes/<category>.xml   one recipe per category
//   resources (pictures, figures, outlines)    through the platform bundle
//
// A recipe node is a dictionary with two optional entries: "properties"
// (parameter key -> value) and "subnodes" (name -> node). Float values are
// a number or an array of (density, value) pairs (resolution_data.cpp).
//
// Sources: bundle_base.cpp (life cycle, tree, resources), dotted_path.cpp
// (dotted strings), element_render.cpp (rendering a record and cutting it
// into element data), figure_pdf.cpp (figures from PDF files),
// resolution_data.cpp (density records, interpolation),
// recipe_editing.cpp and recipe_ambiguity.cpp (editing and saving).
#pragma once

#include <cstdint>
#include <mutex>

#include "helvin/DXGeometry.h"
#include "helvin/HelvinExport.h"
#include "image/api/jx_bitmap_context.h"
#include "image/api/jx_image.h"
#include "platform/razador/array.h"
#include "platform/razador/bundle.h"
#include "platform/razador/data.h"
#include "platform/razador/dictionary.h"
#include "platform/razador/string.h"
#include "platform/runtime/class.h"

// Parameter type codes.
enum : int32_t { kJXUIParamBool = 0, kJXUIParamInt = 1, kJXUIParamFloat = 2, kJXUIParamString = 3 };

inline constexpr int kJXUILevelCount = 5;

// What a kind measures of a widget: an integer the kinds keep for
// themselves and six sizes.
struct Measurements {
  int32_t kind;
  float size, length, width, height, horizontalSize, verticalSize;
};

class HELVIN_EXPORT JXUIBundleBase : public MRObject {
  MR_DECLARE_CLASS(JXUIBundleBase, MRObject)

 public:
  JXUIBundleBase() = default;
  ~JXUIBundleBase() override;

  // --- Life cycle ---
  void initialize(const float ppis[kJXUILevelCount]);
  void setBundlePath(const MRString* path);
  void setReadOnly() { readOnly_ = true; }
  bool readOnly() const { return readOnly_; }
  // Frees what drawing made (images, scratch memory); values stay.
  virtual void quiesce();
  // Makes again whatever quiesce or a failed set-up left missing.
  void unquiesce();

  // --- Paths ---
  bool setPath(const MRString* path);
  bool verifyPath(const MRString* path);
  bool permutedPath_matchesUnder_at(const MRArray* components, MRDictionary* node, const MRString* treePath);
  MRDictionary* subnodesDictionaryForPath(const MRString* path) const;
  void openCategoryFile(const MRString* name);
  void openCategoryFile_withData(const MRString* name, const MRData* data);
  void openRoot(bool recalcPointers);
  void pushSubnode(const MRString* name, bool recalcPointers);
  void loadRecipeOverrides(const MRDictionary* properties, bool recalcPointers);

  // --- Resources ---
  Ref<MRString> pathForResource_ofType(const MRString* name, const MRString* type);
  JXImage* imageWithPath(const MRString* path);
  static Ref<JXImage> imageWithPathInner(const MRString* path);

  // --- Accessors ---
  MRString* bundlePath() const { return bundlePath_.get(); }
  MRBundle* bundle() const { return document_.get(); }
  MRString* path() const { return nodePath_.get(); }
  MRDictionary* properties() const;
  bool rootIsOpen() const { return root_ != nullptr; }
  bool rootIsNil() const { return root_ == nullptr; }
  bool atRoot() const { return root_ && currentNode_ == root_; }
  void setPhase(float phase) { globalPhase_ = phase; }
  float globalPhase() const { return globalPhase_; }
  int32_t parameterForKey(const MRString* key) const;
  void lock() { renderLock_.lock(); }
  void unlock() { renderLock_.unlock(); }
  MRString* treeOrderPath() const { return treeOrderPath_.get(); }
  MRDictionary* root() const { return root_.get(); }
  MRDictionary* currentNode() const { return currentNode_.get(); }
  MRString* rootFile() const { return rootFile_.get(); }
  int32_t minparam() const { return minparam_; }
  int32_t maxparam() const { return maxparam_; }
  MRArray* paramarray() const { return paramarray_.get(); }
  MRArray* paramtypes() const { return paramtypes_.get(); }
  // The record of a level (0-4), or null for another level.
  void* resolution(int level) const {
    return level >= 0 && level < kJXUILevelCount ? resolutions_[level] : nullptr;
  }
  float resolutionPPI(int level) const { return resolutionPPIs_[level]; }

  // --- Rendering (element_render.cpp) ---
  // The element data of the widget at a density, or null.
  Ref<MRData> dataForPPI(float ppi);
  Ref<MRData> dataForResolutionData(void* record);
  // Renders a record into the kept bitmap; *bitmap is null when no memory.
  void renderResolutionData_toBitmap(void* record, uint8_t** bitmap, int32_t* width, int32_t* height,
                                     int32_t* bytesPerRow);
  Ref<JXImage> buttonResultForPPI_centerX_Y(float ppi, float x, float y);
  // Frees the kept bitmap and its context.
  void freeRenderScratch();
  // The first page of a PDF file drawn size pixels wide, turned by angle
  // (radians) about its centre, which lands on center, in a bitmap of
  // rect's size placed at rect's origin; with fill, recoloured from the B
  // colour at black to the W colour at white. Null for a path that is not
  // a readable ".pdf" and for sizes that are not finite numbers above 0
  // (the bitmap at most 16384 pixels a side).
  static Ref<JXImage> imageWithPDF(const MRString* path, float size, float angle, DXPoint center, DXRect rect,
                                   bool fill, float redB, float greenB, float blueB, float redW, float greenW,
                                   float blueW);

  // --- Dotted strings ("." separates components) ---
  static Ref<MRString> firstComponent(const MRString* text);
  static Ref<MRString> dropFirstComponent(const MRString* text);
  static Ref<MRString> lastComponent(const MRString* text);
  static Ref<MRString> dropLastComponent(const MRString* text);
  // Splits at "." whatever separator is given; empty for an empty text.
  static Ref<MRArray> componentsOf_separatedByString(const MRString* text, const MRString* separator);

  // --- Density records (resolution_data.cpp) ---
  void initResolutionData();
  void terminateResolutionData();
  void restoreParameter_from(int32_t param, const MRDictionary* properties);
  void saveParameter_to(int32_t param, MRMutableDictionary* dictionary);
  void computeInterpolatedResolution_data(float ppi, void* record);
  void setFloatParameterValue_to(int32_t param, float value);
  void setFloatParameterValue_forResolution_to(int32_t param, int level, float value);
  void setIntParameterValue_to(int32_t param, int32_t value);
  void setBoolParameterValue_to(int32_t param, bool value);
  void copyResolution_into(int from, int to);
  void saveResolutions();
  void restoreResolutions();
  Ref<JXImage> buttonResultForResolution(int level);
  DXRect buttonRectangleForResolution(int level);
  void measurements_fromResolution(Measurements* m, int level);
  void resetMeasurements_forResolution_withWidth_height_onlyIntegerSizes(Measurements* m, int level, float width,
                                                                         float height, bool integerSizes);

  static void values_forResolutions_withCount_fromArrayOrNumber(float* out, const float* ppis, int count,
                                                                const MRObject* value);
  static float evaluateFromResolutionArray_valueArray_arrayCount_atResolution(const float* ppis,
                                                                              const float* values, int count,
                                                                              float ppi);
  static void computeLinearA_andB_fromX0_y0_x1_y1(double* a, double* b, float x0, float y0, float x1, float y1);
  static bool isLinearX0_y0_x1_y1_x2_y2(float x0, float y0, float x1, float y1, float x2, float y2);
  static Ref<MRObject> arrayOrNumberFromResolutions_andValues_withCount(const float* ppis, const float* values,
                                                                        int count);
  static void simplifyFloatString_to(const char* text, char* buffer);

  // --- Editing (recipe_editing.cpp, recipe_ambiguity.cpp) ---
  void newCategoryFile_withCenter(const MRString* name, DXPoint center);
  void openCategoryFileForEditing(const MRString* name);
  void openCategoryFileForEditing_withData(const MRString* name, const MRData* data);
  void updateRoot();
  void openRootForEditing();
  bool setPathForEditing(const MRString* path);
  void saveRoot();
  Ref<MRData> rootData();
  void closeRoot();
  void closeRootAfterSaving();
  bool changes() const { return changes_; }
  void setChanges(bool changes) { changes_ = changes; }
  void pushSubnodeForEditing(const MRString* name);
  void popSubnode();
  void addSubnode(const MRString* name);
  void deleteNode();
  void renameNode(const MRString* name);
  bool isSubtree() const;
  Ref<MRMutableDictionary> copySubtreePattern() const;
  void pasteSubtreePattern(const MRDictionary* subnodes);
  static Ref<MRMutableDictionary> deepSubnodeCopy(const MRDictionary* subnodes);
  static Ref<MRMutableDictionary> deepNodeCopy(const MRDictionary* node);
  static Ref<MRMutableDictionary> deepPropertiesCopy(const MRDictionary* properties);
  Ref<MRMutableDictionary> recipe();
  void saveRecipeChanges();
  Ref<MRMutableDictionary> recipeDifference_with(const MRDictionary* now, const MRDictionary* old);
  bool recipeDiffers_from(const MRDictionary* now, const MRDictionary* old);
  void differenceParameter_new_old_into(int32_t param, const MRDictionary* now, const MRDictionary* old,
                                        MRMutableDictionary* into);
  bool parameter_differs_from(int32_t param, const MRDictionary* now, const MRDictionary* old);
  void restorePreviousParameterValue(const MRString* key);
  bool isAmbiguousAfterPastingSubtree(const MRDictionary* subnodes);
  bool isAmbiguousAfterRenamingNodeToNewName(const MRString* name);
  bool isAmbiguousAfterAddingNewSubnodeWithName(const MRString* name);
  bool containsAmbiguousPaths_inCategory_replacingNode_subtreeWith(const MRDictionary* root, const MRString* category,
                                                                   const MRDictionary* node,
                                                                   const MRDictionary* subnodes);
  void processNode_permutations_path_replacingNode_subtreeWith_into(const MRDictionary* node,
                                                                    MRMutableDictionary* permutations,
                                                                    const MRString* path,
                                                                    const MRDictionary* replacedNode,
                                                                    const MRDictionary* subnodes,
                                                                    MRMutableDictionary* collisions);
  MRArray* nodeStack() const { return nodeStack_.get(); }
  MRArray* recipeStack() const { return recipeStack_.get(); }

  // --- Operations each kind provides ---
  virtual void initializeRecipe(DXPoint center);
  virtual void addNewPropertiesToRecipe(MRMutableDictionary* node);
  virtual void termPointersForResolutionData(void* record);
  virtual void recalcPointersForResolutionData_mask_firstRes(void* record, uint32_t mask, void* firstRecord);
  virtual void installRatio_intoResolutionData(float ratio, void* record);
  virtual void initPointersForResolutionData(void* record);
  virtual void getResolutionData_figureMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                    int32_t* bottom, int32_t* right);
  virtual void getResolutionData_durnelMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                    int32_t* bottom, int32_t* right);
  virtual void getResolutionData_labelMetricsTop_left_bottom_right_baselineY(void* record, int32_t* top,
                                                                             int32_t* left, int32_t* bottom,
                                                                             int32_t* right, int32_t* baselineY);
  virtual void getResolutionData_chopMetricsHoriz_vert_horizRight_vertBottom_chopType(void* record, int32_t* horiz,
                                                                                      int32_t* vert,
                                                                                      int32_t* horizRight,
                                                                                      int32_t* vertBottom,
                                                                                      int32_t* chopType);
  virtual void getResolutionData_padMetricsTop_left_bottom_right(void* record, int32_t* top, int32_t* left,
                                                                 int32_t* bottom, int32_t* right);
  virtual void restoreResolutionData_from(void* record, void* saved);
  virtual void saveResolutionData_into(void* record, void* saved);
  virtual void copyResolutionData_into_withRatio(void* from, void* to, float ratio);
  virtual void recenterResolutionData_toX_andY(void* record, float x, float y);
  virtual void constrainMeasurementsToInteger(Measurements* m);
  virtual void scaleMeasurements_byFactor(Measurements* m, float factor);
  virtual Ref<JXImage> buttonResultForResolutionData(void* record);
  virtual DXRect buttonRectangleForResolutionData(void* record);
  virtual float enforceParameter_interpolatedValue(int32_t param, float value);
  virtual void resetMeasurements_forResolutionData_withWidth_height_onlyIntegerSizes(Measurements* m, void* record,
                                                                                     float width, float height,
                                                                                     bool integerSizes);
  virtual void resetMeasurements_forInterpolatedResolutionData(Measurements* m, void* record);
  virtual void measurements_fromResolutionData(Measurements* m, void* record);
  virtual void setFloatParameterValue_to_inResolutionData(int32_t param, float value, void* record);
  virtual int32_t setStringParameterValue_to_inResolutionData(int32_t param, const MRString* value, void* record);
  virtual int32_t setStringParameterValue_to(int32_t param, const MRString* value);
  virtual void setIntParameterValue_to_inResolutionData(int32_t param, int32_t value, void* record);
  virtual void setBoolParameterValue_to_inResolutionData(int32_t param, bool value, void* record);
  virtual float floatParameterValue_forResolution(int32_t param, int level);
  virtual Ref<MRString> stringParameterValue(int32_t param);
  virtual int32_t intParameterValue(int32_t param);
  virtual bool boolParameterValue(int32_t param);
  virtual void initializeParameterDataStructures();
  virtual void initializeFiles();

 protected:
  // Registers a kind's table: ids [0, count), keys and types by id.
  void registerParameters(int32_t count, MRString* (*key)(int32_t), int32_t (*type)(int32_t), int32_t recordSize);
  int32_t typeOf(int32_t param) const;
  MRString* keyOf(int32_t param) const;
  void freeResolutionData();
  void openCategory(const MRString* category, const MRString* file);

  Ref<MRString> bundlePath_;
  Ref<MRBundle> document_;
  Ref<MRMutableDictionary> pathCache_;
  Ref<MRString> pathForEmptyResource_;
  bool emptyResourceAsked_ = false;
  int32_t minparam_ = 0, maxparam_ = 0;
  Ref<MRMutableDictionary> paramdict_;
  Ref<MRMutableArray> paramarray_;
  Ref<MRMutableArray> paramtypes_;
  int32_t resolutionDataSize_ = 0;
  Ref<MRString> rootFile_;
  Ref<MRMutableDictionary> root_;
  Ref<MRString> nodePath_;
  Ref<MRMutableDictionary> currentNode_;
  Ref<MRMutableDictionary> imagedict_;
  float resolutionPPIs_[kJXUILevelCount] = {};
  void* resolutions_[kJXUILevelCount] = {};
  void* saveresolutions_[kJXUILevelCount] = {};
  float globalPhase_ = 0;
  std::mutex renderLock_;
  Ref<MRString> treeOrderPath_;
  Ref<MRMutableArray> nodeStack_;
  Ref<MRMutableArray> recipeStack_;
  bool changes_ = false;
  bool readOnly_ = false;
  // Render scratch, kept between renders of one size.
  uint8_t* bitmap_ = nullptr;
  int32_t bitwidth_ = 0, bitheight_ = 0, bitRowBytes_ = 0;
  Ref<JXBitmapContext> bitmapContext_;
};
