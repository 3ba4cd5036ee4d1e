// PDF files the tests make with qpdf: one page per content stream, each
// page with the same media box. Streams are written compressed unless a
// raw filter is asked for, which stores the bytes as given under that
// filter's name (to make streams that do not decode).
#pragma once

#include <qpdf/qpdf-c.h>

#include <string>
#include <vector>

namespace pdf_test {

struct Box {
  double x = 0, y = 0, width = 100, height = 100;
};

inline bool writePDF(const std::string& path, const std::vector<std::string>& contents, Box box = {},
                     const char* rawFilter = nullptr) {
  qpdf_data q = qpdf_init();
  qpdf_silence_errors(q);
  bool ok = !(qpdf_empty_pdf(q) & QPDF_ERRORS);
  const std::string page = "<< /Type /Page /MediaBox [" + std::to_string(box.x) + " " + std::to_string(box.y) + " " +
                           std::to_string(box.x + box.width) + " " + std::to_string(box.y + box.height) + "] >>";
  for (const std::string& text : contents) {
    if (!ok) break;
    qpdf_oh dictionary = qpdf_oh_parse(q, page.c_str());
    qpdf_oh stream = qpdf_oh_new_stream(q);
    qpdf_oh filter = rawFilter ? qpdf_oh_new_name(q, rawFilter) : qpdf_oh_new_null(q);
    qpdf_oh_replace_stream_data(q, stream, reinterpret_cast<const unsigned char*>(text.data()), text.size(), filter,
                                qpdf_oh_new_null(q));
    qpdf_oh_replace_key(q, dictionary, "/Contents", stream);
    ok = !(qpdf_add_page(q, q, dictionary, QPDF_FALSE) & QPDF_ERRORS);
  }
  if (ok) ok = !(qpdf_init_write(q, path.c_str()) & QPDF_ERRORS);
  if (ok) {
    // Raw streams stay as given; the others are compressed.
    qpdf_set_compress_streams(q, rawFilter ? QPDF_FALSE : QPDF_TRUE);
    qpdf_set_decode_level(q, qpdf_dl_none);
    ok = !(qpdf_write(q) & QPDF_ERRORS);
  }
  qpdf_cleanup(&q);
  return ok;
}

}  // namespace pdf_test
