// Comma-separated inputs: used as they are only once they are known to be
// comma-separated text; no spreadsheet program is needed for them.
#include "frontend/workbooks/workbook_conversion.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// Fixture for .csv inputs: the working directory lies inside a temporary folder, and each role's
// input is the example's engine-input file named by convertedName, so every input is
// comma-separated and convertInputWorkbooks never has to start the spreadsheet program.
class CsvInputs : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  RunNames names;
  // Never started: every input is a .csv.
  Office office{QStringLiteral("/nonexistent/soffice"), 1000};

  void SetUp() override {
    const QDir dir(tmp.path());
    dir.mkpath(QStringLiteral("work"));
    // The working folder is made before RunNames::defaults is given its path.
    names = RunNames::defaults(dir.filePath(QStringLiteral("work")));
    const QDir example(QStringLiteral(MONDRAKE_SOURCE_DIR "/examples/river-invertebrates"));
    for (Role r : kInputs) names.input(r) = example.filePath(QStringLiteral("engine-inputs/") + QString::fromLatin1(convertedName(r)));
  }
  // A file directly in the temporary folder, beside the working folder, so a test input is never
  // the same path as a converted file.
  QString path(const char* name) const {
    return QDir(tmp.path()).filePath(QString::fromLatin1(name));
  }
};

// Only the observed input is replaced in each case; the other inputs stay the example's
// comma-separated files, so the refusal comes from this one file.
TEST_F(CsvInputs, NotTextOrAnotherSeparatorIsRefused) {
  struct Case {
    const char* name;
    QByteArray bytes;
    const char* reason;
  } cases[] = {
      {"binary.csv", QByteArray("Metric,A\nASPT,\0\x01\x02", 17),
       "is not a text file (it holds bytes that are no UTF-8 text): save it again as "
       "comma-separated text, or "
       "choose the workbook itself"},
      {"latin1.csv", "Metric,Caf\xe9\nASPT,1\n",
       "is not a text file (it holds bytes that are no UTF-8 text): save it again as "
       "comma-separated text, or "
       "choose the workbook itself"},
      {"semicolons.csv", "Metric;Site A;Site B\nASPT;5,5;6\n",
       "is separated by semicolons, but the engine reads commas: save it again with commas between "
       "the fields, "
       "or choose the workbook itself"},
      {"tabs.csv", "Metric\tSite A\nASPT\t5.5\n",
       "is separated by tabs, but the engine reads commas: save it again with commas between the "
       "fields, or "
       "choose the workbook itself"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    names.obs = path(c.name);
    test::writeFile(names.obs, c.bytes);
    // The overload that waits in a local event loop.
    const ConversionResult r = convertInputWorkbooks(names, office);
    EXPECT_EQ(r.failure, ConversionResult::Failure::Unreadable);
    EXPECT_EQ(r.message,
              QStringLiteral("The observed metric values workbook %1 %2")
                  .arg(QDir::toNativeSeparators(names.obs), QString::fromUtf8(c.reason)));
    // No role's converted file is left, not even the valid ones, because a refused input ends the
    // run before any staged file is moved into the working folder.
    for (Role in : kInputs) EXPECT_FALSE(QFile::exists(names.convertedFile(in)));
    // The checks and the removal of the mark work on bytes in memory, so the user's file is
    // unchanged.
    EXPECT_EQ(test::readFile(names.obs), c.bytes);
  }
}

// The mark is dropped from the copy only, and the semicolon inside "ASPT;BMWP" is accepted because
// the first line already holds commas.
TEST_F(CsvInputs, ByteOrderMarkIsLeftOutAndSemicolonsInsideFieldsAreFine) {
  names.obs = path("marked.csv");
  test::writeFile(names.obs, "\xEF\xBB\xBFMetric,Site A\nASPT;BMWP,5.5\n");
  const ConversionResult r = convertInputWorkbooks(names, office);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  EXPECT_EQ(test::readFile(names.convertedFile(Role::Obs)),
            QByteArray("Metric,Site A\nASPT;BMWP,5.5\n"));
  EXPECT_EQ(test::readFile(names.obs), QByteArray("\xEF\xBB\xBFMetric,Site A\nASPT;BMWP,5.5\n"));
  deleteConvertedFiles(names);
}

// The engine compares names byte by byte: a letter typed as a letter and a
// combining mark reaches it in the one composed form; the user's file stays.
TEST_F(CsvInputs, NamesAreWrittenComposed) {
  names.obs = path("decomposed.csv");
  test::writeFile(names.obs,
                  "Metric,Bro\xCC\x88nn Upper,Site\xC2\xA0"
                  "B\nASPT,5.5,6\n");
  const ConversionResult r = convertInputWorkbooks(names, office);
  ASSERT_TRUE(r.ok()) << r.message.toStdString();
  // Only the name written with a combining mark changes in the converted file; every other byte is
  // copied as it is.
  EXPECT_EQ(test::readFile(names.convertedFile(Role::Obs)),
            QByteArray("Metric,Br\xC3\xB6nn Upper,Site\xC2\xA0"
                       "B\nASPT,5.5,6\n"));
  EXPECT_EQ(test::readFile(names.obs), QByteArray("Metric,Bro\xCC\x88nn Upper,Site\xC2\xA0"
                                                  "B\nASPT,5.5,6\n"));
  deleteConvertedFiles(names);
}

}  // namespace
}  // namespace veltrasom
