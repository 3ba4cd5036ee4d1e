// The RAW pipeline's last colour step, made by class name only (no registry
// group): a colour matrix and an output tone curve, both read from the
// decoder's metadata dictionary, applied in linear Adobe RGB.
#pragma once

#include "filters/filter_class.h"
#include "platform/razador/dictionary.h"

HV_FILTER_CLASS_BEGIN(JXRAWGamutMapping)
  Ref<MRDictionary> inputRAWDictionary;
};
