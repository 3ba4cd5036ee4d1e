#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "toolkit/scan_converter_sort.h"

namespace {

struct Record {
  Record *next;
  Record *next_crossing;
  float min_x, max_x;
  int id;
};

// The passes of adjacent swaps the re-sort must agree with.
void bubble(Record *&list) {
  bool swapped;
  do {
    swapped = false;
    for (Record **link = &list; *link && (*link)->next; link = &(*link)->next) {
      Record *a = *link, *b = a->next;
      if (a->min_x > b->min_x) {
        a->next = b->next;
        b->next = a;
        *link = b;
        swapped = true;
      }
    }
  } while (swapped);
}

std::vector<int> ids(const Record *list) {
  std::vector<int> out;
  for (; list; list = list->next) out.push_back(list->id);
  return out;
}

}  // namespace

// Lists with ties, infinities and values that are not numbers end in the
// order the passes of adjacent swaps give.
TEST(ScanConverterSort, ResortMatchesAdjacentSwaps) {
  uint32_t seed = 7;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 400; round++) {
    const int n = int(next() % 40);
    std::vector<Record> a(size_t(n) + 1), b(size_t(n) + 1);
    for (int i = 0; i < n; i++) {
      float x;
      switch (next() % 10) {
        case 0: x = NAN; break;
        case 1: x = round % 2 ? INFINITY : -INFINITY; break;
        default: x = float(next() % 12) * 0.5f; break;
      }
      a[size_t(i)] = {i + 1 < n ? &a[size_t(i) + 1] : nullptr, nullptr, x, 0, i};
      b[size_t(i)] = {i + 1 < n ? &b[size_t(i) + 1] : nullptr, nullptr, x, 0, i};
    }
    Record *la = n ? &a[0] : nullptr, *lb = n ? &b[0] : nullptr;
    bubble(la);
    LV::ScanConverter::sort_by_min_x(lb);
    ASSERT_EQ(ids(la), ids(lb)) << "round " << round;
  }
}

// Records inserted in one walk land where inserting them one after another
// puts them, on lists with ties, infinities and values that are not
// numbers, new records among them too.
TEST(ScanConverterSort, BatchInsertMatchesOneByOne) {
  uint32_t seed = 11;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  auto value = [&](int round) {
    switch (next() % 12) {
      case 0: return round % 3 ? 0.0f : float(NAN);
      case 1: return round % 2 ? INFINITY : -INFINITY;
      default: return float(next() % 12) * 0.5f;
    }
  };
  for (int round = 0; round < 400; round++) {
    const int n = int(next() % 30), m = int(next() % 20);
    std::vector<Record> a(size_t(n + m) + 1), b(size_t(n + m) + 1);
    for (int i = 0; i < n + m; i++) {
      const float x = value(round);
      const bool listed = i < n;
      a[size_t(i)] = {listed && i + 1 < n ? &a[size_t(i) + 1] : nullptr, nullptr, x, 0, i};
      b[size_t(i)] = {listed && i + 1 < n ? &b[size_t(i) + 1] : nullptr, nullptr, x, 0, i};
    }
    Record *la = n ? &a[0] : nullptr, *lb = n ? &b[0] : nullptr;
    LV::ScanConverter::sort_by_min_x(la);
    LV::ScanConverter::sort_by_min_x(lb);
    std::vector<Record *> batch;
    for (int i = n; i < n + m; i++) {
      LV::ScanConverter::insert_by_min_x(la, &a[size_t(i)]);
      batch.push_back(&b[size_t(i)]);
    }
    LV::ScanConverter::insert_all_by_min_x(lb, batch.data(), batch.size());
    ASSERT_EQ(ids(la), ids(lb)) << "round " << round;
  }
}
