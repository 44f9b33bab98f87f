/*
 * Checks the splitting of large analyses against the engine's own behaviour. The tests cover the
 * generator jump, compared with a draw-by-draw copy of the engine's step, and the piece seeds
 * taken from it. They also cover the near-equal split of sample counts and the cutting of
 * observed-values and E0/E1 texts, both one piece at a time and through a SampleCutter. The
 * remaining tests read and rewrite the line-16 seed, count header samples, and map a value the
 * engine refused back to its cell in the workbook.
 */
#include "frontend/analysis/analysis_pieces.h"

#include <gtest/gtest.h>

#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

// The engine's uniform step as it stands: Schrage's decomposition in 32
// bits, a zero state taken as -1.
qint32 engineStep(qint32 s) {
  // Mapping 0 to -1 matches generatorJump, which treats a zero seed as m - 1, the same residue as
  // -1.
  if (s == 0) s = -1;
  // 44488 · 48271 + 3399 = 2^31 - 1, so splitting s into hi and lo keeps both products within 32
  // bits.
  const qint32 hi = s / 44488;
  const qint32 lo = s - 44488 * hi;
  qint32 t = 48271 * lo - 3399 * hi;
  if (t <= 0) t += 2147483647;
  return t;
}

TEST(GeneratorJump, MatchesTheEngineSteppedDrawByDraw) {
  struct Case {
    qint32 seed;
    quint64 draws;
  };
  // The seeds cover zero, negative values and values next to ±m, and the draw counts include 2048
  // and 65537, so both branches of the squaring loop are exercised.
  const Case cases[] = {{1, 1},
                        {1, 2},
                        {4321, 1000},
                        {0, 1},
                        {0, 777},
                        {-1, 1},
                        {-5, 1},
                        {-5, 5000},
                        {2147483646, 3},
                        {-2147483646, 2048},
                        {123456789, 65537}};
  for (const Case& c : cases) {
    qint32 s = c.seed;
    // The reference value is stepped once per draw, up to 65537 times for the last case.
    for (quint64 k = 0; k < c.draws; ++k) s = engineStep(s);
    EXPECT_EQ(generatorJump(c.seed, c.draws), s) << "seed " << c.seed << " draws " << c.draws;
  }
  // A single draw is a single multiplication: 1 · 48271.
  EXPECT_EQ(generatorJump(1, 1), 48271);
  EXPECT_EQ(generatorJump(1, 2), static_cast<qint32>(48271LL * 48271 % 2147483647));
  // The cycle has length m - 1: a full turn comes back to the start.
  EXPECT_EQ(generatorJump(4321, 2147483646ULL), 4321);
}

TEST(PieceSeed, FirstKeepsTheSeedOthersSitEvenlyOnTheCycle) {
  EXPECT_EQ(pieceSeed(4321, 0, 4), 4321);
  // Piece 0 returns the seed unchanged, even when it is negative; only the later pieces are
  // reduced into 1 … m - 1.
  EXPECT_EQ(pieceSeed(-7, 0, 4), -7);
  // The spacing is D = floor(2147483646 / 4) = 536870911 draws.
  const quint64 d = 2147483646ULL / 4;
  for (int p = 1; p < 4; ++p) {
    const qint32 s = pieceSeed(4321, p, 4);
    EXPECT_EQ(s, generatorJump(4321, p * d));
    EXPECT_GT(s, 0);
    EXPECT_LT(s, 2147483647);
    // Piece p is D draws on from piece p - 1.
    EXPECT_EQ(generatorJump(pieceSeed(4321, p - 1, 4), d), s);
  }
  // Independent of anything but the seed and the number of pieces.
  EXPECT_EQ(pieceSeed(4321, 3, 10), pieceSeed(4321, 3, 10));
  // The spacing depends on the number of pieces: piece 3 jumps 3 · 214748364 draws with 10 pieces,
  // but 3 · 195225786 with 11.
  EXPECT_NE(pieceSeed(4321, 3, 10), pieceSeed(4321, 3, 11));
  // 100 · 13 + 10 · 45 + 7 = 1757.
  EXPECT_EQ(clockSeed(13, 45, 7), 1757);
}

TEST(SplitSamples, NearEqualConsecutivePiecesOfAtMost300) {
  struct Case {
    int samples;
    QList<PieceRange> pieces;
  };
  // 301 samples need two pieces; 150 each plus the remainder of 1 on the first gives 151 and 150,
  // so the second piece starts at 152. Likewise 901 gives four pieces of 225, with the first
  // getting 226.
  const Case cases[] = {
      {1, {{1, 1}}},
      {300, {{1, 300}}},
      {301, {{1, 151}, {152, 150}}},
      {1000, {{1, 250}, {251, 250}, {501, 250}, {751, 250}}},
      {901, {{1, 226}, {227, 225}, {452, 225}, {677, 225}}},
  };
  for (const Case& c : cases) EXPECT_EQ(splitSamples(c.samples), c.pieces) << c.samples;
  EXPECT_TRUE(splitSamples(0).isEmpty());
}

TEST(CutFiles, ObservedValuesKeepNamesLineEndsAndTheirSamples) {
  // Samples 3 and 4: the header keeps its corner cell "Metric" and then the names C and D.
  const PieceRange second{3, 2};
  struct Case {
    const char* what;
    QByteArray in, out;
  };
  const Case cases[] = {
      {"header and rows", "Metric,A,B,C,D\nTaxa,1,2,3,4\nASPT,5,6,7,8\n",
       "Metric,C,D\nTaxa,3,4\nASPT,7,8\n"},
      {"CR LF kept, no end on the last line", "Metric,A,B,C,D\r\nTaxa,1,2,3,4",
       "Metric,C,D\r\nTaxa,3,4"},
      {"a short row gets empty fields", "Metric,A,B,C,D\nTaxa,1,2,3\nASPT,1\n",
       "Metric,C,D\nTaxa,3,\nASPT,,\n"},
      {"a quoted name keeps its commas", "Metric,A,B,C,D\n\"Taxa, all\",1,2,3,4\n",
       "Metric,C,D\n\"Taxa, all\",3,4\n"},
      {"lines without a comma stay", "Metric,A,B,C,D\n\nnote\n", "Metric,C,D\n\nnote\n"},
      {"blanks inside fields stay", "Metric , A , B , C , D \nTaxa, 1, 2, 3 , 4 \n",
       "Metric , C , D \nTaxa, 3 , 4 \n"},
  };
  for (const Case& c : cases) EXPECT_EQ(samplesOf(c.in, second), c.out) << c.what;
}

// The pieces of a text cut one after another, each line read on from where
// the previous piece ended, are the pieces cut one at a time.
TEST(CutFiles, ConsecutivePiecesAreThePiecesCutOneAtATime) {
  // The texts include an unclosed quote, lines without a comma, a one-field header, text with no
  // final line end, and an empty text.
  const QByteArray texts[] = {
      "Metric,A,B,C,D,E\nTaxa,1,2,3,4,5\nASPT,5,6,7,8,9\n",
      "Metric,A,B,C,D,E\r\nTaxa,1,2,3\r\n\"Taxa, all\",1,2,3,4,5,6,7\r\nnote\r\n\nASPT,1",
      "Metric,A,B,C,D,E\n\"unclosed,1,2\nTaxa\nShort,\n\"Quoted\"\n",
      "Metric\nTaxa,1,2\n",
      "",
  };
  // Some splits skip samples ({2,1} then {4,3}) or run past the five header names, so the cutter
  // must step over fields and pad with empty ones.
  const QList<PieceRange> splits[] = {
      {{1, 2}, {3, 2}, {5, 1}}, {{1, 6}}, {{2, 1}, {4, 3}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}};
  for (const QByteArray& text : texts) {
    for (const QList<PieceRange>& ranges : splits) {
      // A fresh cutter for each split, because next() requires its ranges in increasing order.
      SampleCutter cutter(text);
      for (const PieceRange& range : ranges)
        EXPECT_EQ(cutter.next(range), samplesOf(text, range))
            << text.constData() << " samples " << range.first << " to " << range.last();
    }
  }
  // Each one cut as the engine reads it, short and quoted lines included.
  SampleCutter cutter(texts[1]);
  // The last line "ASPT,1" has no second field, so it gets an empty one, which shows as the
  // trailing comma; "note" and the empty line pass through unchanged.
  EXPECT_EQ(cutter.next({1, 2}),
            QByteArray("Metric,A,B\r\nTaxa,1,2\r\n\"Taxa, all\",1,2\r\nnote\r\n\nASPT,1,"));
  EXPECT_EQ(cutter.next({3, 2}),
            QByteArray("Metric,C,D\r\nTaxa,3,\r\n\"Taxa, all\",3,4\r\nnote\r\n\nASPT,,"));
  // Sample 5 is skipped; the header has only five names, so field 6 is empty, while the quoted row
  // has a sixth value.
  EXPECT_EQ(cutter.next({6, 1}),
            QByteArray("Metric,\r\nTaxa,\r\n\"Taxa, all\",6\r\nnote\r\n\nASPT,"));
}

// Only code 1 is cut; " 1 " still reads as the whole number 1, whereas "1.0" and "x" are not whole
// numbers and leave the text unchanged.
TEST(CutFiles, StandardisationFilesByTheirCode) {
  const PieceRange first{1, 2};
  EXPECT_EQ(standardisationOf("1,A,B,C\nTaxa,1,2,3\n", first), QByteArray("1,A,B\nTaxa,1,2\n"));
  EXPECT_EQ(standardisationOf(" 1 ,A,B,C\nTaxa,1,2,3\n", first), QByteArray(" 1 ,A,B\nTaxa,1,2\n"));
  for (const QByteArray& same :
       {QByteArray("2\nTaxa,0\n"), QByteArray("2,A,B,C\nTaxa,1,2,3\n"), QByteArray("3\n"),
        QByteArray("1.0,A,B,C\nTaxa,1,2,3\n"), QByteArray("x\n")})
    EXPECT_EQ(standardisationOf(same, first), same) << same.constData();
  EXPECT_EQ(standardisationCode("3,anything"), 3);
  // The first field is empty, so no code is read and the result is 0.
  EXPECT_EQ(standardisationCode(",1"), 0);
}

TEST(CutFiles, SeedLineAndSampleCount) {
  QByteArray metspec;
  for (int k = 1; k <= 15; ++k) metspec += "line,,\r\n";
  metspec += "Integer random number seed, -1 ,,x\r\nrest\r\n";
  qint32 seed = 0;
  ASSERT_TRUE(readSeed(metspec, &seed));
  EXPECT_EQ(seed, -1);
  // Only the token "-1" is replaced, keeping the blanks around it; its 2 characters become 9, so
  // the text grows by 7.
  const QByteArray changed = withSeed(metspec, 932430627);
  EXPECT_TRUE(changed.endsWith("Integer random number seed, 932430627 ,,x\r\nrest\r\n"))
      << changed.constData();
  EXPECT_EQ(changed.size(), metspec.size() + 7);
  // Sixteen lines without the key and without a comma give no seed.
  EXPECT_FALSE(readSeed(QByteArray("a\n").repeated(16), &seed));

  EXPECT_EQ(observedSamples("Metric,A,B,C\n"), 3);
  EXPECT_EQ(observedSamples("Metric,A,B,C,  \n"),
            4);  // a trailing empty name counts, as the engine counts it
  // Counting stops at the first empty name and includes it, so "A,,C" counts A and the empty
  // field: 2.
  EXPECT_EQ(observedSamples("Metric,A,,C\n"), 2);
  EXPECT_EQ(observedSamples("Metric\n"), 0);
  // The names as the engine takes them: blanks inside kept, the line end not.
  EXPECT_EQ(observedSampleNames("Metric, A ,B  \r\nTaxa,1,2\r\n"), (QByteArrayList{" A ", "B"}));
  EXPECT_EQ(observedSampleNames("Metric,A,,C\n"), (QByteArrayList{"A", ""}));
}

TEST(WorkbookCell, TheColumnMovesByThePiecesFirstSample) {
  // A piece whose first sample is 301 in the user's workbook; its header names three samples.
  const QByteArray piece = "Metric,S301,S302,S303\nTaxa,1,abc,3\nASPT,\"x\",2,3\n";
  const PieceRange range{301, 3};
  // "abc" is in field 2, and per-sample columns are moved by the piece's start: 301 + 2 = 303,
  // which is K (11) · 26 + Q (17).
  EXPECT_EQ(workbookCell(piece, 2, QStringLiteral("abc"), true, range),
            QStringLiteral("KQ2"));  // column 303
  // Not per-sample: the column is simply field 2 + 1 = 3, which is C.
  EXPECT_EQ(workbookCell(piece, 2, QStringLiteral("abc"), false, range), QStringLiteral("C2"));
  // A quoted value is matched with its quotes as it stands in the field; field 1 gives column 302,
  // KP.
  EXPECT_EQ(workbookCell(piece, 3, QStringLiteral("\"x\""), true, range), QStringLiteral("KP3"));
  // A token ending in "..." matches any value that begins with the text before the dots, so "ab"
  // finds "abc".
  EXPECT_EQ(workbookCell(piece, 2, QStringLiteral("ab..."), true, range), QStringLiteral("KQ2"));
  EXPECT_EQ(workbookCell(piece, 9, QStringLiteral("abc"), true, range), QString());
  EXPECT_EQ(columnLetters(1), QStringLiteral("A"));
  EXPECT_EQ(columnLetters(27), QStringLiteral("AA"));
  // A (1) · 676 + L (12) · 26 + M (13) = 1001.
  EXPECT_EQ(columnLetters(1001), QStringLiteral("ALM"));
}

}  // namespace
}  // namespace veltrasom
