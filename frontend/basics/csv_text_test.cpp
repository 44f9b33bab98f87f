// Comma-separated text: records read and split as the engine's files hold
// them, fields and records written as RFC 4180 says.
#include "frontend/basics/csv_text.h"

#include <gtest/gtest.h>

#include <QBuffer>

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

// The records of a text: a line end inside a quoted field belongs to the
// field; a quote elsewhere is an ordinary character.
TEST(ReadCsvRecord, LineBreaksInQuotedFieldsOnly) {
  struct Case {
    const char* text;
    QList<QByteArray> records;
  } cases[] = {
      {"", {}},
      {"a,b\nc,d\n", {"a,b", "c,d"}},
      {"a,b\r\nc,d", {"a,b", "c,d"}},
      {"\n\nx\n", {"", "", "x"}},
      {"Metric,\"Site\nA\",B\r\nASPT,1,2\n", {"Metric,\"Site\nA\",B", "ASPT,1,2"}},
      {"\"two\r\nlines\"\r\nnext\r\n", {"\"two\r\nlines\"", "next"}},
      {"\"say \"\"hi\"\"\nthere\",x\ny\n", {"\"say \"\"hi\"\"\nthere\",x", "y"}},
      // A quote within a field that does not begin with one opens nothing.
      {"12\" pipe,2\nnext,3\n", {"12\" pipe,2", "next,3"}},
      {"\"a\"b\"c,d\nnext\n", {"\"a\"b\"c,d", "next"}},
      {"x,\"never closed\ny,z\n", {"x,\"never closed\ny,z"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QBuffer buffer;
    buffer.setData(c.text);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    QList<QByteArray> records;
    QByteArray record;
    while (readCsvRecord(&buffer, &record)) records << record;
    EXPECT_EQ(records, c.records);
  }
}

// The engine's files quote only what must be quoted: the engine keeps
// every quote it is given.
TEST(CsvField, WhenNeededLeavesOuterBlanks) {
  for (const char* field : {" leading blank", "trailing blank ", "", "0.500"})
    EXPECT_EQ(csvField(QString::fromUtf8(field), CsvQuoting::WhenNeeded), QString::fromUtf8(field));
  EXPECT_EQ(csvField(QStringLiteral(" a, b "), CsvQuoting::WhenNeeded),
            QStringLiteral("\" a, b \""));
  EXPECT_EQ(csvField(QStringLiteral("say \"hi\""), CsvQuoting::WhenNeeded),
            QStringLiteral("\"say \"\"hi\"\"\""));
  EXPECT_EQ(csvField(QStringLiteral("a\nb"), CsvQuoting::WhenNeeded), QStringLiteral("\"a\nb\""));
}

}  // namespace
}  // namespace veltrasom
