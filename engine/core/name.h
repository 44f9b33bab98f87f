// The engine's fixed-length names and the packed lower triangle.
#pragma once

#include <algorithm>
#include <string_view>

#include "engine/core/limits.h"

namespace mondrake {

// A fixed-length, blank-padded name of 100 characters: slot and sample
// names are compared over all 100 characters, so a longer name is cut.
struct Name {
  char c[kNameLength];
  Name() { clear(); }
  void clear() { std::fill(c, c + kNameLength, ' '); }
  void assign(std::string_view s);  // cut or padded to 100 characters
  std::string_view view() const { return {c, kNameLength}; }
};

// Positions in a packed lower triangle, rows and columns from 1.
inline int packed(int i, int j) { return i * (i - 1) / 2 + j; }

}  // namespace mondrake
