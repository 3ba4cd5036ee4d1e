/*
 * Gives clients the strings under which the settings of an image context are passed, from the
 * choice of renderer to cache limits and tree printouts. The declarations hold no text, only the
 * names of arrays defined in the library, so a client sees the text of the library it runs with.
 * Compare keys by their characters, not by address, because an equal string built elsewhere lies
 * at another address.
 */
#ifndef HELVIN_JXCONTEXTOPTIONS_H
#define HELVIN_JXCONTEXTOPTIONS_H

/* Option keys of image contexts: their texts are the engine's option names. */

#include "helvin/HelvinExport.h"

#ifdef __cplusplus
extern "C" {
#endif

HELVIN_EXPORT extern const char kJXContextUseSoftwareRenderer[]; /* "software_renderer" */
/* The text is not simply the name in lower case: OpenCL becomes "cl", so a key typed by hand as
   "use_opencl_context" would not match. */
HELVIN_EXPORT extern const char kJXContextUseOpenCLContext[];    /* "use_cl_context" */
HELVIN_EXPORT extern const char kJXContextVersion[];             /* "version" */
HELVIN_EXPORT extern const char kJXContextOutputColorSpace[]; /* "output_color_space" */
HELVIN_EXPORT extern const char kJXContextWorkingColorSpace[]; /* "working_color_space" */
HELVIN_EXPORT extern const char kJXContextWorkingFormat[]; /* "working_format" */
HELVIN_EXPORT extern const char kJXContextDefaultDXImageFormat[]; /* "default_DXImage_format" */
HELVIN_EXPORT extern const char kJXContextOpenGLShareContext[]; /* "share_context" */
HELVIN_EXPORT extern const char kJXContextMaxCacheFraction[]; /* "max_cache_fraction" */
HELVIN_EXPORT extern const char kJXContextMaxCacheSize[]; /* "max_cache_size" */
HELVIN_EXPORT extern const char kJXContextImageTileSize[]; /* "image_tile_size" */
HELVIN_EXPORT extern const char kJXContextOutputPremultiplied[]; /* "output_premultiplied" */
HELVIN_EXPORT extern const char kJXContextParametricColorMatching[]; /* "parametric_color_matching" */
/* Here, and in the inline key below, the name says transforms but the text says matrices. */
HELVIN_EXPORT extern const char kJXContextReorderAffineTransforms[]; /* "reorder_affine_matrices" */
HELVIN_EXPORT extern const char kJXContextInlineAffineTransforms[]; /* "inline_affine_matrices" */
HELVIN_EXPORT extern const char kJXContextColorCubeSize[]; /* "color_cube_size" */
HELVIN_EXPORT extern const char kJXContextDownsamplingMode[]; /* "downsampling_mode" */
HELVIN_EXPORT extern const char kJXContextDumpTextures[]; /* "dump_textures" */
HELVIN_EXPORT extern const char kJXContextPrintTree[]; /* "print_tree" */
HELVIN_EXPORT extern const char kJXContextInitialTree[]; /* "initial_tree" */
HELVIN_EXPORT extern const char kJXContextAfterROIProcessingTree[]; /* "after_ROI_processing_tree" */
HELVIN_EXPORT extern const char kJXContextRenderTree[]; /* "render_tree" */
HELVIN_EXPORT extern const char kJXContextQuality[]; /* "quality" */
HELVIN_EXPORT extern const char kJXContextOptimizeCaching[]; /* "optimize_caching" */

#ifdef __cplusplus
}
#endif

#endif
