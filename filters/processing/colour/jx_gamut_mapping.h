// The gamut filters: per-pixel filters that bring colours outside the
// displayable range [0, 1] back into it, or mark them. Each applies one
// kernel to a sampler of its input, over the input's domain.
#pragma once

#include "helvin/HelvinExport.h"
#include "filters/filter_class.h"
#include "image/api/filters/jx_filter.h"
#include "image/api/jx_image.h"
#include "platform/razador/number.h"

// Every component clamped into [0, 1].
HV_FILTER_CLASS_BEGIN(JXGamutClamp)
};
// Pixels with a component outside [0, 1] painted magenta.
HV_FILTER_CLASS_BEGIN(JXGamutAlarm)
};
// Components above inputBreakpoint rolled off smoothly toward 1.
HV_FILTER_CLASS_BEGIN(JXGamutRollOff)
  Ref<MRNumber> inputBreakpoint;
};
// Colours outside the range moved toward their grey until they fit.
HV_FILTER_CLASS_BEGIN(JXDesaturateGamutMapping)
};
// Luminance above a knee rolled off toward white, chroma shrunk with it,
// then the colour fitted as the desaturating mapping does.
HV_FILTER_CLASS_BEGIN(JXLuminanceGamutMapping)
};

