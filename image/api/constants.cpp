// The exported constants of the image API.

#include "helvin/JXContextOptions.h"
#include "helvin/JXFilterAttributes.h"
#include "helvin/JXImageFormats.h"
#include "helvin/JXKernel.h"
#include "helvin/JXSampler.h"

// A const at namespace scope has internal linkage in C++ unless an earlier declaration says
// extern, so these names depend on the included headers to be visible elsewhere. The keys are
// plain C strings: compare their text, not their addresses.
const char kJXContextUseSoftwareRenderer[] = "software_renderer";
const char kJXContextUseOpenCLContext[] = "use_cl_context";
const char kJXContextVersion[] = "version";
const char kJXContextOutputColorSpace[] = "output_color_space";
const char kJXContextWorkingColorSpace[] = "working_color_space";
const char kJXContextWorkingFormat[] = "working_format";
// This text has capitals inside, as has "after_ROI_processing_tree" below; a lower-case spelling
// is a different key.
const char kJXContextDefaultDXImageFormat[] = "default_DXImage_format";
const char kJXContextOpenGLShareContext[] = "share_context";
const char kJXContextMaxCacheFraction[] = "max_cache_fraction";
const char kJXContextMaxCacheSize[] = "max_cache_size";
const char kJXContextImageTileSize[] = "image_tile_size";
const char kJXContextOutputPremultiplied[] = "output_premultiplied";
const char kJXContextParametricColorMatching[] = "parametric_color_matching";
// The name says transforms but the text says matrices, here and in the next key, so the text
// cannot be derived from the name.
const char kJXContextReorderAffineTransforms[] = "reorder_affine_matrices";
const char kJXContextInlineAffineTransforms[] = "inline_affine_matrices";
const char kJXContextColorCubeSize[] = "color_cube_size";
const char kJXContextDownsamplingMode[] = "downsampling_mode";
const char kJXContextDumpTextures[] = "dump_textures";
const char kJXContextPrintTree[] = "print_tree";
const char kJXContextInitialTree[] = "initial_tree";
const char kJXContextAfterROIProcessingTree[] = "after_ROI_processing_tree";
const char kJXContextRenderTree[] = "render_tree";
const char kJXContextQuality[] = "quality";
const char kJXContextOptimizeCaching[] = "optimize_caching";

// Unlike the context keys, these two texts repeat the constant's name without its leading k.
const char kJXAttributeClass[] = "JXAttributeClass";
const char kJXAttributeName[] = "JXAttributeName";
const char kJXApplyOptionFormat[] = "format";

// This text is a prefix of the five that follow, so they must be compared as whole strings; a
// prefix test would match them all.
const char kJXKernelMessageType[] = "JXKernelMessageType";
const char kJXKernelMessageTypeWarning[] = "JXKernelMessageTypeWarning";
const char kJXKernelMessageTypeSyntaxError[] = "JXKernelMessageTypeSyntaxError";
const char kJXKernelMessageTypeError[] = "JXKernelMessageTypeError";
const char kJXKernelMessageTypeInternalError[] = "JXKernelMessageTypeInternalError";
const char kJXKernelMessageTypeFunctionName[] = "JXKernelMessageTypeFunctionName";
const char kJXKernelMessageFilename[] = "JXKernelMessageFilename";
const char kJXKernelMessageLineNumber[] = "JXKernelMessageLineNumber";
const char kJXKernelMessageDescription[] = "JXKernelMessageDescription";

const char kJXSamplerWrapMode[] = "wrap_mode";
const char kJXSamplerWrapBlack[] = "black";
const char kJXSamplerWrapClamp[] = "clamp";
const char kJXSamplerWrapPeriodic[] = "periodic";
const char kJXSamplerFilterMode[] = "filter_mode";
// "point" and "nearest" are separate texts, so code that reads the filter mode has to recognise
// each of them.
const char kJXSamplerFilterPoint[] = "point";
const char kJXSamplerFilterLinear[] = "linear";
const char kJXSamplerFilterNearest[] = "nearest";
const char kJXSamplerAffineMatrix[] = "affine_matrix";
// The same text as kJXImageColorSpace, so one dictionary holding both sampler and image options
// would have a single entry for the two.
const char kJXSamplerColorSpace[] = "color_space";
const char kJXSamplerBlur[] = "blur";
const char kJXSamplerBlurFormat[] = "blur_format";

// Zero is the nil format, so a zero-initialised format field reads as nil. The numbers have gaps:
// 3 to 10, 15 to 18 and 28 name no format here, so a table indexed by format needs 35 entries and
// must cope with holes.
const int32_t kJXFormatNil = 0;
const int32_t kJXFormatCbYCrY8 = 1;
const int32_t kJXFormatYCbYCr8 = 2;
const int32_t kJXFormatI8 = 11;
const int32_t kJXFormatI16 = 12;
const int32_t kJXFormatIh = 13;
const int32_t kJXFormatIf = 14;
const int32_t kJXFormatRGB8 = 19;
const int32_t kJXFormatBGRX8 = 20;
const int32_t kJXFormatXRGB8 = 21;
const int32_t kJXFormatBGRA8 = 22;
const int32_t kJXFormatARGB8 = 23;
const int32_t kJXFormatRGBA8 = 24;
const int32_t kJXFormatRGB16 = 25;
const int32_t kJXFormatARGB16 = 26;
const int32_t kJXFormatRGBA16 = 27;
const int32_t kJXFormatRGBA14 = 29;
const int32_t kJXFormatRGBh = 30;
const int32_t kJXFormatRGBAh = 31;
const int32_t kJXFormatRGBf = 32;
const int32_t kJXFormatARGBf = 33;
const int32_t kJXFormatRGBAf = 34;

const char kJXImageColorSpace[] = "color_space";
const char kJXImageFlipped[] = "flipped";
const char kJXImageOpaque[] = "opaque";
// Distinct from the context's "output_premultiplied"; the two keys do not stand in for each other.
const char kJXImagePremultiplied[] = "premultiplied";
