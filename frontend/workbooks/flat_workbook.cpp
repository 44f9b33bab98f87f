#include "frontend/workbooks/flat_workbook.h"

#include <algorithm>
#include <cmath>

#include <QDate>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>

#include "frontend/basics/csv_text.h"

namespace veltrasom {

namespace {

const QString kTableNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString kOfficeNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString kStyleNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:style:1.0");
const QString kTextNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString kDrawNs = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
const QString kCalcExtNs =
    QStringLiteral("urn:org:documentfoundation:names:experimental:calc:xmlns:calcext:1.0");

// A workbook counts its day numbers from its null date: 30 December 1899
// unless it says otherwise (1 January 1904 in a workbook of the 1904 date
// system).
const QDate kDefaultNullDate(1899, 12, 30);

// The shortest decimal that lies within `halfWidth` of `v`, written without
// an exponent: the number the user typed, when the text a value came from
// is known only to that width.  Never narrower than the double's own
// rounding, so that a value carried through seconds comes back whole.
QString closestShortest(double v, double halfWidth) {
  halfWidth = std::max(halfWidth, std::abs(v) * std::ldexp(1.0, -50));
  double best = v;
  for (int digits = 1; digits <= 17; ++digits) {
    const double candidate = QString::number(v, 'e', digits - 1).toDouble();
    if (std::abs(candidate - v) <= halfWidth) {
      best = candidate;
      break;
    }
  }
  if (best == 0) best = 0;  // never "-0"
  return QString::number(best, 'f', QLocale::FloatingPointShortest);
}

// Seconds given as whole seconds and the digits after the decimal point.
double secondsOf(const QString& whole, const QString& fraction) {
  return whole.toDouble() +
         (fraction.isEmpty() ? 0.0 : (QStringLiteral("0.") + fraction).toDouble());
}

// "2024-01-15" or "2024-01-15T12:00:00.1234567" as its day number counted
// from `nullDate`.  The spreadsheet program writes a date-time with eleven
// digits in all, day number and seconds together (seven places of a second
// on day 0, two on day 45306), so the value is known to those places and
// no closer.
QString dayNumber(const QString& iso, const QDate& nullDate) {
  static const QRegularExpression kDateTime(
      QStringLiteral("^(-?\\d{4,})-(\\d{2})-(\\d{2})"
                     "(?:T(\\d{2}):(\\d{2}):(\\d{2})(?:[.,](\\d+))?)?(?:Z|[+-]\\d{2}:\\d{2})?$"));
  const auto m = kDateTime.match(iso);
  if (!m.hasMatch()) return iso;
  const QDate day(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!day.isValid() || !nullDate.isValid()) return iso;
  const qint64 days = nullDate.daysTo(day);
  const double seconds = m.captured(4).toDouble() * 3600 + m.captured(5).toDouble() * 60 +
                         secondsOf(m.captured(6), m.captured(7));
  int dayDigits = 0;
  for (qint64 d = std::abs(days); d > 0; d /= 10) ++dayDigits;
  const int places =
      std::max(static_cast<int>(m.captured(7).size()), std::max(0, 11 - 4 - dayDigits));
  return closestShortest(static_cast<double>(days) + seconds / 86400,
                         0.5 * std::pow(10.0, -places) / 86400);
}

// "PT12H30M00S", "-PT07H12M00S" or "PT29H37M46.665706666S" as a number of
// days; the spreadsheet program writes a duration to the nanosecond.
QString dayFraction(const QString& duration) {
  static const QRegularExpression kDuration(QStringLiteral(
      "^(-)?P(?:(\\d+)D)?(?:T(?:(\\d+)H)?(?:(\\d+)M)?(?:(\\d+)(?:[.,](\\d+))?S)?)?$"));
  const auto m = kDuration.match(duration);
  if (!m.hasMatch()) return duration;
  double seconds = m.captured(2).toDouble() * 86400 + m.captured(3).toDouble() * 3600 +
                   m.captured(4).toDouble() * 60 + secondsOf(m.captured(5), m.captured(6));
  if (!m.captured(1).isEmpty()) seconds = -seconds;
  const int places = std::max(static_cast<int>(m.captured(6).size()), 9);
  return closestShortest(seconds / 86400, 0.5 * std::pow(10.0, -places) / 86400);
}

class Reader {
 public:
  explicit Reader(const QByteArray& xml) : x_(xml) {}

  bool read(FlatWorkbook* wb, QString* error) {
    while (!x_.atEnd()) {
      x_.readNext();
      if (!x_.isStartElement()) continue;
      if (x_.namespaceUri() == kStyleNs && x_.name() == QLatin1String("style")) {
        readStyle();
      } else if (x_.namespaceUri() == kTableNs && x_.name() == QLatin1String("null-date")) {
        // The workbook's date system: the settings come before the sheets.
        const auto at = x_.attributes().value(kTableNs, QStringLiteral("date-value"));
        if (!at.isEmpty()) nullDate_ = QDate::fromString(at.left(10).toString(), Qt::ISODate);
      } else if (x_.namespaceUri() == kTableNs && x_.name() == QLatin1String("table")) {
        const QString name = x_.attributes().value(kTableNs, QStringLiteral("name")).toString();
        const bool hidden = hiddenStyles_.contains(
            x_.attributes().value(kTableNs, QStringLiteral("style-name")).toString());
        wb->sheets << name;
        if (hidden || wb->read >= 0) {
          x_.skipCurrentElement();
        } else {
          wb->read = static_cast<int>(wb->sheets.size()) - 1;
          readTable(wb);
        }
      }
    }
    if (x_.hasError()) {
      *error = QStringLiteral("line %1: %2").arg(x_.lineNumber()).arg(x_.errorString());
      return false;
    }
    return true;
  }

 private:
  // A sheet's style that hides the sheet: table:display="false".
  void readStyle() {
    const QString name = x_.attributes().value(kStyleNs, QStringLiteral("name")).toString();
    const bool table =
        x_.attributes().value(kStyleNs, QStringLiteral("family")) == QLatin1String("table");
    while (x_.readNextStartElement()) {
      if (table && x_.name() == QLatin1String("table-properties") &&
          x_.attributes().value(kTableNs, QStringLiteral("display")) == QLatin1String("false"))
        hiddenStyles_.insert(name);
      x_.skipCurrentElement();
    }
  }

  void readTable(FlatWorkbook* wb) {
    bool drawings = false;
    int pendingRows = 0;  // empty rows not yet known to come before a value
    while (!x_.atEnd()) {
      x_.readNext();
      if (x_.isEndElement() && x_.namespaceUri() == kTableNs && x_.name() == QLatin1String("table"))
        break;
      if (!x_.isStartElement()) continue;
      if (x_.namespaceUri() == kDrawNs) {
        drawings = true;
        x_.skipCurrentElement();
      } else if (x_.namespaceUri() == kTableNs && x_.name() == QLatin1String("table-row")) {
        const int repeat = qMax(
            1, x_.attributes().value(kTableNs, QStringLiteral("number-rows-repeated")).toInt());
        QStringList row = readRow(&drawings);
        if (row.isEmpty()) {
          pendingRows += repeat;
          continue;
        }
        for (; pendingRows > 0; --pendingRows) wb->rows << QStringList();
        for (int r = 0; r < repeat; ++r) wb->rows << row;
      } else if (x_.namespaceUri() == kOfficeNs || x_.namespaceUri() == kTableNs) {
        // Row groups and header rows hold rows; the rest (forms, column
        // definitions, named ranges) holds no cell.
        const QString n = x_.name().toString();
        if (n != QLatin1String("table-row-group") && n != QLatin1String("table-header-rows") &&
            n != QLatin1String("table-rows") && n != QLatin1String("shapes"))
          x_.skipCurrentElement();
      }
    }
    wb->drawingsOnly = drawings && wb->rows.isEmpty();
  }

  // The cells of one row up to its last value.
  QStringList readRow(bool* drawings) {
    QStringList row;
    int pendingCells = 0;
    while (x_.readNextStartElement()) {
      const bool cell =
          x_.namespaceUri() == kTableNs && (x_.name() == QLatin1String("table-cell") ||
                                            x_.name() == QLatin1String("covered-table-cell"));
      if (!cell) {
        x_.skipCurrentElement();
        continue;
      }
      const int repeat = qMax(
          1, x_.attributes().value(kTableNs, QStringLiteral("number-columns-repeated")).toInt());
      const QString value = readCell(drawings);
      if (value.isEmpty()) {
        pendingCells += repeat;
        continue;
      }
      for (; pendingCells > 0; --pendingCells) row << QString();
      for (int c = 0; c < repeat; ++c) row << value;
    }
    return row;
  }

  // What a cell holds, for the engine.
  QString readCell(bool* drawings) {
    const QXmlStreamAttributes a = x_.attributes();
    const QString type = a.value(kOfficeNs, QStringLiteral("value-type")).toString();
    const bool error = a.value(kCalcExtNs, QStringLiteral("value-type")) == QLatin1String("error");
    const QString text = readCellText(drawings);
    if (error) return text;
    if (type == QLatin1String("float") || type == QLatin1String("percentage") ||
        type == QLatin1String("currency"))
      return a.value(kOfficeNs, QStringLiteral("value")).toString();
    if (type == QLatin1String("date"))
      return dayNumber(a.value(kOfficeNs, QStringLiteral("date-value")).toString(), nullDate_);
    if (type == QLatin1String("time"))
      return dayFraction(a.value(kOfficeNs, QStringLiteral("time-value")).toString());
    return text;
  }

  // The paragraphs of a cell, one line each; comments and drawings are
  // not its text.
  QString readCellText(bool* drawings) {
    QStringList paragraphs;
    while (x_.readNextStartElement()) {
      if (x_.namespaceUri() == kTextNs &&
          (x_.name() == QLatin1String("p") || x_.name() == QLatin1String("h"))) {
        QString p;
        readInline(&p, drawings);
        paragraphs << p;
      } else {
        if (x_.namespaceUri() == kDrawNs) *drawings = true;
        x_.skipCurrentElement();
      }
    }
    return paragraphs.join(QLatin1Char('\n'));
  }

  void readInline(QString* out, bool* drawings) {
    while (!x_.atEnd()) {
      x_.readNext();
      if (x_.isEndElement()) return;
      if (x_.isCharacters()) {
        *out += x_.text();
        continue;
      }
      if (!x_.isStartElement()) continue;
      const auto n = x_.name();
      if (x_.namespaceUri() == kTextNs && n == QLatin1String("s")) {
        const int count = qMax(1, x_.attributes().value(kTextNs, QStringLiteral("c")).toInt());
        *out += QString(count, QLatin1Char(' '));
        x_.skipCurrentElement();
      } else if (x_.namespaceUri() == kTextNs && n == QLatin1String("tab")) {
        *out += QLatin1Char('\t');
        x_.skipCurrentElement();
      } else if (x_.namespaceUri() == kTextNs && n == QLatin1String("line-break")) {
        *out += QLatin1Char('\n');
        x_.skipCurrentElement();
      } else if (x_.namespaceUri() == kOfficeNs && n == QLatin1String("annotation")) {
        x_.skipCurrentElement();
      } else if (x_.namespaceUri() == kDrawNs) {
        *drawings = true;
        x_.skipCurrentElement();
      } else {
        readInline(out, drawings);  // spans, links and the like: their text
      }
    }
  }

  QXmlStreamReader x_;
  QSet<QString> hiddenStyles_;
  QDate nullDate_ = kDefaultNullDate;
};

}  // namespace

bool readFlatWorkbook(const QByteArray& xml, FlatWorkbook* workbook, QString* error) {
  *workbook = FlatWorkbook{};
  return Reader(xml).read(workbook, error);
}

QByteArray sheetCsv(const QList<QStringList>& rows) {
  // Every row as wide as the widest, as the spreadsheet program writes the
  // used area of a sheet: the engine counts a row's fields.
  qsizetype width = 0;
  for (const QStringList& row : rows) width = std::max(width, row.size());
  QString text;
  for (const QStringList& row : rows) {
    for (qsizetype c = 0; c < width; ++c) {
      if (c > 0) text += QLatin1Char(',');
      text += csvField(row.value(c), CsvQuoting::WhenNeeded);
    }
    text += QLatin1Char('\n');
  }
  return text.toUtf8();
}

}  // namespace veltrasom
