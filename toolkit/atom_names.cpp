// The names of the built-in atoms. Their ids (the index + 1) travel in the
// command stream as numbers, so the order never changes.

#include "toolkit/atom_names.h"

#include <array>
#include <cstdint>

namespace x_atom {
namespace {

constexpr std::string_view kBuiltinNames[kBuiltinAtomCount] = {
    "DODFunction", "ROIFunction", "actions", "additive", "alignedCube", "alignedFlip",
    "alignmentMode", "alphaRange", "alphaSpeed", "anchorPoint", "anchorPointZ", "angularDrag",
    "animationDelegate", "animationDuration", "animationTimingFunction", "animations", "appliesX",
    "appliesY", "appliesScale", "appliesRotation", "array", "attachmentPointA", "attachmentPointB",
    "autoresizingMask", "autoreverses", "axial", "backToFront", "backgroundColor",
    "backgroundFilters", "beginTime", "behaviors", "birthRate", "blueRange", "blueSpeed",
    "borderColor", "borderWidth", "both", "bottom", "bottomLeft", "bottomRight", "bounds",
    "byValue", "calculationMode", "canDrawConcurrently", "center", "cheapAdditive", "circle",
    "clear", "clearsContext", "coefficientOfRestitution", "collisionInterval", "color", "colors",
    "commitTime", "completionBlock", "compositingFilter", "constraints", "contents",
    "contentsCenter", "contentsGravity", "contentsRect", "contentsTransform", "contextId", "copy",
    "cornerRadius", "cube", "cuboid", "cumulative", "damping", "delegate", "destAtop", "destIn",
    "destOut", "destOver", "disableActions", "discrete", "displayList", "doubleSided", "down",
    "drag", "drawableProperties", "duration", "edgeAntialiasingMask", "emissionLatitude",
    "emissionLongitude", "emissionRange", "emitterCells", "emitterDepth", "emitterMode",
    "emitterPosition", "emitterShape", "emitterSize", "emitterZPosition", "enabled", "end",
    "endAngle", "endPoint", "endProgress", "fade", "fillColor", "fillMode", "fillRule", "filter",
    "filters", "flattened", "flip", "floating", "fog", "font", "fontSize", "forceFields",
    "foregroundColor", "frameInterval", "fromBottom", "fromLeft", "fromRight", "fromTop",
    "fromValue", "function", "gaussianBlur", "geometryFlipped", "greenRange", "greenSpeed",
    "height", "hidden", "horizontal", "horizontally", "instanceAlphaOffset", "instanceBlueOffset",
    "instanceColor", "instanceCount", "instanceDelay", "instanceGreenOffset", "instanceRedOffset",
    "instanceTransform", "inputAmount", "inputAngle", "inputBias", "inputClip", "inputColor",
    "inputColor0", "inputColor1", "inputDensity", "inputPoint0", "inputPoint1", "inputPosition",
    "inputRadius", "inputScale", "inputSize", "inputTime", "justification", "justified", "key",
    "keyPath", "keyTimes", "lanczos", "layoutFlags", "layoutManager", "left", "levelsOfDetail",
    "levelsOfDetailBias", "lifetime", "lifetimeRange", "lighting", "line", "lineCap",
    "lineDashPattern", "lineDashPhase", "lineJoin", "lineWidth", "linear", "locations",
    "magnificationFilter", "margin", "mask", "masksToBounds", "mass", "meshWarp", "middle",
    "minificationFilter", "minificationFilterBias", "minimumTimeStep", "miterLimit",
    "momentOfInertia", "moveIn", "multiply", "multiplyColor", "multiplyGradient", "name",
    "nearest", "needsDisplayOnBoundsChange", "needsLayoutOnGeometryChange", "none", "oldestFirst",
    "oldestLast", "onOrderIn", "onOrderOut", "opacity", "opaque", "origin", "outline", "paced",
    "pageCurl", "path", "plusL", "point", "points", "position", "preservesDepth", "push", "radial",
    "rasterizationEnabled", "rasterizationScale", "reactsToCollisions", "rectangle", "redRange",
    "redSpeed", "reflection", "removedOnCompletion", "renderMode", "repeatCount", "repeatDuration",
    "resize", "resizeAspect", "resizeAspectFill", "restLength", "reveal", "right", "rotation",
    "rotationMode", "roundsToInteger", "scale", "scaleRange", "scaleSpeed", "scrollMode", "seed",
    "shadowColor", "shadowOffset", "shadowOpacity", "shadowRadius", "shapeTransform", "size",
    "sizeRequisition", "sortsSublayers", "sourceAtop", "sourceIn", "sourceLayer", "sourcePoints",
    "sourceOut", "sourceOver", "spacing", "speed", "sphere", "spin", "spinRange", "springs",
    "springScale", "start", "startAngle", "startPoint", "startProgress", "stiffness", "string",
    "strokeColor", "style", "sublayerTransform", "sublayers", "subtype", "superlayer", "surface",
    "tableColumn", "tableColumns", "tableRow", "tableRows", "targetSuperlayer", "tileSize",
    "timeOffset", "timeStep", "timingFunction", "timingFunctions", "toValue", "top", "topLeft",
    "topRight", "trackingMode", "transform", "transition", "transitionFlags", "translation",
    "trilinear", "truncationMode", "truncationString", "type", "unordered", "value",
    "valueFunction", "values", "velocity", "velocityRange", "vertical", "vertically", "volume",
    "width", "wrapped", "wrappedDirection", "wrappedOrigin", "x", "xAcceleration", "xor", "xy",
    "y", "yAcceleration", "z", "zAcceleration", "zPosition",
};

// An open-addressed table of the names, built at compile time: 1024 slots
// of ids, probed linearly from the name's hash.
constexpr size_t kSlotCount = 1024;

constexpr uint32_t name_hash(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) {
    h ^= uint8_t(c);
    h *= 16777619u;
  }
  return h;
}

constexpr std::array<uint16_t, kSlotCount> make_slots() {
  std::array<uint16_t, kSlotCount> slots{};
  for (uint32_t i = 0; i < kBuiltinAtomCount; ++i) {
    size_t s = name_hash(kBuiltinNames[i]) & (kSlotCount - 1);
    while (slots[s]) s = (s + 1) & (kSlotCount - 1);
    slots[s] = uint16_t(i + 1);
  }
  return slots;
}

constexpr std::array<uint16_t, kSlotCount> kSlots = make_slots();

constexpr bool ids_are_unique() {
  for (uint32_t i = 0; i < kBuiltinAtomCount; ++i) {
    size_t s = name_hash(kBuiltinNames[i]) & (kSlotCount - 1);
    while (kBuiltinNames[kSlots[s] - 1] != kBuiltinNames[i]) s = (s + 1) & (kSlotCount - 1);
    if (kSlots[s] != i + 1) return false;  // a name listed twice
  }
  return true;
}
static_assert(ids_are_unique());

}  // namespace

uint32_t builtin_atom(std::string_view name) {
  if (name.size() < kMinBuiltinLength || name.size() > kMaxBuiltinLength) return 0;
  for (size_t s = name_hash(name) & (kSlotCount - 1); kSlots[s]; s = (s + 1) & (kSlotCount - 1)) {
    const std::string_view candidate = kBuiltinNames[kSlots[s] - 1];
    if (candidate[0] == name[0] && candidate == name) return kSlots[s];
  }
  return 0;
}

const char *builtin_name(uint32_t id) {
  if (id == 0 || id > kBuiltinAtomCount) return nullptr;
  return kBuiltinNames[id - 1].data();  // literals end in a zero byte
}

}  // namespace x_atom
