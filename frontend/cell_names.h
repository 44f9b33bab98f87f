// Spreadsheet cell names, for messages that point at the user's own cell.
#pragma once

#include <QString>

namespace veltrasom {

// Column letters of a column number from 1: A … Z, AA, AB …
QString columnLetters(int column);

}  // namespace veltrasom
