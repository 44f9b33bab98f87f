/*
 * Runs the engine binary as a child process in a temporary copy of a case's input, then compares
 * its exit status, console output and the files it left with the case's expected folder.
 * check_golden repeats check_run for each count in kThreadCounts. check_run gets its run from
 * run_in_copy, whose run_in goes through std::system with the console redirected into the run
 * folder. compare reports each mismatch as a gtest failure with a unified diff from the system
 * diff tool. In update mode only the first count rewrites the expected files, and the later counts
 * are compared against them.
 */
#include "engine/testing/golden.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef MONDRAKE_BINARY
#error "MONDRAKE_BINARY must name the engine binary"
#endif

namespace fs = std::filesystem;

namespace mondrake::testing {

fs::path source_path(const std::string& relative) {
  const char* root = std::getenv("MONDRAKE_SOURCE_DIR");
  // MONDRAKE_SOURCE_DIR in the environment takes precedence over the root compiled into the test.
  return fs::path(root ? root : MONDRAKE_SOURCE_DIR) / relative;
}

std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  // A file that cannot be opened gives an empty string, so a missing expected file compares as
  // empty text.
  return s.str();
}

namespace {

void write_file(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

std::string unified_diff(const std::string& expected, const std::string& actual,
                         const fs::path& scratch) {
  write_file(scratch / ".diff-expected", expected);
  write_file(scratch / ".diff-actual", actual);
  std::string cmd = "diff -u --label expected --label actual '" +
                    (scratch / ".diff-expected").string() + "' '" +
                    (scratch / ".diff-actual").string() + "' | head -c 20000";
  std::string diff;
  if (FILE* p = popen(cmd.c_str(), "r")) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) diff.append(buf, n);
    pclose(p);
  }
  fs::remove(scratch / ".diff-expected");
  fs::remove(scratch / ".diff-actual");
  return diff;
}

void compare(const fs::path& expected_file, const std::string& actual, const fs::path& scratch,
             bool update) {
  if (update) return write_file(expected_file, actual);
  std::string expected = read_file(expected_file);
  if (expected != actual) {
    ADD_FAILURE() << expected_file.filename() << " differs:\n"
                  << unified_diff(expected, actual, scratch);
  }
}

}  // namespace

RunOutcome run_in_copy(const fs::path& input, int threads) {
  char tmpl[] = "/tmp/mondrake-run-XXXXXX";
  // mkdtemp rewrites the XXXXXX in tmpl in place, and the returned name is that of the new, empty
  // folder.
  const fs::path dir = mkdtemp(tmpl);
  fs::copy(input, dir, fs::copy_options::recursive);
  return run_in(dir, threads);
}

RunOutcome run_in(const fs::path& dir, int threads) {
  RunOutcome r;
  r.dir = dir;
  // With threads 3 the command gets the prefix "MONDRAKE_THREADS=3 ". With 0 it gets no prefix,
  // leaving the engine to its own environment and cores.
  const std::string setting =
      threads > 0 ? "MONDRAKE_THREADS=" + std::to_string(threads) + " " : std::string();
  std::string cmd = "cd '" + r.dir.string() + "' && " + setting +
                    "'" MONDRAKE_BINARY "' > .console-out 2> .console-err";
  int raw = std::system(cmd.c_str());
  // A child that did not exit normally, for example one killed by a signal, records status -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = read_file(r.dir / ".console-out");
  r.err = read_file(r.dir / ".console-err");
  fs::remove(r.dir / ".console-out");
  // The console captures are deleted so that the later scan of the run folder does not take them
  // for files the run left.
  fs::remove(r.dir / ".console-err");
  return r;
}

void check_golden(const fs::path& case_dir) { check_golden(case_dir, case_dir / "input"); }

namespace {

void check_run(const fs::path& case_dir, const fs::path& input, int threads, bool update) {
  const fs::path expected = case_dir / "expected";
  RunOutcome r = run_in_copy(input, threads);
  if (update) fs::create_directories(expected);

  compare(expected / ".status", std::to_string(r.status) + "\n", r.dir, update);
  // Outside update mode, .stdout and .stderr are checked only when the case has them.
  if (update || fs::exists(expected / ".stdout"))
    compare(expected / ".stdout", r.out, r.dir, update);
  if (update || fs::exists(expected / ".stderr"))
    compare(expected / ".stderr", r.err, r.dir, update);

  if (update) {
    // Keep every file the run left that was not an input left unchanged.
    for (const auto& e : fs::directory_iterator(r.dir)) {
      fs::path in = input / e.path().filename();
      std::string text = read_file(e.path());
      // Only new or changed files become expected files. An input copied through unchanged is not
      // stored.
      if (fs::exists(in) && read_file(in) == text) continue;
      write_file(expected / e.path().filename(), text);
    }
    std::string gone;
    for (const auto& e : fs::directory_iterator(input)) {
      // Inputs the run deleted are listed by name in .absent. When none are gone, a stale .absent
      // is removed.
      if (!fs::exists(r.dir / e.path().filename())) gone += e.path().filename().string() + "\n";
    }
    if (gone.empty())
      fs::remove(expected / ".absent");
    else
      write_file(expected / ".absent", gone);
  } else {
    for (const auto& e : fs::directory_iterator(expected)) {
      std::string name = e.path().filename().string();
      // Dot names are bookkeeping files that were already checked above, not files the run must
      // leave.
      if (name[0] == '.') continue;
      fs::path actual = r.dir / name;
      if (!fs::exists(actual)) {
        ADD_FAILURE() << name << " was not written";
        continue;
      }
      compare(e.path(), read_file(actual), r.dir, false);
    }
    std::istringstream absent(fs::exists(expected / ".absent") ? read_file(expected / ".absent")
                                                               : "");
    for (std::string name; std::getline(absent, name);) {
      if (!name.empty()) {
        EXPECT_FALSE(fs::exists(r.dir / name)) << name << " should be gone";
      }
    }
  }
  // Once the test has failed, the run folders stay for a look.
  if (!::testing::Test::HasFailure()) fs::remove_all(r.dir);
}

}  // namespace

void check_golden(const fs::path& case_dir, const fs::path& input) {
  const bool update = std::getenv("MONDRAKE_UPDATE_GOLDEN") != nullptr;
  for (const int threads : kThreadCounts) {
    SCOPED_TRACE(case_dir.string() + " on " + std::to_string(threads) + " threads");
    // Rewriting only on the first count makes every other count compare against what the
    // one-thread run wrote.
    check_run(case_dir, input, threads, update && threads == kThreadCounts[0]);
  }
}

}  // namespace mondrake::testing
