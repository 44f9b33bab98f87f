/*
 * Copies a string into a Name, blank-padded and cut at kNameLength.
 */
#include "engine/core/name.h"

namespace mondrake {

void Name::assign(std::string_view s) {
  clear();
  std::copy_n(s.data(), std::min<std::size_t>(s.size(), kNameLength), c);
}

}  // namespace mondrake
