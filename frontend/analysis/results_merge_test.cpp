/*
 * Tests the manifest, the checks and the merge on two piece folders built in a temporary
 * directory. SetUp writes each piece's inputs, run marker, a log, and results cut from one whole
 * run's results, then builds the manifest with describePieces, so every test starts from pieces
 * that pass checkPieces. Tests either edit the manifest text and expect parseManifest to refuse it
 * with a given message, or damage a piece's files and expect checkPieces to name that piece; the
 * damage table restores the folders after each case.
 */
#include "frontend/analysis/results_merge.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "frontend/analysis/piece_runner.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// Two prepared pieces of five samples "Site 1" … "Site 5" (3 and 2), run
// to a normal end: their inputs, marker, results in the engine's layout and
// logs echoing their seeds (the second too wide for the log's eight
// columns).
class PreparedPieces : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  PiecesManifest manifest;
  // The seed derived for piece 2 of 2 from 4321, so parseManifest's derivation check accepts the
  // manifest.
  const qint32 seed2 = pieceSeed(4321, 1, 2);

  QString root() const { return tmp.path(); }
  // p counts from 1 here; pieceDir counts from 0.
  QString piece(int p) const { return pieceDir(root(), p - 1); }
  QString file(int p, const char* name) const {
    return QDir(piece(p)).filePath(QString::fromLatin1(name));
  }
  // The prefix checkPieces puts before each message about that piece.
  QString what(int p) const {
    return p == 1 ? QStringLiteral("Samples 1 to 3 (piece 1 of 2, %1)").arg(piece(1))
                  : QStringLiteral("Samples 4 to 5 (piece 2 of 2, %1)").arg(piece(2));
  }

  void SetUp() override {
    // Ranges are {first, count}: {1, 3} is samples 1–3 and {4, 2} is samples 4–5.
    const QList<PieceJob> jobs{{piece(1), {1, 3}, 4321}, {piece(2), {4, 2}, seed2}};
    const QByteArray all = test::engineResults(5, 1);
    QList<QByteArray> lines = all.split('\n');
    lines.removeLast();
    const QByteArray heading = lines.mid(0, 11).join('\n') + '\n';
    for (int p = 1; p <= 2; ++p) {
      QDir().mkpath(piece(p));
      // The observed file's first row names the samples; describePieces fails unless it names 3
      // and 2 of them.
      const QByteArray header = p == 1 ? "Metric,Site 1,Site 2,Site 3\n" : "Metric,Site 4,Site 5\n";
      test::writeFile(file(p, "VELTRASOM.INP"), "control of piece " + QByteArray::number(p));
      test::writeFile(file(p, "VELTRASOM_METSPEC.csv"), "metspec " + QByteArray::number(p));
      test::writeFile(file(p, "VELTRASOM_OBS.csv"), header + "Taxa,1,2,3\n");
      test::writeFile(file(p, "VELTRASOM_EZERO.csv"), "2\nTaxa,0\n");
      // mid(7) drops "Metric,", so piece 1 gets "1,Site 1,Site 2,Site 3\n".
      test::writeFile(file(p, "VELTRASOM_EONE.csv"), "1," + header.mid(7));
      test::writeFile(file(p, "VELTRASOM_CORR.csv"), "Metric 1,Metric 2,Correlation\n");
      // checkPieces reads marker 0 as a normal end.
      test::writeFile(file(p, "VELTRASOM.ERR"), "0\n");
      test::writeFile(file(p, "VELTRASOM_OUT.csv"),
                      heading + (p == 1 ? lines.mid(11, 3) : lines.mid(14, 2)).join('\n') + '\n');
      // Piece 1's echo "    4321" fills the eight columns; piece 2's seed shows as eight stars.
      test::writeFile(file(p, "piece.log"),
                      p == 1 ? "\n Number of simulations required =    20\n\n Integer random "
                               "number seed =    4321\n"
                             : "\n Integer random number seed =********\n");
    }
    QString error;
    ASSERT_TRUE(describePieces(jobs, &manifest, &error)) << error.toStdString();
  }

  // Replaces `from` by `to` in a piece's file.
  void edit(int p, const char* name, const QByteArray& from, const QByteArray& to) {
    QByteArray text = test::readFile(file(p, name));
    // Fails when the text to replace is absent, so no case can pass with its files undamaged.
    ASSERT_TRUE(text.contains(from)) << name << ": " << from.toStdString();
    test::writeFile(file(p, name), text.replace(from, to));
  }
  // The sample row of `site` in a piece's results, with its line end.
  QByteArray row(int p, const QByteArray& site) {
    const QByteArray text = test::readFile(file(p, "VELTRASOM_OUT.csv"));
    // Identifiers are padded with spaces, so a line end, the name and a space find the row; +1
    // skips the '\n'.
    const qsizetype at = text.indexOf('\n' + site + ' ') + 1;
    return text.mid(at, text.indexOf('\n', at) + 1 - at);
  }
};

// The pieces' results are read and written a line at a time: the merged
// file is the whole run's, its file-name rows naming the analysis's
// workbook and log, and the log each piece's after its heading.
TEST_F(PreparedPieces, MergedResultsAreTheWholeRunsFileNamingTheAnalysisFiles) {
  const QString results = QDir(root()).filePath(QStringLiteral("merged.csv"));
  const QString log = QDir(root()).filePath(QStringLiteral("merged.log"));
  QString error;
  ASSERT_TRUE(mergePieces(manifest.jobs, results, log, QStringLiteral("out.xlsx"),
                          QStringLiteral("run.log"), &error))
      << error.toStdString();
  // The expected text is the whole run's results with rows 6 and 7 (indices 5 and 6) naming
  // out.xlsx and run.log, padded the way fileNameRow pads them.
  QList<QByteArray> lines = test::engineResults(5, 1).split('\n');
  const auto named = [](const char* label, const char* name) {
    return (QByteArray(label) + QByteArray(name).leftJustified(200, ' ')).leftJustified(5000, ' ');
  };
  lines[5] = named("Results Output file : ,", "out.xlsx");
  lines[6] = named("Log Output file : ,", "run.log");
  // split kept an empty last element, so joining restores the final line end.
  const QByteArray whole = lines.join('\n');
  EXPECT_EQ(test::readFile(results), whole);
  // Each piece's log already ends in a line end, so nothing is added between them.
  EXPECT_EQ(test::readFile(log), pieceHeading(manifest.jobs[0], 0, 2).toUtf8() + '\n' +
                                     test::readFile(file(1, "piece.log")) +
                                     pieceHeading(manifest.jobs[1], 1, 2).toUtf8() + '\n' +
                                     test::readFile(file(2, "piece.log")));
  // The same from the texts.
  QByteArray merged;
  ASSERT_TRUE(mergeResultsText(
      {test::readFile(file(1, "VELTRASOM_OUT.csv")), test::readFile(file(2, "VELTRASOM_OUT.csv"))},
      manifest.jobs, QStringLiteral("out.xlsx"), QStringLiteral("run.log"), &merged, &error));
  // mergeResultsText gives the same bytes as mergePieces wrote.
  EXPECT_EQ(merged, whole);
}

TEST_F(PreparedPieces, APieceOfTooFewLinesLeavesNoMergedResults) {
  // The second piece's results cut to five lines: too few for its samples.
  const QByteArray text = test::readFile(file(2, "VELTRASOM_OUT.csv"));
  // mid(0, 6) plus a line end gives 6 lines; 6 − 2 samples leaves 4 heading lines, under the 7
  // needed.
  const QList<QByteArray> cut = text.split('\n').mid(0, 6);
  test::writeFile(file(2, "VELTRASOM_OUT.csv"), cut.join('\n') + '\n');
  const QString results = QDir(root()).filePath(QStringLiteral("merged.csv"));
  QString error;
  EXPECT_FALSE(mergePieces(manifest.jobs, results, QDir(root()).filePath(QStringLiteral("m.log")),
                           QStringLiteral("out.xlsx"), QStringLiteral("run.log"), &error));
  EXPECT_EQ(error,
            QStringLiteral("The results of samples 4 to 5 (%1) hold 6 lines, too few for 2 samples")
                .arg(QDir::toNativeSeparators(file(2, "VELTRASOM_OUT.csv"))));
  // The uncommitted save file leaves no results file behind.
  EXPECT_FALSE(QFileInfo::exists(results));
}

TEST_F(PreparedPieces, TheManifestRecordsSamplesSeedsAndDigests) {
  EXPECT_EQ(manifest.names, (QByteArrayList{"Site 1", "Site 2", "Site 3", "Site 4", "Site 5"}));
  ASSERT_EQ(manifest.digests.size(), 2);
  // One digest per input name, in pieceInputNames() order.
  EXPECT_EQ(manifest.digests[0].size(), pieceInputNames().size());
  // sha256 of "control of piece 1"
  EXPECT_EQ(manifest.digests[0][0],
            QCryptographicHash::hash("control of piece 1", QCryptographicHash::Sha256).toHex());
  const QByteArray text = manifestText(manifest);
  EXPECT_TRUE(text.startsWith(
      "veltrasom pieces,2\nsamples,5\npiece,first sample,last sample,random number seed,SHA-256 "
      "of VELTRASOM.INP,SHA-256 of VELTRASOM_METSPEC.csv,SHA-256 of VELTRASOM_OBS.csv,SHA-256 of "
      "VELTRASOM_EZERO.csv,SHA-256 of VELTRASOM_EONE.csv,SHA-256 of "
      "VELTRASOM_CORR.csv\n1,1,3,4321,"))
      << text.toStdString();
  EXPECT_TRUE(text.endsWith("\nsample,name\n1,Site 1\n2,Site 2\n3,Site 3\n4,Site 4\n5,Site 5\n"));

  PiecesManifest read;
  QString error;
  ASSERT_TRUE(parseManifest(text, QStringLiteral("pieces.csv"), root(), &read, &error))
      << error.toStdString();
  // The comparison includes the folders, and it holds because parseManifest rebuilds them from the
  // same root the fixture used.
  EXPECT_EQ(read, manifest);
  EXPECT_TRUE(checkPieces(manifest, &error)) << error.toStdString();

  // The index rows of the metric specification, for the merged tidy table.
  PiecesManifest withIndices = manifest;
  withIndices.indices = 2;
  const QByteArray indexed = manifestText(withIndices);
  EXPECT_TRUE(indexed.startsWith("veltrasom pieces,2\nsamples,5\nindices,2\npiece,"));
  ASSERT_TRUE(parseManifest(indexed, QStringLiteral("pieces.csv"), root(), &read, &error))
      << error.toStdString();
  EXPECT_EQ(read, withIndices);
  QByteArray broken = indexed;
  EXPECT_FALSE(parseManifest(broken.replace("indices,2", "indices,two"),
                             QStringLiteral("pieces.csv"), root(), &read, &error));
  // "indices,two" is the third line of the text (index 2).
  EXPECT_EQ(error, QStringLiteral("pieces.csv line 3 is not the number of indices: indices,two"));

  // The engine removes the converted files at its normal end; the kept
  // copies a second run starts from are checked as they were.
  for (int p = 1; p <= 2; ++p) {
    QDir(piece(p)).mkpath(QStringLiteral("inputs"));
    // mid(1) leaves the control file in place, as the engine's normal end does; the converted
    // files move to inputs/.
    for (const QString& name : pieceInputNames().mid(1)) {
      ASSERT_TRUE(QFile::copy(QDir(piece(p)).filePath(name),
                              QDir(piece(p)).filePath(QStringLiteral("inputs/") + name)));
      ASSERT_TRUE(QFile::remove(QDir(piece(p)).filePath(name)));
    }
  }
  // The missing converted files are skipped, and their kept copies match the digests.
  EXPECT_TRUE(checkPieces(manifest, &error)) << error.toStdString();
}

// An analysis that asked the clock for its seed: the manifest keeps the
// clock's value and the log of the pieces says where the seed came from,
// in the words of one run's log.
TEST_F(PreparedPieces, ASeedFromTheClockIsRecordedAndTheLogSaysSo) {
  PiecesManifest clocked = manifest;
  // manifestText reads clockSeed from the first job only, but parseManifest sets it on every job,
  // so all are set for the comparison.
  for (PieceJob& job : clocked.jobs) job.clockSeed = true;
  const QByteArray text = manifestText(clocked);
  EXPECT_TRUE(text.startsWith("veltrasom pieces,2\nsamples,5\nclock seed,4321\npiece,"))
      << text.toStdString();
  PiecesManifest read;
  QString error;
  ASSERT_TRUE(parseManifest(text, QStringLiteral("pieces.csv"), root(), &read, &error))
      << error.toStdString();
  EXPECT_EQ(read, clocked);
  // The clock value must equal the first piece's seed, 4321.
  EXPECT_FALSE(parseManifest(QByteArray(text).replace("clock seed,4321", "clock seed,4322"),
                             QStringLiteral("pieces.csv"), root(), &read, &error));
  EXPECT_EQ(error,
            QStringLiteral("pieces.csv: the first piece has the random number seed 4321, not the "
                           "clock's 4322"));
  EXPECT_FALSE(parseManifest(QByteArray(text).replace("clock seed,4321", "clock seed,now"),
                             QStringLiteral("pieces.csv"), root(), &read, &error));
  EXPECT_EQ(error, QStringLiteral(
                       "pieces.csv line 3 is not the clock's random number seed: clock seed,now"));

  const QString log = QDir(root()).filePath(QStringLiteral("run.log"));
  // upTo 1 takes both pieces; the first two lines give -1 and the clock's 4321, each in eight
  // columns.
  ASSERT_TRUE(writeAnalysisLog(clocked.jobs, 1, log, &error)) << error.toStdString();
  EXPECT_TRUE(test::readFile(log).startsWith(
      " Integer random number seed =      -1\n (Clock-based random number seed =    4321 )\n"
      "Piece 1 of 2: samples 1 to 3, random number seed 4321\n\n Number of simulations"))
      << test::readFile(log).toStdString();
  // A seed given in the metric specification: the log begins with the first piece.
  ASSERT_TRUE(writeAnalysisLog(manifest.jobs, 1, log, &error)) << error.toStdString();
  EXPECT_TRUE(
      test::readFile(log).startsWith("Piece 1 of 2: samples 1 to 3, random number seed 4321\n"));
}

TEST_F(PreparedPieces, AnEditedManifestIsRefusedSayingWhatDoesNotAgree) {
  const QByteArray text = manifestText(manifest);
  const QList<QByteArray> lines = text.split('\n');
  const QByteArray piece2 = lines[4];
  // The digest of piece 2's third input in pieceInputNames() order, used to cut a digest short.
  const QByteArray digest = manifest.digests[1][2];
  struct Case {
    const char* name;
    std::function<QByteArray(QByteArray)> edit;
    QString message;
  };
  // Traces: deleting piece 2 makes the pieces end at 3; "2,5,5" starts after sample 4; seed 77
  // differs from 4321, so derivation is checked; removing "2,Site 2" puts "3,Site 3" on the eighth
  // line where sample 2 is due; a 60-character digest fails isDigest.
  const Case cases[] = {
      {"the last piece's line deleted", [&](QByteArray t) { return t.replace(piece2 + '\n', ""); },
       QStringLiteral("pieces.csv: the pieces end at sample 3, but the analysis has 5 samples")},
      {"a piece moved", [&](QByteArray t) { return t.replace("\n2,4,5,", "\n2,5,5,"); },
       QStringLiteral("pieces.csv: piece 2 begins at sample 5, not at sample 4")},
      {"a seed changed",
       [&](QByteArray t) { return t.replace(",4,5," + QByteArray::number(seed2), ",4,5,77"); },
       QStringLiteral("pieces.csv: piece 2 has the random number seed 77, not %1 as derived from "
                      "the first piece's 4321")
           .arg(seed2)},
      {"more samples than the pieces hold",
       [&](QByteArray t) { return t.replace("samples,5\n", "samples,6\n"); },
       QStringLiteral("pieces.csv: the pieces end at sample 5, but the analysis has 6 samples")},
      {"a sample's name deleted", [&](QByteArray t) { return t.replace("5,Site 5\n", ""); },
       QStringLiteral("pieces.csv names 4 samples, but the analysis has 5")},
      {"a sample's name out of order", [&](QByteArray t) { return t.replace("2,Site 2\n", ""); },
       QStringLiteral("pieces.csv line 8 is not a sample: 3,Site 3")},
      {"a digest cut short", [&](QByteArray t) { return t.replace(digest, digest.left(60)); },
       QStringLiteral("pieces.csv line 5 is not a piece: %1")
           .arg(QString::fromLatin1(QByteArray(piece2).replace(digest, digest.left(60))))},
      {"the manifest of an earlier version",
       [&](QByteArray) {
         // Without the current title, the text fails on its first line before anything else is
         // read.
         return QByteArray("piece,first sample,last sample,random number seed\n1,1,3,4321\n");
       },
       QStringLiteral("pieces.csv is not a manifest of pieces this veltrasom can check (its first "
                      "line is not \"veltrasom pieces,2\"): prepare the pieces again")},
  };
  // A seed the engine cannot read stays in every piece as it was, for the
  // engine to report: no seed is derived from it.
  PiecesManifest same;
  QString sameError;
  // Both pieces at 4321: no seed differs, so derivation is not checked and the manifest is
  // accepted.
  EXPECT_TRUE(parseManifest(
      QByteArray(text).replace(",4,5," + QByteArray::number(seed2) + ",", ",4,5,4321,"),
      QStringLiteral("pieces.csv"), root(), &same, &sameError))
      << sameError.toStdString();

  for (const Case& c : cases) {
    PiecesManifest read;
    QString error;
    EXPECT_FALSE(parseManifest(c.edit(text), QStringLiteral("pieces.csv"), root(), &read, &error))
        << c.name;
    EXPECT_EQ(error, c.message) << c.name;
  }
}

TEST_F(PreparedPieces, APieceThatIsNotAsPreparedOrDidNotLeaveItsSamplesIsNamed) {
  struct Case {
    const char* name;
    std::function<void()> damage;
    QString message;
  };
  // Expected messages follow checkPieces' order of checks: marker, inputs, result rows, then the
  // log's seed.
  const Case cases[] = {
      {"results cut short",
       [&] {
         const QByteArray text = test::readFile(file(2, "VELTRASOM_OUT.csv"));
         // Dropping 7 bytes removes the final line end.
         test::writeFile(file(2, "VELTRASOM_OUT.csv"), text.left(text.size() - 7));
       },
       what(2) + ": the last line of VELTRASOM_OUT.csv is cut short (it has no line end)"},
      {"a row deleted", [&] { edit(1, "VELTRASOM_OUT.csv", row(1, "Site 2"), ""); },
       what(1) +
           ": VELTRASOM_OUT.csv line 13 should hold sample 2 \"Site 2\" but holds \"Site 3\""},
      {"the last row deleted", [&] { edit(2, "VELTRASOM_OUT.csv", row(2, "Site 5"), ""); },
       what(2) + ": VELTRASOM_OUT.csv holds 1 sample row, not 2"},
      {"a heading row more",
       [&] {
         // Copies the third heading row (index 10) before Site 1. That row starts with a comma, so
         // its identifier is empty and the message shows its first 40 characters.
         edit(1, "VELTRASOM_OUT.csv", row(1, "Site 1"),
              test::readFile(file(1, "VELTRASOM_OUT.csv")).split('\n')[10] + '\n' +
                  row(1, "Site 1"));
       },
       what(1) + ": VELTRASOM_OUT.csv line 12 should hold sample 1 \"Site 1\" but holds "
                 "\",Status,%high,%good,%moderate,%poor,%bad\""},
      {"a row a field short",
       [&] {
         const QByteArray r = row(1, "Site 3");
         edit(1, "VELTRASOM_OUT.csv", r, r.left(r.size() - 2) + '\n');
       },
       what(1) + QStringLiteral(": VELTRASOM_OUT.csv line 14 has %1 fields, not %2")
                     .arg(row(1, "Site 1").count(','))
                     .arg(row(1, "Site 1").count(',') + 1)},
      {"the results of more samples",
       [&] { edit(2, "VELTRASOM_OUT.csv", row(2, "Site 5"), row(2, "Site 5") + row(2, "Site 5")); },
       what(2) + ": VELTRASOM_OUT.csv holds 3 sample rows, not 2"},
      {"a run with another seed", [&] { edit(1, "piece.log", "seed =    4321", "seed =    1234"); },
       what(1) + ": piece.log reports the random number seed 1234, not 4321"},
      {"a run with a seed that fits the log", [&] { edit(2, "piece.log", "********", "   98765"); },
       what(2) +
           QStringLiteral(": piece.log reports the random number seed 98765, not %1").arg(seed2)},
      {"a log without its seed", [&] { test::writeFile(file(1, "piece.log"), "\n"); },
       what(1) + ": piece.log reports no random number seed"},
      {"an input changed", [&] { edit(2, "VELTRASOM_OBS.csv", "Taxa,1", "Taxa,9"); },
       what(2) + ": its input file VELTRASOM_OBS.csv has changed since it was prepared"},
      {"the control file changed", [&] { edit(1, "VELTRASOM.INP", "piece 1", "piece 2"); },
       what(1) + ": its input file VELTRASOM.INP has changed since it was prepared"},
      {"the control file removed", [&] { QFile::remove(file(2, "VELTRASOM.INP")); },
       what(2) + ": its input file VELTRASOM.INP is missing"},
      {"not run", [&] { QFile::remove(file(2, "VELTRASOM.ERR")); },
       what(2) + " have not been run: there is no run marker"},
      {"an abnormal end", [&] { test::writeFile(file(1, "VELTRASOM.ERR"), "1\n"); },
       what(1) + QStringLiteral(" did not end normally: see %1").arg(file(1, "piece.log"))},
      // A Slurm task keeps its console, and why it was cancelled, in slurm.out.
      {"a cancelled task",
       [&] {
         // Marker 1 with a console file: the message points to both the log and that file.
         test::writeFile(file(1, "VELTRASOM.ERR"), "1\n");
         test::writeFile(file(1, "slurm.out"), "slurmstepd: error: *** JOB 9 CANCELLED ***\n");
       },
       what(1) + QStringLiteral(" did not end normally: see %1 and %2")
                     .arg(file(1, "piece.log"), file(1, "slurm.out"))},
      {"a task that did not start the engine",
       [&] {
         // No marker but a console file: the message points to the console file.
         QFile::remove(file(2, "VELTRASOM.ERR"));
         test::writeFile(file(2, "slurm.out"), "exec: mondrake: not found\n");
       },
       what(2) + QStringLiteral(" have not been run: there is no run marker (see %1)")
                     .arg(file(2, "slurm.out"))},
      {"a kept input changed",
       [&] {
         QDir(piece(2)).mkpath(QStringLiteral("inputs"));
         // The kept copy differs from its digest while the converted file itself still matches.
         test::writeFile(file(2, "inputs/VELTRASOM_EONE.csv"), "1,Site 4,Site 6\n");
       },
       what(2) + ": its input file inputs/VELTRASOM_EONE.csv has changed since it was prepared"},
      {"no results", [&] { QFile::remove(file(1, "VELTRASOM_OUT.csv")); },
       what(1) + " left no results file"},
  };
  // Before each case, the plain files of both folders are saved to another temporary directory,
  // and they are put back afterwards.
  for (const Case& c : cases) {
    QTemporaryDir saved;
    for (int p = 1; p <= 2; ++p) {
      QDir().mkpath(pieceDir(saved.path(), p - 1));
      for (const QString& name : QDir(piece(p)).entryList(QDir::Files))
        QFile::copy(QDir(piece(p)).filePath(name),
                    QDir(pieceDir(saved.path(), p - 1)).filePath(name));
    }
    c.damage();
    QString error;
    EXPECT_FALSE(checkPieces(manifest, &error)) << c.name;
    EXPECT_EQ(error, c.message) << c.name;
    // Back to the pieces as they ran.
    for (int p = 1; p <= 2; ++p) {
      // removeRecursively also drops an inputs/ folder a case may have made; only plain files were
      // saved.
      QDir(piece(p)).removeRecursively();
      QDir().mkpath(piece(p));
      for (const QString& name : QDir(pieceDir(saved.path(), p - 1)).entryList(QDir::Files))
        QFile::copy(QDir(pieceDir(saved.path(), p - 1)).filePath(name),
                    QDir(piece(p)).filePath(name));
    }
    // Confirms the restore, so one case's damage cannot reach the next.
    ASSERT_TRUE(checkPieces(manifest, &error)) << c.name << ": " << error.toStdString();
  }
}

}  // namespace
}  // namespace veltrasom
