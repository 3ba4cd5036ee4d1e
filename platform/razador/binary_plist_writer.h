// A small tree of property-list values and its binary form ("bplist00"),
// written without building the parser's own node tree: what the keyed
// archiver writes many times over. Strings are written as ASCII or UTF-16,
// integers in the fewest of 1, 2, 4 or 8 bytes (a signed value below 0 as
// its 8-byte two's complement), reals in 8 bytes, references in the fewest
// bytes the object count needs; nothing is shared between equal values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace mr {

class BinaryPlistTree {
 public:
  enum class Kind : uint8_t { String, Integer, Real, Bool, Data, Uid, Array, Dict };
  using Id = uint32_t;

  // The root is a dictionary, node 0.
  BinaryPlistTree();

  Id string(std::string text);
  Id integer(uint64_t bits);
  Id real(double value);
  Id boolean(bool value);
  Id data(const void* bytes, size_t length);
  Id uid(uint64_t value);
  Id array();
  Id dict();

  // Appends an item to an array node.
  void append(Id array, Id item);
  // Sets a key of a dictionary node (a key set again is replaced).
  void set(Id dict, std::string key, Id value);
  size_t count(Id array) const { return nodes_[array].items.size(); }

  // The binary property list of the tree from node 0.
  std::vector<uint8_t> write() const;

 private:
  struct Node {
    explicit Node(Kind k) : kind(k) {}
    Kind kind;
    uint64_t bits = 0;  // integer, uid, bool
    double real = 0;
    std::string bytes;  // string (UTF-8) or data
    std::vector<Id> items;
    std::vector<std::pair<std::string, Id>> entries;
  };
  Id add(Node node);
  std::vector<Node> nodes_;
};

}  // namespace mr
