#ifndef HELVIN_RIZOD_H
#define HELVIN_RIZOD_H

/* Umbrella header of the image side: every public header of the side (the
   JX headers). The image API's classes (JXVector,
   JXColor, JXFilterShape, JXKernel, JXSampler, JXImage, JXEnvironment, the contexts JXContext,
   JXBitmapContext and JXRecordingContext)
   are declared in the headers of image/api/. */

#include "helvin/Version.h"
#include "helvin/DXGeometry.h"
#include "helvin/JXContextOptions.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXFilterKeys.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXKernel.h"
#include "helvin/JXPlugInKeys.h"
#include "helvin/JXSampler.h"
#include "helvin/JXYCbCrImage.h"

#endif
