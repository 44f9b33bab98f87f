// The results as tidy comma-separated tables: one row per sample and
// reported level, with named columns, for R, pandas and the like.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include "frontend/results_summary.h"
#include "frontend/results_table.h"

namespace veltrasom {

// One field as RFC 4180 writes it: in double quotes (a quote inside
// doubled) when it holds a comma, a quote, a line break, or blanks at
// either end; as it is otherwise.
QString csvField(const QString& field);
// The fields of one record joined by commas, ended by CR LF.
QString csvRecord(const QStringList& fields);

// "overall", "group", "metric" or "index".
QString levelKindName(const ResultsLevel& level);

// The header of the tidy results table.
QStringList tidyHeader();
// Its rows: for every sample (in the results' order) and every reported
// level (overall, groups, metrics, indices, in the results' order) the
// fields under tidyHeader().  Numbers are the results file's own texts;
// a missing value (-9) or a field too narrow for its number (asterisks)
// is an empty field.  The sums are those of the Summary sheet.
QList<QStringList> tidyRows(const ResultsTable& table, const ResultsLayout& layout);

// Writes a header and rows as a UTF-8 comma-separated file, replacing an
// earlier one only once the new one is complete.  False and a message on
// failure.
bool writeCsvTable(const QString& path, const QStringList& header, const QList<QStringList>& rows,
                   QString* error);

// The tidy results table of a results table.
bool writeTidyResults(const ResultsTable& table, const QString& path, QString* error);

}  // namespace veltrasom
