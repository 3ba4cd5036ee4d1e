// Helpers of the markup reader's tests: documents read whole or in two
// chunks, with what they wrote to standard error, and a short text of any
// value the reader makes.
#pragma once

#include <string>
#include <vector>

#include "helvin/LVBQ.h"
#include "helvin/LVBQLVMLParser.h"
#include "tests/layer/c_api/bq_test_support.h"

namespace markup_test {

using bq_test::Owned;

BQStringRef str(const char* text);
BQURLRef folder_url(const std::string& path);

// What reading a document gave: the result's text, standard error, and
// each chunk's return value.
struct Reading {
  std::string result;
  std::string log;
  std::vector<bool> chunks;
};

// Reads the document in one chunk, or in two split at the byte offset,
// with a fresh parser (whose base URL is base when given).
Reading read(const std::string& document, size_t split = 0, BQURLRef base = nullptr);

// A short text of a value: numbers (%.10g), "quoted" strings, true/false,
// null, [a, b], {k: v}, vector(...), color(r g b a), layer(...),
// animation, filter(type), timing(c1x c1y c2x c2y), path, url(...), font.
std::string describe(BQTypeRef value);

}  // namespace markup_test
