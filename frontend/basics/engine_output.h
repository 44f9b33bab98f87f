// What the engine writes on its console, as the front end reads it: whole
// lines (LF or CR LF) and the progress line of each sample.
#pragma once

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

namespace veltrasom {

// Takes the complete lines off the front of what has been read; a line
// still being written stays in the buffer for the next read.
inline QStringList takeLines(QByteArray& buffer) {
  QStringList lines;
  qsizetype end;
  while ((end = buffer.indexOf('\n')) >= 0) {
    QString line = QString::fromLocal8Bit(buffer.left(end));
    buffer.remove(0, end + 1);
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    lines << line;
  }
  return lines;
}

// " Sample   12 : …": capture 1 is the number's whole field, blanks included.
inline const QRegularExpression& sampleLine() {
  static const QRegularExpression pattern(QStringLiteral("^ Sample(\\s*\\d+) :"));
  return pattern;
}

}  // namespace veltrasom
