/*
 * Splits input records into header names, row names and value text, reads free-form values into
 * typed targets, and finds the row of a metric in a file. FINDROW drives the row path: it takes
 * each record through NOTCALC, comma_extend and ROWNAME once, and stores the name and value text
 * in the file's prepared-row table so that later searches compare names only. READVALS builds a
 * FreeFormReader, which moves one position through the text target by target. In strict mode a
 * failure goes to run_failure; in the other modes it becomes the returned status.
 */
#include "engine/input/record.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "engine/core/stop.h"

namespace mondrake {

bool HEADNAMES(std::string_view record, std::vector<Name>& names) {
  // Cleared first, so a record with no comma returns false with the list empty.
  names.clear();
  // first_pos counts from 1 and gives 0 when the character is absent.
  if (first_pos(record, ',') == 0) return false;
  for (std::string_view field : header_names(record)) {
    names.emplace_back();
    names.back().assign(field);
  }
  return true;
}

void NOTCALC(std::string& record) { replace_not_calculated(record); }

void comma_extend(std::string& record) {
  // Trailing blanks are dropped first, so the commas follow the last real character.
  record.resize(static_cast<std::size_t>(trimmed_length(record)));
  record.append(kExtensionCommas, ',');
}

namespace {

// The part of text from index start (from 0) up to the trimmed length.
std::string_view up_to_trimmed(std::string_view text, std::size_t start) {
  std::size_t end = static_cast<std::size_t>(trimmed_length(text));
  // A start at or past the trimmed end gives an empty view instead of a substr out-of-range
  // exception.
  return start < end ? text.substr(start, end - start) : std::string_view{};
}

}  // namespace

void ROWNAME(std::string_view extended_record, Name& name, std::string& value_text, TextOut& log) {
  std::string_view rec = extended_record;
  const RowLayout row = row_layout(rec);
  if (row.missing_quote) {
    // The first 75 characters are shown, blank-padded to exactly 75 when the record is shorter.
    std::string shown(rec.substr(0, 75));
    shown.resize(75, ' ');
    log.free_text({shown});
    log.free_text({"No second quote in metric name"});
    fatal_stop();
  }
  // Trailing blanks of a name make no difference: names are blank-padded.
  name.assign(row.name);
  value_text.assign(up_to_trimmed(rec, row.values_from));
}

// ---- Free-form value read -------------------------------------------------

namespace {

// A value as it stands in the text, for a report.
std::string shown(std::string_view token) {
  // A 70-character token shows as its first 60 characters followed by "...", all inside
  // apostrophes.
  constexpr std::size_t kMost = 60;
  // Appended piece by piece: g++ 12 at -O3 takes "'" + std::string for an
  // overlapping copy (-Wrestrict).
  std::string text = "'";
  text.append(token.substr(0, kMost));
  if (token.size() > kMost) text.append("...");
  text.push_back('\'');
  return text;
}

// Keeps one read position, pos_, over the text; each value read leaves pos_ just past what it
// consumed.
class FreeFormReader {
 public:
  FreeFormReader(std::string_view text, ReadMode mode) : t_(text), mode_(mode) {}

  ReadStatus run(std::span<const ReadTarget> targets) {
    int wanted = 0;
    // wanted is the total number of values, with negative counts taken as zero; only the
    // end-of-line report uses it.
    for (const ReadTarget& target : targets) wanted += std::max(target.n, 0);
    for (const ReadTarget& target : targets) {
      for (int k = 0; k < target.n; ++k) {
        skip_blanks();
        // The end of the text is reached without a null value, even straight after a comma.
        if (pos_ == t_.size()) return end(wanted);
        char c = t_[pos_];
        // The slash is not consumed; the remaining targets keep their values.
        if (c == '/') return ReadStatus::ok;
        if (c == ',') {  // an empty field: the target keeps its value
          ++pos_;
          continue;
        }
        if (!read_value(target, k)) return ReadStatus::error;
        // The separator after a value: blanks, and at most one comma.
        skip_blanks();
        // Only one comma is consumed, so in "1,,3" the second comma is met as a null value for the
        // next cell.
        if (pos_ < t_.size() && t_[pos_] == ',') ++pos_;
      }
    }
    return ReadStatus::ok;
  }

 private:
  void skip_blanks() {
    while (pos_ < t_.size() && t_[pos_] == ' ') ++pos_;
  }

  std::string_view next_token() {
    std::size_t start = pos_;
    while (pos_ < t_.size() && !ends_value(t_[pos_])) ++pos_;
    return t_.substr(start, pos_ - start);
  }

  ReadStatus end(int wanted) {
    if (mode_ == ReadMode::strict) {
      run_failure(wanted == 1
                      ? std::string("the line ends before the value was read")
                      : "the line ends before all " + std::to_string(wanted) + " values were read");
    }
    return ReadStatus::end;
  }

  // Returns false so that a read can end with return error(...).
  bool error(std::string report) {
    if (mode_ == ReadMode::strict) run_failure(std::move(report));
    return false;
  }

  bool read_value(const ReadTarget& target, int k) {
    switch (target.kind) {
      case ReadTarget::kReal:
        // p points to the first of n cells; k selects the cell in the run.
        return read_real(static_cast<float*>(target.p)[k]);
      case ReadTarget::kInt32: {
        long long v;
        // The value is read as a long long and checked against the target's limits before the
        // narrowing cast, so 40000 for an int16 target is out of range rather than wrapped.
        if (!read_whole(v, std::numeric_limits<std::int32_t>::min(),
                        std::numeric_limits<std::int32_t>::max())) {
          return false;
        }
        static_cast<std::int32_t*>(target.p)[k] = static_cast<std::int32_t>(v);
        return true;
      }
      case ReadTarget::kInt16: {
        long long v;
        if (!read_whole(v, std::numeric_limits<std::int16_t>::min(),
                        std::numeric_limits<std::int16_t>::max())) {
          return false;
        }
        static_cast<std::int16_t*>(target.p)[k] = static_cast<std::int16_t>(v);
        return true;
      }
      case ReadTarget::kText:
        return read_text(static_cast<std::string*>(target.p)[k], target.len);
    }
    // A kind outside the four gives an error status with no report.
    return false;
  }

  bool read_real(float& out) {
    std::string_view token = next_token();
    switch (mondrake::read_real(token, &out)) {
      case NumberVerdict::ok:
        return true;
      case NumberVerdict::out_of_range:
        return error(shown(token) + " is out of range");
      default:
        return error(shown(token) + " is not a number");
    }
  }

  bool read_whole(long long& out, long long lowest, long long highest) {
    std::string_view token = next_token();
    switch (mondrake::read_whole(token, lowest, highest, &out)) {
      case NumberVerdict::ok:
        return true;
      case NumberVerdict::not_whole:
        return error(shown(token) + " is not a whole number");
      case NumberVerdict::out_of_range:
        return error(shown(token) + " is out of range");
      default:
        return error(shown(token) + " is not a number");
    }
  }

  bool read_text(std::string& out, int len) {
    std::string value;
    // run has already checked that pos_ is inside the text.
    char q = t_[pos_];
    if (q == '"' || q == '\'') {
      std::size_t start = pos_++;
      for (;;) {
        if (pos_ == t_.size()) {
          return error(shown(t_.substr(start)) + " has no closing quote");
        }
        char c = t_[pos_++];
        if (c != q) {
          value.push_back(c);
        } else if (pos_ < t_.size() && t_[pos_] == q) {
          value.push_back(q);
          ++pos_;
        } else {
          break;
        }
      }
      // Characters after the closing quote, as in "ab"c, are consumed up to the value end so that
      // the report shows the whole token.
      if (pos_ < t_.size() && !ends_value(t_[pos_])) {
        next_token();
        return error(shown(t_.substr(start, pos_ - start)) + " is not a valid text");
      }
    } else {
      value = next_token();
    }
    // With len 4, "abcdef" becomes "abcd" and "ab" becomes "ab" followed by two blanks.
    value.resize(static_cast<std::size_t>(std::max(len, 0)), ' ');
    out = std::move(value);
    return true;
  }

  std::string_view t_;
  ReadMode mode_;
  std::size_t pos_ = 0;
};

}  // namespace

ReadStatus READVALS(std::string_view text, std::span<const ReadTarget> targets, ReadMode mode) {
  return FreeFormReader(text, mode).run(targets);
}

ReadStatus READVALS(std::string_view text, std::initializer_list<ReadTarget> targets,
                    ReadMode mode) {
  return READVALS(text, std::span<const ReadTarget>(targets.begin(), targets.size()), mode);
}

// ---- Name comparisons -----------------------------------------------------

bool ISTRSAME(std::string_view a, std::string_view b) { return same_name(a, b); }

bool exact_same(std::string_view field, std::string_view name) {
  // Padding the shorter with blanks only ever adds trailing blanks.
  return field.substr(0, static_cast<std::size_t>(trimmed_length(field))) ==
         name.substr(0, static_cast<std::size_t>(trimmed_length(name)));
}

// ---- Metric row search ----------------------------------------------------

bool FINDROW(InputFile& file, const Name& metric, std::string& value_text, TextOut& log) {
  std::string record;
  for (;;) {
    std::size_t i = file.next_index();
    // The extra read moves the file's read position to its end, as a fresh reader would find it.
    if (i >= file.records()) {
      file.read(record);  // sets the read position to the end of the file
      return false;
    }
    InputFile::PreparedRow& row = file.prepared(i);
    // Only a record no search has reached yet is read and parsed; the others are skipped and their
    // stored state is reused.
    if (row.state == InputFile::PreparedRow::kUnseen) {
      file.read(record);
      NOTCALC(record);
      // 0 means no comma; 1 means the comma is the first character, so the name field is empty.
      if (first_pos(record, ',') <= 1) {  // no comma, or an empty first field
        row.state = InputFile::PreparedRow::kSkip;
        continue;
      }
      comma_extend(record);
      Name name;
      ROWNAME(record, name, row.values, log);
      row.name.assign(name.view());
      row.state = InputFile::PreparedRow::kRow;
    } else {
      file.skip();
      if (row.state == InputFile::PreparedRow::kSkip) continue;
    }
    // The comparison ignores letter case, following ISTRSAME.
    if (ISTRSAME(row.name, metric.view())) {
      // The position is marked before returning, so the read position names this row for the
      // caller.
      file.mark_position();
      value_text = row.values;
      return true;
    }
  }
}

}  // namespace mondrake
