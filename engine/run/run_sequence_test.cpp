/*
 * Tests that the engine's run stages behave as a whole run in a scratch folder, mostly on a copy
 * of the normal-end inputs with one file edited or removed. Each case checks the exit status, the
 * exact console report, the marker file's digit and which logs, results and inputs are left
 * behind. Two cases compare a whole run with stored golden output.
 */
#include "engine/run/run_sequence.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/testing/golden.h"

namespace fs = std::filesystem;

namespace mondrake {
namespace {

using testing::check_golden;
using testing::read_file;
using testing::run_in_copy;
using testing::source_path;

const fs::path kNormal = source_path("engine/run/testdata/normal-end");

// A copy of the normal run's input, changed by `edit`, run in a fresh folder.
template <class Edit>
testing::RunOutcome run_edited(Edit edit) {
  char tmpl[] = "/tmp/mondrake-case-XXXXXX";
  // mkdtemp fills in the XXXXXX in tmpl itself, so the template must be a writable array and not a
  // string literal.
  fs::path dir = mkdtemp(tmpl);
  fs::copy(kNormal / "input", dir, fs::copy_options::recursive);
  edit(dir);
  // The edited folder is removed right after this; each test reads r.dir and removes that folder
  // itself.
  testing::RunOutcome r = run_in_copy(dir);
  fs::remove_all(dir);
  return r;
}

void write(const fs::path& p, const std::string& text) {
  std::ofstream(p, std::ios::binary) << text;
}

TEST(RunSequence, NormalEndGolden) { check_golden(kNormal); }

TEST(RunSequence, ControlFileOfSevenLinesIsARunFailureBeforeTheLog) {
  auto r =
      run_edited([](const fs::path& d) { write(d / "VELTRASOM.INP", "a\nb\nc\nd\ne\nf\ng\n"); });
  EXPECT_EQ(r.status, 2);
  // The control file needs 8 lines, so reading the eighth fails and k - 1 = 7 is reported. The log
  // is only opened after the control file is read, so it never appears.
  EXPECT_EQ(r.err, "mondrake: control file VELTRASOM.INP has 7 lines; it needs 8\r\n");
  EXPECT_EQ(read_file(r.dir / "VELTRASOM.ERR"), "1\r\n");
  EXPECT_FALSE(fs::exists(r.dir / "run.log"));
  // end_run is never reached, so the input files are not deleted.
  EXPECT_TRUE(fs::exists(r.dir / "VELTRASOM_OBS.csv"));
  fs::remove_all(r.dir);
}

TEST(RunSequence, MissingControlFile) {
  auto r = run_edited([](const fs::path& d) {
    fs::remove(d / "VELTRASOM.INP");
    // write_marker("1") is the first stage, so the stale 0 is replaced before the control file is
    // even looked for.
    write(d / "VELTRASOM.ERR", "0\r\n");  // a stale marker is overwritten first
  });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mondrake: cannot open input file VELTRASOM.INP: No such file or directory\r\n");
  EXPECT_EQ(read_file(r.dir / "VELTRASOM.ERR"), "1\r\n");
  fs::remove_all(r.dir);
}

// The inputs open in kInputRoles order (metspec, obs, E0, E1, correlations), and each heading is
// echoed before its open, so the E1 heading is the last one logged.
TEST(RunSequence, MissingInputFileIsReportedOnTheConsoleAndInTheLog) {
  auto r = run_edited([](const fs::path& d) { fs::remove(d / "VELTRASOM_EONE.csv"); });
  const std::string report =
      "mondrake: cannot open input file VELTRASOM_EONE.csv: No such file or directory\r\n";
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, report);
  EXPECT_EQ(read_file(r.dir / "VELTRASOM.ERR"), "1\r\n");
  std::string log = read_file(r.dir / "run.log");
  ASSERT_GE(log.size(), report.size() + 2);
  // report_failure writes an empty line and then the report, so the log ends with CRLF followed by
  // the report.
  EXPECT_EQ(log.substr(log.size() - report.size() - 2), "\r\n" + report);
  // The log stops at the E1 file's echo; the files stay for the front end.
  EXPECT_NE(log.find("Name of file with E1 (EONE)"), std::string::npos);
  EXPECT_EQ(log.find("Name of file with sampling Correlation"), std::string::npos);
  EXPECT_TRUE(fs::exists(r.dir / "VELTRASOM_OBS.csv"));
  fs::remove_all(r.dir);
}

TEST(RunSequence, BlankLogNameIsARunFailure) {
  auto r = run_edited(
      [](const fs::path& d) { write(d / "VELTRASOM.INP", "d\n2\n3\n4\n5\n6\n7\n   \n"); });
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "mondrake: line 8 of the control file VELTRASOM.INP names no log file\r\n");
  EXPECT_EQ(read_file(r.dir / "VELTRASOM.ERR"), "1\r\n");
  fs::remove_all(r.dir);
}

TEST(RunSequence, SymbolicLinksAtTheRunsOwnNamesAreReplacedNotFollowed) {
  char outside_tmpl[] = "/tmp/mondrake-outside-XXXXXX";
  const fs::path outside = mkdtemp(outside_tmpl);
  char run_tmpl[] = "/tmp/mondrake-run-XXXXXX";
  const fs::path dir = mkdtemp(run_tmpl);
  fs::copy(kNormal / "input", dir, fs::copy_options::recursive);
  for (const char* name : {"VELTRASOM_OUT.csv", "VELTRASOM.ERR"}) {
    write(outside / name, "someone else's file\n");
    fs::create_symlink(outside / name, dir / name);
  }
  // This link is not at any of the run's own names, so nothing in the run touches it.
  fs::create_symlink(outside / "absent.csv", dir / "dangling");  // left alone
  auto r = testing::run_in(dir);
  EXPECT_EQ(r.status, 0) << r.err;
  for (const char* name : {"VELTRASOM_OUT.csv", "VELTRASOM.ERR"}) {
    EXPECT_EQ(read_file(outside / name), "someone else's file\n") << name;
    EXPECT_FALSE(fs::is_symlink(dir / name)) << name;
  }
  EXPECT_EQ(read_file(dir / "VELTRASOM.ERR"), "0\r\n");
  EXPECT_EQ(read_file(dir / "VELTRASOM_OUT.csv"),
            read_file(kNormal / "expected" / "VELTRASOM_OUT.csv"));
  fs::remove_all(dir);
  fs::remove_all(outside);
}

TEST(RunSequence, ALogThatCannotBeWrittenIsARunFailureNotASuccess) {
  // /dev/full takes the open and refuses every write, as a full disk does.
  auto r = run_edited(
      [](const fs::path& d) { write(d / "VELTRASOM.INP", "d\n2\n3\n4\n5\n6\n7\n/dev/full\n"); });
  EXPECT_EQ(r.status, 2);
  // The write fails while open_log writes its banner. report_failure still tries the log, drops
  // that second failure, and the console keeps the report.
  EXPECT_EQ(r.err, "mondrake: cannot write /dev/full: No space left on device\r\n");
  EXPECT_EQ(read_file(r.dir / "VELTRASOM.ERR"), "1\r\n");
  EXPECT_TRUE(fs::exists(r.dir / "VELTRASOM_OBS.csv"));  // inputs kept for a second try
  fs::remove_all(r.dir);
}

TEST(RunSequence, ControlNamesArePaddedTo200AndLongerNamesKeptWhole) {
  // 3 characters plus 197 blanks makes the 200-character width; the 201-character name is not cut.
  EXPECT_EQ(control_name("abc"), "abc" + std::string(197, ' '));
  EXPECT_EQ(control_name(std::string(200, 'x')), std::string(200, 'x'));
  EXPECT_EQ(control_name(std::string(201, 'x')), std::string(201, 'x'));
  // A name with commas and blanks goes through unchanged, however long.
  std::string long_name = "/data/a, b/" + std::string(250, 'r') + ".xlsx";
  auto r = run_edited([&](const fs::path& d) {
    write(d / "VELTRASOM.INP", "d\n2\n3\n4\n5\n6\n" + long_name + "\nrun.log\n");
  });
  std::string out = read_file(r.dir / "VELTRASOM_OUT.csv");
  // The label is 23 characters and the name 266 (11 + 250 + 5), so 4711 blanks pad the record to
  // 5000.
  EXPECT_NE(out.find("Results Output file : ," + long_name +
                     std::string(5000 - 23 - long_name.size(), ' ') + "\r\n"),
            std::string::npos);
  std::string log = read_file(r.dir / "run.log");
  // The heading echo is 5 blanks and then A(70), which cuts the name to its first 70 characters;
  // end_run's closing lines print it whole after one blank.
  EXPECT_NE(log.find("\r\n     " + long_name.substr(0, 70) + "\r\n"), std::string::npos);
  EXPECT_NE(log.find("\r\n " + long_name + "\r\n"), std::string::npos);
  fs::remove_all(r.dir);
}

}  // namespace
}  // namespace mondrake

namespace mondrake {
namespace {

// The bundled example assessment, run whole: its log, results and console
// are kept as a golden run.
TEST(RunSequence, ExampleAssessmentGolden) {
  testing::check_golden(testing::source_path("engine/run/testdata/example"),
                        testing::source_path("examples/river-invertebrates/engine-inputs"));
}

}  // namespace
}  // namespace mondrake
