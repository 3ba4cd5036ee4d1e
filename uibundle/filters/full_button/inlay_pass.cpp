#include "uibundle/filters/full_button/full_button.h"
Ref<JXImage> JXFullButton::computeInlay() { return Ref<JXImage>(); }
