#include "platform/razador/binary_plist_writer.h"

#include <cstring>

namespace mr {

namespace {

// Bytes of an unsigned value: 1, 2, 4 or 8.
int widthOf(uint64_t v) { return v <= 0xFF ? 1 : v <= 0xFFFF ? 2 : v <= 0xFFFFFFFFu ? 4 : 8; }
int log2Of(int width) { return width == 1 ? 0 : width == 2 ? 1 : width == 4 ? 2 : 3; }

void putBig(std::vector<uint8_t>& out, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A marker with its count: in the low nibble below 15, else an integer after.
void putMarker(std::vector<uint8_t>& out, uint8_t type, uint64_t count) {
  if (count < 15) {
    out.push_back(static_cast<uint8_t>(type | count));
    return;
  }
  out.push_back(static_cast<uint8_t>(type | 0x0F));
  const int width = widthOf(count);
  out.push_back(static_cast<uint8_t>(0x10 | log2Of(width)));
  putBig(out, count, width);
}

bool isASCII(const std::string& s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// UTF-8 as UTF-16 code units; a byte that starts no character stands for
// U+FFFD.
std::vector<uint16_t> utf16Of(const std::string& s) {
  std::vector<uint16_t> units;
  units.reserve(s.size());
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const size_t n = s.size();
  for (size_t i = 0; i < n;) {
    uint32_t c = p[i];
    int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    bool ok = extra >= 0;
    if (ok && extra > 0) {
      c &= 0x3F >> extra;
      for (int k = 1; k <= extra; ++k) {
        if (i + k >= n || (p[i + k] & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        c = (c << 6) | (p[i + k] & 0x3F);
      }
      static const uint32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
      if (ok && (c < kLeast[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))) ok = false;
    }
    if (!ok) {
      units.push_back(0xFFFD);
      ++i;
      continue;
    }
    i += static_cast<size_t>(extra) + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      units.push_back(static_cast<uint16_t>(0xD800 | (c >> 10)));
      units.push_back(static_cast<uint16_t>(0xDC00 | (c & 0x3FF)));
    } else {
      units.push_back(static_cast<uint16_t>(c));
    }
  }
  return units;
}

void putString(std::vector<uint8_t>& out, const std::string& s) {
  if (isASCII(s)) {
    putMarker(out, 0x50, s.size());
    out.insert(out.end(), s.begin(), s.end());
    return;
  }
  const std::vector<uint16_t> units = utf16Of(s);
  putMarker(out, 0x60, units.size());
  for (uint16_t u : units) putBig(out, u, 2);
}

}  // namespace

BinaryPlistTree::BinaryPlistTree() {
  // An archive of one small object holds a few dozen nodes.
  nodes_.reserve(48);
  dict();
}

BinaryPlistTree::Id BinaryPlistTree::add(Node node) {
  nodes_.push_back(std::move(node));
  return static_cast<Id>(nodes_.size() - 1);
}

BinaryPlistTree::Id BinaryPlistTree::string(std::string text) {
  Node n(Kind::String);
  n.bytes = std::move(text);
  return add(std::move(n));
}
BinaryPlistTree::Id BinaryPlistTree::integer(uint64_t bits) {
  Node n(Kind::Integer);
  n.bits = bits;
  return add(std::move(n));
}
BinaryPlistTree::Id BinaryPlistTree::real(double value) {
  Node n(Kind::Real);
  n.real = value;
  return add(std::move(n));
}
BinaryPlistTree::Id BinaryPlistTree::boolean(bool value) {
  Node n(Kind::Bool);
  n.bits = value ? 1 : 0;
  return add(std::move(n));
}
BinaryPlistTree::Id BinaryPlistTree::data(const void* bytes, size_t length) {
  Node n(Kind::Data);
  if (length) n.bytes.assign(static_cast<const char*>(bytes), length);
  return add(std::move(n));
}
BinaryPlistTree::Id BinaryPlistTree::uid(uint64_t value) {
  Node n(Kind::Uid);
  n.bits = value;
  return add(std::move(n));
}
BinaryPlistTree::Id BinaryPlistTree::array() { return add(Node(Kind::Array)); }
BinaryPlistTree::Id BinaryPlistTree::dict() { return add(Node(Kind::Dict)); }

void BinaryPlistTree::append(Id array, Id item) { nodes_[array].items.push_back(item); }

void BinaryPlistTree::set(Id dict, std::string key, Id value) {
  for (auto& entry : nodes_[dict].entries)
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  nodes_[dict].entries.emplace_back(std::move(key), value);
}

std::vector<uint8_t> BinaryPlistTree::write() const {
  // Objects: every node by its number, then every dictionary key after them.
  size_t keyCount = 0;
  for (const Node& n : nodes_) keyCount += n.entries.size();
  const uint64_t objects = nodes_.size() + keyCount;
  const int refWidth = widthOf(objects > 0 ? objects - 1 : 0);

  std::vector<uint8_t> out;
  out.reserve(64 + nodes_.size() * 16);
  for (char c : {'b', 'p', 'l', 'i', 's', 't', '0', '0'}) out.push_back(static_cast<uint8_t>(c));
  std::vector<uint64_t> offsets;
  offsets.reserve(objects);
  uint64_t nextKey = nodes_.size();
  for (const Node& n : nodes_) {
    offsets.push_back(out.size());
    switch (n.kind) {
      case Kind::String:
        putString(out, n.bytes);
        break;
      case Kind::Integer: {
        const int width = widthOf(n.bits);
        out.push_back(static_cast<uint8_t>(0x10 | log2Of(width)));
        putBig(out, n.bits, width);
        break;
      }
      case Kind::Real: {
        uint64_t bits;
        std::memcpy(&bits, &n.real, sizeof bits);
        out.push_back(0x23);
        putBig(out, bits, 8);
        break;
      }
      case Kind::Bool:
        out.push_back(n.bits ? 0x09 : 0x08);
        break;
      case Kind::Data:
        putMarker(out, 0x40, n.bytes.size());
        out.insert(out.end(), n.bytes.begin(), n.bytes.end());
        break;
      case Kind::Uid: {
        const int width = widthOf(n.bits);
        out.push_back(static_cast<uint8_t>(0x80 | (width - 1)));
        putBig(out, n.bits, width);
        break;
      }
      case Kind::Array:
        putMarker(out, 0xA0, n.items.size());
        for (Id item : n.items) putBig(out, item, refWidth);
        break;
      case Kind::Dict:
        putMarker(out, 0xD0, n.entries.size());
        for (size_t k = 0; k < n.entries.size(); ++k) putBig(out, nextKey + k, refWidth);
        for (const auto& entry : n.entries) putBig(out, entry.second, refWidth);
        nextKey += n.entries.size();
        break;
    }
  }
  for (const Node& n : nodes_)
    for (const auto& entry : n.entries) {
      offsets.push_back(out.size());
      putString(out, entry.first);
    }
  const uint64_t tableOffset = out.size();
  const int offsetWidth = widthOf(tableOffset);
  for (uint64_t offset : offsets) putBig(out, offset, offsetWidth);
  // The trailer: six unused bytes, the two widths, the object count, the
  // top object and where the offset table starts.
  for (int i = 0; i < 6; ++i) out.push_back(0);
  out.push_back(static_cast<uint8_t>(offsetWidth));
  out.push_back(static_cast<uint8_t>(refWidth));
  putBig(out, objects, 8);
  putBig(out, 0, 8);
  putBig(out, tableOffset, 8);
  return out;
}

}  // namespace mr
