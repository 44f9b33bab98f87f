#include "frontend/results/print_layout.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace veltrasom {

Paper paperOfLocale(const QString& name) {
  // The territories whose locales print on Letter.
  static const QStringList kLetter = {
      QStringLiteral("US"), QStringLiteral("CA"), QStringLiteral("MX"), QStringLiteral("PH"),
      QStringLiteral("PR"), QStringLiteral("BO"), QStringLiteral("CL"), QStringLiteral("CO"),
      QStringLiteral("CR"), QStringLiteral("GT"), QStringLiteral("NI"), QStringLiteral("PA"),
      QStringLiteral("SV"), QStringLiteral("VE")};
  // language[_TERRITORY][.codeset][@modifier]
  static const QRegularExpression kName(QStringLiteral("^[A-Za-z]+_([A-Za-z]{2})(?:[.@]|$)"));
  const QRegularExpressionMatch m = kName.match(name);
  if (!m.hasMatch()) return Paper::A4;
  return kLetter.contains(m.captured(1).toUpper()) ? Paper::Letter : Paper::A4;
}

QString paperLocaleName() {
  for (const char* variable : {"LC_ALL", "LC_PAPER", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && *value) return QString::fromLocal8Bit(value);
  }
  return {};
}

double printableWidth(Paper paper, double sideMargins, int scalePercent) {
  const double inches = paper == Paper::Letter ? 11.0 : 297.0 / 25.4;
  return (inches - sideMargins) * 96.0 * 100.0 / scalePercent;
}

double onePageScale(Paper paper, Orientation orientation, double widthPixels, double heightPoints,
                    double sideMargins, double topBottomMargins) {
  double across = paper == Paper::Letter ? 8.5 : 210.0 / 25.4;
  double down = paper == Paper::Letter ? 11.0 : 297.0 / 25.4;
  if (orientation == Orientation::Landscape) std::swap(across, down);
  // 96 pixels and 72 points an inch.
  const double byWidth = widthPixels > 0 ? (across - sideMargins) * 96.0 / widthPixels : 1.0;
  const double byHeight = heightPoints > 0 ? (down - topBottomMargins) * 72.0 / heightPoints : 1.0;
  return 100.0 * std::min({1.0, byWidth, byHeight});
}

double columnPixels(double chars) {
  // A character of the workbook's default font is seven pixels wide where
  // that font is installed; where it is not, LibreOffice measures the
  // columns in the font that stands in for it, up to 9.5 pixels a
  // character (DejaVu Sans).  Five pixels of padding.
  return chars <= 0 ? 0 : std::floor(chars * 9.5 + 5.0);
}

QList<int> blockPageBreaks(const QList<double>& widths, const QList<int>& blockStarts,
                           double pageWidth) {
  QList<int> breaks;
  const int columns = static_cast<int>(widths.size());
  if (columns < 2) return breaks;
  const double room = pageWidth - widths[0];
  if (room <= 0) return breaks;
  // The blocks' borders, column 1 and the end included.
  QList<int> borders{1};
  for (int s : blockStarts)
    if (s > borders.last() && s < columns) borders << s;
  borders << columns;
  double used = 0;
  for (int b = 0; b + 1 < borders.size(); ++b) {
    double block = 0;
    for (int c = borders[b]; c < borders[b + 1]; ++c) block += widths[c];
    if (used > 0 && used + block > room) {
      breaks << borders[b];
      used = 0;
    }
    if (block <= room) {
      used += block;
      continue;
    }
    // Wider than a page: cut where its columns fill one.
    for (int c = borders[b]; c < borders[b + 1]; ++c) {
      if (used > 0 && used + widths[c] > room) {
        breaks << c;
        used = 0;
      }
      used += widths[c];
    }
  }
  return breaks;
}

}  // namespace veltrasom
