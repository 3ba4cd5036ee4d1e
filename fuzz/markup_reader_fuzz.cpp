// Fuzz target of the markup's C-object reader: any bytes, pushed in two
// chunks split where the first byte says, read to a result or to errors,
// never to a crash, a leak or unbounded work. No base URL is set, so no
// file is ever read. The reader's messages go to standard error (run with
// -close_fd_mask=2 to keep them out of the way).

#include <cstddef>
#include <cstdint>

#include "helvin/LVBQLVMLParser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length == 0) return 0;
  const size_t split = (size_t(bytes[0]) * (length - 1)) / 255;
  const uint8_t* document = bytes + 1;
  const size_t size = length - 1;
  LVBQLVMLParserRef parser = LVBQLVMLParserCreate();
  if (!parser) return 0;
  LVBQLVMLParserParseBytes(parser, document, split);
  LVBQLVMLParserParseBytes(parser, document + split, size - split);
  BQTypeRef result = LVBQLVMLParserGetResult(parser);
  if (result) BQRetain(result);
  BQRelease(parser);
  if (result) BQRelease(result);
  return 0;
}
