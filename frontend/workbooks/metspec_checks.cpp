#include "frontend/workbooks/metspec_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <string>

#include "engine/rules/input_rules.h"
#include "frontend/basics/csv_text.h"

namespace veltrasom {

namespace {

// The layout the engine reads the metric specification by (rows and
// columns from 1): the rule table, the two settings, the metric rows.
constexpr int kRuleTopRow = 8;       // the overall rule, in column E
constexpr int kRuleLastRow = 16;     // group rows 9 to 16: rules E to M, weight N
constexpr int kSimulationsRow = 15;  // column B
constexpr int kSeedRow = 16;         // column B
constexpr int kFirstMetricRow = 21;
constexpr int kGroups = 9;      // rule table rows and columns 0 to 8
constexpr int kRuleIndex = 6;   // a group whose index gives the class limits
constexpr int kRuleColumn = 5;  // column E: group column 0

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

  // The cells the engine reads as numbers, in the order it reads them.
  QString numbers() {
    if (QString p = cell(kSimulationsRow, 2, CellNumber::Whole); !p.isEmpty()) return p;
    if (QString p = cell(kSeedRow, 2, CellNumber::Whole); !p.isEmpty()) return p;
    if (QString p = cell(kRuleTopRow, kRuleColumn, CellNumber::Short); !p.isEmpty()) return p;
    for (int r = kRuleTopRow + 1; r <= kRuleLastRow; ++r) {
      for (int j = 0; j < kGroups; ++j)
        if (QString p = cell(r, kRuleColumn + j, CellNumber::Short); !p.isEmpty()) return p;
      if (QString p = cell(r, kRuleColumn + kGroups, CellNumber::Real); !p.isEmpty()) return p;
    }
    // Every row's use flag is read; the rest only of used rows.
    for (int r = kFirstMetricRow; r <= spec_.size(); ++r) {
      if (QString p = cell(r, 2, CellNumber::Short); !p.isEmpty()) return p;
      if (!used(r)) continue;
      for (int k = 1; k < static_cast<int>(std::size(kMetricCells)); ++k)
        if (QString p = cell(r, k + 2, kMetricCells[k]); !p.isEmpty()) return p;
    }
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
      for (const QString& field : f) written << csvField(field);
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
