#ifndef HELVIN_PLATFORM_DIZUZI_RECT_DICTIONARY_H
#define HELVIN_PLATFORM_DIZUZI_RECT_DICTIONARY_H

// Rectangles as dictionaries of four numbers under "X", "Y", "Width" and
// "Height", as property lists and image properties hold them.

#include "helvin/DXGeometry.h"
#include "platform/razador/dictionary.h"

Ref<MRDictionary> DXRectCreateDictionaryRepresentation(DXRect rect);
// False (the rectangle untouched) unless the object is a dictionary with
// four numbers under those keys.
bool DXRectMakeWithDictionaryRepresentation(const MRObject *dictionary, DXRect *rect);

#endif
