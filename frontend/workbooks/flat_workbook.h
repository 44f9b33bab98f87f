// A workbook as the spreadsheet program saves it in flat OpenDocument form
// (one XML file, .fods): its sheets, which of them the user can see, and
// the cells of the first visible one as the values they hold.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace veltrasom {

struct FlatWorkbook {
  QStringList sheets;         // every sheet's name, in the workbook's order
  int read = -1;              // the sheet read: the first visible one; -1 when none is
  bool drawingsOnly = false;  // the sheet read holds a chart or drawing and no cell
  // The cells of the sheet read, row 1 first, without the empty rows and
  // cells after the last value.  A number is the value the cell holds (a
  // percentage as its fraction, a date or time as its day number in the
  // workbook's own date system, 1900 or 1904, to every place the workbook
  // keeps), never its display; text is the cell's text; an error value its
  // display.
  QList<QStringList> rows;
};

// Reads a flat OpenDocument spreadsheet; false and a message when the XML
// cannot be read.
bool readFlatWorkbook(const QByteArray& xml, FlatWorkbook* workbook, QString* error);

// The rows as the engine's comma-separated form: a field in double quotes
// (a quote inside doubled) when it holds a comma, a quote or a line break,
// every row as wide as the widest, each ended by a line feed.
QByteArray sheetCsv(const QList<QStringList>& rows);

}  // namespace veltrasom
