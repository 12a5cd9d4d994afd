// Lists of registrations run by `order`, then in the order they were added.
#pragma once

#include <algorithm>
#include <vector>

namespace ih {

// Inserts `item` (which has an int `order`) after every item of a lower or equal order.
template <class T>
void InsertByOrder(std::vector<T>& list, T item) {
    auto pos = std::upper_bound(list.begin(), list.end(), item.order,
                                [](int order, const T& x) { return order < x.order; });
    list.insert(pos, std::move(item));
}

}  // namespace ih
