// Fuzz target of the in-place reader of binary property lists: any bytes
// are either refused with a reason, or read as libplist reads them, every
// value alike. Inputs start with the header when the first byte is odd, so
// that most reach past the first check.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/razador/binary_plist_reader.h"
#include "platform/razador/plist_validate.h"
#include "tests/platform/razador/libplist_comparison.h"

namespace {

bool holdsEmptyUTF16String(const mr::BinaryPlistReader& reader, const std::vector<uint8_t>& input) {
  using Kind = mr::BinaryPlistReader::Kind;
  std::set<mr::BinaryPlistReader::Index> seen;
  std::vector<mr::BinaryPlistReader::Index> pending = {reader.top()};
  while (!pending.empty()) {
    const mr::BinaryPlistReader::Index index = pending.back();
    pending.pop_back();
    if (!seen.insert(index).second) continue;
    const mr::BinaryPlistReader::Object& o = reader.object(index);
    if (o.kind == Kind::String && o.count == 0 &&
        !(o.at >= input.data() && o.at <= input.data() + input.size()))
      return true;
    const uint64_t refs = o.kind == Kind::Dict ? uint64_t{o.count} * 2 : o.kind == Kind::Array ? o.count : 0;
    for (uint64_t i = 0; i < refs; ++i) pending.push_back(reader.reference(o, i));
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t length) {
  std::vector<uint8_t> input;
  if (length > 0 && (bytes[0] & 1)) {
    input.assign({'b', 'p', 'l', 'i', 's', 't', '0', '0'});
    input.insert(input.end(), bytes + 1, bytes + length);
  } else {
    input.assign(bytes, bytes + length);
  }
  // Small limits, so that the bounds are reached within small inputs.
  mr::PlistLimits limits;
  limits.maxDepth = 24;
  limits.maxNodes = 4096;
  mr::BinaryPlistReader reader;
  std::string reason;
  const bool read = reader.open(input.data(), input.size(), limits, reason);
  std::string again;
  if (read != mr::validateBinaryPlist(input.data(), input.size(), limits, again)) std::abort();
  if (!read) {
    if (reason.empty()) std::abort();  // a refusal must say why
    return 0;
  }
  plist_t theirs = nullptr;
  plist_from_bin(reinterpret_cast<const char*>(input.data()), static_cast<uint32_t>(input.size()), &theirs);
  // What we read, libplist reads, except for an empty UTF-16 string, which
  // libplist refuses (its text is the reader's own, outside the input).
  if (!theirs) {
    if (!holdsEmptyUTF16String(reader, input)) std::abort();
    return 0;
  }
  std::string where;
  const bool same = mr::sameAsLibplist(reader, reader.top(), theirs, where);
  plist_free(theirs);
  if (!same) std::abort();
  return 0;
}
