// JXComicEffect: the image's colours replaced by JXSpotColor, screened by
// JXCMYKHalftone, with the line art of JXLineOverlay laid over it. Made of
// those filters by name; no kernel of its own.
#pragma once

#include "filters/filter_class.h"

HV_FILTER_CLASS_BEGIN(JXComicEffect)
};
