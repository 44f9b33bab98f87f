/*
 * Spreadsheet cell names from numbers counted from 1.
 */
#include "frontend/basics/cell_names.h"

namespace veltrasom {

QString columnLetters(int column) {
  QString letters;
  // 28 gives B, then 1 gives A: AB; zero gives an empty string.
  for (; column > 0; column = (column - 1) / 26)
    letters.prepend(QLatin1Char(static_cast<char>('A' + (column - 1) % 26)));
  return letters;
}

QString cellName(int row, int column) { return columnLetters(column) + QString::number(row); }

}  // namespace veltrasom
