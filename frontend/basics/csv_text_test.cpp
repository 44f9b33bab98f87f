// Comma-separated text: lines split as the engine's files hold them,
// fields and records written as RFC 4180 says.
#include "frontend/basics/csv_text.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

TEST(SplitCsvLine, FieldsAndQuotes) {
  struct Case {
    QString line;
    QStringList fields;
  } cases[] = {
      {QStringLiteral("a,b,c"), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
      {QStringLiteral(""), {QString()}},
      {QStringLiteral("a,"), {QStringLiteral("a"), QString()}},
      {QStringLiteral(",,"), {QString(), QString(), QString()}},
      {QStringLiteral("\"Site, upper\",good "),
       {QStringLiteral("Site, upper"), QStringLiteral("good ")}},
      {QStringLiteral("\"say \"\"hi\"\"\",x"), {QStringLiteral("say \"hi\""), QStringLiteral("x")}},
      // A quote that is never closed is text, not the rest of the line.
      {QStringLiteral("\"cut name,good ,  0.5"),
       {QStringLiteral("\"cut name"), QStringLiteral("good "), QStringLiteral("  0.5")}},
      {QStringLiteral("  0.500,  -9.000,"),
       {QStringLiteral("  0.500"), QStringLiteral("  -9.000"), QString()}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitCsvLine(c.line), c.fields) << c.line.toStdString();
}

TEST(CsvField, QuotesAsRfc4180Says) {
  struct Case {
    const char* field;
    const char* written;
  } cases[] = {
      {"Tarrow Headwaters", "Tarrow Headwaters"},
      {"", ""},
      {"0.500", "0.500"},
      {"Site, upper", "\"Site, upper\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"cr\rhere", "\"cr\rhere\""},
      {" leading blank", "\" leading blank\""},
      {"trailing blank ", "\"trailing blank \""},
      {"Ölbach – Süd", "Ölbach – Süd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    EXPECT_EQ(csvField(QString::fromUtf8(c.field)), QString::fromUtf8(c.written));
  }
  EXPECT_EQ(csvRecord({QStringLiteral("a"), QString(), QStringLiteral("b,c")}),
            QStringLiteral("a,,\"b,c\"\r\n"));
  // What the writer writes, a reader of the standard reads back.
  QStringList fields;
  for (const Case& c : cases) fields << QString::fromUtf8(c.field);
  EXPECT_EQ(test::parseRfc4180(csvRecord(fields)), QList<QStringList>{fields});
}

TEST(WriteCsvTable, HeaderAndRowsInUtf8AndNoLeftoversOnFailure) {
  QTemporaryDir tmp;
  const QString path = QDir(tmp.path()).filePath(QStringLiteral("table.csv"));
  QString error;
  ASSERT_TRUE(writeCsvTable(path, {QStringLiteral("sample"), QStringLiteral("class")},
                            {{QStringLiteral("Brönn, upper"), QStringLiteral("good")}}, &error))
      << error.toStdString();
  EXPECT_EQ(test::readFile(path), QByteArray("sample,class\r\n\"Br\xc3\xb6nn, upper\",good\r\n"));
  // A folder that is not there: a message, and nothing written.
  const QString missing = QDir(tmp.path()).filePath(QStringLiteral("no/table.csv"));
  EXPECT_FALSE(writeCsvTable(missing, {QStringLiteral("a")}, {}, &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFileInfo::exists(missing));
}

}  // namespace
}  // namespace veltrasom
