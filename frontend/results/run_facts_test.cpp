// What the results workbook says of its run: the log's settings, the
// input workbooks' SHA-256, the time as shown, and the names kept beside
// the results.
#include "frontend/results/run_facts.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimeZone>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// The head of an engine's log as it writes it, with `seedLines` after the
// number of simulations.
QByteArray engineLog(const char* seedLines) {
  // The seed lines go between the number of simulations and the multi-metric heading, so logFacts
  // meets the simulations first and still has a line after the seed line for its look at the
  // clock's seed.
  return QByteArray(
             "\n\n Program VELTRASOM :\n\n\n                    Release 1.2 : November 2011\n\n"
             "Name of Output file :\n     river-results.xlsx\n\n"
             " Number of simulations required = 10000\n\n") +
         seedLines +
         "\n Multi-metric rule types for top level (rows)\n"
         " Sample    1 : Site 1                                   : Overall class : good \n";
}

// Traced cases: for "the clock's seed" the seed line gives -1 as both seedAsked and seed, and the
// next line replaces seed with 1050. In the piece cases the seed and the "Piece 1 of N" heading
// come before the first engine log, and reading stops once simulations and the seed are known, so
// the later pieces' seeds (20771, 99) are never read. An asked number of 0 is kept as 0
// simulations, because only a positive count is taken.
TEST(LogFacts, SeedSimulationsAndPieces) {
  // seed and seedAsked are optional so the cases without a seed can expect nullopt.
  struct Case {
    const char* name;
    QByteArray log;  // empty: no log at all
    int simulations;
    std::optional<qint32> seed, seedAsked;
    int pieces;
  } cases[] = {
      {"the seed asked for", engineLog(" Integer random number seed =    4711\n"), 10000, 4711,
       4711, 0},
      {"a seed of 0", engineLog(" Integer random number seed =       0\n"), 10000, 0, 0, 0},
      {"the clock's seed",
       engineLog(" Integer random number seed =      -1\n"
                 " (Clock-based random number seed =    1050 )\n   \n"),
       10000, 1050, -1, 0},
      // An analysis in pieces: the clock's seed first, then each piece's
      // log after its heading; the first piece keeps the analysis's seed.
      {"pieces, the clock's seed",
       " Integer random number seed =      -1\n (Clock-based random number seed =    1050 )\n"
       "Piece 1 of 3: samples 1 to 100, random number seed 1050\n" +
           engineLog(" Integer random number seed =    1050\n") +
           "Piece 2 of 3: samples 101 to 200, random number seed 20771\n" +
           engineLog(" Integer random number seed =   20771\n"),
       10000, 1050, -1, 3},
      {"pieces, a seed asked for",
       "Piece 1 of 2: samples 1 to 300, random number seed 4711\n" +
           engineLog(" Integer random number seed =    4711\n") +
           "Piece 2 of 2: samples 301 to 600, random number seed 99\n" +
           engineLog(" Integer random number seed =      99\n"),
       10000, 4711, 4711, 2},
      {"a log that stops before the seed",
       "\n Program VELTRASOM :\n Number of simulations required = 500\n", 500, std::nullopt,
       std::nullopt, 0},
      {"no simulations asked for",
       engineLog(" Integer random number seed =      12\n").replace("= 10000", "=     0"), 0, 12,
       12, 0},
      {"no log", QByteArray(), 0, std::nullopt, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir tmp;
    const QString log = QDir(tmp.path()).filePath(QStringLiteral("run.log"));
    // With no bytes the file is never made, so logFacts fails to open it and returns its defaults
    // instead of reading an empty file.
    if (!c.log.isEmpty()) test::writeFile(log, c.log);
    const LogFacts facts = logFacts(log);
    EXPECT_EQ(facts.simulations, c.simulations);
    EXPECT_EQ(facts.seed, c.seed);
    EXPECT_EQ(facts.seedAsked, c.seedAsked);
    EXPECT_EQ(facts.pieces, c.pieces);
  }
}

// The -03:30 case is an offset of -12600 s: runTimeText takes the absolute value, 12600 / 60 = 210
// minutes, shown as 03:30 and signed '-'.
TEST(RunTimeText, TheLocalTimeWithItsOffset) {
  const QDate day(2026, 12, 13);
  const QTime time(16, 50, 7);
  struct Case {
    QDateTime time;
    const char* text;
  } cases[] = {
      {QDateTime(day, time, QTimeZone(3600)), "2026-12-13 16:50:07 +01:00"},
      {QDateTime(day, time, QTimeZone(-(3 * 3600 + 1800))), "2026-12-13 16:50:07 -03:30"},
      {QDateTime(day, time, QTimeZone::utc()), "2026-12-13 16:50:07 +00:00"},
      {QDateTime(), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(runTimeText(c.time), QString::fromLatin1(c.text));
}

// "large" is 1 MiB plus 3 bytes, so fileSha256's loop reads two blocks, and its result must equal
// a hash of the whole bytes in one go.
TEST(FileSha256, TheFilesBytesOrNothing) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  test::writeFile(dir.filePath(QStringLiteral("abc")), "abc");
  test::writeFile(dir.filePath(QStringLiteral("empty")), "");
  // Beyond one block of the reading.
  test::writeFile(dir.filePath(QStringLiteral("large")), QByteArray((1 << 20) + 3, 'a'));
  EXPECT_EQ(fileSha256(dir.filePath(QStringLiteral("abc"))),
            QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
  EXPECT_EQ(fileSha256(dir.filePath(QStringLiteral("empty"))),
            QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
  EXPECT_EQ(fileSha256(dir.filePath(QStringLiteral("large"))),
            QString::fromLatin1(
                QCryptographicHash::hash(QByteArray((1 << 20) + 3, 'a'), QCryptographicHash::Sha256)
                    .toHex()));
  EXPECT_EQ(fileSha256(dir.filePath(QStringLiteral("missing"))), QString());
  // A folder is expected to give an empty result too, the same as a missing file.
  EXPECT_EQ(fileSha256(tmp.path()), QString());
}

// The user's names, relative ones taken in the working directory; a
// workbook gone since has no SHA-256; the run ended when its log was last
// written.
TEST(RunFacts, FromTheNamesAndTheLog) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  dir.mkpath(QStringLiteral("elsewhere"));
  RunNames names;
  // Relative names below are resolved in this folder, while obs is already absolute and is kept as
  // it is.
  names.dir = tmp.path();
  names.metspec = QStringLiteral("m.xlsx");
  names.obs = dir.filePath(QStringLiteral("elsewhere/o.ods"));
  names.ezero = QStringLiteral("e0.xlsx");
  // gone.xlsx is never written: it is still listed, but with an empty SHA-256.
  names.eone = QStringLiteral("gone.xlsx");
  names.corr = QStringLiteral("c.xlsx");
  names.out = QStringLiteral("results.xlsx");
  names.log = QStringLiteral("run.log");
  // Every existing workbook holds "abc", so all of them expect the same hash, the constant `abc`
  // below.
  for (const char* f : {"m.xlsx", "elsewhere/o.ods", "e0.xlsx", "c.xlsx"})
    test::writeFile(dir.filePath(QString::fromLatin1(f)), "abc");
  const QString log = dir.filePath(QStringLiteral("run.log"));
  test::writeFile(log, engineLog(" Integer random number seed =    4711\n"));
  // The log's modification time is set to a known instant, so `ended`, which runFacts takes from
  // that time, can be compared exactly.
  const QDateTime ended(QDate(2026, 12, 13), QTime(16, 50, 7), QTimeZone::utc());
  {
    // The inner scope closes the file before runFacts reads the log and its time.
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(ended, QFileDevice::FileModificationTime));
  }

  const RunFacts facts = runFacts(names, log);
  const QString abc =
      QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // The expected order is the order of kInputs. Each role is given as roleNoun's wording, and
  // every path is absolute and cleaned.
  const QList<InputFile> inputs = {
      {QStringLiteral("metric specification workbook"), dir.filePath(QStringLiteral("m.xlsx")),
       abc},
      {QStringLiteral("observed metric values workbook"),
       dir.filePath(QStringLiteral("elsewhere/o.ods")), abc},
      {QStringLiteral("E0 (EZERO) workbook"), dir.filePath(QStringLiteral("e0.xlsx")), abc},
      {QStringLiteral("E1 (EONE) workbook"), dir.filePath(QStringLiteral("gone.xlsx")), QString()},
      {QStringLiteral("sampling correlation workbook"), dir.filePath(QStringLiteral("c.xlsx")),
       abc},
  };
  EXPECT_EQ(facts.inputs, inputs);
  EXPECT_EQ(facts.version, QStringLiteral(VELTRASOM_VERSION));
  EXPECT_EQ(facts.seed, 4711);
  EXPECT_EQ(facts.seedAsked, 4711);
  EXPECT_EQ(facts.simulations, 10000);
  EXPECT_EQ(facts.pieces, 0);
  EXPECT_EQ(facts.ended, ended);
  EXPECT_EQ(facts.workingDirectory, QDir::cleanPath(tmp.path()));
  // tmp.path() is absolute, so the cleaned absolute log path comes back as the same text as `log`.
  EXPECT_EQ(facts.logFile, log);
  // Left for the caller.
  EXPECT_FALSE(facts.samplesInRows.has_value());
  EXPECT_TRUE(facts.engine.isEmpty());
  EXPECT_EQ(facts.jobs, 0);
}

// With empty names and no log, nothing is resolved and `ended` falls back to the current time.
TEST(RunFacts, WithoutNamesOrLog) {
  // `before` is taken a second early, so the check needs only that `ended` is not earlier than the
  // call.
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const RunFacts facts = runFacts(RunNames{}, QString());
  EXPECT_TRUE(facts.inputs.isEmpty());
  EXPECT_TRUE(facts.workingDirectory.isEmpty());
  EXPECT_TRUE(facts.logFile.isEmpty());
  EXPECT_FALSE(facts.seed.has_value());
  EXPECT_EQ(facts.simulations, 0);
  // Without a log, the run ended now.
  EXPECT_GE(facts.ended, before);
}

// The control file kept beside the results names the run's workbooks; its
// folder is the working directory, whatever its first line says.
TEST(NamesBesideResults, TheControlFileInTheResultsFolder) {
  QTemporaryDir tmp;
  const QDir dir(tmp.path());
  const QString results = dir.filePath(QStringLiteral("VELTRASOM_OUT.csv"));
  RunNames names;
  // No control file exists yet, so the call fails.
  EXPECT_FALSE(namesBesideResults(results, &names));
  // The first line is ".", but the expected dir is the results' folder, cleaned.
  test::writeFile(dir.filePath(QStringLiteral("VELTRASOM.INP")),
                  ".\nm.xlsx\no.ods\ne0.xlsx\ne1.ods\n/data/c.xlsx\nr.xlsx\nrun.log\n");
  ASSERT_TRUE(namesBesideResults(results, &names));
  EXPECT_EQ(names.dir, QDir::cleanPath(tmp.path()));
  EXPECT_EQ(names.metspec, QStringLiteral("m.xlsx"));
  // Names are kept as written: an absolute one stays absolute, and relative ones are not resolved
  // here.
  EXPECT_EQ(names.corr, QStringLiteral("/data/c.xlsx"));
  EXPECT_EQ(names.log, QStringLiteral("run.log"));
}

}  // namespace
}  // namespace veltrasom
