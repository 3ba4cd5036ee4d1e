// PDF documents opened once per file for the bundles' figures and
// outlines: a recipe draws the same figure file at every density and for
// every figure group, and opening a document reads the file three times
// (page boxes, contents, the drawing's own). A file is known by its path,
// size and time of change, so a file changed on disk is opened anew.
//
// A document is used by one caller at a time (its drawing and scanning are
// not safe to share between threads); the few kept are the most recently
// used ones.
#pragma once

#include <functional>

#include "platform/dizuzi/pdf_document.h"

namespace uibundle {

// Calls use with the document of the file, or with null when the file
// cannot be opened; the document is not to be kept past the call.
void withPDFDocument(const char* path, const std::function<void(DXPDFDocument*)>& use);

}  // namespace uibundle
