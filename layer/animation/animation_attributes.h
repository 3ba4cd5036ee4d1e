// Attribute descriptions of the animation classes' keys, as tools and the
// markup read them (the class method LV_attributes): the media-timing
// table shared by animations and layers, and each kind's own entries
// merged over its superclass's.
#pragma once

#include <initializer_list>
#include <utility>

#include "platform/razador/dictionary.h"
#include "platform/runtime/class.h"

// The pieces the attribute tables are made of (the layer's table uses them
// too): a string, a number, YES, an array of names, and a description
// dictionary of (key, value) entries.
namespace lv_attributes {
using Entry = std::pair<const char*, Ref<MRObject>>;
Ref<MRObject> str(const char* text);
Ref<MRObject> num(double v);
Ref<MRObject> yes();
Ref<MRObject> names(std::initializer_list<const char*> list);
Ref<MRObject> info(std::initializer_list<Entry> entries);
}  // namespace lv_attributes

// The media-timing keys' descriptions (built once; not retained).
MRDictionary* LVMediaTimingAttributes();

// The LV_attributes tables of the animation classes (built once each).
MRDictionary* LVAnimationAttributes();
MRDictionary* LVBasicAnimationAttributes();
MRDictionary* LVKeyframeAnimationAttributes();
MRDictionary* LVAnimationGroupAttributes();
MRDictionary* LVTransitionAttributes();
MRDictionary* LVMatchMoveAnimationAttributes();

// Installs the table function as the class's LV_attributes.
void LVAnimationAddAttributesMethod(MRClass* cls, MRDictionary* (*table)());
