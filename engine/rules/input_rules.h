// The rules by which the engine reads its input files, in one place.
//
// Both programs keep to these rules: the engine reads its files by them,
// and the front end checks the user's cells by them before the engine
// starts, cuts an analysis into pieces by them and derives the pieces'
// seeds from the generator they describe.  So the two can never disagree
// on what a cell holds.  Standard library only, and nothing else of the
// engine: this library and engine/core/run_files.h are all of the engine
// that the front end includes.  The programs still meet at run time only
// through files and a process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mondrake {

// ---- What one run holds ------------------------------------------------------

// The engine stops on a metric specification that asks for more than
// these, and the front end refuses one at the user's cell before the
// engine starts.
inline constexpr int kMaxMetrics = 200;         // rows with use flag 1
inline constexpr int kMaxIndices = 100;         // rows with use flag 6
inline constexpr int kMaxSimulations = 100000;  // per sample: the store of simulated values
// The samples of one run; the front end cuts a larger analysis into runs
// of at most this many.
inline constexpr int kMaxSamples = 300;

// ---- Names ------------------------------------------------------------------

// Slot and sample names are held in 100 characters: a longer one is cut.
inline constexpr int kNameLength = 100;
// The labels of the rule table's rows and columns are held in 25
// characters: a longer one is cut.
inline constexpr int kLabelLength = 25;
// The names of the control file are held in 200 characters, blank-padded.
inline constexpr int kControlNameLength = 200;

// Names as 100-character texts, equal up to the longer trimmed length when
// the letters A to Z are taken as lower case; every other character must be
// identical.  Trailing blanks do not count, leading and inner blanks do.
bool same_name(std::string_view a, std::string_view b);

// ---- The missing value --------------------------------------------------------

// The value of a cell that holds none, and the words that stand for it in
// a cell: the engine puts -9 in place of the words and whatever follows
// them in their field.
inline constexpr float kMissing = -9.0f;
inline constexpr std::string_view kNotCalculated = "Not Calculated";
// Any value of -8.9 or less counts as missing where a value is tested.
inline constexpr bool is_missing(float v) { return v <= -8.9f; }

// Replaces every "Not Calculated", with whatever follows it in its field,
// by -9; text before it in the field stays.
void replace_not_calculated(std::string& record);

// ---- Record text ------------------------------------------------------------

// Position (from 1) of the first c in text; 0 when there is none.
int first_pos(std::string_view text, char c);
// Position (from 1) of the last character that is not a blank (code 32);
// 0 for an empty or all-blank text.  Tabs and other characters count.
int trimmed_length(std::string_view text);

// The records of a file's text: split at LF, a CR before the LF taken
// off; a last record without a line end counts, an empty text has none.
std::vector<std::string_view> split_records(std::string_view text);

// The names of a header line: the fields after the corner cell, up to and
// including the first empty field or the last field.  Fields are split at
// every comma (quotes have no meaning) and the line is taken to its trimmed
// length; the names are not yet cut to 100 characters.  Empty when the
// record has no comma.
std::vector<std::string_view> header_names(std::string_view record);

// ---- The row layout -----------------------------------------------------------

// Commas that the engine appends to a row after its trimmed length, so that
// a short row meets null values instead of its end: a row may hold up to 27
// values fewer than there are samples.
inline constexpr int kExtensionCommas = 28;

// A row split into its name and the start of its value text.  A row that
// begins with a double quote has a quoted name: the name runs through the
// next double quote, quotes included, and the value text starts two
// characters after it (the character after the closing quote is taken as
// the comma, whatever it is).  Otherwise the name is the text before the
// first comma, and the values start after it.
struct RowLayout {
  std::string_view name;
  std::size_t values_from = 0;  // index (from 0) where the value text starts
  bool missing_quote = false;   // a quoted name that is never closed
};
RowLayout row_layout(std::string_view record);

// ---- Numbers ------------------------------------------------------------------

// What ends a value of a free-form read: a blank, a comma or a slash (the
// slash ends the whole read).
inline constexpr bool ends_value(char c) { return c == ' ' || c == ',' || c == '/'; }

// The first value of text from index pos as a free-form read takes it:
// blanks skipped, then everything up to a blank, comma or slash.  *start
// is set to where the value begins.
std::string_view first_value(std::string_view text, std::size_t pos, std::size_t* start);

// A real: optional sign, digits with an optional decimal point (one digit
// at least), optional exponent (E or D, either case, optionally signed
// digits).  Nothing else: no blanks, no decimal comma, no hexadecimal, no
// "inf" or "nan".
bool is_real_text(std::string_view token);
// A whole number: optional sign and digits only.
bool is_whole_text(std::string_view token);

enum class NumberVerdict { ok, not_a_number, not_whole, out_of_range };

// A real as the engine reads it, rounded to single precision.  A value too
// small for single precision becomes the nearest it holds (zero or
// subnormal); one beyond its range is out of range.
NumberVerdict read_real(std::string_view token, float* value);
// A whole number within lowest … highest; a real that is not whole is
// not_whole.
NumberVerdict read_whole(std::string_view token, long long lowest, long long highest,
                         long long* value);

// How the engine reads one value cell of a row, given the cell's text as
// it stands between two commas of the file (a converted file writes a cell
// that holds a comma or a quote in double quotes, which the engine does not
// take away: such a cell is never a number).
enum class CellRead {
  value,         // one number (the words "Not Calculated" give -9)
  empty,         // nothing but blanks: the value stays missing
  not_a_number,  // the engine stops on it
  out_of_range,  // the engine stops on it
  more_values,   // a second value after a blank: it is read as the next cell's
  ends_row,      // a slash: the engine reads nothing more of the row
};
struct CellVerdict {
  CellRead read = CellRead::empty;
  float value = kMissing;
};
CellVerdict read_value_cell(std::string_view cell);

// ---- The generator ------------------------------------------------------------

// The uniform generator: state = (multiplier * state) mod modulus, computed
// in 32 bits by Schrage's decomposition (quotient = m div a, remainder =
// m mod a).
inline constexpr std::int32_t kGeneratorMultiplier = 48271;
inline constexpr std::int32_t kGeneratorModulus = 2147483647;  // 2^31 - 1
inline constexpr std::int32_t kSchrageQuotient = kGeneratorModulus / kGeneratorMultiplier;
inline constexpr std::int32_t kSchrageRemainder = kGeneratorModulus % kGeneratorMultiplier;
static_assert(kSchrageQuotient == 44488 && kSchrageRemainder == 3399);

// ---- The seed -------------------------------------------------------------------

// The seed that asks for a seed from the clock.
inline constexpr std::int32_t kClockSeedRequest = -1;
// Every 32-bit seed but two: these leave the generator on a fixed point,
// where every uniform deviate would be 1.0 and the normal generators would
// never return.
inline constexpr bool seed_accepted(std::int32_t seed) {
  return seed != kGeneratorModulus && seed != -kGeneratorModulus;
}
// The clock-based seed for a local time of day.
inline constexpr std::int32_t clock_seed(int hour, int minute, int second) {
  return 100 * hour + 10 * minute + second;
}

}  // namespace mondrake
