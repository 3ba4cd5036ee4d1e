#include "uibundle/filters/full_button/full_button.h"
Ref<JXImage> JXFullButton::computeHighlight() { return Ref<JXImage>(); }
