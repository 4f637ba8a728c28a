#pragma once
// The quicksort every row list sorts with.

#include <utility>
#include <vector>

namespace xxj {

// The platform's quicksort: the order of equal rows after a sort follows from
// this exact partitioning, and later lookups that find "any one" of several
// equal rows depend on it. The smaller side is recursed into so that no input
// can exhaust the stack; the ranges are disjoint, so the result is the same.
template <class Item, class Less>
void QuickSort(std::vector<Item>& items, int left, int right, const Less& compare) {
  while (left < right) {
    int i = left;
    int j = right;
    const Item pivot = items[(left + right) >> 1];
    do {
      while (compare(items[i], pivot) < 0) ++i;
      while (compare(items[j], pivot) > 0) --j;
      if (i <= j) {
        std::swap(items[i], items[j]);
        ++i;
        --j;
      }
    } while (i <= j);
    if (j - left < right - i) {
      if (left < j) QuickSort(items, left, j, compare);
      left = i;
    } else {
      if (i < right) QuickSort(items, i, right, compare);
      right = j;
    }
  }
}

}  // namespace xxj
