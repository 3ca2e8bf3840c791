// What every name table of the contract promises: row i declares enum value i, so a lookup by value is
// an index and a new value cannot be added to the enum without its row.
#pragma once

#include <cstddef>

namespace mireval::contract::detail {

template <class Table>
consteval bool followsEnum(const Table& table) {
  for (std::size_t i = 0; i < table.size(); ++i) {
    if (static_cast<std::size_t>(table[i].id) != i) return false;
  }
  return true;
}

}  // namespace mireval::contract::detail
