// The engine's results file as a table of cells, read whole or a row at a
// time.
#pragma once

#include <QFile>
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

// The cells of one line of a results file, without its trailing empty
// cells.
QList<Cell> resultsRow(const QByteArray& line);

// The rows of a results table in order, from a file or from memory.  The
// results of a large analysis do not fit in memory: the readers of the
// results take the rows one at a time, and read again a row they passed
// when they need it.
class ResultsRows {
 public:
  virtual ~ResultsRows() = default;
  // Back to the first row.
  virtual void rewind() = 0;
  // The next row, without its trailing empty cells; false after the last.
  virtual bool next(QList<Cell>* row) = 0;
  // Row r (from 0), one that next() has given since the last rewind();
  // false for any other.
  virtual bool rowAt(qsizetype r, QList<Cell>* row) = 0;
  // The size of the text the rows come from, in bytes; 0 when not known.
  virtual qint64 textSize() const { return 0; }
};

// A table in memory.
class TableRows : public ResultsRows {
 public:
  explicit TableRows(const ResultsTable& table) : table_(table) {}
  void rewind() override { next_ = 0; }
  bool next(QList<Cell>* row) override;
  bool rowAt(qsizetype r, QList<Cell>* row) override;

 private:
  const ResultsTable& table_;
  qsizetype next_ = 0;
};

// A results file, read a line at a time; where each row begins is kept, so
// that a row passed can be read again.
class ResultsFile : public ResultsRows {
 public:
  // False and a message when the file cannot be read.
  bool open(const QString& path, QString* error);
  void rewind() override;
  bool next(QList<Cell>* row) override;
  bool rowAt(qsizetype r, QList<Cell>* row) override;
  qint64 textSize() const override { return file_.size(); }

 private:
  bool readLine(QList<Cell>* row);
  QFile file_;
  QList<qint64> starts_;  // of the rows given since the last rewind()
};

// Reads a results file; false and a message when it cannot be read.
bool readResultsTable(const QString& path, ResultsTable* table, QString* error);

// The number of simulations per sample that the engine's log `path`
// states ("Number of simulations required =  5000", the first such line);
// 0 when the log cannot be read or does not state it.
int simulationsInLog(const QString& path);
// The log of the results file `resultsCsv`: the one its heading rows name
// ("Log Output file : ,run.log"), in the results file's folder; empty when
// they name none.
QString logBesideResults(const QString& resultsCsv);

// Width, in characters, that shows the longest entry of column 1.
double firstColumnWidth(const ResultsTable& table);

// The same, taken a row at a time.
class FirstColumnWidth {
 public:
  void add(const QList<Cell>& row);
  double width() const;

 private:
  qsizetype longest_ = 0;
};

}  // namespace veltrasom
