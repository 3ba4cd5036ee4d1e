// Compares what BinaryPlistReader read with libplist's tree of the same
// bytes, for the reader's tests and its fuzz target.
#pragma once

#include <plist/plist.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/razador/binary_plist_reader.h"

namespace mr {

// Copies the text of a key or string node, which libplist reads through different calls. The C
// string they hand out belongs to the caller and is freed here; if none was given, the result is
// empty.
inline std::string libplistString(plist_t node) {
  char* text = nullptr;
  if (plist_get_node_type(node) == PLIST_KEY) plist_get_key_val(node, &text);
  else plist_get_string_val(node, &text);
  std::string s = text ? text : "";
  std::free(text);
  return s;
}

// Whether our object and libplist's node hold the same value; `where` says
// where they part.
inline bool sameAsLibplist(const BinaryPlistReader& r, BinaryPlistReader::Index index, plist_t node, std::string& where) {
  using Kind = BinaryPlistReader::Kind;
  const BinaryPlistReader::Object& o = r.object(index);
  const plist_type type = plist_get_node_type(node);
  // Stores the message and returns false, so that `test || fail(...)` is true on a match and
  // explains itself otherwise. In nested calls the innermost mismatch writes the message, and the
  // outer ones just return false.
  auto fail = [&](const std::string& what) {
    where = what + " (object " + std::to_string(index) + ")";
    return false;
  };
  switch (o.kind) {
  case Kind::None:
    return fail("not read");
  case Kind::Bool: {
    // Starts as neither 0 nor 1, so a value that was not filled in does not pass for a boolean.
    uint8_t v = 2;
    if (type != PLIST_BOOLEAN) return fail("not a boolean");
    plist_get_bool_val(node, &v);
    return v == o.bits || fail("boolean");
  }
  case Kind::Integer: {
    uint64_t v = 0;
    if (type != PLIST_UINT) return fail("not an integer");
    plist_get_uint_val(node, &v);
    return v == o.bits || fail("integer " + std::to_string(o.bits) + " against " + std::to_string(v));
  }
  case Kind::Real: {
    double v = 0;
    if (type != PLIST_REAL) return fail("not a real");
    plist_get_real_val(node, &v);
    // Compares bits, not values: a NaN matches the same NaN, and 0.0 differs from -0.0.
    return std::memcmp(&v, &o.bits, sizeof v) == 0 || fail("real");
  }
  case Kind::Date: {
    int32_t sec = 0, usec = 0;
    if (type != PLIST_DATE) return fail("not a date");
    plist_get_date_val(node, &sec, &usec);
    // libplist gives the whole seconds cut toward zero and the microseconds
    // of the fraction without its sign.
    const double seconds = o.real();
    // For -1.25 the parts are -1 and 250000, and the magnitudes agree: 1.25 = 1 + 0.25. The
    // tolerance covers the digits lost below a microsecond.
    return (sec == static_cast<int32_t>(std::trunc(seconds)) &&
            std::fabs(std::fabs(seconds) - (std::fabs(double(sec)) + usec / 1e6)) < 2e-6) ||
           fail("date");
  }
  case Kind::Data: {
    uint64_t length = 0;
    if (type != PLIST_DATA) return fail("not data");
    const char* bytes = plist_get_data_ptr(node, &length);
    // With no bytes the pointer may be null, so memcmp is not called.
    return (length == o.count && (length == 0 || std::memcmp(bytes, o.at, length) == 0)) || fail("data");
  }
  case Kind::String:
    if (type != PLIST_STRING && type != PLIST_KEY) return fail("not a string");
    return libplistString(node) == r.text(index) || fail("string \"" + std::string(r.text(index)) + "\"");
  case Kind::Uid: {
    uint64_t v = 0;
    if (type != PLIST_UID) return fail("not a uid");
    plist_get_uid_val(node, &v);
    return v == o.bits || fail("uid");
  }
  case Kind::Array: {
    if (type != PLIST_ARRAY || plist_array_get_size(node) != o.count) return fail("not an array of the same length");
    // reference() turns a position in the array into an object index; the first element that
    // differs ends the comparison.
    for (uint64_t i = 0; i < o.count; ++i)
      if (!sameAsLibplist(r, r.reference(o, i), plist_array_get_item(node, static_cast<uint32_t>(i)), where)) return false;
    return true;
  }
  case Kind::Dict: {
    if (type != PLIST_DICT || plist_dict_get_size(node) != o.count) return fail("not a dictionary of the same size");
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    bool ok = true;
    // The keys' references come first and the values' after them: with 3 entries, entry 1 has its
    // key at 1 and its value at 4. Entries are matched by position, so both sides must list them
    // in the same order.
    for (uint64_t i = 0; ok && i < o.count; ++i) {
      char* key = nullptr;
      plist_t value = nullptr;
      plist_dict_next_item(node, it, &key, &value);
      ok = key && r.text(r.reference(o, i)) == key;
      // Called for its message alone; ok is already false.
      if (!ok) fail("key");
      // Each key is a fresh allocation. A mismatch therefore only clears ok, and the loop ends
      // after this free and reaches the one for the iterator.
      std::free(key);
      ok = ok && sameAsLibplist(r, r.reference(o, o.count + i), value, where);
    }
    std::free(it);
    return ok;
  }
  }
  // Reached only when the kind is none of those listed above.
  return fail("unknown kind");
}

}  // namespace mr
