// The batch mode's console: progress on standard output, reasons on
// standard error.
#pragma once

#include <QTextStream>

namespace veltrasom {

inline QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}
inline QTextStream& err() {
  static QTextStream s(stderr);
  return s;
}

}  // namespace veltrasom
