// One analysis in stages that every way of running one takes, in this
// order, and that none re-sequences:
//
//   admit    the names, every output claimed by the one guard, what can be
//            checked without converting (the results workbook's format,
//            that each output's folder takes files), and the run lock;
//   prepare  the input workbooks converted, every cell checked, the pairs
//            of samples matched (prepareInputs);
//   execute  the engine, whole or in pieces (RunController);
//   finish   the results workbook, the tidy and change tables (afterRun).
//
// The batch mode, --prepare, --merge and the window's run, tidy table and
// comparison all reach the stages through the functions here.
#pragma once

#include <QList>
#include <QLockFile>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "frontend/basics/interrupts.h"
#include "frontend/basics/run_names.h"
#include "frontend/results/results_change.h"
#include "frontend/workbooks/converted_inputs.h"
#include "frontend/workbooks/office.h"

namespace veltrasom {

enum class Stage { Admit, Prepare, Execute, Finish };

// Why an analysis did not reach its end, in one shape for every stage.
struct Failure {
  Stage stage = Stage::Admit;
  QString message;      // for the user: what failed, and why
  QStringList details;  // further lines: the engine's report, the log's end
  QStringList paths;    // the files the user may look at
};

// What one command, or one press of a button, asks of an analysis.  Every
// path is absolute.
struct AnalysisRequest {
  RunNames names;
  QString engine;               // the engine program; empty where none is needed
  bool runsEngine = true;       // false for --prepare, --merge and the window's File menu
  bool writesWorkbook = false;  // without the engine: the results workbook is written
  QString tidy;                 // the tidy table to write; empty: none
  QString pairs;                // the pairs workbook to compare; empty: none
  QString prepareFolder;        // --prepare: the folder of the pieces
  QString mergeFolder;          // --merge: the folder of the pieces
  // The inputs the prepared analysis was made from (its manifest's): a
  // merge must not write over them either.
  QStringList preparedInputs;
};

// The working directory's run lock, held from admission to the end of the
// analysis; its file is removed at an interruption and when this goes.
class Admission {
 public:
  Admission();
  ~Admission();
  Admission(const Admission&) = delete;
  Admission& operator=(const Admission&) = delete;

  bool held() const { return lock_ != nullptr; }
  void release();

 private:
  friend std::optional<Failure> admit(const AnalysisRequest&, Admission*);
  std::unique_ptr<QLockFile> lock_;
  RemovedOnInterrupt lockFile_;
};

// Everything about `request` that would refuse it before any conversion,
// looked at but nothing changed: empty when it may go on.
QString admissionProblem(const AnalysisRequest& request);

// admissionProblem, then the run lock into `admission`.
std::optional<Failure> admit(const AnalysisRequest& request, Admission* admission);

// The formats a results workbook may take, by its name's extension.
bool isResultsWorkbookName(const QString& path);

// The inputs of an analysis, converted and checked, ready for the engine.
struct PreparedInputs {
  ConvertedInputs inputs;  // where the rows of the converted files lie
  int samples = 0;         // as the engine will count them
  int indices = -1;        // the metric specification's index rows
  QStringList warnings;    // cells that run, but perhaps not as meant
};

// The checks of converted inputs, the same for every path: every cell,
// then the pairs (matched to the observed samples, in place).  On a
// failure the converted files are removed.
std::optional<Failure> checkPreparedInputs(const RunNames& names, QList<SamplePair>* pairs,
                                           const QString& pairsName, PreparedInputs* prepared);

// The pairs workbook read (converted first when it is no .csv): its pairs,
// not yet matched.  `notes` gets what the conversion says.
std::optional<Failure> readPairsWorkbook(const QString& path, const Office& office,
                                         QList<SamplePair>* pairs, QStringList* notes);

}  // namespace veltrasom
