// A render header that reaches up into the layer model.
#include "toolkit/list.h"
#include "layer/tree/layer.h"
