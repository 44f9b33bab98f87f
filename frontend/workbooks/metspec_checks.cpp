#include "frontend/workbooks/metspec_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/rules/input_rules.h"
#include "frontend/basics/csv_text.h"

namespace veltrasom {

namespace {

// The layout the engine reads the metric specification by (rows and
// columns from 1): the rule table, the two settings, the metric rows.
constexpr int kLabelRow = 7;         // the column labels, in columns E to M
constexpr int kRuleTopRow = 8;       // the overall rule, in column E
constexpr int kRuleLastRow = 16;     // group rows 9 to 16: rules E to M, weight N
constexpr int kSimulationsRow = 15;  // column B
constexpr int kSeedRow = 16;         // column B
constexpr int kFirstMetricRow = 21;
constexpr int kLabelColumn = 4;  // column D: the row labels
constexpr int kGroups = 9;       // rule table rows and columns 0 to 8
constexpr int kRuleIndex = 6;    // a group whose index gives the class limits
constexpr int kRuleColumn = 5;   // column E: group column 0

// The cells of a metric or index row from column B, in the order the
// engine reads them.
constexpr CellNumber kMetricCells[] = {
    CellNumber::Short, CellNumber::Short, CellNumber::Short,  // B use, C O/EQR, D INT
    CellNumber::Real,  CellNumber::Real,  CellNumber::Real,  CellNumber::Real,  // E-H limits
    CellNumber::Real,  CellNumber::Short,                    // I SD, J transformation
    CellNumber::Real,  CellNumber::Real,  CellNumber::Real,  // K bias, L bias SD, M E1 SD
    CellNumber::Short, CellNumber::Real,  CellNumber::Short, CellNumber::Real};  // N MGP1 … Q Wt2
constexpr int kLimitColumn = 5, kGroupOneColumn = 14, kGroupTwoColumn = 16;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString cellText(const QList<SheetRow>& rows, int row, int column) {
  return row >= 1 && row <= rows.size() ? rows[row - 1].fields.value(column - 1) : QString();
}

bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

bool hasLineBreak(const QString& text) {
  return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A label longer than the engine holds is cut, perhaps inside a letter.
QString labelLengthProblem(const QString& label) {
  QByteArray bytes = label.toUtf8();
  while (bytes.endsWith(' ')) bytes.chop(1);
  if (bytes.size() <= mondrake::kLabelLength) return {};
  return QStringLiteral(
             "the label %1 is %2 characters long, %3 bytes as the engine holds it (UTF-8), but the "
             "engine holds at most %4 bytes of a label: shorten the label")
      .arg(label, QString::number(QString::fromUtf8(bytes).toUcs4().size()),
           QString::number(bytes.size()), QString::number(mondrake::kLabelLength));
}

// The whole number a cell holds as the engine reads it; `fallback` for an
// empty cell (the engine keeps the value it had).
long long wholeIn(const QString& text, long long fallback) {
  std::size_t start = 0;
  const std::string s = text.toStdString();
  const std::string_view token = mondrake::first_value(s, 0, &start);
  long long v = fallback;
  if (!token.empty())
    mondrake::read_whole(token, std::numeric_limits<long long>::min(),
                         std::numeric_limits<long long>::max(), &v);
  return v;
}

float realIn(const QString& text) {
  float v = mondrake::kMissing;
  std::size_t start = 0;
  const std::string s = text.toStdString();
  const std::string_view token = mondrake::first_value(s, 0, &start);
  if (!token.empty()) mondrake::read_real(token, &v);
  return v;
}

// A correlation record split as the engine splits it: false when the
// engine skips the record before it reads the value.
bool splitRecord(std::string_view record, std::string_view* value) {
  const int c1 = mondrake::first_pos(record, ',');
  if (c1 <= 1) return false;
  const int len = mondrake::trimmed_length(record);
  if (len - c1 <= 2) return false;
  const std::string_view rest =
      record.substr(static_cast<std::size_t>(c1), static_cast<std::size_t>(len - c1));
  const int c2 = mondrake::first_pos(rest, ',');
  if (c2 <= 1) return false;
  const int restLen = mondrake::trimmed_length(rest);
  if (restLen - c2 <= 2) return false;
  *value = rest.substr(static_cast<std::size_t>(c2), static_cast<std::size_t>(restLen - c2));
  const std::size_t third = value->find_first_not_of(' ');
  return third != std::string_view::npos && (*value)[third] != ',';
}

class SpecChecker {
 public:
  SpecChecker(const RunNames& names, const ConvertedInputs& inputs)
      : names_(names), spec_(inputs.of(Role::Metspec)), corr_(inputs.of(Role::Corr)) {}

  SpecificationCheck run() {
    SpecificationCheck c;
    // Without its heading rows the engine refuses the metric specification
    // before it reads a value of it or the correlations.
    if (spec_.size() < kFirstMetricRow - 1) return c;
    c.problem = numbers();
    if (!c.problem.isEmpty()) return c;
    metricWarnings();
    correlationWarnings();
    c.warnings = warnings_;
    return c;
  }

 private:
  QString at(Role input, int row, int column) const {
    return describePlace(names_, {input, row, column, {}, {}});
  }
  QString cell(int row, int column, CellNumber kind) const {
    const QString p = numberCellProblem(cellText(spec_, row, column), kind);
    return p.isEmpty() ? QString() : at(Role::Metspec, row, column) + QStringLiteral(": ") + p;
  }

  // The rows the engine finds by counting lines, and the cells of the rule
  // table it finds by counting commas; then the cells it reads, in the
  // order it reads them, with the engine's own limits.
  QString numbers() {
    if (QString p = layout(); !p.isEmpty()) return p;
    if (QString p = settings(); !p.isEmpty()) return p;
    if (QString p = columnLabels(); !p.isEmpty()) return p;
    for (int r = kRuleTopRow; r <= kRuleLastRow; ++r)
      if (QString p = rowLabel(r); !p.isEmpty()) return p;
    if (QString p = cell(kRuleTopRow, kRuleColumn, CellNumber::Short); !p.isEmpty()) return p;
    for (int r = kRuleTopRow + 1; r <= kRuleLastRow; ++r) {
      for (int j = 0; j < kGroups; ++j)
        if (QString p = cell(r, kRuleColumn + j, CellNumber::Short); !p.isEmpty()) return p;
      if (QString p = cell(r, kRuleColumn + kGroups, CellNumber::Real); !p.isEmpty()) return p;
    }
    // Every row's use flag is read, and counted against the engine's
    // capacities; the rest only of used rows.
    int metrics = 0, indices = 0;
    for (int r = kFirstMetricRow; r <= spec_.size(); ++r) {
      if (QString p = cell(r, 2, CellNumber::Short); !p.isEmpty()) return p;
      if (!used(r)) continue;
      const bool metric = use(r) == 1;
      if (const int n = metric ? ++metrics : ++indices;
          n > (metric ? mondrake::kMaxMetrics : mondrake::kMaxIndices))
        return QStringLiteral(
                   "%1, cell B%2 (%3 %8): %3 number %4 (use flag %5), but the engine "
                   "takes at most %6 %7: switch those not needed off with use flag 0")
            .arg(native(names_.metspec))
            .arg(r)
            .arg(metric ? QStringLiteral("metric") : QStringLiteral("index"))
            .arg(n)
            .arg(use(r))
            .arg(metric ? mondrake::kMaxMetrics : mondrake::kMaxIndices)
            .arg(metric ? QStringLiteral("metrics") : QStringLiteral("indices"))
            .arg(cellText(spec_, r, 1));
      for (int k = 1; k < static_cast<int>(std::size(kMetricCells)); ++k)
        if (QString p = cell(r, k + 2, kMetricCells[k]); !p.isEmpty()) return p;
    }
    return {};
  }

  // The engine reads the heading rows line by line, and the first cells of
  // rows 7 to 16 up to their commas: a line break or a comma there would
  // make it read every cell after it in the wrong place.
  QString layout() const {
    for (int r = 1; r < kFirstMetricRow && r <= spec_.size(); ++r) {
      const QStringList& fields = spec_[r - 1].fields;
      for (int c = 1; c <= fields.size(); ++c)
        if (hasLineBreak(fields[c - 1]))
          return at(Role::Metspec, r, c) +
                 QStringLiteral(
                     ": the cell holds a line break, which the engine takes for the end of a row, "
                     "so it would read the rows below one row off: put the text on one line");
    }
    for (int r = kLabelRow; r <= kRuleLastRow; ++r)
      for (int c = 1; c <= kLabelColumn; ++c)
        // The two settings are numbers: their own check says what a comma
        // in them is.
        if (!(c == 2 && (r == kSimulationsRow || r == kSeedRow)) &&
            cellText(spec_, r, c).contains(QLatin1Char(',')))
          return at(Role::Metspec, r, c) +
                 QStringLiteral(
                     ": '%3' holds a comma, which the engine takes for the end of the cell in rows "
                     "%1 to %2, so it would read the rest of the row one column off: remove the "
                     "comma")
                     .arg(kLabelRow)
                     .arg(kRuleLastRow)
                     .arg(cellText(spec_, r, c));
    return {};
  }

  // The number of simulations and the seed, as the engine reads them
  // first, and what it refuses of them once it has read both.
  QString settings() const {
    if (QString p = cell(kSimulationsRow, 2, CellNumber::Whole); !p.isEmpty()) return p;
    if (QString p = cell(kSeedRow, 2, CellNumber::Whole); !p.isEmpty()) return p;
    const long long simulations = wholeIn(cellText(spec_, kSimulationsRow, 2), 0);
    if (simulations > mondrake::kMaxSimulations)
      return at(Role::Metspec, kSimulationsRow, 2) +
             QStringLiteral(": the engine makes at most %1 simulations per sample, not %2")
                 .arg(mondrake::kMaxSimulations)
                 .arg(simulations);
    const long long seed = wholeIn(cellText(spec_, kSeedRow, 2), 0);
    if (!mondrake::seed_accepted(static_cast<std::int32_t>(seed)))
      return at(Role::Metspec, kSeedRow, 2) +
             QStringLiteral(
                 ": the seed %1 would hold the engine's random numbers at one value: choose "
                 "another seed, %2")
                 .arg(seed)
                 .arg(seedRange());
    return {};
  }

  // The nine column labels, read as words: a blank or a slash ends one
  // (a cell that holds a comma or a quote is written quoted, and read
  // whole).
  QString columnLabels() const {
    for (int j = 0; j < kGroups; ++j) {
      const QString label = cellText(spec_, kLabelRow, kRuleColumn + j);
      const bool quoted = label.contains(QLatin1Char(',')) || label.contains(QLatin1Char('"'));
      const QString read = quoted ? label : label.trimmed();
      if (!quoted && (read.contains(QLatin1Char(' ')) || read.contains(QLatin1Char('/'))))
        return at(Role::Metspec, kLabelRow, kRuleColumn + j) +
               QStringLiteral(
                   ": the engine reads the column label '%1' only up to its first blank or "
                   "slash, and the rest as the next label: write it as one word")
                   .arg(read);
      if (QString p = labelLengthProblem(read); !p.isEmpty())
        return at(Role::Metspec, kLabelRow, kRuleColumn + j) + QStringLiteral(": ") + p;
    }
    return {};
  }

  // A row label, which the engine takes as it stands between the commas.
  QString rowLabel(int r) const {
    const QString label = cellText(spec_, r, kLabelColumn);
    if (label.contains(QLatin1Char('"')))
      return at(Role::Metspec, r, kLabelColumn) +
             QStringLiteral(": the label %1 holds a double quote: remove the quote from the label")
                 .arg(label);
    if (QString p = labelLengthProblem(label); !p.isEmpty())
      return at(Role::Metspec, r, kLabelColumn) + QStringLiteral(": ") + p;
    return {};
  }

  int use(int r) const { return static_cast<int>(wholeIn(cellText(spec_, r, 2), 0)); }
  bool used(int r) const { return use(r) == 1 || use(r) == 6; }

  int rule(int g1, int g2) const {
    if (g1 == 0)
      return g2 == 0 ? static_cast<int>(wholeIn(cellText(spec_, kRuleTopRow, kRuleColumn), 0)) : 0;
    return static_cast<int>(wholeIn(cellText(spec_, kRuleTopRow + g1, kRuleColumn + g2), 0));
  }

  void metricWarnings() {
    const long long simulations = wholeIn(cellText(spec_, kSimulationsRow, 2), 0);
    if (simulations == 0)
      warnings_ << at(Role::Metspec, kSimulationsRow, 2) +
                       QStringLiteral(
                           ": the number of simulations is 0, so no confidence of class can be "
                           "computed");
    for (int r = kFirstMetricRow; r <= spec_.size(); ++r) {
      if (!used(r)) continue;
      const QString name = cellText(spec_, r, 1);
      const long long g1 = wholeIn(cellText(spec_, r, kGroupOneColumn), 0);
      const long long g2 = wholeIn(cellText(spec_, r, kGroupTwoColumn), 0);
      const bool inTable =
          g1 >= 0 && g1 < kGroups && g2 >= 0 && g2 < kGroups && (g1 > 0 || g2 == 0);
      if (!inTable)
        warnings_ << QStringLiteral(
                         "%1, cells N%2 and P%2 (metric %3): the group codes %4 and %5 name no "
                         "group of the rule table, so the %6 is left out of the overall class")
                         .arg(native(names_.metspec))
                         .arg(r)
                         .arg(name)
                         .arg(g1)
                         .arg(g2)
                         .arg(use(r) == 1 ? QStringLiteral("metric") : QStringLiteral("index"));
      QList<float> limits;
      bool anyLimit = false;
      for (int k = 0; k < 4; ++k) {
        const QString text = cellText(spec_, r, kLimitColumn + k);
        if (isBlank(text)) continue;
        anyLimit = true;
        limits << realIn(text);
      }
      if (!anyLimit && use(r) == 1 && !(inTable && rule(int(g1), int(g2)) == kRuleIndex))
        warnings_ << QStringLiteral(
                         "%1, cells E%2 to H%2 (metric %3): the class limits are empty and the "
                         "metric's group is no index group (rule 6), so the engine classes it by "
                         "the limits -9")
                         .arg(native(names_.metspec))
                         .arg(r)
                         .arg(name);
      bool falling = true, rising = true;
      for (int k = 1; k < limits.size(); ++k) {
        if (limits[k] > limits[k - 1]) falling = false;
        if (limits[k] < limits[k - 1]) rising = false;
      }
      if (!falling && !rising)
        warnings_ << QStringLiteral(
                         "%1, cells E%2 to H%2 (%3 %4): the class limits are neither falling nor "
                         "rising")
                         .arg(native(names_.metspec))
                         .arg(r)
                         .arg(use(r) == 1 ? QStringLiteral("metric") : QStringLiteral("index"),
                              name);
    }
  }

  // Every record the engine skips, or reads otherwise than it reads, is
  // told with its row: the engine says so only of unknown metric names.
  void correlationWarnings() {
    for (int r = 1; r <= corr_.size(); ++r) {
      const QStringList& f = corr_[r - 1].fields;
      bool blank = true;
      for (const QString& field : f) blank = blank && isBlank(field);
      if (blank) continue;
      // The record as the converted file holds it.
      QStringList written;
      for (const QString& field : f) written << csvField(field, CsvQuoting::WhenNeeded);
      const std::string record = written.join(QLatin1Char(',')).toStdString();
      const QString cellValue = f.value(2);
      std::string_view value;
      if (!splitRecord(record, &value)) {
        if (isBlank(f.value(0)) || isBlank(f.value(1)) || isBlank(cellValue))
          warnings_ << at(Role::Corr, r, 0) +
                           QStringLiteral(
                               ": the record does not hold two metric names and a correlation in "
                               "columns A to C, so the engine skips it");
        else
          warnings_ << at(Role::Corr, r, 3) +
                           QStringLiteral(
                               ": the correlation '%1' is shorter than three characters at the end "
                               "of its record, which the engine skips: write it with three or "
                               "more (0.5 for .5, 0.0 for 0)")
                               .arg(cellValue.trimmed());
        continue;
      }
      std::size_t start = 0;
      const std::string_view token = mondrake::first_value(value, 0, &start);
      float read = 0;
      const bool slash = start < value.size() && value[start] == '/';
      const bool number =
          !slash && mondrake::read_real(token, &read) == mondrake::NumberVerdict::ok;
      if (!number && r == 1) continue;  // the heading
      const QString problem = numberCellProblem(cellValue, CellNumber::Real);
      if (!number) {
        warnings_ << at(Role::Corr, r, 3) + QStringLiteral(": ") +
                         (problem.isEmpty()
                              ? QStringLiteral("'%1' is not a number").arg(cellValue.trimmed())
                              : problem) +
                         (slash ? QStringLiteral(
                                      ", so the engine takes the correlation of the record before")
                                : QStringLiteral(", so the engine skips the record"));
        continue;
      }
      if (!problem.isEmpty())
        warnings_ << at(Role::Corr, r, 3) + QStringLiteral(": ") + problem +
                         QStringLiteral(", and the engine reads %1").arg(double(read));
      else if (std::fabs(read) >= 1.0f)
        warnings_ << at(Role::Corr, r, 3) +
                         QStringLiteral(": the correlation %1 is not between -1 and 1")
                             .arg(cellValue.trimmed());
    }
  }

  const RunNames& names_;
  const QList<SheetRow>& spec_;
  const QList<SheetRow>& corr_;
  QStringList warnings_;
};

}  // namespace

QString numberCellProblem(const QString& text, CellNumber kind) {
  // The engine reads the metric specification and the correlations without
  // taking "Not Calculated" for a missing value.
  if (text.contains(QLatin1String(mondrake::kNotCalculated.data(),
                                  qsizetype(mondrake::kNotCalculated.size()))))
    return QStringLiteral("'%1' is not a number").arg(text.trimmed());
  static const QRegularExpression kFraction(QStringLiteral("^[+-]?\\d+/\\d+$"));
  if (kFraction.match(text.trimmed()).hasMatch())
    return QStringLiteral("'%1' is a fraction: write it as a decimal number").arg(text.trimmed());
  if (QString p = valueProblem(text); !p.isEmpty()) return p;
  if (kind == CellNumber::Real || isBlank(text)) return {};
  const long long lowest = kind == CellNumber::Short ? std::numeric_limits<std::int16_t>::min()
                                                     : std::numeric_limits<std::int32_t>::min();
  const long long highest = kind == CellNumber::Short ? std::numeric_limits<std::int16_t>::max()
                                                      : std::numeric_limits<std::int32_t>::max();
  std::size_t start = 0;
  const std::string s = text.toStdString();
  long long v = 0;
  switch (mondrake::read_whole(mondrake::first_value(s, 0, &start), lowest, highest, &v)) {
    case mondrake::NumberVerdict::ok:
      return {};
    case mondrake::NumberVerdict::not_whole:
      return QStringLiteral("'%1' is not a whole number").arg(text.trimmed());
    default:
      return QStringLiteral("'%1' is beyond the whole numbers the cell holds (%2 to %3)")
          .arg(text.trimmed())
          .arg(lowest)
          .arg(highest);
  }
}

SpecificationCheck checkSpecification(const RunNames& names, const ConvertedInputs& inputs) {
  return SpecChecker(names, inputs).run();
}

QString seedRange() {
  constexpr std::int32_t lowest = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t highest = std::numeric_limits<std::int32_t>::max();
  // The seeds the engine refuses lie at the ends of the range.
  static_assert(!mondrake::seed_accepted(highest) && mondrake::seed_accepted(highest - 1));
  static_assert(mondrake::seed_accepted(lowest) && !mondrake::seed_accepted(lowest + 1) &&
                mondrake::seed_accepted(lowest + 2));
  return QStringLiteral("%1 to %2, except %3").arg(lowest).arg(highest - 1).arg(lowest + 1);
}

QString correlationsFormatProblem(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  for (const char* accepted : {"xlsx", "xls", "ods", "csv"})
    if (suffix == QLatin1String(accepted)) return {};
  return QStringLiteral(
             "The sampling correlation workbook %1 is not read: only .xlsx, .xls, .ods and .csv "
             "workbooks are")
      .arg(native(path));
}

int indexCount(const QList<SheetRow>& metspec) {
  if (metspec.size() < kFirstMetricRow) return -1;
  int count = 0;
  for (int r = kFirstMetricRow; r <= metspec.size(); ++r)
    if (wholeIn(cellText(metspec, r, 2), 0) == 6) ++count;
  return count;
}

}  // namespace veltrasom
