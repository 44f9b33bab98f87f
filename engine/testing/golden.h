// Golden runs for tests: a run directory is copied to a fresh folder, the
// engine runs there, and every file of the expected folder is compared
// byte for byte (a unified diff is printed on a mismatch).
//
// Every golden case runs twice, once on one thread and once with the
// deviates drawn on a second thread (MONDRAKE_THREADS=1 and =2), and both
// runs must leave the same expected files: the sample loop has a path for
// each, and which one a plain run takes depends on the machine's cores.
//
// A case folder holds input/ (copied into the run folder) and expected/:
// the files the run must leave, plus ".status" (the exit status),
// optionally ".stdout" / ".stderr" (the console) and ".absent" (names, one
// per line, of files the run must not leave).  With MONDRAKE_UPDATE_GOLDEN=1
// in the environment the expected files are rewritten from the run.
#pragma once

#include <filesystem>
#include <string>

namespace mondrake::testing {

// Folder of a test case below the source tree.
std::filesystem::path source_path(const std::string& relative);

struct RunOutcome {
  int status = -1;
  std::string out, err;
  std::filesystem::path dir;  // the run folder
};

// The engine's threads: as its environment and the cores decide, or pinned
// to one thread or to two through MONDRAKE_THREADS.
enum class Threads { as_machine, one, two };

// Runs the engine binary in a fresh copy of `input`.
RunOutcome run_in_copy(const std::filesystem::path& input, Threads threads = Threads::as_machine);
// Runs the engine binary in `dir` itself.
RunOutcome run_in(const std::filesystem::path& dir, Threads threads = Threads::as_machine);

std::string read_file(const std::filesystem::path& p);

// Runs a golden case on one thread and on two, and reports every
// difference of either run as a test failure.  The run's input is
// case_dir/input unless another folder is given.  When the expected files
// are rewritten, the one-thread run writes them and the two-thread run is
// compared with them.
void check_golden(const std::filesystem::path& case_dir);
void check_golden(const std::filesystem::path& case_dir, const std::filesystem::path& input);

}  // namespace mondrake::testing
