// The engine's results file as a table of cells.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace veltrasom {

struct Cell {
  enum class Kind { Empty, Number, Text };
  Kind kind = Kind::Empty;
  double number = 0;
  QString text;

  // A field becomes a number when, without its blanks, it is a finite
  // decimal number ("   0.500", "-9.000", "1e-3"); its text is then the
  // number as written, without the blanks ("0.500").  A field of blanks is
  // empty; anything else is text without its trailing blanks (the padding
  // of fixed-width fields), its leading blanks kept.
  static Cell fromField(const QString& field);
  bool operator==(const Cell&) const = default;
};

using ResultsTable = QList<QList<Cell>>;

// Reads a results file; false and a message when it cannot be read.
bool readResultsTable(const QString& path, ResultsTable* table, QString* error);

// Columns up to the last one that holds a cell, over all rows.
int usedColumns(const ResultsTable& table);

// Width, in characters, that shows the longest entry of column 1.
double firstColumnWidth(const ResultsTable& table);

}  // namespace veltrasom
