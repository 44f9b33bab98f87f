/*
 * Helpers for the tests: reading and writing files, building an engine results file in memory,
 * taking one member out of a ZIP archive, reading the first sheet of an .xlsx workbook, running a
 * program with no display, parsing RFC 4180 text and checksumming a folder. An .xlsx workbook is a
 * ZIP archive, so readXlsx gets its shared strings and first sheet through zipMember, which finds
 * them through the archive's central directory and inflates them with zlib. DecimalCommaLocale
 * changes the environment of the whole process from its construction to its destruction, so
 * programs started in between inherit a decimal-comma locale, and the earlier values come back at
 * the end of the scope.
 */
#include "frontend/testing/test_support.h"

#include <QFileInfo>

#include <QDirIterator>

#include <QCryptographicHash>

#include <zlib.h>

#include <QFile>
#include <QProcess>
#include <QXmlStreamReader>
#include <cstring>
#include <stdexcept>

namespace veltrasom::test {

// Failure throws instead of returning, so a test cannot go on without its input. A short write
// counts as a failure too.
void writeFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    throw std::runtime_error("cannot write " + path.toStdString());
}

// An unreadable file gives the same empty array as an empty file.
QByteArray readFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

// Pads with blanks, then cuts to `width`: ("ab", 4) gives "ab  ", and a longer text loses its
// tail.
static QByteArray padded(QByteArray text, int width) {
  if (text.size() < width) text += QByteArray(width - text.size(), ' ');
  return text.left(width);
}

// Right-aligned with `decimals` places: fixed(-9, 8, 3) is "  -9.000". A number too wide for its
// field becomes asterisks, so fixed(12345.6, 6, 1) is "******".
static QByteArray fixed(double v, int width, int decimals) {
  QByteArray s = QByteArray::number(v, 'f', decimals);
  if (s.size() > width) return QByteArray(width, '*');
  return QByteArray(width - s.size(), ' ') + s;
}

// Builds seven file records and an empty one, three heading lines and one row per sample, each
// heading and file line padded to 5000 characters. A sample row holds its name in 50 characters,
// its overall status, and five percentages (100 for good). For each slot it then holds seven
// 8-wide values, a status and five 6-wide percentages. Status labels cycle through seven, by k % 7
// overall and (k + s) % 7 per slot, so sample 1's overall status is "good ".
QByteArray engineResults(int samples, int slotCount) {
  static const char* kLabels[] = {"high ", "good ", "mod  ", "poor ", "bad  ", "good*", "none*"};
  QByteArray out;
  const char* blockLabels[] = {"Metric Specification file : ,",
                               "Observed Metric values file : ,",
                               "EZERO (E0) values file : ,",
                               "EONE (E1) values file : ,",
                               "Metric sampling Correlations file : ,",
                               "Results Output file : ,",
                               "Log Output file : ,"};
  for (int i = 0; i < 7; ++i) {
    // The file name holds a comma and a blank, so these lines carry a comma inside a name.
    QByteArray record =
        blockLabels[i] + padded("/data/run, one/workbook" + QByteArray::number(i) + ".xlsx", 200);
    out += padded(record, 5000) + "\n";
  }
  out += padded(",,", 5000) + "\n";

  QByteArray h1 =
      "Site/Waterbody Identifier,Multi-metric status (First Overall;then for each top level metric "
      "group (MG))";
  QByteArray h2 = ",Overall,,,,,,,";
  QByteArray h3 = ",Status,%high,%good,%moderate,%poor,%bad,";
  for (int s = 1; s <= slotCount; ++s) {
    // Each slot adds its "Metric s" heading followed by the empty fields that span its columns in
    // h3.
    h2 = h2.trimmed() + "Metric " + QByteArray::number(s) + ",,,,,,,,,,,,,,";
    h3 +=
        ",Observed,E0,E1,EQR,St Dev,Lower 2.5%,Upper 2.5%,Status,%high,%good,%moderate,%poor,%bad,";
  }
  out += padded(h1, 5000) + "\n" + padded(h2, 5000) + "\n" + padded(h3, 5000) + "\n";

  for (int k = 1; k <= samples; ++k) {
    QByteArray row = padded("Site " + QByteArray::number(k), 50) + "," + kLabels[k % 7] + ",";
    for (int c = 0; c < 5; ++c) row += fixed(c == 1 ? 100.0 : 0.0, 6, 1) + ",";
    row += ",";
    for (int s = 1; s <= slotCount; ++s) {
      // E0 is -9, and the EQR of 0.5 * k differs between samples, so sample 3 has 1.500.
      const double values[] = {0.5, -9, 12.25, 0.5 * k, 0.125, -0.25, 1.0 + s};
      for (double v : values) row += fixed(v, 8, 3) + ",";
      row += QByteArray(kLabels[(k + s) % 7]) + ",";
      // ",  " puts two blanks after each comma, so the next field starts with padding.
      for (int c = 0; c < 5; ++c) row += fixed(c == 0 ? 12.5 : -9.0, 6, 1) + ",  ";
      row += ",";
    }
    out += row + "\n";
  }
  return out;
}

// Finds the end-of-central-directory record by its signature, searching back from 22 bytes before
// the end (the record's size) over at most 65535 + 22 bytes, the largest possible comment plus the
// record. The entry count at offset 10 and the central directory's start at offset 16 come from
// that record. Each central entry is a 46-byte header followed by its name, extra field and
// comment. An empty array means the member was not found or could not be read.
QByteArray zipMember(const QString& archive, const QString& member) {
  const QByteArray zip = readFile(archive);
  // Little-endian reads. Going through quint8 keeps bytes above 127 from being sign-extended.
  auto u16 = [&](qsizetype at) {
    return static_cast<quint32>(static_cast<quint8>(zip[at])) |
           static_cast<quint32>(static_cast<quint8>(zip[at + 1])) << 8;
  };
  auto u32 = [&](qsizetype at) { return u16(at) | u16(at + 2) << 16; };
  // The end-of-central-directory record lies in the last 64 KiB.
  qsizetype eocd = -1;
  for (qsizetype at = zip.size() - 22; at >= 0 && at >= zip.size() - 65557; --at)
    if (u32(at) == 0x06054b50) {
      eocd = at;
      break;
    }
  if (eocd < 0) return {};
  const quint32 entries = u16(eocd + 10);
  qsizetype at = u32(eocd + 16);
  for (quint32 e = 0; e < entries; ++e) {
    if (u32(at) != 0x02014b50) return {};
    const quint32 method = u16(at + 10), csize = u32(at + 20), usize = u32(at + 24);
    const quint32 nameLen = u16(at + 28), extraLen = u16(at + 30), commentLen = u16(at + 32);
    const quint32 local = u32(at + 42);
    const QByteArray name = zip.mid(at + 46, nameLen);
    at += 46 + nameLen + extraLen + commentLen;
    if (name != member.toUtf8()) continue;
    // The data starts after the 30-byte local header and the local name and extra fields. Their
    // lengths, at offsets 26 and 28, are read from the local header itself, since they need not
    // match the central entry's.
    const qsizetype data = local + 30 + u16(local + 26) + u16(local + 28);
    const QByteArray packed = zip.mid(data, csize);
    // Method 0 stores the bytes as they are; any other method is inflated as deflate.
    if (method == 0) return packed;
    QByteArray result(static_cast<qsizetype>(usize), '\0');
    z_stream z;
    std::memset(&z, 0, sizeof z);
    // Negative window bits tell zlib to read raw deflate, with no zlib header, as ZIP stores it.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return {};
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.constData()));
    z.avail_in = csize;
    z.next_out = reinterpret_cast<Bytef*>(result.data());
    z.avail_out = usize;
    // The buffer has the recorded uncompressed size, so one Z_FINISH call must reach the stream's
    // end; anything else gives an empty result.
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? result : QByteArray();
  }
  return {};
}

// Shared strings are read first: each <si> becomes one string, with the text of all its <t> runs
// joined, in file order. Then the first sheet is read: each <c> sets the reference and type for
// the <v> or inline <is> that follows. The width of the <col> whose min is 1 is kept as the first
// column's width.
Sheet readXlsx(const QString& path) {
  QStringList shared;
  {
    QXmlStreamReader xml(zipMember(path, QStringLiteral("xl/sharedStrings.xml")));
    QString current;
    bool inItem = false;
    while (!xml.atEnd()) {
      xml.readNext();
      if (xml.isStartElement() && xml.name() == QLatin1String("si")) {
        inItem = true;
        current.clear();
      } else if (xml.isStartElement() && xml.name() == QLatin1String("t") && inItem) {
        current += xml.readElementText();
      } else if (xml.isEndElement() && xml.name() == QLatin1String("si")) {
        shared << current;
        inItem = false;
      }
    }
  }
  Sheet sheet;
  QXmlStreamReader xml(zipMember(path, QStringLiteral("xl/worksheets/sheet1.xml")));
  QString ref, type;
  while (!xml.atEnd()) {
    xml.readNext();
    if (!xml.isStartElement()) continue;
    if (xml.name() == QLatin1String("col") &&
        xml.attributes().value(QLatin1String("min")) == QLatin1String("1"))
      sheet.firstColumnWidth = xml.attributes().value(QLatin1String("width")).toDouble();
    if (xml.name() == QLatin1String("c")) {
      ref = xml.attributes().value(QLatin1String("r")).toString();
      type = xml.attributes().value(QLatin1String("t")).toString();
    }
    if (xml.name() == QLatin1String("v")) {
      const QString v = xml.readElementText();
      SheetCell cell;
      if (type == QLatin1String("s")) {
        // A "s" cell's value is an index into the shared strings; an index out of range gives an
        // empty text.
        cell.value = shared.value(v.toInt());
      } else if (type.isEmpty() || type == QLatin1String("n")) {
        cell.number = true;
        cell.value = v;
      } else {
        cell.value = v;
      }
      sheet.cells[ref] = cell;
    }
    if (xml.name() == QLatin1String("is")) {  // an inline string
      xml.readNextStartElement();
      sheet.cells[ref] = SheetCell{false, xml.readElementText()};
    }
  }
  return sheet;
}

static const char* kLocaleVars[] = {"LANG", "LC_ALL", "LC_NUMERIC", "LANGUAGE"};

// All four variables are saved before any is changed, so the destructor can undo exactly these
// four.
DecimalCommaLocale::DecimalCommaLocale() {
  for (const char* v : kLocaleVars) saved_[v] = qgetenv(v);
  qputenv("LANG", "de_DE.UTF-8");
  qputenv("LC_ALL", "de_DE.UTF-8");
  qputenv("LC_NUMERIC", "de_DE.UTF-8");
  qputenv("LANGUAGE", "de_DE:de");
}

// A variable that was unset when saved (a null array) is unset again; any other is put back with
// its earlier value.
DecimalCommaLocale::~DecimalCommaLocale() {
  for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
    if (it.value().isNull())
      qunsetenv(it.key().constData());
    else
      qputenv(it.key().constData(), it.value());
  }
}

// Removing the three display variables keeps the program off any display. extraEnv is applied
// after that removal, so it can set them again. When the timeout passes, the process is killed and
// waited for, and the ProgramRun comes back as default-constructed. A crash gives exit code -1,
// and stdout and stderr are kept apart.
ProgramRun runWithoutDisplay(const QString& program, const QStringList& args, const QString& cwd,
                             const QMap<QString, QString>& extraEnv, int timeoutMs) {
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* v : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    env.remove(QString::fromLatin1(v));
  for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it) env.insert(it.key(), it.value());
  p.setProcessEnvironment(env);
  p.setWorkingDirectory(cwd);
  p.start(program, args);
  ProgramRun r;
  if (!p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished();
    return r;
  }
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromLocal8Bit(p.readAllStandardOutput());
  r.err = QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

// A quote opens quoting only at a field's start, and only once per field. Inside quotes, "" gives
// one quote, and the closing quote only ends quoting, so later characters still join the field:
// "ab"c gives abc. A CR right before an LF is dropped, while a lone CR stays in the field. For
// example, a,"b,""c"""CRLF gives the single record [a, b,"c"].
QList<QStringList> parseRfc4180(const QString& text) {
  QList<QStringList> records;
  QStringList record;
  QString field;
  bool quoted = false, wasQuoted = false;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text[i];
    if (quoted) {
      if (c == QLatin1Char('"') && i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
        field += c;
        ++i;
      } else if (c == QLatin1Char('"')) {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c == QLatin1Char('"') && field.isEmpty() && !wasQuoted) {
      quoted = wasQuoted = true;
    } else if (c == QLatin1Char(',')) {
      record << field;
      field.clear();
      wasQuoted = false;
    } else if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) {
      continue;
    } else if (c == QLatin1Char('\n')) {
      record << field;
      records << record;
      record.clear();
      field.clear();
      wasQuoted = false;
    } else {
      field += c;
    }
  }
  // A last record without a line ending is kept when it holds anything, so "x," gives [x, ""]. A
  // final newline adds no empty record.
  if (!field.isEmpty() || !record.isEmpty()) records << (record << field);
  return records;
}

// Lower-case hex of the bytes readFile gives, so an unreadable file hashes as an empty one.
QByteArray checksum(const QString& path) {
  return QCryptographicHash::hash(readFile(path), QCryptographicHash::Sha256).toHex();
}

// Walks all subfolders, hidden files included, and keys each sum by full path. Two calls' maps can
// be compared to see whether any file changed.
QMap<QString, QByteArray> checksums(const QString& folder) {
  QMap<QString, QByteArray> sums;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    if (QFileInfo(path).isReadable()) sums.insert(path, checksum(path));
  }
  return sums;
}

}  // namespace veltrasom::test
