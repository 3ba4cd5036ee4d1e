// Attribute descriptions of the animation classes' keys, as tools and the
// markup read them (the class method LV_attributes): the media-timing
// table shared by animations and layers, and each kind's own entries
// merged over its superclass's.
#pragma once

#include "platform/razador/dictionary.h"
#include "platform/runtime/class.h"

// The media-timing keys' descriptions (built once; not retained).
MRDictionary* LVMediaTimingAttributes();

// The LV_attributes tables of the animation classes (built once each).
MRDictionary* LVAnimationAttributes();
MRDictionary* LVBasicAnimationAttributes();
MRDictionary* LVKeyframeAnimationAttributes();

// Installs the table function as the class's LV_attributes.
void LVAnimationAddAttributesMethod(MRClass* cls, MRDictionary* (*table)());
