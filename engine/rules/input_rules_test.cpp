/*
 * Unit tests for the input rules, one test per group of rules, most of them tables of cases run in
 * a loop. Each check uses EXPECT and streams the input, so a single run reports every failing case
 * by its text. The cases fix the edges of the rules: the 100-character cut of names, the inclusive
 * -8.9 bound for missing values, CR handling, empty header fields, quoted row names, the number
 * grammar and the two refused seeds.
 */
#include "engine/rules/input_rules.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace mondrake {
namespace {

TEST(InputRules, NamesCompareOverOneHundredCharactersLetterCaseAside) {
  // These two names agree in their first 100 characters and differ only in the 101st, so the cut
  // makes them the same name.
  const std::string long_a = std::string(100, 'x') + "A";
  const std::string long_b = std::string(100, 'X') + "B";
  // {"Ä","ä"} differ because only A to Z are folded. {"M1","M1\t"} differ because a tab counts
  // towards the trimmed length. {"","   "} match because there is nothing to compare.
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {"ASPT", "aspt", true},         {"ASPT ", "ASPT", true},
      {" ASPT", "ASPT", false},       {"AS PT", "ASPT", false},
      {"\"M, 3\"", "\"m, 3\"", true}, {"Ä", "ä", false},
      {long_a, long_b, true},         {"", "   ", true},
      {"M1", "M1\t", false},
  };
  for (const Case& c : cases) EXPECT_EQ(same_name(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(InputRules, NotCalculatedBecomesMinusNineUpToItsComma) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"M,Not Calculated,1", "M,-9,1"},
      {"M,1,Not Calculated (no taxa)", "M,1,-9"},
      {"M,x Not Calculated,Not Calculated", "M,x -9,-9"},
      {"M,not calculated", "M,not calculated"},
  };
  // The last case shows that the words must match exactly, capitals included.
  for (Case& c : cases) {
    replace_not_calculated(c.in);
    EXPECT_EQ(c.in, c.out);
  }
  // -8.9f itself counts as missing and -8.8f does not, so the bound is inclusive.
  EXPECT_TRUE(is_missing(kMissing));
  EXPECT_TRUE(is_missing(-8.9f));
  EXPECT_FALSE(is_missing(-8.8f));
}

TEST(InputRules, RecordsSplitAtLineFeedsWithoutCarriageReturns) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(split_records("a\r\nb\nc"), (V{"a", "b", "c"}));
  // A final LF adds no record, but an empty line between two records does.
  EXPECT_EQ(split_records("a\n\nb\n"), (V{"a", "", "b"}));
  EXPECT_EQ(split_records(""), V{});
  // Only the CR directly before the LF is dropped.
  EXPECT_EQ(split_records("a\r\r\n"), (V{"a\r"}));
}

TEST(InputRules, HeaderNamesRunToTheFirstEmptyFieldOrTheLast) {
  using V = std::vector<std::string_view>;
  // The quoted case shows that quotes mean nothing in a header: "\"a,b\"" splits into two names
  // that keep their quotes. "Sample," gives a single empty name.
  struct Case {
    std::string_view record;
    V names;
  } cases[] = {
      {"Sample,S1,S2", {"S1", "S2"}},
      {"Sample,S1,,S3", {"S1", ""}},
      {"Sample,S1,S2,   ", {"S1", "S2", ""}},
      {"Sample,S1,S2   ", {"S1", "S2"}},
      {"Sample,\"a,b\",c", {"\"a", "b\"", "c"}},
      {"Sample,", {""}},
      {"no comma", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(header_names(c.record), c.names) << c.record;
}

TEST(InputRules, RowLayoutTakesAQuotedNameWholeAndSkipsOneCharacterAfterIt) {
  // "\"M\"x1,2" checks that the character after the closing quote is skipped whatever it is. ",1"
  // gives an empty name with values from index 1.
  struct Case {
    std::string_view record, name;
    std::size_t values_from;
    bool missing_quote;
  } cases[] = {
      {"ASPT,1,2", "ASPT", 5, false},
      {"\"M, 3\",1,2", "\"M, 3\"", 7, false},
      {"\"M\"x1,2", "\"M\"", 4, false},
      {"\"M\"", "\"M\"", 3, false},
      {"\"M,1,2", "\"M,1,2", 6, true},
      {"ASPT", "ASPT", 4, false},
      {",1", "", 1, false},
  };
  for (const Case& c : cases) {
    const RowLayout row = row_layout(c.record);
    EXPECT_EQ(row.name, c.name) << c.record;
    EXPECT_EQ(row.values_from, c.values_from) << c.record;
    EXPECT_EQ(row.missing_quote, c.missing_quote) << c.record;
  }
}

TEST(InputRules, NumbersFollowTheEngineGrammar) {
  // Each token is read both as a real and as a whole number. The value is compared only when the
  // real verdict is ok.
  struct Case {
    std::string_view token;
    NumberVerdict real;
    float value;
    NumberVerdict whole;
  } cases[] = {
      {"1", NumberVerdict::ok, 1.0f, NumberVerdict::ok},
      {"+12", NumberVerdict::ok, 12.0f, NumberVerdict::ok},
      {"1.5", NumberVerdict::ok, 1.5f, NumberVerdict::not_whole},
      {"-0.5e3", NumberVerdict::ok, -500.0f, NumberVerdict::not_whole},
      {"2.5D-1", NumberVerdict::ok, 0.25f, NumberVerdict::not_whole},
      {".5", NumberVerdict::ok, 0.5f, NumberVerdict::not_whole},
      {"5.", NumberVerdict::ok, 5.0f, NumberVerdict::not_whole},
      {"1e-50", NumberVerdict::ok, 0.0f, NumberVerdict::not_whole},
      {"1e999", NumberVerdict::out_of_range, 0, NumberVerdict::not_whole},
      {"3.5e38", NumberVerdict::out_of_range, 0, NumberVerdict::not_whole},
      {"99999999999", NumberVerdict::ok, 1e11f, NumberVerdict::out_of_range},
      {"1,5", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {"0x1A", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {"inf", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {"NaN", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {".", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {"1e", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {"-", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
      {"", NumberVerdict::not_a_number, 0, NumberVerdict::not_a_number},
  };
  for (const Case& c : cases) {
    // v starts at -1, so an ok verdict that left the value unwritten would show up in the
    // comparison.
    float v = -1.0f;
    EXPECT_EQ(read_real(c.token, &v), c.real) << c.token;
    if (c.real == NumberVerdict::ok) {
      EXPECT_EQ(v, c.value) << c.token;
    }
    long long w = 0;
    // The bounds are those of a 32-bit int. That is why "99999999999" is out of range as a whole
    // number, yet is a valid real that rounds to 1e11f.
    EXPECT_EQ(read_whole(c.token, -2147483647LL - 1, 2147483647LL, &w), c.whole) << c.token;
  }
}

TEST(InputRules, ValueCellsAsARowReadsThem) {
  // The value is compared as well: every case except a plain number or "Not Calculated" must leave
  // kMissing. "\t2" fails because a tab does not end or lead a token the way a blank does.
  struct Case {
    std::string_view cell;
    CellRead read;
    float value;
  } cases[] = {
      {"1", CellRead::value, 1.0f},
      {" 2 ", CellRead::value, 2.0f},
      {"Not Calculated", CellRead::value, -9.0f},
      {"", CellRead::empty, kMissing},
      {"   ", CellRead::empty, kMissing},
      {"1 196", CellRead::more_values, kMissing},
      {"1/2", CellRead::ends_row, kMissing},
      {"/", CellRead::ends_row, kMissing},
      {"1,5", CellRead::not_a_number, kMissing},
      {"\t2", CellRead::not_a_number, kMissing},
      {"1e999", CellRead::out_of_range, kMissing},
      {"x Not Calculated", CellRead::not_a_number, kMissing},
  };
  for (const Case& c : cases) {
    const CellVerdict v = read_value_cell(c.cell);
    EXPECT_EQ(v.read, c.read) << "'" << c.cell << "'";
    EXPECT_EQ(v.value, c.value) << "'" << c.cell << "'";
  }
}

TEST(InputRules, FirstValueSkipsBlanksAndStopsAtASeparator) {
  std::size_t start = 0;
  // Reading starts at index 5, after "Seed,". Two blanks are skipped, so the token begins at 7 and
  // stops at the blank before the comma.
  EXPECT_EQ(first_value("Seed,  123 ,x", 5, &start), "123");
  EXPECT_EQ(start, 7u);
  EXPECT_EQ(first_value("a/b", 0, &start), "a");
  // With only blanks, the token is empty and start reaches the text's size, 3.
  EXPECT_EQ(first_value("   ", 0, &start), "");
  EXPECT_EQ(start, 3u);
}

TEST(InputRules, ClockSeedIsTheTimeOfDayWeighted) {
  EXPECT_EQ(clock_seed(0, 0, 0), 0);
  // The hour is weighted by 100, the minute by 10 and the second by 1, so 13:45:30 gives 1780.
  EXPECT_EQ(clock_seed(13, 45, 30), 1300 + 450 + 30);
  EXPECT_EQ(clock_seed(23, 59, 59), 2300 + 590 + 59);
}

// The two seeds on the generator's fixed point, and their neighbours.
TEST(InputRules, EverySeedButTheTwoOnTheFixedPoint) {
  // The cases cover both ends of the 32-bit range, the values next to the two refused seeds, zero
  // and the clock request. Only plus and minus kGeneratorModulus are refused.
  const struct {
    std::int32_t seed;
    bool accepted;
  } cases[] = {
      {std::numeric_limits<std::int32_t>::min(), true},
      {-2147483647, false},
      {-2147483646, true},
      {kClockSeedRequest, true},
      {0, true},
      {2147483646, true},
      {2147483647, false},
  };
  for (const auto& c : cases) EXPECT_EQ(seed_accepted(c.seed), c.accepted) << c.seed;
}

}  // namespace
}  // namespace mondrake
