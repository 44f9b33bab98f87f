/*
 * Tests the record-level text helpers and the free-form value reader. They cover position and
 * trimmed-length helpers, header-name splitting, replacement of "Not Calculated", comma extension,
 * splitting a row into name and value text, and strict, lenient and status reads into typed
 * targets. They also cover name comparison and the metric row search over an InputFile. Most tests
 * are tables of cases run in a loop, with the input streamed into each failure message. Row tests
 * chain the helpers in the order the readers use them: comma_extend, then ROWNAME, then READVALS
 * on the value text; search tests call InputFile::restart between searches and read the
 * ReadPosition given to open_text.
 */
#include "engine/input/record.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace mondrake {
namespace {

// Builds n commas; the tests use commas(28) as the tail comma_extend appends, and commas(27) where
// a quoted row name takes the first of them.
std::string commas(int n) { return std::string(static_cast<std::size_t>(n), ','); }

// Models a stored Name: the text is cut to n characters, then filled with blanks up to n, so
// padded("ab", 4) gives "ab  ".
std::string padded(std::string_view s, std::size_t n) {
  std::string r(s.substr(0, std::min(s.size(), n)));
  r.resize(n, ' ');
  return r;
}

// Builds a Name through Name::assign so comparison and search tests pass names in the stored form.
Name name_of(std::string_view s) {
  Name n;
  n.assign(s);
  return n;
}

// The report of the run-time failure that fn raises, or a marker text.
template <class F>
std::string failure_of(F fn) {
  // Only a RunFailure is caught; a FatalStop or any other exception passes out to the test, and
  // each caught failure is also checked to carry at_read_position.
  try {
    fn();
  } catch (const RunFailure& f) {
    EXPECT_TRUE(f.at_read_position);
    return f.report;
  }
  // The marker lets a table compare a case with no failure by the same EXPECT_EQ as a report.
  return "<no failure>";
}

// ---- Positions and lengths ------------------------------------------------

TEST(RecordText, FirstPositionCountsFromOne) {
  struct Case {
    std::string_view text;
    char c;
    int pos;
  };
  // first_pos is 1-based and gives 0 when the character is absent: ',' in "abc,d,e" is at 4, and
  // the match is case-sensitive, so 'A' in "aAa" is at 2.
  const Case cases[] = {
      {"abc,d,e", ',', 4}, {",a", ',', 1},     {"abc", ',', 0},
      {"", ',', 0},        {"a\"b\"", '"', 2}, {"aAa", 'A', 2},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(first_pos(k.text, k.c), k.pos) << k.text;
  }
}

TEST(RecordText, TrimmedLengthIgnoresOnlyTrailingBlanks) {
  struct Case {
    std::string_view text;
    int len;
  };
  // Only blanks at the end are dropped: a tab counts as text ("ab\t  " is 3) and a leading blank
  // is kept (" ab " is 3).
  const Case cases[] = {
      {"", 0},     {"   ", 0},  {"ab", 2},     {"ab   ", 2},
      {" ab ", 3}, {"ab\t", 3}, {"ab\t  ", 3}, {"a b  ", 3},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(trimmed_length(k.text), k.len) << '[' << k.text << ']';
  }
}

// ---- Header names ---------------------------------------------------------

TEST(HeaderNames, ListEndsAtFirstEmptyOrLastField) {
  struct Case {
    std::string record;
    std::optional<std::vector<std::string>> names;  // nullopt: no comma
  };
  const std::string long_name(130, 'x');
  // HEADNAMES skips the first field and takes the ones after it, ending at the first empty field,
  // which is kept as "", or at the last field; "Metric,S1,,S3" gives S1 and "" and never reaches
  // S3. Quotes are not special, trailing blanks of the record are dropped, a leading blank stays,
  // a blank field counts as present, a long field keeps its first 100 characters, and a record
  // without a comma returns false.
  const Case cases[] = {
      {"Metric,S1,S2", {{"S1", "S2"}}},
      {"Metric,S1,S2,", {{"S1", "S2", ""}}},
      {"Metric,S1,,S3", {{"S1", ""}}},
      {"Metric,", {{""}}},
      {"Metric", std::nullopt},
      {"", std::nullopt},
      {",S1", {{"S1"}}},
      {"Metric,S1,S2   ", {{"S1", "S2"}}},
      {"Metric, S1 ,S2", {{" S1", "S2"}}},
      {"Metric,\"A,B\",C", {{"\"A", "B\"", "C"}}},
      {"Metric,S1,S2,,", {{"S1", "S2", ""}}},
      {"Metric,S1, ,S3", {{"S1", "", "S3"}}},  // a blank field is not empty
      {"Metric," + long_name + ",S2", {{long_name.substr(0, 100), "S2"}}},
  };
  for (const Case& k : cases) {
    // Starting with three names checks that HEADNAMES sets the vector to the header's count rather
    // than appending to it.
    std::vector<Name> names(3);  // any earlier content is replaced
    bool ok = HEADNAMES(k.record, names);
    ASSERT_EQ(ok, k.names.has_value()) << k.record;
    if (!ok) continue;
    ASSERT_EQ(names.size(), k.names->size()) << k.record;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Each name is compared in its stored, blank-filled form.
      EXPECT_EQ(names[i].view(), padded((*k.names)[i], kNameLength))
          << k.record << " name " << i + 1;
    }
  }
}

// ---- Not Calculated -------------------------------------------------------

TEST(NotCalculated, ReplacedUpToTheNextComma) {
  struct Case {
    std::string in, out;
  };
  // Only the exact spelling "Not Calculated" is replaced by -9, together with the rest of its
  // field up to the next comma or the end; text before it in the field stays ("x Not Calculated"
  // becomes "x -9"). Other cases and a doubled blank are left alone, and a record that is only the
  // phrase becomes "-9".
  const Case cases[] = {
      {"M1,Not Calculated,0.5", "M1,-9,0.5"},
      {"M1,0.5,Not Calculated", "M1,0.5,-9"},
      {"M1,not calculated", "M1,not calculated"},
      {"M1,NOT CALCULATED,1", "M1,NOT CALCULATED,1"},
      {"M1,Not  Calculated,1", "M1,Not  Calculated,1"},
      {"M1,x Not Calculated,1", "M1,x -9,1"},
      {"M1,Not Calculated yet,1", "M1,-9,1"},
      {"M1,Not Calculated,Not Calculated,3", "M1,-9,-9,3"},
      {"M1,Not Calculated,2,Not Calculated", "M1,-9,2,-9"},
      {"M1,Not Calculated and more", "M1,-9"},
      {"M1,Not CalculatedNot Calculated,1", "M1,-9,1"},
      {"Not Calculated", "-9"},
      {"M1,1,2", "M1,1,2"},
  };
  for (const Case& k : cases) {
    std::string r = k.in;
    NOTCALC(r);
    EXPECT_EQ(r, k.out) << k.in;
  }
}

TEST(NotCalculated, OtherSpellingLeavesAWordForTheStrictRead) {
  // A spelling NOTCALC leaves alone reaches the strict read, whose report quotes only the first
  // blank-delimited word.
  std::string r = "M1,not calculated";
  NOTCALC(r);
  comma_extend(r);
  TextOut log;
  Name name;
  std::string values;
  ROWNAME(r, name, values, log);
  float v = kMissing;
  EXPECT_EQ(failure_of([&] { READVALS(values, {ReadTarget::real(&v)}, ReadMode::strict); }),
            "'not' is not a number");
}

// ---- Comma extension ------------------------------------------------------

TEST(CommaExtension, AppendsCommasAfterTheTrimmedLength) {
  struct Case {
    std::string in, out;
  };
  const std::string long_record = "M1," + std::string(5997, '1');
  // comma_extend drops trailing blanks and appends 28 commas, so an empty or all-blank record
  // becomes the commas alone.
  const Case cases[] = {
      {"M1,1,2", "M1,1,2" + commas(28)},
      {"M1,1,2   ", "M1,1,2" + commas(28)},
      {"M1,1,", "M1,1," + commas(28)},
      {"", commas(28)},
      {"   ", commas(28)},
      // Nothing is cut from a record longer than the record buffer.
      {long_record, long_record + commas(28)},
  };
  for (const Case& k : cases) {
    std::string r = k.in;
    comma_extend(r);
    EXPECT_EQ(r, k.out) << k.in.substr(0, 20);
  }
}

// ---- Row name -------------------------------------------------------------

TEST(RowName, SplitsNameAndValueText) {
  struct Case {
    std::string record, name, values;
  };
  const std::string long_name(120, 'n');
  // ROWNAME takes the name up to the first comma or, when the record starts with a quote, up to
  // and including the second quote, then skips one character as the separator. So "A""B",5 gives
  // the name "A" and values B",5. A quoted name with no comma after it, like "AB", uses up the
  // first added comma, leaving 27, and names keep their first 100 characters.
  const Case cases[] = {
      {"\"A, B\",1,2", "\"A, B\"", "1,2" + commas(28)},
      {"M1,1,2", "M1", "1,2" + commas(28)},
      {" M1,1", " M1", "1" + commas(28)},
      {"M1,,2", "M1", ",2" + commas(28)},
      {"\"AB\"", "\"AB\"", commas(27)},
      {"\"\",5", "\"\"", "5" + commas(28)},
      {"\"A\"\"B\",5", "\"A\"", "B\",5" + commas(28)},
      {long_name + ",7", long_name.substr(0, 100), "7" + commas(28)},
      // Only a quote at the start makes a quoted name.
      {"M1,\"x, y\",2", "M1", "\"x, y\",2" + commas(28)},
      {"M1,5\",2", "M1", "5\",2" + commas(28)},
  };
  for (const Case& k : cases) {
    std::string r = k.record;
    comma_extend(r);
    TextOut log;
    Name name;
    // values starts as "old" to show that ROWNAME replaces it.
    std::string values = "old";
    ROWNAME(r, name, values, log);
    EXPECT_EQ(name.view(), padded(k.name, kNameLength)) << k.record;
    EXPECT_EQ(values, k.values) << k.record;
    // A well-formed row writes nothing to the log.
    EXPECT_EQ(log.text(), "") << k.record;
  }
}

TEST(RowName, MissingSecondQuoteStopsWithTheFirst75Characters) {
  struct Case {
    std::string record;
  };
  // Each record is extended before the split, so the log line is a blank and the extended record
  // cut or padded to 75 characters, then the fixed message, each line ended by \r\n.
  const Case cases[] = {
      {"\"AB,1,2"},
      {"\"Metric with a long name and no closing quote, which goes on and on,1,2,3"},
      {"\"" + std::string(200, 'z')},
  };
  for (const Case& k : cases) {
    std::string r = k.record;
    comma_extend(r);
    TextOut log;
    Name name;
    std::string values;
    EXPECT_THROW(ROWNAME(r, name, values, log), FatalStop) << k.record;
    EXPECT_EQ(log.text(), " " + padded(r, 75) + "\r\n" + " No second quote in metric name\r\n")
        << k.record;
  }
  // A short record shows some of the added commas, then blanks.
  std::string r = "\"AB,1";
  comma_extend(r);
  TextOut log;
  Name name;
  std::string values;
  EXPECT_THROW(ROWNAME(r, name, values, log), FatalStop);
  // "AB,1 plus 28 commas is 33 characters, so the 40 characters checked are the leading blank,
  // those 33 and 6 of the padding blanks.
  EXPECT_EQ(log.text().substr(0, 40), " \"AB,1" + commas(28) + "      ");
}

// ---- Free-form read: reals ------------------------------------------------

struct RealCase {
  std::string text;
  // -9 is kMissing, so a -9 in want is a cell the read left at its starting value.
  std::vector<float> want;  // the cells after the read; all start at -9
};

TEST(FreeFormRead, StrictRealsSeparatorsNullValuesAndSlash) {
  // In strict mode a comma or a run of blanks separates values, and blanks around a comma belong
  // to it ("1 , 2" is two values); two commas with only blanks between make a null value that
  // leaves its cell at -9. A slash ends the read with later cells untouched, text after the last
  // needed value is ignored, and a trailing comma adds no value.
  const RealCase cases[] = {
      {"1.5,,3", {1.5f, -9, 3}},
      {"1.5 2", {1.5f, 2}},
      {"1/2", {1, -9, -9}},
      {",1", {-9, 1}},
      {"   ,1", {-9, 1}},
      {",,1", {-9, -9, 1}},
      {"1, ,2", {1, -9, 2}},
      {"1 , 2", {1, 2}},
      {"1 ,,2", {1, -9, 2}},
      {"1,  ,  ,2", {1, -9, -9, 2}},
      {"  1    2  ,  3", {1, 2, 3}},
      {"1,2,3,4", {1, 2, 3}},
      {"1 2 word", {1, 2}},
      {"1,/", {1, -9}},
      {"1 / 2", {1, -9}},
      {"/", {-9, -9}},
      {",/,5", {-9, -9, -9}},
      {"1,2,", {1, 2}},
      {"-9,0.5", {-9, 0.5f}},
      {"1,2,,,", {1, 2, -9}},
  };
  for (const RealCase& k : cases) {
    std::vector<float> cells(k.want.size(), kMissing);
    EXPECT_EQ(failure_of([&] {
                // One real target with a count takes that many values in a row.
                READVALS(k.text, {ReadTarget::real(cells.data(), static_cast<int>(cells.size()))},
                         ReadMode::strict);
              }),
              "<no failure>")
        << k.text;
    EXPECT_EQ(cells, k.want) << k.text;
  }
}

TEST(FreeFormRead, RealForms) {
  struct Case {
    std::string_view text;
    float want;
  };
  // Exponents may use E, e, d or D; a value too small for a float becomes 0, and 16777217 rounds
  // to the nearest float, 16777216.
  const Case cases[] = {
      {"1E0", 1.0f},
      {"1e0", 1.0f},
      {"1d-2", 0.01f},
      {"1D2", 100.0f},
      {"-2.5e+1", -25.0f},
      {"+.5", 0.5f},
      {"5.", 5.0f},
      {"-0.75", -0.75f},
      {"0.1", 0.1f},
      {"007", 7.0f},
      {"1.5E-3", 0.0015f},
      {"2.5d0", 2.5f},
      {"1e-50", 0.0f},
      {"3.4028234e38", 3.4028234e38f},
      {"16777217", 16777216.0f},
      // Rounded once, straight from the decimal text: through a double the
      // value would land on the tie 1 + 2^-24 and round to even, 1.
      {"1.0000000596046447755", std::nextafter(1.0f, 2.0f)},
  };
  for (const Case& k : cases) {
    float v = kMissing;
    READVALS(k.text, {ReadTarget::real(&v)}, ReadMode::strict);
    EXPECT_EQ(v, k.want) << k.text;
  }
}

// ---- Free-form read: strict failures --------------------------------------

TEST(FreeFormRead, StrictFailureReports) {
  float r[3] = {kMissing, kMissing, kMissing};
  std::int32_t i = 0;
  std::int16_t h = 0;
  std::string s;
  struct Case {
    std::string_view text;
    ReadTarget target;
    std::string report;
  };
  // Each kind of bad text has its own report, quoting the word up to its separator ("1.5x" from
  // "1.5x,2"). An integer target rejects any point or exponent, even 1.0 or 1E0, as not whole.
  // 2147483648 and 32768 are one past the 32-bit and 16-bit maxima, and a line ending before the
  // last value names how many values were wanted.
  const Case cases[] = {
      {"abc", ReadTarget::real(r), "'abc' is not a number"},
      {"1.5.2", ReadTarget::real(r), "'1.5.2' is not a number"},
      {"1.5x,2", ReadTarget::real(r), "'1.5x' is not a number"},
      {"\"1\"", ReadTarget::real(r), "'\"1\"' is not a number"},
      {"'1'", ReadTarget::real(r), "''1'' is not a number"},
      {"E5", ReadTarget::real(r), "'E5' is not a number"},
      {"1E", ReadTarget::real(r), "'1E' is not a number"},
      {"1E+", ReadTarget::real(r), "'1E+' is not a number"},
      {".", ReadTarget::real(r), "'.' is not a number"},
      {"-", ReadTarget::real(r), "'-' is not a number"},
      {"1e5.0", ReadTarget::real(r), "'1e5.0' is not a number"},
      {"0x10", ReadTarget::real(r), "'0x10' is not a number"},
      {"inf", ReadTarget::real(r), "'inf' is not a number"},
      {"1E39", ReadTarget::real(r), "'1E39' is out of range"},
      {"-1d40", ReadTarget::real(r), "'-1d40' is out of range"},
      {"1.5", ReadTarget::integer(&i), "'1.5' is not a whole number"},
      {"1.0", ReadTarget::integer(&i), "'1.0' is not a whole number"},
      {"1E0", ReadTarget::integer(&i), "'1E0' is not a whole number"},
      {"1d2", ReadTarget::int16(&h), "'1d2' is not a whole number"},
      {"abc", ReadTarget::integer(&i), "'abc' is not a number"},
      {"1x", ReadTarget::integer(&i), "'1x' is not a number"},
      {"2147483648", ReadTarget::integer(&i), "'2147483648' is out of range"},
      {"99999999999999999999", ReadTarget::integer(&i), "'99999999999999999999' is out of range"},
      {"32768", ReadTarget::int16(&h), "'32768' is out of range"},
      {"-32769", ReadTarget::int16(&h), "'-32769' is out of range"},
      {"\"abc", ReadTarget::text(&s, 5), "'\"abc' has no closing quote"},
      {"'ab'c,d", ReadTarget::text(&s, 5), "''ab'c' is not a valid text"},
      {"", ReadTarget::real(r), "the line ends before the value was read"},
      {"   ", ReadTarget::real(r), "the line ends before the value was read"},
      {"1,", ReadTarget::real(r, 2), "the line ends before all 2 values were read"},
      {"1,2", ReadTarget::real(r, 3), "the line ends before all 3 values were read"},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(failure_of([&] { READVALS(k.text, {k.target}, ReadMode::strict); }), k.report)
        << k.text;
  }
  // A long offending text is shown by its beginning.
  std::string word(100, 'q');
  // A 100-character word is shown as its first 60 characters followed by "...".
  EXPECT_EQ(failure_of([&] { READVALS(word, {ReadTarget::real(r)}, ReadMode::strict); }),
            "'" + word.substr(0, 60) + "...' is not a number");
}

TEST(FreeFormRead, WholeNumbers) {
  struct Case {
    std::string_view text;
    std::int32_t i;
    std::int16_t h;
  };
  // An integer and a 16-bit target share one line and each type's limits read exactly. The 32-bit
  // minimum is written as -2147483647 - 1 because 2147483648 does not fit an int literal, and the
  // null value in ",7" leaves the integer at its starting 0.
  const Case cases[] = {
      {"6,1", 6, 1},
      {"+6 -1", 6, -1},
      {"2147483647,32767", 2147483647, 32767},
      {"-2147483648,-32768", -2147483647 - 1, -32768},
      {",7", 0, 7},
      {"007,0", 7, 0},
  };
  for (const Case& k : cases) {
    std::int32_t i = 0;
    std::int16_t h = 0;
    READVALS(k.text, {ReadTarget::integer(&i), ReadTarget::int16(&h)}, ReadMode::strict);
    EXPECT_EQ(i, k.i) << k.text;
    EXPECT_EQ(h, k.h) << k.text;
  }
}

TEST(FreeFormRead, MixedTargetsInOrder) {
  // A use flag, two flags, four limits, and a run of 16-bit codes.
  std::int32_t use = 0, oeqr = 0;
  std::int16_t intf = 0;
  float limits[4] = {kMissing, kMissing, kMissing, kMissing};
  std::int16_t groups[2] = {5, 5};
  std::string label;
  // Targets fill in order from one line: the null value after 2 leaves intf at 0, the one after
  // 0.6 leaves limits[2] at -9, the blank between 3 and 4 separates the two codes, and the quoted
  // label is padded to its length 6.
  READVALS("1,2,,0.8, 0.6 ,,0.2 ,3 4,'MG 1'",
           {ReadTarget::integer(&use), ReadTarget::integer(&oeqr), ReadTarget::int16(&intf),
            ReadTarget::real(limits, 4), ReadTarget::int16(groups, 2), ReadTarget::text(&label, 6)},
           ReadMode::strict);
  EXPECT_EQ(use, 1);
  EXPECT_EQ(oeqr, 2);
  EXPECT_EQ(intf, 0);
  EXPECT_EQ(limits[0], 0.8f);
  EXPECT_EQ(limits[1], 0.6f);
  EXPECT_EQ(limits[2], kMissing);
  EXPECT_EQ(limits[3], 0.2f);
  EXPECT_EQ(groups[0], 3);
  EXPECT_EQ(groups[1], 4);
  EXPECT_EQ(label, "MG 1  ");

  // The span form reads the same way.
  std::vector<ReadTarget> targets = {ReadTarget::integer(&use), ReadTarget::real(limits, 2)};
  READVALS("6 1 2", targets, ReadMode::strict);
  EXPECT_EQ(use, 6);
  EXPECT_EQ(limits[0], 1.0f);
  EXPECT_EQ(limits[1], 2.0f);
}

// ---- Free-form read: texts ------------------------------------------------

TEST(FreeFormRead, Texts) {
  struct Case {
    std::string_view text;
    int len;
    std::vector<std::string> want;  // the strings after the read; all start "old"
  };
  // A text target cuts or blank-fills each value to its length. Single or double quotes may
  // enclose a value holding commas, blanks or a slash, and a doubled quote inside stands for one.
  // An unquoted slash ends the read, a null value leaves "old", an empty quoted value becomes all
  // blanks, and a quote inside an unquoted word is kept.
  const Case cases[] = {
      {"abc", 5, {"abc  "}},
      {"abcdefgh", 5, {"abcde"}},
      {"ab cd", 3, {"ab ", "cd "}},
      {"ab,cd", 3, {"ab ", "cd "}},
      {"\"a,b c\",d", 6, {"a,b c ", "d     "}},
      {"'it''s'", 5, {"it's "}},
      {"\"say \"\"hi\"\"\"", 10, {"say \"hi\"  "}},
      {"'say \"hi\"'", 10, {"say \"hi\"  "}},
      {"\"a/b\",c", 4, {"a/b ", "c   "}},
      {"ab/cd", 3, {"ab ", "old"}},
      {"a,,c", 2, {"a ", "old", "c "}},
      {"\"\",x", 2, {"  ", "x "}},
      {"ab\"c d", 4, {"ab\"c", "d   "}},
      {"  Col1 ,Col2,  'Col 3'  ", 6, {"Col1  ", "Col2  ", "Col 3 "}},
  };
  for (const Case& k : cases) {
    std::vector<std::string> cells(k.want.size(), "old");
    // The strict read also returns a status, ok for all these cases.
    EXPECT_EQ(
        READVALS(k.text, {ReadTarget::text(cells.data(), k.len, static_cast<int>(cells.size()))},
                 ReadMode::strict),
        ReadStatus::ok)
        << k.text;
    EXPECT_EQ(cells, k.want) << k.text;
  }
}

// ---- Free-form read: lenient and with status ------------------------------

TEST(FreeFormRead, LenientAndWithStatusModes) {
  struct Case {
    std::string_view text;
    ReadMode mode;
    ReadStatus status;
    std::vector<float> want;  // all start at -9
  };
  // In lenient mode a bad value returns error and leaves it and later cells at -9, and a line that
  // runs out returns end; neither raises a failure. with_status returns error or end the same way
  // for these cases, ignores text after the last needed value, and returns ok when a slash ends
  // the read.
  const Case cases[] = {
      {"1,abc,3", ReadMode::lenient, ReadStatus::error, {1, -9, -9}},
      {"1", ReadMode::lenient, ReadStatus::end, {1, -9, -9}},
      {"1,2,", ReadMode::lenient, ReadStatus::end, {1, 2, -9}},
      {"1,,3", ReadMode::lenient, ReadStatus::ok, {1, -9, 3}},
      {"0.5", ReadMode::with_status, ReadStatus::ok, {0.5f}},
      {"0.5,extra", ReadMode::with_status, ReadStatus::ok, {0.5f}},
      {"Correlation", ReadMode::with_status, ReadStatus::error, {-9}},
      {"", ReadMode::with_status, ReadStatus::end, {-9}},
      {"   ", ReadMode::with_status, ReadStatus::end, {-9}},
      {",0.5", ReadMode::with_status, ReadStatus::ok, {-9}},
      {"1,2x", ReadMode::with_status, ReadStatus::error, {1, -9}},
      {"1/", ReadMode::with_status, ReadStatus::ok, {1, -9}},
  };
  for (const Case& k : cases) {
    std::vector<float> cells(k.want.size(), kMissing);
    ReadStatus st = ReadStatus::ok;
    EXPECT_EQ(failure_of([&] {
                st = READVALS(k.text,
                              {ReadTarget::real(cells.data(), static_cast<int>(cells.size()))},
                              k.mode);
              }),
              "<no failure>")
        << k.text;
    EXPECT_EQ(st, k.status) << k.text;
    EXPECT_EQ(cells, k.want) << k.text;
  }
}

TEST(FreeFormRead, LenientCodeFromTheFirstCell) {
  struct Case {
    std::string_view record;
    std::int32_t code;
  };
  // The lenient integer read takes the first cell as a code, leaves 0 when that cell is a real, a
  // word or empty, and allows blanks around the number.
  const Case cases[] = {
      {"3", 3},       {"3,S1,S2", 3}, {"2,anything", 2}, {"1.0,S1", 0},
      {"code,S1", 0}, {",S1,S2", 0},  {"", 0},           {" 1 ,S1", 1},
  };
  for (const Case& k : cases) {
    std::int32_t code = 0;
    READVALS(k.record, {ReadTarget::integer(&code)}, ReadMode::lenient);
    EXPECT_EQ(code, k.code) << k.record;
  }
}

// ---- Comma extension and the strict read together -------------------------

TEST(FreeFormRead, ExtendedRowSuppliesItsFieldsAnd27NullValues) {
  struct Case {
    std::string record;
    int samples;
    int given;  // values the row holds for the first samples: 1, 2, …
    bool fails;
  };
  // Builds M1 followed by the values 1 to values, then the tail: row(3, ",") is "M1,1,2,3,".
  auto row = [](int values, std::string_view tail) {
    std::string r = "M1";
    for (int v = 1; v <= values; ++v) r += "," + std::to_string(v);
    return r + std::string(tail);
  };
  // After ROWNAME the 28 added commas supply 27 null values behind the last field: 3 values plus
  // 27 allow 30 samples and 31 fails, and 12 plus 27 allow 39. A trailing comma in the row adds
  // one more null, so three values allow 31, and row(0, ",") allows 28.
  const Case cases[] = {
      {row(3, ""), 10, 3, false},
      {row(12, ""), 39, 12, false},
      {row(12, ""), 40, 12, true},
      {row(3, ""), 30, 3, false},
      {row(3, ""), 31, 3, true},
      {row(3, ","), 31, 3, false},  // the trailing comma is one more field
      {row(3, ","), 32, 3, true},
      {row(3, "   "), 31, 3, true},  // trailing blanks are not a field
      {row(0, ","), 28, 0, false},
      {row(0, ","), 29, 0, true},
  };
  for (const Case& k : cases) {
    std::string r = k.record;
    comma_extend(r);
    TextOut log;
    Name name;
    std::string values;
    ROWNAME(r, name, values, log);
    std::vector<float> cells(static_cast<std::size_t>(k.samples), kMissing);
    std::string report = failure_of(
        [&] { READVALS(values, {ReadTarget::real(cells.data(), k.samples)}, ReadMode::strict); });
    if (k.fails) {
      EXPECT_EQ(report,
                "the line ends before all " + std::to_string(k.samples) + " values were read")
          << k.record << " / " << k.samples;
    } else {
      EXPECT_EQ(report, "<no failure>") << k.record << " / " << k.samples;
    }
    // Given samples hold their numbers 1, 2, …, and every later sample stays at -9.
    for (int s = 0; s < k.samples; ++s) {
      EXPECT_EQ(cells[s], s < k.given ? float(s + 1) : kMissing) << k.record << " sample " << s + 1;
    }
  }
}

// ---- Name comparisons -----------------------------------------------------

TEST(NameComparison, IstrsameFoldsOnlyAtoZAndIgnoresTrailingBlanks) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::string x100(100, 'x');
  // ISTRSAME folds only A to Z, so accented bytes and the punctuation beside the letters in the
  // code table stay distinct. Trailing blanks are ignored, but a tab, a leading blank or an inner
  // doubled blank is not. Texts differing only at character 101 compare same, while ones differing
  // at character 100 do not.
  const Case cases[] = {
      {"Metric A", "Metric A", true},
      {"Metric A", "metric a", true},
      {"METRIC A", "metric a", true},
      {"Metric A", "Metric A   ", true},
      {"Metric A", " Metric A", false},
      {"Metric A", "Metric A.", false},
      {"Metric A", "MetricA", false},
      {"Metric  A", "Metric A", false},
      {"", "", true},
      {"", "     ", true},
      {"", "a", false},
      {"\xC9t\xE9", "\xE9t\xE9", false},  // letters outside A to Z
      {"a[", "A{", false},
      {"@", "`", false},
      {"\"A, B\"", "\"a, b\"", true},
      {"M1\t", "M1", false},
      {x100 + "A", x100 + "B", true},  // names are 100 characters
      {x100.substr(0, 99) + "A", x100.substr(0, 99) + "B", false},
  };
  for (const Case& k : cases) {
    // Each pair is checked both ways and as Names, so the rule holds for plain text and stored
    // names alike.
    EXPECT_EQ(ISTRSAME(k.a, k.b), k.same) << k.a << " / " << k.b;
    EXPECT_EQ(ISTRSAME(k.b, k.a), k.same) << k.b << " / " << k.a;
    EXPECT_EQ(ISTRSAME(name_of(k.a), name_of(k.b)), k.same) << k.a;
  }
}

TEST(NameComparison, ExactSameCountsCase) {
  struct Case {
    std::string field;
    std::string name;
    bool same;
  };
  const std::string x100(100, 'x');
  // exact_same compares a field with a stored name: case counts and trailing blanks are ignored,
  // but a non-blank character past the name's 100 makes them differ.
  const Case cases[] = {
      {"Metric A", "Metric A", true},    {"metric A", "Metric A", false},
      {"Metric A   ", "Metric A", true}, {"Metric A", padded("Metric A", 100), true},
      {" Metric A", "Metric A", false},  {"", padded("", 100), true},
      {x100 + "y", x100, false},         {x100 + "   ", x100, true},
  };
  for (const Case& k : cases) {
    EXPECT_EQ(exact_same(k.field, k.name), k.same) << k.field;
  }
}

// ---- Metric row search ----------------------------------------------------

class RowSearch : public ::testing::Test {
 protected:
  // open_text is given where, which the search tests then read for the line number and text of the
  // row last found.
  void open(std::string_view text) { file.open_text("obs.csv", text, &where); }

  // Searches for the metric; the value text, or nullopt at the end.
  std::optional<std::string> find(std::string_view metric) {
    // values starts non-empty so a found row must overwrite it; a failed search returns nullopt
    // whatever values holds.
    std::string values = "unchanged";
    if (!FINDROW(file, name_of(metric), values, log)) return std::nullopt;
    return values;
  }

  InputFile file;
  ReadPosition where;
  TextOut log;
};

TEST_F(RowSearch, SkipsAndPreparesRows) {
  open(
      "Metric,A,B,C\n"
      "M1\n"              // no comma: never a row
      ",M1,9\n"           // empty first field
      "Not Calculated\n"  // becomes -9: no comma
      "M1,0.5,,Not Calculated\n"
      "m2,Not Calculated,7\n"
      " M3,1\n"
      "\"A, B\",1,2\n"
      "M1,99\n"
      ",5\n"
      " ,6\n");
  struct Case {
    std::string_view metric;
    std::optional<std::string> values;
  };
  // Rows without a comma, including the one that becomes -9, never match, and neither does
  // ",M1,9", whose first field is empty. "m2" matches M2 because the search ignores case, and
  // found values show the -9 replacement. The empty metric skips ",5" and matches " ,6", whose
  // blank first field compares equal to an empty name.
  const Case cases[] = {
      {"M1", "0.5,,-9" + commas(28)},
      {"M2", "-9,7" + commas(28)},
      {"M3", std::nullopt},  // a leading blank is part of a name
      {" M3", "1" + commas(28)},
      {"\"A, B\"", "1,2" + commas(28)},
      {"\"a, b\"   ", "1,2" + commas(28)},
      {"A", std::nullopt},
      {"", "6" + commas(28)},  // ",5" has an empty first field
  };
  for (const Case& k : cases) {
    // Each case restarts, so every search begins at the top and takes the first qualifying row: M1
    // finds 0.5, not 99.
    file.restart();
    EXPECT_EQ(find(k.metric), k.values) << k.metric;
  }
  EXPECT_EQ(log.text(), "");
}

TEST_F(RowSearch, FirstSearchStartsAfterTheHeaderLaterOnesAtTheTop) {
  open(
      "M2,S1,S2\n"
      "M1,1,2\n"
      "M2,3,4\n"
      "M1,5,6\n");
  std::string header;
  ASSERT_TRUE(file.read(header));
  EXPECT_EQ(find("M2"), "3,4" + commas(28));
  EXPECT_EQ(where.line, 3);
  file.restart();
  // The header line now takes part like a row, and comes first.
  EXPECT_EQ(find("M2"), "S1,S2" + commas(28));
  EXPECT_EQ(where.line, 1);
  EXPECT_EQ(where.text, "M2,S1,S2");
  file.restart();
  EXPECT_EQ(find("M1"), "1,2" + commas(28));  // the first of two rows
  EXPECT_EQ(where.line, 2);
  // Without a restart the search goes on from where it stopped.
  EXPECT_EQ(find("M1"), "5,6" + commas(28));
  EXPECT_EQ(where.line, 4);
  EXPECT_FALSE(find("M1"));
  // A failed search leaves where one past the last line, with empty text.
  EXPECT_EQ(where.line, 5);
  EXPECT_EQ(where.text, "");
}

TEST_F(RowSearch, ReadPositionNamesTheFoundRowWhetherPreparedNowOrBefore) {
  open("Metric,S1\nM1,1\nM2,x\nM3,3\n");
  std::string header;
  file.read(header);
  // Each search after a restart meets rows prepared by earlier searches.
  const char* order[] = {"M3", "M1", "M2", "M3", "M2"};
  // The searches meet rows already prepared by earlier searches in varying order; where and
  // file.line() must name the found row each time.
  const long line[] = {4, 2, 3, 4, 3};
  for (int k = 0; k < 5; ++k) {
    auto values = find(order[k]);
    ASSERT_TRUE(values) << order[k];
    EXPECT_EQ(where.line, line[k]) << order[k];
    // where.text is the row without its added commas: the metric, a comma and the value text,
    // whose first character is the value here.
    EXPECT_EQ(where.text, order[k] + std::string(",") + (*values)[0]);
    EXPECT_EQ(file.line(), line[k]);
    file.restart();
  }
  // A strict read of the found row fails at that row.
  auto values = find("M2");
  float v = kMissing;
  EXPECT_EQ(failure_of([&] { READVALS(*values, {ReadTarget::real(&v)}, ReadMode::strict); }),
            "'x' is not a number");
  EXPECT_EQ(where.line, 3);
}

TEST_F(RowSearch, MissingQuoteStopsWhenASearchFirstReachesTheRow) {
  const std::string bad = "\"Bad name,1,2";
  open("Metric,S1\nM1,1\n" + bad + "\nM2,2\n");
  std::string header;
  file.read(header);
  // The search stops at the first M1 and never reaches the bad row, so nothing is logged.
  EXPECT_EQ(find("M1"), "1" + commas(28));  // stops before the bad row
  file.restart();
  EXPECT_EQ(find("M1"), "1" + commas(28));
  EXPECT_EQ(log.text(), "");
  file.restart();
  EXPECT_THROW(find("M2"), FatalStop);
  std::string shown = bad + commas(28);
  // The log shows the bad row as extended, with its 28 commas.
  EXPECT_EQ(log.text(), " " + padded(shown, 75) + "\r\n" + " No second quote in metric name\r\n");
  EXPECT_EQ(where.line, 3);
}

TEST_F(RowSearch, MissingQuoteStopsEvenBeforeASelectedRow) {
  open("Metric,S1\n\"Bad,Not Calculated\nM1,1\n");
  std::string header;
  file.read(header);
  // The bad row comes before M1, so the search stops on it before any match.
  EXPECT_THROW(find("M1"), FatalStop);
  // The report shows the row after the replacement and the extension.
  const std::string start = " \"Bad,-9" + commas(28) + " ";
  EXPECT_EQ(log.text().substr(0, start.size()), start);
}

TEST_F(RowSearch, LongRecordIsReadWhole) {
  std::string row = "M1";
  // 2000 repetitions of ",1.5" and the final ",7" make an 8004-character row whose last value is
  // the 2001st.
  for (int k = 0; k < 2000; ++k) row += ",1.5";
  row += ",7";  // beyond the 5000th character
  ASSERT_GT(row.size(), 6000u);
  open("Metric,S\n" + row + "\nM2,8\n");
  std::string header;
  file.read(header);
  auto values = find("M1");
  ASSERT_TRUE(values);
  std::vector<float> cells(2001, kMissing);
  READVALS(*values, {ReadTarget::real(cells.data(), 2001)}, ReadMode::strict);
  EXPECT_EQ(cells[1999], 1.5f);
  EXPECT_EQ(cells[2000], 7.0f);
  EXPECT_EQ(find("M2"), "8" + commas(28));  // the following line
  EXPECT_EQ(where.line, 3);
}

TEST_F(RowSearch, OpeningAFileAgainForgetsItsPreparedRows) {
  open("H,S\nM1,1\n");
  EXPECT_EQ(find("M1"), "1" + commas(28));
  // Reopening replaces the text together with its prepared rows, so the second file's value is
  // found.
  open("H,S\nM1,2\n");
  EXPECT_EQ(find("M1"), "2" + commas(28));
  open("");
  EXPECT_FALSE(find("M1"));
  EXPECT_EQ(where.line, 1);
}

}  // namespace
}  // namespace mondrake
