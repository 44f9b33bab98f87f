// The colours of the status classes, shared by the window's emblems and the
// results workbook, as 0xRRGGBB.
#pragma once

#include <cstdint>

namespace veltrasom {

inline constexpr int kStatusClasses = 5;

struct ClassPalette {
  std::uint32_t classes[kStatusClasses];  // high, good, moderate, poor, bad
  std::uint32_t unclassified;             // a level that has no class
  std::uint32_t missing;                  // a value that is missing
};

inline constexpr ClassPalette kClassPalette = {
    {0x0070C0, 0x00B050, 0xFFFF00, 0xFFA500, 0xFF0000}, 0xBFBFBF, 0xE7E6E6};

}  // namespace veltrasom
