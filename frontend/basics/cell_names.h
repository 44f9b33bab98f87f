// Spreadsheet cell names, for messages that point at the user's own cell.
#pragma once

#include <QString>

namespace veltrasom {

// Column letters of a column number from 1: A … Z, AA, AB …
QString columnLetters(int column);
// "T3" for row 3 of column 20 (both from 1).
QString cellName(int row, int column);

}  // namespace veltrasom
