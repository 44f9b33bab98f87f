/*
 * Implements the reading rules declared in the header: comparing names, replacing the
 * missing-value words, splitting file text into records and header names, splitting a row into its
 * name and values, and the number grammar. The functions build on one another. read_value_cell
 * copies a cell, runs replace_not_calculated on it, takes the first token with first_value and
 * converts it with read_real. read_real checks the text with is_real_text before converting it.
 * first_pos and trimmed_length count from 1 so that 0 can mean none, while RowLayout and
 * first_value use indices from 0.
 */
#include "engine/rules/input_rules.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace mondrake {

namespace {

// Only the letters A to Z are folded. Every other byte, including the bytes of non-ASCII letters,
// is returned unchanged, so names that differ only in such letters never compare equal.
char lower_az(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// Both names are first cut to kNameLength, so a difference after the 100th character is ignored,
// and the shorter name is then padded with blanks up to the longer trimmed length. For "ASPT " and
// "ASPT" both trimmed lengths are 4 and the names match. For " ASPT" and "ASPT" n is 5, and
// position 0 compares a blank with 'A', so they differ. Two empty or all-blank names give n == 0
// and match.
bool same_name(std::string_view a, std::string_view b) {
  a = a.substr(0, std::min<std::size_t>(a.size(), kNameLength));
  b = b.substr(0, std::min<std::size_t>(b.size(), kNameLength));
  std::size_t n = static_cast<std::size_t>(std::max(trimmed_length(a), trimmed_length(b)));
  for (std::size_t i = 0; i < n; ++i) {
    char ca = i < a.size() ? a[i] : ' ';
    char cb = i < b.size() ? b[i] : ' ';
    if (lower_az(ca) != lower_az(cb)) return false;
  }
  return true;
}

void replace_not_calculated(std::string& record) {
  std::size_t from = 0;
  for (;;) {
    // The search is exact, so "not calculated" in lower case stays as it is. With no comma after
    // the words, the replacement runs to the end of the record: "M,1,Not Calculated (no taxa)"
    // becomes "M,1,-9".
    std::size_t p = record.find(kNotCalculated, from);
    if (p == std::string::npos) return;
    std::size_t comma = record.find(',', p + kNotCalculated.size());
    record.replace(p, comma == std::string::npos ? std::string::npos : comma - p, "-9");
    // Nothing before p holds the words, and "-9" cannot start them.
    from = p;
  }
}

int first_pos(std::string_view text, char c) {
  std::size_t p = text.find(c);
  // Adding 1 makes positions count from 1 and leaves 0 free to mean absence. header_names depends
  // on c == 0 and c == 1 meaning different things.
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

int trimmed_length(std::string_view text) {
  // Only code 32 counts as a blank here, so a trailing tab keeps its place in the length.
  std::size_t p = text.find_last_not_of(' ');
  return p == std::string_view::npos ? 0 : static_cast<int>(p) + 1;
}

std::vector<std::string_view> split_records(std::string_view text) {
  std::vector<std::string_view> records;
  std::size_t start = 0;
  // The loop ends once start reaches the end, so a final LF adds no empty record and an empty text
  // gives none. Empty lines in between still give empty records.
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    std::size_t stop = end == std::string_view::npos ? text.size() : end;
    std::size_t len = stop - start;
    // Only one CR directly before the LF is removed: "a\r\r\n" gives "a\r".
    if (len > 0 && text[start + len - 1] == '\r') --len;
    records.push_back(text.substr(start, len));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return records;
}

std::vector<std::string_view> header_names(std::string_view record) {
  std::vector<std::string_view> names;
  int c = first_pos(record, ',');
  if (c == 0) return names;
  // The corner cell is never a name.  The comma at c is not a blank, so the
  // trimmed length is at least c.
  std::string_view rest = record.substr(c, trimmed_length(record) - c);
  for (;;) {
    c = first_pos(rest, ',');
    // For "Sample,S1,,S3", rest is "S1,,S3". The first pass finds c == 3 and takes "S1". The
    // second pass sees ",S3", finds c == 1, pushes an empty name and returns. Because the trim
    // cuts blanks after a last comma, "Sample,S1,S2,   " ends with one empty name.
    names.push_back(c > 0 ? rest.substr(0, c - 1) : rest);
    // An empty field (c == 1) or the last field (c == 0) ends the list.
    if (c <= 1) return names;
    rest.remove_prefix(c);
  }
}

RowLayout row_layout(std::string_view record) {
  RowLayout row;
  if (!record.empty() && record.front() == '"') {
    // The search starts at 1 to pass over the opening quote, and the name keeps both quotes.
    std::size_t close = record.find('"', 1);
    // An unclosed quote makes the whole record the name and leaves no value text. The flag marks
    // this case for the caller.
    if (close == std::string_view::npos) {
      row.name = record;
      row.values_from = record.size();
      row.missing_quote = true;
      return row;
    }
    row.name = record.substr(0, close + 1);
    // close + 2 skips the closing quote and the character after it without checking that it is a
    // comma, so "\"M\"x1,2" gives values from index 4. min keeps a name that ends the record, such
    // as "\"M\"", at the record's size.
    row.values_from = std::min(close + 2, record.size());
    return row;
  }
  std::size_t comma = record.find(',');
  if (comma == std::string_view::npos) {
    row.name = record;
    row.values_from = record.size();
    return row;
  }
  row.name = record.substr(0, comma);
  row.values_from = comma + 1;
  return row;
}

std::string_view first_value(std::string_view text, std::size_t pos, std::size_t* start) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
  *start = pos;
  // *start is set before the token is scanned. For an all-blank rest it equals text.size() and the
  // token is empty, and read_value_cell tests start, not the token, to tell blanks from a value.
  std::size_t end = pos;
  while (end < text.size() && !ends_value(text[end])) ++end;
  return text.substr(pos, end - pos);
}

bool is_real_text(std::string_view s) {
  std::size_t i = 0, n = s.size();
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  // digits counts both sides of the decimal point together, so ".5" and "5." pass while "." alone
  // fails.
  int digits = 0;
  while (i < n && is_digit(s[i])) ++i, ++digits;
  if (i < n && s[i] == '.') {
    ++i;
    while (i < n && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i == n) return true;
  // The exponent letter may be D as well as E; read_real turns D into e before it converts.
  if (s[i] != 'E' && s[i] != 'e' && s[i] != 'D' && s[i] != 'd') return false;
  ++i;
  if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
  // A sign or exponent letter with no digits after it, as in "1e" or "1e+", is rejected.
  if (i == n) return false;
  while (i < n && is_digit(s[i])) ++i;
  return i == n;
}

bool is_whole_text(std::string_view s) {
  std::size_t i = 0;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) ++i;
  // An empty token or a bare sign has no digit and is refused.
  if (i == s.size()) return false;
  for (; i < s.size(); ++i) {
    if (!is_digit(s[i])) return false;
  }
  return true;
}

NumberVerdict read_real(std::string_view token, float* value) {
  if (!is_real_text(token)) return NumberVerdict::not_a_number;
  // A plain copy for the conversion: no leading plus, exponent letter E.
  std::string clean(token.front() == '+' ? token.substr(1) : token);
  for (char& c : clean) {
    if (c == 'D' || c == 'd') c = 'e';
  }
  const char* first = clean.data();
  const char* last = first + clean.size();
  float v = 0.0f;
  auto [ptr, ec] = std::from_chars(first, last, v);
  if (ec == std::errc::result_out_of_range) {
    // Too small is taken as the nearest value single precision holds,
    // zero or subnormal; too large becomes infinite and fails below.
    v = static_cast<float>(std::strtod(clean.c_str(), nullptr));
  } else if (ec != std::errc() || ptr != last) {
    return NumberVerdict::not_a_number;
  }
  // "1e999" and "3.5e38" both reach this test through the fallback and are refused. *value is
  // written only on success.
  if (std::isinf(v)) return NumberVerdict::out_of_range;
  *value = v;
  return NumberVerdict::ok;
}

NumberVerdict read_whole(std::string_view token, long long lowest, long long highest,
                         long long* value) {
  if (!is_whole_text(token)) {
    return is_real_text(token) ? NumberVerdict::not_whole : NumberVerdict::not_a_number;
  }
  std::string_view digits = token.front() == '+' ? token.substr(1) : token;
  long long v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
  // from_chars reports overflow of long long as an error, and that error joins the range test. So
  // "99999999999" with 32-bit bounds and a number too long for long long both give out_of_range.
  if (ec != std::errc() || v < lowest || v > highest) return NumberVerdict::out_of_range;
  *value = v;
  return NumberVerdict::ok;
}

CellVerdict read_value_cell(std::string_view cell) {
  CellVerdict verdict;
  // Written in double quotes in the file: the engine reads the quote.
  if (cell.find_first_of(",\"\n\r") != std::string_view::npos) {
    verdict.read = CellRead::not_a_number;
    return verdict;
  }
  // A copy is needed because replace_not_calculated edits its argument; this is how "Not
  // Calculated" reads as -9.
  std::string text(cell);
  replace_not_calculated(text);
  std::size_t start = 0;
  std::string_view token = first_value(text, 0, &start);
  if (start == text.size()) return verdict;  // blanks only: a null value
  if (text[start] == '/') {
    verdict.read = CellRead::ends_row;
    return verdict;
  }
  float v = 0.0f;
  // Anything read_real does not accept as ok or out_of_range becomes not_a_number. A cell such as
  // "\t2" is one token, because only a blank ends it, and it lands here.
  switch (read_real(token, &v)) {
    case NumberVerdict::ok:
      break;
    case NumberVerdict::out_of_range:
      verdict.read = CellRead::out_of_range;
      return verdict;
    default:
      verdict.read = CellRead::not_a_number;
      return verdict;
  }
  // A token followed by blanks and then more text gives more_values, as in "1 196". A token that
  // stops at a slash gives ends_row, as in "1/2". In both cases value stays kMissing.
  std::size_t after = start + token.size();
  while (after < text.size() && text[after] == ' ') ++after;
  if (after < text.size()) {
    verdict.read = text[after] == '/' ? CellRead::ends_row : CellRead::more_values;
    return verdict;
  }
  verdict.read = CellRead::value;
  verdict.value = v;
  return verdict;
}

}  // namespace mondrake
