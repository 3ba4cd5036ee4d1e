// The page boxes of a PDF file, read with qpdf. Kept apart from the
// document object: qpdf's headers build only as C++17 with some compilers,
// so this file's interface uses nothing of ours.
#pragma once

#include <vector>

namespace dizuzi_pdf {

struct Box {
  double x, y, width, height;  // positive size
};

// The media and crop box of every page (a crop box that is missing or not
// four finite numbers is the media box); false when the file cannot be
// read or a page's media box is not four finite numbers.
bool read_page_boxes(const char *path, std::vector<Box> *media, std::vector<Box> *crop);

}  // namespace dizuzi_pdf
