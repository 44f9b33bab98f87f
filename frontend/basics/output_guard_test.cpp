/*
 * Tests the output guard and the owned-folder functions on a fixture tree made anew in a temporary
 * folder for each test. Each table-driven test builds a fresh guard per case from guard(), which
 * registers two inputs, a run file and an output, and compares the refusal text exactly, or an
 * empty string where the claim is accepted. The deletion and renewal tests run their cases in
 * order on the shared tree and then check that the user's files are untouched. TearDown restores
 * the real case-folding trial after the test that forces it.
 */
#include "frontend/basics/output_guard.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// A folder of a user's: data/ with two workbooks and notes, a link to
// data/, a link to a workbook, an empty folder, a folder holding a file,
// and a folder veltrasom made.
class OutputGuardTest : public ::testing::Test {
 protected:
  // Removed with everything in it when the test ends, so each test starts from the tree that SetUp
  // builds.
  QTemporaryDir tmp;
  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }
  // The path as the messages show it, in the platform's separators.
  QString shown(const QString& name) const { return QDir::toNativeSeparators(file(name)); }

  void SetUp() override {
    QDir root(tmp.path());
    root.mkpath(QStringLiteral("data"));
    root.mkpath(QStringLiteral("work"));
    root.mkpath(QStringLiteral("empty"));
    root.mkpath(QStringLiteral("full"));
    test::writeFile(file(QStringLiteral("data/obs.csv")), "Metric,Site 1\n");
    test::writeFile(file(QStringLiteral("data/metspec.csv")), "x\n");
    test::writeFile(file(QStringLiteral("full/notes.txt")), "the user's notes\n");
    QFile::link(file(QStringLiteral("data")), file(QStringLiteral("linked")));
    QFile::link(file(QStringLiteral("data/obs.csv")), file(QStringLiteral("obs-link.csv")));
    QString error;
    // "made" carries the marker, and piece.csv plays what an earlier run left in it.
    ASSERT_TRUE(makeOwnedFolder(file(QStringLiteral("made")), &error)) << error.toStdString();
    test::writeFile(file(QStringLiteral("made/piece.csv")), "1\n");
  }
  // Restores the real trial and clears the cache, so a forced answer does not leak into later
  // tests.
  void TearDown() override { setCaseFoldingProbe({}); }

  // Every case checks against the same earlier claims: two inputs, one run file in work/, and
  // data/results.xlsx as an output.
  OutputGuard guard() {
    OutputGuard g;
    g.addInput(file(QStringLiteral("data/obs.csv")),
               QStringLiteral("observed metric values workbook"));
    g.addInput(file(QStringLiteral("data/metspec.csv")),
               QStringLiteral("metric specification workbook"));
    // The working directory is passed only for the message text.
    EXPECT_EQ(g.claimRunFile(file(QStringLiteral("work/VELTRASOM_OBS.csv")), file("work")),
              QString());
    EXPECT_EQ(
        g.claimFile(file(QStringLiteral("data/results.xlsx")), QStringLiteral("results workbook")),
        QString());
    return g;
  }
};

TEST_F(OutputGuardTest, FilesThatAreNoOutputAreRefusedByName) {
  struct Case {
    const char* what;
    const char* name;  // the output, relative to the temporary folder
    QString message;   // empty: may be written
  } cases[] = {
      {"a new file", "data/tidy.csv", QString()},
      {"a file beside an input", "data/obs-tidy.csv", QString()},
      {"an input", "data/obs.csv",
       QStringLiteral("The tidy results table %1 is also named as the observed metric values "
                      "workbook: the analysis would overwrite it. Choose another name")
           .arg(shown(QStringLiteral("data/obs.csv")))},
      {"an input through \"..\" and \".\"", "work/../data/./obs.csv",
       QStringLiteral("The tidy results table %1 is also named as the observed metric values "
                      "workbook: the analysis would overwrite it. Choose another name")
           .arg(shown(QStringLiteral("data/obs.csv")))},
      {"an input through a linked folder", "linked/metspec.csv",
       QStringLiteral("The tidy results table %1 is also named as the metric specification "
                      "workbook: the analysis would overwrite it. Choose another name")
           .arg(shown(QStringLiteral("linked/metspec.csv")))},
      {"another output", "data/results.xlsx",
       QStringLiteral("The tidy results table %1 is also named as the results workbook: the "
                      "analysis would overwrite it. Choose another name")
           .arg(shown(QStringLiteral("data/results.xlsx")))},
      {"a run file", "work/VELTRASOM_OBS.csv",
       QStringLiteral("The tidy results table %1 carries the name of a file that the engine "
                      "writes or deletes in the working directory: choose another name")
           .arg(shown(QStringLiteral("work/VELTRASOM_OBS.csv")))},
      {"a symbolic link", "obs-link.csv",
       QStringLiteral("The tidy results table %1 is a symbolic link: name the file itself, not a "
                      "link to it")
           .arg(shown(QStringLiteral("obs-link.csv")))},
      {"a folder", "empty",
       QStringLiteral("The tidy results table %1 is a folder").arg(shown(QStringLiteral("empty")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh guard per case keeps an accepted claim from refusing a later case.
    OutputGuard g = guard();
    EXPECT_EQ(g.claimFile(file(QString::fromLatin1(c.name)), QStringLiteral("tidy results table")),
              c.message);
  }
}

TEST_F(OutputGuardTest, AFileInAFolderThatVeltrasomEmptiesIsRefused) {
  OutputGuard g = guard();
  // Accepted because "made" carries the marker, though it holds piece.csv.
  ASSERT_EQ(g.claimFolder(file(QStringLiteral("made")), QStringLiteral("folder of the pieces")),
            QString());
  EXPECT_EQ(
      g.claimFile(file(QStringLiteral("made/tidy.csv")), QStringLiteral("tidy results table")),
      QStringLiteral("The tidy results table %1 lies in the folder of the pieces %2, which "
                     "veltrasom empties: choose another place")
          .arg(shown(QStringLiteral("made/tidy.csv")), shown(QStringLiteral("made"))));
}

TEST_F(OutputGuardTest, AnInputUnderARunFilesNameIsRefused) {
  OutputGuard g;
  // The input must exist so that its identity and key come from the file system.
  test::writeFile(file(QStringLiteral("work/VELTRASOM_CORR.csv")), "Metric 1\n");
  g.addInput(file(QStringLiteral("work/VELTRASOM_CORR.csv")),
             QStringLiteral("correlations workbook"));
  EXPECT_EQ(g.claimRunFile(file(QStringLiteral("work/VELTRASOM_OBS.csv")), file("work")),
            QString());
  // "work/." resolves to work, so this name is the input's name.
  EXPECT_EQ(g.claimRunFile(file(QStringLiteral("work/./VELTRASOM_CORR.csv")), file("work")),
            QStringLiteral("The correlations workbook %1 carries the name of a file that the "
                           "engine deletes at the end of a run: rename it or move it out of the "
                           "working directory %2")
                .arg(shown(QStringLiteral("work/VELTRASOM_CORR.csv")), shown("work")));
}

TEST_F(OutputGuardTest, FoldersToWriteIntoAreNewEmptyOrVeltrasoms) {
  struct Case {
    const char* what;
    const char* name;
    QString message;
  } cases[] = {
      {"a new folder", "new/pieces", QString()},
      {"an empty folder", "empty", QString()},
      {"a folder veltrasom made", "made", QString()},
      {"a folder of the user's files", "full",
       QStringLiteral("The folder of the pieces %1 already holds files that veltrasom did not "
                      "write: choose a new or empty folder")
           .arg(shown(QStringLiteral("full")))},
      {"the current folder of the user's files, as \".\"", "full/.",
       QStringLiteral("The folder of the pieces %1 already holds files that veltrasom did not "
                      "write: choose a new or empty folder")
           .arg(shown(QStringLiteral("full")))},
      {"a symbolic link to a folder", "linked",
       QStringLiteral("The folder of the pieces %1 is a symbolic link: name the folder itself, "
                      "not a link to it")
           .arg(shown(QStringLiteral("linked")))},
      {"a file", "data/obs.csv",
       QStringLiteral("The folder of the pieces %1 is not a folder")
           .arg(shown(QStringLiteral("data/obs.csv")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OutputGuard g = guard();
    EXPECT_EQ(
        g.claimFolder(file(QString::fromLatin1(c.name)), QStringLiteral("folder of the pieces")),
        c.message);
  }

  // A folder of veltrasom's that holds an input would lose it.
  test::writeFile(file(QStringLiteral("made/obs.csv")), "Metric\n");
  // A guard without guard()'s claims, holding only the input inside "made".
  OutputGuard g;
  g.addInput(file(QStringLiteral("made/obs.csv")),
             QStringLiteral("observed metric values workbook"));
  EXPECT_EQ(g.claimFolder(file(QStringLiteral("made")), QStringLiteral("folder of the pieces")),
            QStringLiteral("The folder of the pieces %1 holds the observed metric values workbook "
                           "%2: veltrasom empties this folder, choose another one")
                .arg(shown(QStringLiteral("made")), shown(QStringLiteral("made/obs.csv"))));
}

// Where the file system ignores letter case, OBS.CSV is obs.csv.
TEST_F(OutputGuardTest, LetterCaseCountsOnlyWhereTheFileSystemHeedsIt) {
  const QString upper = file(QStringLiteral("data/OBS.CSV"));
  // Assumes the temporary folder heeds letter case, so OBS.CSV is another file and may be written.
  EXPECT_FALSE(foldsCase(file(QStringLiteral("data"))));
  EXPECT_NE(fileIdentity(upper), fileIdentity(file(QStringLiteral("data/obs.csv"))));
  EXPECT_EQ(guard().claimFile(upper, QStringLiteral("log file")), QString());

  // Forcing the trial to say the folder folds makes both names fold to one identity.
  setCaseFoldingProbe([](const QString&) { return true; });
  EXPECT_EQ(fileIdentity(upper), fileIdentity(file(QStringLiteral("data/obs.csv"))));
  EXPECT_EQ(guard().claimFile(upper, QStringLiteral("log file")),
            QStringLiteral("The log file %1 is also named as the observed metric values workbook: "
                           "the analysis would overwrite it. Choose another name")
                .arg(QDir::toNativeSeparators(upper)));
}

TEST_F(OutputGuardTest, OnlyFoldersVeltrasomMadeAreDeleted) {
  // A folder of veltrasom's with a link inside to the user's data: the
  // link goes, the data stays.
  QFile::link(file(QStringLiteral("data")), file(QStringLiteral("made/data-link")));
  QFile::link(file(QStringLiteral("full")), file(QStringLiteral("pieces-link")));
  QString made;
  // A nested owned folder with a subfolder and a file, removed along with "made".
  ASSERT_TRUE(makeOwnedFolder(file(QStringLiteral("made/piece-1")), &made)) << made.toStdString();
  QDir(tmp.path()).mkpath(QStringLiteral("made/piece-1/seen"));
  test::writeFile(file(QStringLiteral("made/piece-1/seen/VELTRASOM.INP")), "x\n");
  struct Case {
    const char* what;
    const char* name;
    QString message;  // empty: deleted
  } cases[] = {
      {"a link to a folder of the user's", "pieces-link",
       QStringLiteral("The folder %1 is a symbolic link: veltrasom deletes only folders that it "
                      "made itself")
           .arg(shown(QStringLiteral("pieces-link")))},
      {"a folder of the user's", "full",
       QStringLiteral("The folder %1 was not made by veltrasom: it deletes only folders that it "
                      "made itself")
           .arg(shown(QStringLiteral("full")))},
      {"an empty folder not marked", "empty",
       QStringLiteral("The folder %1 was not made by veltrasom: it deletes only folders that it "
                      "made itself")
           .arg(shown(QStringLiteral("empty")))},
      {"a folder veltrasom made", "made", QString()},
      {"a folder that is not there", "nothing", QString()},
  };
  // Cases run in order on one tree; "made" goes in its own case, and the missing "nothing" counts
  // as removed, with no error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    EXPECT_EQ(removeOwnedFolder(file(QString::fromLatin1(c.name)), &error), c.message.isEmpty());
    EXPECT_EQ(error, c.message);
  }
  // After the loop only "made" is gone: the links, the user's notes and the input stay.
  EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("made"))));
  EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("pieces-link"))));
  EXPECT_EQ(test::readFile(file(QStringLiteral("full/notes.txt"))), "the user's notes\n");
  EXPECT_EQ(test::readFile(file(QStringLiteral("data/obs.csv"))), "Metric,Site 1\n");
}

TEST_F(OutputGuardTest, FoldersAreMadeNewEmptyOrAgain) {
  struct Case {
    const char* what;
    const char* name;
    QString made;     // makeOwnedFolder's refusal; empty: made (and marked)
    QString renewed;  // renewOwnedFolder's
  } cases[] = {
      {"new, with its parents", "new/deeper/pieces", QString(), QString()},
      {"an empty folder", "empty", QString(), QString()},
      {"one made before", "made", QString(), QString()},
      {"a folder of the user's", "full",
       QStringLiteral("The folder %1 already holds files that veltrasom did not write: choose a "
                      "new or empty folder")
           .arg(shown(QStringLiteral("full"))),
       QStringLiteral("The folder %1 was not made by veltrasom: it deletes only folders that it "
                      "made itself")
           .arg(shown(QStringLiteral("full")))},
      {"a link to a folder", "linked",
       QStringLiteral("The folder %1 is a symbolic link: veltrasom writes only into folders that "
                      "it made itself")
           .arg(shown(QStringLiteral("linked"))),
       QStringLiteral("The folder %1 is a symbolic link: veltrasom deletes only folders that it "
                      "made itself")
           .arg(shown(QStringLiteral("linked")))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    const QString path = file(QString::fromLatin1(c.name));
    EXPECT_EQ(makeOwnedFolder(path, &error), c.made.isEmpty());
    EXPECT_EQ(error, c.made);
    EXPECT_EQ(isOwnedFolder(path), c.made.isEmpty());
  }
  EXPECT_TRUE(QFileInfo::exists(file(QStringLiteral("made/piece.csv"))));
  // After the first loop "empty" and the new folder are marked, so renewing removes and remakes
  // them; "full" and "linked" are refused by the removal.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QString error;
    const QString path = file(QString::fromLatin1(c.name));
    EXPECT_EQ(renewOwnedFolder(path, &error), c.renewed.isEmpty());
    EXPECT_EQ(error, c.renewed);
    EXPECT_EQ(isOwnedFolder(path), c.renewed.isEmpty());
  }
  // Made again: what the earlier run left is gone.
  EXPECT_FALSE(QFileInfo::exists(file(QStringLiteral("made/piece.csv"))));
  // Hidden files are listed, so a marker written into "full" would show here.
  EXPECT_EQ(QDir(file(QStringLiteral("full"))).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("notes.txt")});
  // The link "linked" leads to data/, whose files must be untouched after both refusals.
  EXPECT_EQ(QDir(file(QStringLiteral("data"))).entryList(QDir::Files),
            (QStringList{QStringLiteral("metspec.csv"), QStringLiteral("obs.csv")}));
}

// A link at the name of a file being written is replaced by the file, and
// what it pointed to stays as it was.
TEST_F(OutputGuardTest, SavingReplacesALinkWithoutWritingThroughIt) {
  // obs-link.csv leads to data/obs.csv; saving must replace the link with a file of its own.
  QString error;
  ASSERT_TRUE(saveFile(file(QStringLiteral("obs-link.csv")), "new\n", &error))
      << error.toStdString();
  EXPECT_FALSE(QFileInfo(file(QStringLiteral("obs-link.csv"))).isSymLink());
  EXPECT_EQ(test::readFile(file(QStringLiteral("obs-link.csv"))), "new\n");
  EXPECT_EQ(test::readFile(file(QStringLiteral("data/obs.csv"))), "Metric,Site 1\n");

  // The folder does not exist, so no temporary file can be made and the save fails with the path
  // in the message.
  EXPECT_FALSE(saveFile(file(QStringLiteral("nowhere/x.csv")), "x", &error));
  EXPECT_TRUE(error.startsWith(
      QStringLiteral("Cannot write %1: ").arg(shown(QStringLiteral("nowhere/x.csv")))))
      << error.toStdString();
}

}  // namespace
}  // namespace veltrasom
