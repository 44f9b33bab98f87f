#include "frontend/workbooks/input_checks.h"

#include <cmath>
#include <vector>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include "engine/rules/input_rules.h"
#include "frontend/basics/csv_text.h"
#include "frontend/workbooks/format_edges.h"
#include "frontend/workbooks/metspec_checks.h"
#include "frontend/workbooks/name_checks.h"

namespace veltrasom {

namespace {

// Where the metric rows of the metric specification begin, and the fields
// of such a row (from 1) that the engine reads.
constexpr int kFirstMetricRow = 21;

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// A cell the engine takes as a missing value: empty, "Not Calculated", or
// a number of -8.9 or less.
bool isMissing(const QString& text) {
  const mondrake::CellVerdict v = mondrake::read_value_cell(text.toStdString());
  return v.read == mondrake::CellRead::empty ||
         (v.read == mondrake::CellRead::value && mondrake::is_missing(v.value));
}

struct Metric {
  QString name;
  int row = 0;  // in the metric specification workbook
  int use = 0;  // 1 metric, 6 index
  bool eqrGiven = false;
};

int wholeNumber(const QString& text, bool* ok) {
  static const QRegularExpression kWhole(QStringLiteral("^[+-]?\\d+$"));
  const QString t = text.trimmed();
  *ok = kWhole.match(t).hasMatch();
  return *ok ? t.toInt() : 0;
}

QList<Metric> selectedMetrics(const QList<SheetRow>& rows) {
  QList<Metric> metrics;
  for (int r = kFirstMetricRow; r <= rows.size(); ++r) {
    const QStringList& f = rows[r - 1].fields;
    if (f.size() < 2 || f[0].isEmpty()) continue;
    bool ok = false;
    const int use = wholeNumber(f[1], &ok);
    if (!ok || (use != 1 && use != 6)) continue;
    bool eqrOk = false;
    metrics.append({f[0], r, use, wholeNumber(f.value(2), &eqrOk) == 1});
  }
  return metrics;
}

// The row of `metric` as the engine's search finds it: the first after
// the header whose name agrees; 0 when there is none.
int metricRow(const ConvertedInputs& in, Role input, const QString& metric) {
  for (int r = 2; r <= in.rowCount(input); ++r) {
    const QString name = in.first(input, r);
    if (in.width(input, r) < 2 || name.isEmpty()) continue;
    if (sameName(name, metric)) return r;
  }
  return 0;
}

// The row of a name that looks like `metric` but holds a character that
// cannot be seen or a blank of another kind, which the engine's search
// passes over; 0 when there is none.
int lookalikeRow(const ConvertedInputs& in, Role input, const QString& metric) {
  for (int r = 2; r <= in.rowCount(input); ++r) {
    const QString name = in.first(input, r);
    if (in.width(input, r) < 2 || name.isEmpty() || visibleName(name) == name) continue;
    if (sameName(visibleName(name), metric)) return r;
  }
  return 0;
}

class Checker {
 public:
  Checker(const RunNames& names, const ConvertedInputs& inputs) : names_(names), in_(inputs) {}

  InputCheck run() {
    InputCheck c;
    // A sheet cut at its format's edge first: what is missing beyond it
    // would make any other verdict on it wrong.
    c.problem = inputEdgeProblem(names_, in_);
    if (!c.problem.isEmpty()) return c;
    // The metric specification first, as the engine reads it first.
    const SpecificationCheck spec = checkSpecification(names_, in_);
    c.problem = spec.problem.isEmpty() ? check() : spec.problem;
    c.warnings = spec.warnings;
    c.samples = samples_.size();
    // Results the workbook could not hold would be cut after the whole run.
    if (c.problem.isEmpty())
      c.problem = resultsEdgeProblem(names_, c.samples, in_.of(Role::Metspec));
    return c;
  }

 private:
  // A place in the converted file, named as the user's own cell.
  QString at(Role input, int row, int column, const QString& metric = {},
             const QString& sample = {}) const {
    return describePlace(names_, userPlace(in_, {input, row, column, metric, sample}));
  }
  // Where the converted file's column k lies in the user's sheet: "column
  // C", or "row 3" when the sheet has one row per sample.
  QString line(Role input, int k) const {
    return in_.isTransposed(input) ? QStringLiteral("row %1").arg(k)
                                   : QStringLiteral("column %1").arg(columnLetters(k));
  }
  QString workbook(Role input) const {
    return QStringLiteral("the %1 %2").arg(roleNoun(input), native(names_.input(input)));
  }

  QString check() {
    const QList<Metric> metrics = selectedMetrics(in_.of(Role::Metspec));
    if (metrics.isEmpty()) return {};  // the engine says what is missing
    // Names the engine cannot tell apart.
    for (int i = 0; i < metrics.size(); ++i) {
      if (QString p = metricNameProblem(metrics[i].name); !p.isEmpty())
        return at(Role::Metspec, metrics[i].row, 1) + QStringLiteral(": ") + p;
      for (int j = 0; j < i; ++j)
        if (sameName(metrics[i].name, metrics[j].name))
          return QStringLiteral(
                     "%1, cells A%2 and A%3: the names \"%4\" and \"%5\" agree in their first %6 "
                     "characters (letter case aside), so the engine cannot tell them apart: make "
                     "them differ earlier")
              .arg(native(names_.metspec))
              .arg(metrics[j].row)
              .arg(metrics[i].row)
              .arg(metrics[j].name, metrics[i].name)
              .arg(mondrake::kNameLength);
    }

    // The samples: the header of the observed values.  The engine takes
    // every cell after the corner up to and including the first empty one
    // (headerNames), so an empty cell there is a sample without a name;
    // once every name has passed, this list is the engine's.
    if (in_.rowCount(Role::Obs) == 0) return {};
    const QStringList header = in_.fields(Role::Obs, 1);
    for (int c = 2; c <= header.size(); ++c) {
      const QString& name = header[c - 1];
      if (name.trimmed().isEmpty()) {
        bool valuesBeyond = false;
        for (int r = 1; r <= in_.rowCount(Role::Obs) && !valuesBeyond; ++r) {
          const QStringList row = in_.fields(Role::Obs, r);
          for (int k = c; k <= row.size(); ++k)
            if (!row[k - 1].trimmed().isEmpty()) valuesBeyond = true;
        }
        if (valuesBeyond || !name.isEmpty())
          return at(Role::Obs, 1, c) +
                 QStringLiteral(": the sample in %1 has no name").arg(line(Role::Obs, c));
        // Nothing in it or beyond: only the engine would see a sample there.
        return at(Role::Obs, 1, c) +
               QStringLiteral(
                   ": the sample in %1 has no name, and the engine would take it for a sample all "
                   "the same: delete %1")
                   .arg(line(Role::Obs, c));
      }
      if (QString p = nameProblem(name); !p.isEmpty())
        return at(Role::Obs, 1, c) + QStringLiteral(": ") + p;
      if (name.contains(QLatin1Char(',')))
        return at(Role::Obs, 1, c) +
               QStringLiteral(
                   ": the sample name %1 holds a comma: remove the comma from the name (in the "
                   "observed values workbook and in the E0 and E1 workbooks)")
                   .arg(name);
      samples_ << name;
    }
    if (samples_.isEmpty()) return {};

    for (const Metric& m : metrics) {
      if (m.use != 1) continue;
      if (QString p = rowValues(Role::Obs, m, samples_.size(), false); !p.isEmpty()) return p;
    }
    for (Role e : {Role::EZero, Role::EOne})
      if (QString p = checkEFile(e, metrics); !p.isEmpty()) return p;
    return correlationNames(metrics);
  }

  // A correlation whose metric name only looks like a selected metric's
  // would be passed over by the engine without a word.
  QString correlationNames(const QList<Metric>& metrics) const {
    for (int r = 1; r <= in_.rowCount(Role::Corr); ++r) {
      const QStringList fields = in_.fields(Role::Corr, r);
      for (int c = 1; c <= 2 && c <= fields.size(); ++c) {
        const QString& name = fields[c - 1];
        const QString visible = visibleName(name);
        if (visible == name) continue;
        for (const Metric& m : metrics)
          if (m.use == 1 && sameName(visible, m.name))
            return at(Role::Corr, r, c) + QStringLiteral(": ") + nameProblem(name);
      }
    }
    return {};
  }

  // The values of metric `m` in `input`: `count` cells from column B.
  QString rowValues(Role input, const Metric& m, int count, bool needed) {
    const int r = metricRow(in_, input, m.name);
    if (r == 0) {
      // A row that only looks like the metric's: name what tells them apart.
      if (const int like = lookalikeRow(in_, input, m.name); like > 0)
        return at(input, like, 1) + QStringLiteral(": ") + nameProblem(in_.first(input, like));
      const bool inRows = in_.isTransposed(input);
      return QStringLiteral(
                 "The metric \"%1\" (%2, cell A%3) has no %4 in %5: its name must stand in "
                 "%6 there (letter case and trailing blanks aside)")
          .arg(m.name, native(names_.metspec))
          .arg(m.row)
          .arg(inRows ? QStringLiteral("column") : QStringLiteral("row"), workbook(input),
               inRows ? QStringLiteral("row 1") : QStringLiteral("column A"));
    }
    const QStringList f = in_.fields(input, r);
    if (f.isEmpty()) return {};  // the file is gone: the engine says what it cannot read
    if (QString p = nameProblem(f[0]); !p.isEmpty())
      return at(input, r, 1) + QStringLiteral(": ") + p;
    // The engine lets a row end up to 27 values early.
    if (f.size() - 1 + 27 < count)
      return at(input, r, 1, m.name) +
             QStringLiteral(": the %1 holds %2 values for %3 samples")
                 .arg(in_.isTransposed(input) ? QStringLiteral("column") : QStringLiteral("row"))
                 .arg(f.size() - 1)
                 .arg(count);
    for (int k = 1; k <= count && k < f.size(); ++k) {
      const QString sample = samples_.value(k - 1);
      const QString& text = f[k];
      if (QString p = valueProblem(text); !p.isEmpty())
        return at(input, r, k + 1, m.name, count == 1 ? QString() : sample) + QStringLiteral(": ") +
               p;
      if (needed && isMissing(text) && observedAt(m, count == 1 ? 0 : k))
        return at(input, r, k + 1, m.name, count == 1 ? QString() : sample) +
               QStringLiteral(": the %1 value is missing; the engine would use -9 in its place")
                   .arg(input == Role::EZero ? QStringLiteral("E0") : QStringLiteral("E1"));
    }
    return {};
  }

  // Whether the observed values give metric `m` at sample k (0: any).
  bool observedAt(const Metric& m, int k) const {
    const int r = metricRow(in_, Role::Obs, m.name);
    if (r == 0) return false;
    const QStringList f = in_.fields(Role::Obs, r);
    for (int s = 1; s <= samples_.size(); ++s)
      if ((k == 0 || s == k) && !isMissing(f.value(s))) return true;
    return false;
  }

  QString checkEFile(Role e, const QList<Metric>& metrics) {
    if (in_.rowCount(e) == 0) return {};
    const QStringList header = in_.fields(e, 1);
    bool ok = false;
    const int code = wholeNumber(header.value(0), &ok);
    if (!ok || code < 1 || code > 3)
      return at(e, 1, 1) + QStringLiteral(
                               ": the cell must hold 1, 2 or 3 (values zero, one value for all "
                               "samples, or one value per sample); it holds '%1'")
                               .arg(header.value(0));
    if (code == 3) return {};
    const QString eName = e == Role::EZero ? QStringLiteral("E0") : QStringLiteral("E1");
    if (code == 1) {
      const int given = header.size() - 1;
      for (int k = 1; k <= std::max<int>(given, samples_.size()); ++k) {
        const QString mine =
            header.value(k).trimmed().isEmpty() && k > given ? QString() : header.value(k);
        if (k > samples_.size()) {
          if (mine.trimmed().isEmpty()) break;
          return at(e, 1, k + 1) + QStringLiteral(
                                       ": %1 is %2 in the %3 workbook, but the observed values "
                                       "workbook has only %4 samples")
                                       .arg(line(e, k + 1), mine, eName)
                                       .arg(samples_.size());
        }
        if (QString p = nameProblem(mine); !p.isEmpty())
          return at(e, 1, k + 1) + QStringLiteral(": ") + p;
        if (!sameName(mine, samples_[k - 1]))
          return at(e, 1, k + 1) + QStringLiteral(
                                       ": %1 is %2 in the %3 workbook but %4 in the "
                                       "observed values workbook %5")
                                       .arg(line(e, k + 1),
                                            mine.isEmpty() ? QStringLiteral("empty") : mine, eName,
                                            samples_[k - 1], native(names_.obs));
      }
    }
    for (const Metric& m : metrics) {
      if (m.use != 1) continue;
      if (QString p = rowValues(e, m, code == 1 ? samples_.size() : 1, !m.eqrGiven); !p.isEmpty())
        return p;
    }
    return {};
  }

  const RunNames& names_;
  const ConvertedInputs& in_;
  QStringList samples_;
};

}  // namespace

InputCheck checkConvertedInputs(const RunNames& names, const ConvertedInputs& inputs) {
  return Checker(names, inputs).run();
}

namespace {

// Two names as the engine pairs a correlation with its metrics: letter case
// counts, trailing blanks do not.
bool sameExactName(QString a, QString b) {
  while (a.endsWith(QLatin1Char(' '))) a.chop(1);
  while (b.endsWith(QLatin1Char(' '))) b.chop(1);
  return a == b;
}

// The correlations of the selected metrics as the engine builds its matrix
// from them (the last record of a pair counts; a pair without one is 0),
// factorised as the engine factorises it: the first metric whose
// correlations with those before it leave no room, and those it is
// correlated with.  Empty when the matrix holds together in double
// precision (the engine's single precision failed nearer the edge).
QString correlationsProblem(const RunNames& names, const ConvertedInputs& in) {
  QList<Metric> metrics;
  for (const Metric& m : selectedMetrics(in.of(Role::Metspec)))
    if (m.use == 1) metrics << m;
  const qsizetype n = metrics.size();
  std::vector<double> c(n * n, 0.0), l(n * n, 0.0);
  for (qsizetype i = 0; i < n; ++i) c[i * n + i] = 1.0;
  for (int r = 1; r <= in.rowCount(Role::Corr); ++r) {
    const QStringList f = in.fields(Role::Corr, r);
    bool number = false;
    const double value = f.value(2).trimmed().toDouble(&number);
    if (f.size() < 3 || !number) continue;
    for (qsizetype k = 0; k < n; ++k)
      for (qsizetype j = 0; j < n; ++j)
        if (sameExactName(f[0], metrics[k].name) && sameExactName(f[1], metrics[j].name))
          c[k * n + j] = c[j * n + k] = value;
  }
  for (qsizetype i = 0; i < n; ++i) {
    double v = c[i * n + i];
    for (qsizetype m = 0; m < i; ++m) v -= l[i * n + m] * l[i * n + m];
    if (!(v >= 0)) {
      QStringList partners;
      for (qsizetype j = 0; j < i; ++j)
        if (c[i * n + j] != 0.0) partners << metrics[j].name;
      return QStringLiteral(
                 "%1: the sampling correlations of metric %2 with %3 do not hold together with "
                 "the other correlations (the matrix of correlations is not positive-definite, "
                 "so no sampling errors can be drawn from it): revise them and run again")
          .arg(QDir::toNativeSeparators(names.corr), metrics[i].name,
               partners.isEmpty() ? QStringLiteral("itself") : partners.join(QStringLiteral(", ")));
    }
    const double d = std::sqrt(v);
    l[i * n + i] = d;
    if (d == 0.0) continue;  // no error of its own: the column stays zero
    for (qsizetype j = i + 1; j < n; ++j) {
      double sum = c[j * n + i];
      for (qsizetype m = 0; m < i; ++m) sum -= l[i * n + m] * l[j * n + m];
      l[j * n + i] = sum / d;
    }
  }
  return {};
}

}  // namespace

QString explainEngineReport(const RunNames& names, const ConvertedInputs& inputs,
                            const QString& report) {
  if (report.contains(QLatin1String("Variance-Covariance matrix is not positive-definite")))
    return correlationsProblem(names, inputs);
  static const QRegularExpression kReport(
      QStringLiteral("^mondrake: (VELTRASOM_\\w+\\.csv) line (\\d+): (.*)$"));
  const auto m = kReport.match(report.trimmed());
  if (!m.hasMatch()) return {};
  for (Role in : kInputs) {
    if (m.captured(1) != QLatin1String(convertedName(in))) continue;
    const int line = m.captured(2).toInt();
    // Only the row the engine names is read again from the converted file,
    // which a stopped engine leaves in place.
    const int rows = inputs.rowCount(in);
    int row = 0;
    for (int r = 1; r <= rows; ++r)
      if (inputs.line(in, r) <= line) row = r;
    if (row == 0) return {};
    const QStringList f = inputs.fields(in, row);
    // A line past the end of the file is not one of its rows.
    if (row == rows &&
        line > inputs.line(in, row) + f.join(QLatin1Char(',')).count(QLatin1Char('\n')))
      return {};
    // The engine quotes the text it could not read.
    const QString said = m.captured(3);
    static const QRegularExpression kQuoted(QStringLiteral("^'(.*)'"));
    const auto q = kQuoted.match(said);
    CellPlace place{in, row, 0, {}, {}};
    if (in != Role::Metspec && in != Role::Corr && row > 1) place.metric = f.value(0);
    if (q.hasMatch()) {
      for (int c = 1; c < f.size(); ++c)
        if (f[c].trimmed() == q.captured(1)) {
          place.column = c + 1;
          break;
        }
      if (place.column > 0 && (in == Role::Obs || in == Role::EZero || in == Role::EOne)) {
        place.sample = inputs.fields(Role::Obs, 1).value(place.column - 1);
      }
    }
    const QString why = place.column > 0 ? valueProblem(f[place.column - 1]) : QString();
    return describePlace(names, userPlace(inputs, place)) + QStringLiteral(": ") +
           (why.isEmpty() ? said : why);
  }
  return {};
}

}  // namespace veltrasom
