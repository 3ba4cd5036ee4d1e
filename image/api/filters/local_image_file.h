// Images read from local files, for values that name a picture by path:
// the constants of filter generators and the default images of plug-in
// filters.
#pragma once

#include "platform/runtime/ref.h"

class JXImage;
class MRObject;

// The image of a file named by a path string (absolute, or relative to the
// current folder) or by a file URL; null for any other value (URLs of other
// schemes included), for a path that names no regular file, and for a file
// that holds no readable picture.
Ref<JXImage> JXImageFromLocalFile(const MRObject* pathOrURL);
