// The converted input files as rows of the user's sheets, a value cell
// judged as the engine will read it, and a place in a workbook named for a
// message.  Below the checks of the inputs and of the metric specification.
#pragma once

#include <QByteArray>
#include <QIODevice>
#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/basics/cell_names.h"
#include "frontend/basics/run_names.h"

namespace veltrasom {

// One row of a sheet as the converted file holds it: its fields, and the
// line of the file where it begins (a quoted field may hold line breaks).
struct SheetRow {
  int line = 0;
  QStringList fields;
};
// The rows of a converted file, row 1 of the sheet first.  A byte-order
// mark at its start is not part of the first field.
QList<SheetRow> readSheetRows(const QByteArray& bytes);

// What is wrong with a value cell's text for the engine, or empty when the
// engine reads it as meant (a number, an empty cell, "Not Calculated").
QString valueProblem(const QString& text);

// Whether the converted file of `input` is the user's sheet turned from one
// row per sample into the engine's one column per sample: the observed
// values workbook when the analysis has its samples in rows, and an E0 or
// E1 workbook then too when its cell A1 (`corner`, the same cell either
// way) holds the code 1, one value per sample.  With code 2 or 3 an E
// workbook holds one value per metric and keeps its layout.
bool laidOutInRows(const RunNames& names, Role input, const QString& corner);

// The first row of the converted file `device` reads from its start.
QStringList firstSheetRow(QIODevice* device);

// The sample names of the observed values as the engine takes them from
// the header, the first record of the converted file: the fields after the
// corner cell, split at every comma (quotes mean nothing there), up to and
// including the first empty one, which is a sample with a blank name; each
// cut to the engine's length of a name.  False when the header has no
// comma: the engine stops on it.
bool headerNames(const QString& header, QStringList* names);
// The one reader of the samples of an analysis, by headerNames, for the
// pairs, the pieces and the progress; the input checks judge the same
// header cell by cell.  From the first record `observed` reads (a
// converted file, or its text in memory); false when it has no header with
// a comma.
bool readSampleNames(QIODevice* observed, QStringList* names);
// The same of the converted observed values file of `names`; false and a
// message naming the user's observed values workbook when it cannot be
// read or has no such header.
bool readSampleNames(const RunNames& names, QStringList* samples, QString* error);
// The same of the converted observed values file `observedCsv`; the
// message names that file.
bool readSampleNames(const QString& observedCsv, QStringList* names, QString* error);

// Writes the rows of the converted file `from` to `to` turned into columns
// (row r, column c becomes row c, column r), as the engine's
// comma-separated text with every row as wide as the widest, without
// holding them: as many passes over the file as it takes to hold at most
// about `budget` bytes of its text at once.  False when a read or a write
// fails.
bool writeTransposedCsv(QIODevice* from, QIODevice* to, qint64 budget = qint64(32) << 20);

// Where a row of a converted file lies and what the checks ask of every
// row, so that a file with a value per sample need not be held: its rows
// are read again from the file, one at a time, when their fields are
// wanted.
struct RowMark {
  int line = 0;                 // the line of the file where it begins
  qint64 offset = 0, size = 0;  // its bytes, without the line end
  int width = 0;                // its fields
  QString first;                // its first field
};
// The rows of the converted file `device` reads, marked; the same rows as
// readSheetRows of the whole file.
QList<RowMark> markSheetRows(QIODevice* device);

// The converted files of one analysis, held for the messages: a file whole
// in `rows`, or only its row marks in `marks` with the file's name in
// `files` (the observed values and the E0 and E1 workbooks, which grow with
// the samples).  Every question goes through the functions below, which
// answer it either way.
struct ConvertedInputs {
  QList<SheetRow> rows[5];  // by input, in the order of kInputs
  QList<RowMark> marks[5];
  QString files[5];
  // Turned from the user's one row per sample (laidOutInRows): a row of
  // the converted file is a column of the user's sheet.
  bool transposed[5] = {};
  const QList<SheetRow>& of(Role input) const { return rows[static_cast<int>(input)]; }
  bool isTransposed(Role input) const { return transposed[static_cast<int>(input)]; }

  // The rows of `input` (row r from 1) and what is known of each without
  // reading it again.
  int rowCount(Role input) const;
  int line(Role input, int r) const;
  int width(Role input, int r) const;
  QString first(Role input, int r) const;
  // The fields of row r; read from the file when it is only marked (the
  // last row read is kept, so a row asked for again costs nothing).  Empty
  // when there is no such row or the file cannot be read any more.
  QStringList fields(Role input, int r) const;

 private:
  mutable int cachedRow_[5] = {};
  mutable QStringList cached_[5];
};

// Reads the converted files of `names` from the working directory: the
// metric specification and the correlations whole, the rest marked.
ConvertedInputs readConvertedInputs(const RunNames& names);

// A place in one of the user's workbooks, for a message.
struct CellPlace {
  Role input = Role::Obs;
  int row = 0, column = 0;  // from 1; 0 when unknown
  QString metric, sample;   // where the row and the column say so
};
// The user's own cell of a place in the converted file of `place.input`:
// row and column swapped back where the converted file is transposed.
CellPlace userPlace(const ConvertedInputs& inputs, CellPlace place);
// "gb-observed.ods, cell T3 (metric ASPT, sample TST-GB-01-D)"
QString describePlace(const RunNames& names, const CellPlace& place);

}  // namespace veltrasom
