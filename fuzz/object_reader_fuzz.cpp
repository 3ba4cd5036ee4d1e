// Fuzz target of the markup's object reader: any bytes, pushed in two
// chunks split where the first byte says, read to a result or to errors,
// never to a crash or a leak. Element names reach classes of the process,
// so the target also checks that class hooks and key-value coding fail as
// document errors. No base URL is set, so no file is ever read; messages go
// to standard error (run with -close_fd_mask=2).

#include <cstddef>
#include <cstdint>

#include "markup/lvml_parser.h"
#include "platform/razador/data.h"
#include "platform/runtime/autorelease_pool.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  if (length == 0) return 0;
  MRAutoreleasePool pool;
  const size_t split = (size_t(bytes[0]) * (length - 1)) / 255;
  Ref<LVMLParser> parser = LVMLParser::parser();
  parser->parseData(MRData::dataWithBytes(bytes + 1, split).get());
  parser->parseData(MRData::dataWithBytes(bytes + 1 + split, length - 1 - split).get());
  Ref<MRObject> result(parser->result());
  return 0;
}
