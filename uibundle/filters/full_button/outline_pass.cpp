#include "uibundle/filters/full_button/full_button.h"
Ref<JXImage> JXFullButton::computeOutline() { return Ref<JXImage>(); }
