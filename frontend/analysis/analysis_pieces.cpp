#include "frontend/analysis/analysis_pieces.h"

#include <QByteArrayList>
#include <cstring>
#include <string_view>

namespace veltrasom {

namespace {

// One line of a converted file: its text and its line end ("\n", "\r\n" or
// nothing on a last line without one).
struct Line {
  QByteArray body, end;
};

QList<Line> linesOf(const QByteArray& text) {
  QList<Line> lines;
  qsizetype from = 0;
  while (from < text.size()) {
    qsizetype nl = text.indexOf('\n', from);
    Line line;
    if (nl < 0) {
      line.body = text.mid(from);
      from = text.size();
    } else {
      line.body = text.mid(from, nl - from);
      line.end = "\n";
      from = nl + 1;
    }
    if (line.body.endsWith('\r')) {
      line.body.chop(1);
      line.end.prepend('\r');
    }
    lines << line;
  }
  return lines;
}

QByteArray joined(const QList<Line>& lines) {
  QByteArray text;
  for (const Line& l : lines) text += l.body + l.end;
  return text;
}

// The first value of `text` from `pos` as the engine's free-form read takes
// it.  Sets `start` to where it begins.
QByteArray firstToken(const QByteArray& text, qsizetype pos, qsizetype* start) {
  std::size_t from = 0;
  const std::string_view value = mondrake::first_value(
      std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
      static_cast<std::size_t>(pos), &from);
  *start = static_cast<qsizetype>(from);
  return QByteArray(value.data(), static_cast<qsizetype>(value.size()));
}

// A whole number in the engine's sense (optional sign, digits only) that
// fits 32 bits.
bool wholeNumber(const QByteArray& token, qint32* value) {
  long long v = 0;
  if (mondrake::read_whole(
          std::string_view(token.constData(), static_cast<std::size_t>(token.size())), INT32_MIN,
          INT32_MAX, &v) != mondrake::NumberVerdict::ok)
    return false;
  *value = static_cast<qint32>(v);
  return true;
}

qint64 mulMod(qint64 a, qint64 b) { return a * b % kGeneratorModulus; }

constexpr int kSeedLine = 16;
constexpr char kSeedKey[] = "Integer random number seed";

}  // namespace

qint32 generatorJump(qint32 seed, quint64 draws) {
  // A state the engine steps as if it were this one.
  qint64 state = seed == 0  ? kGeneratorModulus - 1
                 : seed < 0 ? qint64{seed} + kGeneratorModulus
                            : seed;
  state %= kGeneratorModulus;
  qint64 factor = kGeneratorMultiplier;
  for (quint64 k = draws; k > 0; k >>= 1) {
    if (k & 1) state = mulMod(state, factor);
    factor = mulMod(factor, factor);
  }
  return static_cast<qint32>(state);
}

qint32 pieceSeed(qint32 seed, int piece, int pieces) {
  if (piece == 0) return seed;
  const quint64 spacing =
      static_cast<quint64>(kGeneratorModulus - 1) / static_cast<quint64>(pieces);
  const qint32 derived = generatorJump(seed, spacing * static_cast<quint64>(piece));
  // A state on the cycle lies in 1 … m - 1, never on the two refused seeds
  // ±(m); the check keeps it so should the arithmetic ever change.
  Q_ASSERT(derived > 0 && derived < kGeneratorModulus);
  return derived;
}

qint32 clockSeed(int hour, int minute, int second) {
  return mondrake::clock_seed(hour, minute, second);
}

bool readSeed(const QByteArray& metspec, qint32* seed) {
  const QList<Line> lines = linesOf(metspec);
  if (lines.size() < kSeedLine) return false;
  const QByteArray& line = lines[kSeedLine - 1].body;
  const qsizetype comma = line.indexOf(',');
  if (!line.contains(kSeedKey) || comma < 0) return false;
  qsizetype start = 0;
  return wholeNumber(firstToken(line, comma + 1, &start), seed);
}

QByteArray withSeed(const QByteArray& metspec, qint32 seed) {
  QList<Line> lines = linesOf(metspec);
  if (lines.size() < kSeedLine) return metspec;
  QByteArray& line = lines[kSeedLine - 1].body;
  const qsizetype comma = line.indexOf(',');
  if (comma < 0) return metspec;
  qsizetype start = 0;
  const QByteArray old = firstToken(line, comma + 1, &start);
  line.replace(start, old.size(), QByteArray::number(seed));
  return joined(lines);
}

int observedSamples(const QByteArray& obs) {
  return static_cast<int>(observedSampleNames(obs).size());
}

QByteArrayList observedSampleNames(const QByteArray& obs) {
  QByteArrayList names;
  const qsizetype nl = obs.indexOf('\n');
  QByteArray header = nl < 0 ? obs : obs.left(nl);
  if (header.endsWith('\r')) header.chop(1);
  for (const std::string_view name : mondrake::header_names(
           std::string_view(header.constData(), static_cast<std::size_t>(header.size()))))
    names << QByteArray(name.data(), static_cast<qsizetype>(name.size()));
  return names;
}

QList<PieceRange> splitSamples(int samples, int most) {
  QList<PieceRange> pieces;
  if (samples <= 0) return pieces;
  const int count = (samples + most - 1) / most;
  int first = 1;
  for (int p = 0; p < count; ++p) {
    const int size = samples / count + (p < samples % count ? 1 : 0);
    pieces << PieceRange{first, size};
    first += size;
  }
  return pieces;
}

QByteArray samplesOf(const QByteArray& text, const PieceRange& range) {
  return SampleCutter(text).next(range);
}

SampleCutter::SampleCutter(const QByteArray& text) : text_(text) {
  const char* data = text_.constData();
  qsizetype from = 0;
  while (from < text_.size()) {
    Row row;
    row.begin = from;
    const qsizetype nl = text_.indexOf('\n', from);
    row.end = nl < 0 ? text_.size() : nl + 1;
    row.bodyEnd = nl < 0 ? text_.size() : nl;
    if (row.bodyEnd > row.begin && data[row.bodyEnd - 1] == '\r') --row.bodyEnd;
    const std::string_view record(data + row.begin,
                                  static_cast<std::size_t>(row.bodyEnd - row.begin));
    row.valuesFrom = -1;
    if (!rows_.isEmpty()) {
      // A metric row as the engine splits it: a quoted name runs to its
      // closing quote and the character after it is taken as the comma.
      const mondrake::RowLayout layout = mondrake::row_layout(record);
      // A missing quote is left for the engine to stop on where it reads it.
      if (!layout.missing_quote &&
          (record.starts_with('"') || record.find(',') != std::string_view::npos))
        row.valuesFrom = row.begin + static_cast<qsizetype>(layout.values_from);
    } else if (const std::size_t comma = record.find(','); comma != std::string_view::npos) {
      row.valuesFrom = row.begin + static_cast<qsizetype>(comma) + 1;
    }
    row.cursor = row.valuesFrom;
    rows_ << row;
    from = row.end;
  }
}

QByteArray SampleCutter::next(const PieceRange& range) {
  const char* data = text_.constData();
  const auto commaIn = [data](qsizetype from, qsizetype to) {
    const void* at = std::memchr(data + from, ',', static_cast<std::size_t>(to - from));
    return at ? static_cast<const char*>(at) - data : to;
  };
  QByteArray out;
  for (Row& row : rows_) {
    if (row.valuesFrom < 0) {
      out.append(data + row.begin, row.end - row.begin);
      continue;
    }
    out.append(data + row.begin, qMin(row.valuesFrom, row.bodyEnd) - row.begin);
    // Past the line's last field every field is empty.
    for (int k = range.first - 1; k < range.first - 1 + range.count; ++k) {
      Q_ASSERT(row.field <= k);  // the pieces come in their order
      for (; row.field < k; ++row.field)
        if (row.cursor <= row.bodyEnd) row.cursor = commaIn(row.cursor, row.bodyEnd) + 1;
      if (k > range.first - 1) out += ',';
      if (row.cursor <= row.bodyEnd) {
        const qsizetype fieldEnd = commaIn(row.cursor, row.bodyEnd);
        out.append(data + row.cursor, fieldEnd - row.cursor);
        row.cursor = fieldEnd + 1;
      }
      ++row.field;
    }
    out.append(data + row.bodyEnd, row.end - row.bodyEnd);
  }
  return out;
}

int standardisationCode(const QByteArray& text) {
  // Only the first line: the rest of a large file is not looked at.
  const qsizetype nl = text.indexOf('\n');
  QByteArray first = nl < 0 ? text : text.left(nl);
  if (first.endsWith('\r')) first.chop(1);
  qsizetype start = 0;
  qint32 code = 0;
  return wholeNumber(firstToken(first, 0, &start), &code) ? code : 0;
}

QByteArray standardisationOf(const QByteArray& text, const PieceRange& range) {
  return standardisationCode(text) == 1 ? samplesOf(text, range) : text;
}

QString workbookCell(const QByteArray& pieceFile, int pieceLine, const QString& token,
                     bool perSample, const PieceRange& range) {
  const QList<Line> lines = linesOf(pieceFile);
  if (pieceLine < 1 || pieceLine > lines.size() || token.isEmpty()) return {};
  // The engine shortens a long value to its first characters and "...".
  const bool shortened = token.endsWith(QStringLiteral("..."));
  const QByteArray wanted = (shortened ? token.chopped(3) : token).toLocal8Bit();
  const QByteArrayList fields = lines[pieceLine - 1].body.split(',');
  for (qsizetype j = 0; j < fields.size(); ++j) {
    for (const QByteArray& value : fields[j].split(' ')) {
      if (shortened ? !value.startsWith(wanted) : value != wanted) continue;
      const qsizetype column = perSample && j > 0 ? range.first + j : j + 1;
      return columnLetters(static_cast<int>(column)) + QString::number(pieceLine);
    }
  }
  return {};
}

}  // namespace veltrasom
