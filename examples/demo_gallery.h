// The demo's pictures: each is written as a PNG file into one folder, and
// the folder's index.html shows every picture written so far with its one
// line (what it shows, and which renderer or back end drew it). The index
// is written anew after every picture, so it lists whatever the run got to.
#pragma once

#include <cairo.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class DemoGallery {
 public:
  // The pictures go into folder (made when missing).
  explicit DemoGallery(std::string folder) : folder_(std::move(folder)) { mkdir(folder_.c_str(), 0755); }

  // Writes a w x h picture of premultiplied 0xAARRGGBB words, top row
  // first (cairo's ARGB32 layout, also a little-endian BGRA bitmap's), as
  // folder/name and adds it to the index with its line. False when the file
  // cannot be written.
  bool add(const uint32_t* pixels, int w, int h, const char* name, const std::string& line) {
    std::vector<uint32_t> copy(pixels, pixels + size_t(w) * size_t(h));
    cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(copy.data()),
                                                                   CAIRO_FORMAT_ARGB32, w, h, w * 4);
    const std::string path = folder_ + "/" + name;
    const bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(surface);
    if (!written) return false;
    std::printf("%s: %s\n", line.c_str(), path.c_str());
    entries_.push_back({name, line, w, h});
    return writeIndex();
  }

  const std::string& folder() const { return folder_; }

 private:
  struct Entry {
    std::string name, line;
    int width, height;
  };

  static std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
      }
    }
    return out;
  }

  bool writeIndex() const {
    const std::string path = folder_ + "/index.html";
    FILE* file = std::fopen(path.c_str(), "w");
    if (!file) return false;
    std::fputs(
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<title>Helvin demo</title>\n"
        "<style>body{font-family:sans-serif;background:#ddd}figure{display:inline-block;margin:1em;"
        "vertical-align:top}img{background:repeating-conic-gradient(#bbb 0 25%,#eee 0 50%) 0 0/16px 16px;"
        "image-rendering:pixelated}figcaption{max-width:40em}</style>\n</head>\n<body>\n<h1>Helvin demo</h1>\n",
        file);
    for (const Entry& e : entries_)
      std::fprintf(file, "<figure><img src=\"%s\" width=\"%d\" height=\"%d\" alt=\"\"><figcaption>%s</figcaption></figure>\n",
                   escaped(e.name).c_str(), e.width, e.height, escaped(e.line).c_str());
    std::fputs("</body>\n</html>\n", file);
    return std::fclose(file) == 0;
  }

  std::string folder_;
  std::vector<Entry> entries_;
};
