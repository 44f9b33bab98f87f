/*
 * Fills the table of the seven file roles, one entry per Role in the enum's order, so a role's
 * value is its index. Each entry joins the window's row and dialog, the batch option, the engine's
 * converted file name and the control-file line. The five inputs share one set of dialog filters.
 * fileRole looks entries up, and FileRole::filters splits an entry's filters for a dialog.
 */
#include "frontend/basics/file_roles.h"

#include "engine/core/run_files.h"

namespace veltrasom {

namespace {

// The first filter shows every kind of workbook the row takes.
constexpr const char* kWorkbookFilters =
    "Workbooks (*.xlsx *.xls *.ods *.csv);;EXCEL (*.xls*);;Comma-separated (*.csv);;OpenDocument "
    "(*.ods);;All "
    "files (*)";
// The results row offers no comma-separated choice, and its first filter leaves out .csv too.
constexpr const char* kResultsFilters =
    "Workbooks (*.xlsx *.ods *.xls);;EXCEL (*.xls*);;OpenDocument (*.ods);;All files (*)";
// Only the log row uses this set; its first filter matches .Log names.
constexpr const char* kLogFilters = "VELTRASOM LOG File (*.Log);;All files (*)";

}  // namespace

// Line 1 of the control file is the working directory; the files follow in
// this order.
const FileRole kFileRoles[kRoleCount] = {
    {Role::Metspec, "metspec",
     "Metric Specification File:", "Select the Metric Specification File:", kWorkbookFilters, "csv",
     false, mondrake::kMetspecFile, "The metric specification workbook.",
     "metric specification workbook", "VELTRASOM_TestMetricsSpec11.xls", mondrake::kControlMetspecLine},
    {Role::Obs, "obs", "Observed Metric values File:", "Select the Observed Metric values File:",
     kWorkbookFilters, "", false, mondrake::kObsFile, "The observed metric values workbook.",
     "observed metric values workbook", "VELTRASOM_TestObs11.xls", mondrake::kControlObsLine},
    {Role::EZero, "ezero", "Metric standardisation EZERO (E0) File:",
     "Select the Metric standardisation Expected minimum File", kWorkbookFilters, "", false,
     mondrake::kEzeroFile, "The E0 (EZERO) workbook.", "E0 (EZERO) workbook",
     "VELTRASOM_TestEZero11.xls", mondrake::kControlEzeroLine},
    {Role::EOne, "eone", "Metric standardisation EONE (E1) File:",
     "Select the Metric standardisation Expected Maximum File:", kWorkbookFilters, "", false,
     mondrake::kEoneFile, "The E1 (EONE) workbook.", "E1 (EONE) workbook",
     "VELTRASOM_TestEOne11.xls", mondrake::kControlEoneLine},
    {Role::Corr, "corr", "Metric sampling Correlation File:",
     "Select the Metric sampling Correlation File:", kWorkbookFilters, "", false,
     mondrake::kCorrFile, "The sampling correlation workbook.", "sampling correlation workbook",
     "VELTRASOM_TestCorr11.xls", mondrake::kControlCorrLine},
    {Role::Out, "out", "Results output File:", "Select the File to hold the Results Output:",
     kResultsFilters, "", true, nullptr, "The results workbook (.xlsx, .ods or .xls).",
     "results workbook", "VELTRASOM_TestOut11.xls", mondrake::kControlResultsLine},
    {Role::Log, "log", "Log output File:", "Select the Log output File:", kLogFilters, "", true,
     nullptr, "The log file.", "log file", "VELTRASOM.LOG", mondrake::kControlLogLine},
};

// Indexes by the enum's value, so it holds only while kFileRoles lists its entries in the order of
// Role; Role::Log, value 6, gives the last entry.
const FileRole& fileRole(Role role) { return kFileRoles[static_cast<int>(role)]; }

QStringList FileRole::filters() const {
  // The log filters split into "VELTRASOM LOG File (*.Log)" and "All files (*)", the first being
  // the one shown.
  return QString::fromLatin1(dialogFilters).split(QStringLiteral(";;"));
}

}  // namespace veltrasom
