/*
 * Checks the name rules of name_checks.h against worked cases: each kind of refused name with its
 * exact message, for a sample's and for a metric's name; one letter typed composed or decomposed
 * counting as one name; the name as the user sees it; and the composed form of whole UTF-8 files.
 * Each table of cases runs through a single loop, and each case carries its label so that a
 * failure names it.
 */
#include "frontend/workbooks/name_checks.h"

#include <gtest/gtest.h>

namespace veltrasom {
namespace {

// Builds the long names of the length cases from one UTF-8 fragment. For example, "é" is two bytes
// in UTF-8, so 50 repeats make exactly 100 bytes.
QString repeated(const char* utf8, int times) { return QString::fromUtf8(utf8).repeated(times); }

// Each case gives the message expected from nameProblem, and from metricNameProblem only where it
// differs. So the comma case is fine as a sample's name but refused as a metric's. The messages
// show a limit of 100 bytes: 33 three-byte letters plus "a" is 100 bytes and passes, while 34 of
// them is 102 and is refused.
TEST(NameProblems, EachKindOfNameTheEngineCannotTake) {
  struct Case {
    const char* what;
    QString name;
    QString problem;        // of a sample's name; empty: fine
    // Empty means the metric's message is the sample's one (see the fallback in the loop below).
    QString metricProblem;  // of a metric's name, where it differs
  } cases[] = {
      {"plain", QStringLiteral("Brenn Upper"), {}, {}},
      {"accented", QString::fromUtf8("Br\u00F6nn Upper"), {}, {}},
      {"a double quote",
       QStringLiteral("ASPT \"new\""),
       QStringLiteral("the name ASPT \"new\" holds a double quote: remove the quote from the name"),
       {}},
      {"a comma",
       QStringLiteral("Taxa, all"),
       {},
       QStringLiteral("the name Taxa, all holds a comma: remove the comma from the name")},
      {"a no-break space",
       QString::fromUtf8("Br\u00F6nn\u00A0Upper"),
       QString::fromUtf8("the name Br\u00F6nn<U+00A0>Upper holds a no-break space (U+00A0), which "
                         "looks like a blank but is another character: type a plain blank in its "
                         "place"),
       {}},
      {"a narrow no-break space",
       QString::fromUtf8("Brenn\u202FUpper"),
       QStringLiteral("the name Brenn<U+202F>Upper holds a narrow no-break space (U+202F), which "
                      "looks like a blank but is another character: type a plain blank in its "
                      "place"),
       {}},
      {"a tab",
       QStringLiteral("Brenn\tUpper"),
       QStringLiteral("the name Brenn<U+0009>Upper holds a tab (U+0009), which looks like a blank "
                      "but is another character: type a plain blank in its place"),
       {}},
      {"a zero-width space",
       QString::fromUtf8("ASPT\u200B"),
       QStringLiteral("the name ASPT<U+200B> holds a zero-width space (U+200B), which cannot be "
                      "seen: remove it from the name"),
       {}},
      {"a zero-width joiner",
       QString::fromUtf8("AS\u200DPT"),
       QStringLiteral("the name AS<U+200D>PT holds a zero-width joiner (U+200D), which cannot be "
                      "seen: remove it from the name"),
       {}},
      {"a soft hyphen",
       QString::fromUtf8("Marl\u00ADbrook"),
       QStringLiteral("the name Marl<U+00AD>brook holds a soft hyphen (U+00AD), which cannot be "
                      "seen: remove it from the name"),
       {}},
      {"a byte-order mark",
       QChar(0xFEFF) + QStringLiteral("ASPT"),
       QStringLiteral("the name <U+FEFF>ASPT holds a byte-order mark (U+FEFF), which cannot be "
                      "seen: remove it from the name"),
       {}},
      {"a word joiner and a no-break space: the first named, both shown",
       QString::fromUtf8("A\u2060B\u00A0C"),
       QStringLiteral("the name A<U+2060>B<U+00A0>C holds a word joiner (U+2060), which cannot be "
                      "seen: remove it from the name"),
       {}},
      {"100 bytes in 50 two-byte letters", repeated("\u00E9", 50), {}, {}},
      {"100 bytes in 34 letters of one to three bytes",
       repeated("\u6C34", 33) + QLatin1Char('a'),
       {},
       {}},
      {"100 bytes and trailing blanks", repeated("\u00E9", 50) + QStringLiteral("   "), {}, {}},
      {"150 bytes of letters and combining marks, 100 once composed",
       repeated("e\u0301", 50),
       {},
       {}},
      {"101 bytes in 51 letters",
       QStringLiteral("a") + repeated("\u00E9", 50),
       QStringLiteral("the name a%1 is 51 characters long, 101 bytes as the engine holds it "
                      "(UTF-8), but the engine holds at most 100 bytes of a name: shorten the "
                      "name")
           .arg(repeated("\u00E9", 50)),
       {}},
      {"102 bytes in 34 three-byte letters",
       repeated("\u6C34", 34),
       QStringLiteral("the name %1 is 34 characters long, 102 bytes as the engine holds it "
                      "(UTF-8), but the engine holds at most 100 bytes of a name: shorten the "
                      "name")
           .arg(repeated("\u6C34", 34)),
       {}},
  };
  // The length is measured after composition and with trailing blanks cut. So 50 pairs of "e" and
  // a combining acute accent (3 bytes each, 150 in all) pass, since they compose to 100 bytes.
  // Likewise 100 bytes followed by three blanks pass.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(nameProblem(c.name), c.problem);
    // An empty metricProblem falls back to the sample's problem, so only the comma case needs both
    // fields.
    EXPECT_EQ(metricNameProblem(c.name), c.metricProblem.isEmpty() ? c.problem : c.metricProblem);
  }
}

// The two strings differ as QStrings, yet sameName composes both to NFC before the engine's
// comparison. Letter case and trailing blanks are also ignored. A no-break space or a zero-width
// space still makes a different name, which is why nameProblem refuses them.
TEST(NameProblems, OneLetterInTwoEncodingsIsOneName) {
  const QString composed = QString::fromUtf8("Br\u00F6nn Upper");
  const QString decomposed = QString::fromUtf8("Bro\u0308nn Upper");
  ASSERT_NE(composed, decomposed);
  EXPECT_TRUE(sameName(composed, decomposed));
  EXPECT_TRUE(sameName(composed, QString::fromUtf8("BR\u00F6NN UPPER  ")));
  EXPECT_FALSE(sameName(composed, QString::fromUtf8("Br\u00F6nn\u00A0Upper")));
  EXPECT_FALSE(sameName(composed, QString::fromUtf8("Br\u00F6nn Upper\u200B")));
}

// The no-break space becomes a plain blank, while the soft hyphen, zero-width space and byte-order
// mark are dropped. So the first name comes out as "Brenn Upper".
TEST(NameProblems, TheVisibleNameIsWhatTheUserSees) {
  EXPECT_EQ(visibleName(QString::fromUtf8("Brenn\u00A0Up\u00ADper\u200B\uFEFF")),
            QStringLiteral("Brenn Upper"));
  EXPECT_EQ(visibleName(QStringLiteral("Brenn Upper")), QStringLiteral("Brenn Upper"));
}

// composedText returns the input bytes unchanged when they are ASCII, already composed, or not
// valid UTF-8 (a lone Latin-1 byte 0xE9). Otherwise it returns the NFC bytes: "o" followed by the
// combining diaeresis (0xCC 0x88) becomes "ö" (0xC3 0xB6).
TEST(ComposedText, ComposedOnceAndUntouchedOtherwise) {
  struct Case {
    const char* what;
    QByteArray in, out;
  } cases[] = {
      {"ASCII", "Metric,S1\nASPT,6.75\n", "Metric,S1\nASPT,6.75\n"},
      {"composed already", "Metric,Br\xC3\xB6nn\n", "Metric,Br\xC3\xB6nn\n"},
      {"a letter and a combining mark", "Metric,Bro\xCC\x88nn\n", "Metric,Br\xC3\xB6nn\n"},
      {"no-break space kept (it is no composition)",
       "Metric,A\xC2\xA0"
       "B\n",
       "Metric,A\xC2\xA0"
       "B\n"},
      {"not UTF-8: left as it is", "Metric,Caf\xE9\n", "Metric,Caf\xE9\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(composedText(c.in), c.out) << c.what;
}

}  // namespace
}  // namespace veltrasom
