// Templates of the five input workbooks: the rows and columns that the
// engine reads, labelled, with a small runnable example (two metrics and
// the index they form) and a second sheet, "Guide", that explains every
// row and column.  docs/input-workbooks.md tells the same at length, and
// docs/user-guide.md how to fill them in.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/basics/file_roles.h"

namespace veltrasom {

// The user guide where the package installs it (packaging.cmake): the
// templates' Guide sheet points the user to it.
inline constexpr char kInstalledUserGuide[] = "/usr/share/doc/mondrake/user-guide.html";

struct InputTemplate {
  Role role;
  const char* fileName;  // "metric-specification.xlsx"
};
// The five templates, in the order of the inputs.
extern const InputTemplate kInputTemplates[5];

// A cell of a template's first sheet: row and column from 0, a number or
// a text.
struct TemplateCell {
  int row = 0, column = 0;
  bool number = false;
  double value = 0;
  QString text;
};

// The first sheet of the template of `role`: its fixed rows with their
// labels and the example's rows.
QList<TemplateCell> templateCells(Role role);
// The first row of data (from 0) below the fixed rows: the metric rows of
// the metric specification (row 21 of the sheet), the metric rows of the
// observed values and E0/E1 workbooks (row 2), the correlation pairs
// (row 2).
int templateFirstDataRow(Role role);

// Writes the five templates into `dir` (made when missing).  An existing
// workbook is never replaced: that is an error, and nothing is written.
// The written files are listed in `written`.
bool writeInputTemplates(const QString& dir, QStringList* written, QString* error);

}  // namespace veltrasom
