// The start and end operations of the value types both markup readers
// share; each sets the state's value (base-library values, 2D-graphics
// colours, fonts, images, paths and PDF documents).
#pragma once

#include <cstddef>

#include "markup/reader_context.h"

namespace LVML {

void real_end(Context* context, State* state, char* text, size_t length);
void integer_end(Context* context, State* state, char* text, size_t length);
void bool_end(Context* context, State* state, char* text, size_t length);
void null_end(Context* context, State* state, char* text, size_t length);
void string_end(Context* context, State* state, char* text, size_t length);
void url_end(Context* context, State* state, char* text, size_t length);
void array_start(Context* context, State* state, Attribute* attributes);
void dictionary_start(Context* context, State* state, Attribute* attributes);
void dxpath_end(Context* context, State* state, char* text, size_t length);
void dxfont_end(Context* context, State* state, char* text, size_t length);
void dximage_start(Context* context, State* state, Attribute* attributes);
void dxpdfdocument_start(Context* context, State* state, Attribute* attributes);
void dxcolor_start(Context* context, State* state, Attribute* attributes, bool allow_patterns);
void dxcolor_end(Context* context, State* state, char* text, size_t length);

}  // namespace LVML
