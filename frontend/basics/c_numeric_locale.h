// The C convention for numbers while a workbook is written: the number text
// inside it is made with printf and must use the decimal point whatever
// locale the program runs in.  The locale before is restored at the end.
#pragma once

#include <clocale>
#include <string>

namespace veltrasom {

class CNumericLocale {
 public:
  CNumericLocale() {
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    if (old) saved_ = old;
    std::setlocale(LC_NUMERIC, "C");
  }
  ~CNumericLocale() {
    if (!saved_.empty()) std::setlocale(LC_NUMERIC, saved_.c_str());
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

 private:
  std::string saved_;
};

}  // namespace veltrasom
