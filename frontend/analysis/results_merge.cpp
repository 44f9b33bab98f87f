/*
 * Records the prepared pieces of an analysis in a manifest, checks what each piece's run left
 * against that manifest, and joins the pieces' results and logs into the files of one run.
 * describePieces reads each piece's inputs to build the manifest, and manifestText and
 * parseManifest turn it into text and back; parseManifest rebuilds the pieces' folders from the
 * root it is given. checkPieces tests the pieces in order (run marker, inputs, result rows, the
 * seed in the log) and stops at the first problem. mergePieces then streams the results through
 * mergeResults and copies the logs, writing each output through a save file that replaces the
 * target only on commit.
 */
#include "frontend/analysis/results_merge.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/core/run_files.h"
#include "frontend/analysis/analysis_pieces.h"
#include "frontend/analysis/engine_files.h"
#include "frontend/basics/file_roles.h"
#include "frontend/basics/output_guard.h"
#include "frontend/workbooks/metspec_checks.h"

namespace veltrasom {

namespace {

// The engine pads a control name to 200 characters and a file-name row to
// the 5000 of its record.
constexpr qsizetype kControlNameLength = mondrake::kControlNameLength;
constexpr qsizetype kRecordLength = 5000;
constexpr int kResultsRow = 6, kLogRow = 7;  // rows of the file-name block, from 1

// Example: the label "Log Output file : ," with the name "run.log" gives the label, then "run.log"
// and 193 spaces (200 bytes in all), then spaces up to 5000 bytes. A name over 200 bytes, or a row
// over 5000, is not cut.
QByteArray fileNameRow(const char* label, const QString& name) {
  QByteArray n = name.toUtf8();
  if (n.size() < kControlNameLength) n.append(kControlNameLength - n.size(), ' ');
  QByteArray row = QByteArray(label) + n;
  if (row.size() < kRecordLength) row.append(kRecordLength - row.size(), ' ');
  return row;
}

// A rewritten row keeps this line end, so it ends like the row it replaces; the result is empty
// for a last line that had no line end.
QByteArray lineEnd(const QByteArray& line) {
  return line.endsWith("\r\n") ? QByteArray("\r\n")
         : line.endsWith('\n') ? QByteArray("\n")
                               : QByteArray();
}

QString inPiece(const PieceJob& job, const char* name) {
  return QDir(job.dir).filePath(QString::fromLatin1(name));
}

// On failure the message names the path with native separators, and the bytes are left as they
// were.
bool readAll(const QString& path, QByteArray* bytes, QString* error) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    *error =
        QStringLiteral("Cannot read %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
    return false;
  }
  *bytes = f.readAll();
  return true;
}

// Lower-case hex, 64 characters: the form that isDigest accepts and that the manifest stores.
QByteArray digest(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Accepts exactly 64 lower-case hex characters, as digest() writes them; upper-case letters fail.
bool isDigest(const QByteArray& text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// Only spaces are removed; a tab or a CR at the end stays.
QByteArray trimmedRight(QByteArray text) {
  while (text.endsWith(' ')) text.chop(1);
  return text;
}

// The manifest: a title with its version, the number of samples, one line
// per piece (its samples, its seed and the SHA-256 of each input file),
// then one line per sample with its name.
constexpr char kManifest[] = "pieces.csv";
constexpr char kManifestTitle[] = "veltrasom pieces,2";
constexpr char kSampleHeader[] = "sample,name";
// Present when the analysis asked for a seed from the clock: the value the
// clock gave, the first piece's seed.
constexpr char kClockSeed[] = "clock seed,";
// One line per input workbook, its path percent-encoded (a path may hold
// commas and line breaks).
constexpr char kInputLine[] = "input,";

// Built from pieceInputNames(), so a manifest written with another set of inputs fails
// parseManifest at its heading line.
QByteArray pieceHeader() {
  QByteArray header = "piece,first sample,last sample,random number seed";
  for (const QString& name : pieceInputNames()) header += ",SHA-256 of " + name.toLatin1();
  return header;
}

// The engine's results file: the file-name block (7 rows), an empty row,
// three heading rows, the first naming the identifier's column; then a row
// per sample, its identifier cut or padded to 50 characters.
constexpr qsizetype kHeadingLines = 11;
constexpr char kIdentifierHeading[] = "Site/Waterbody Identifier";
constexpr qsizetype kIdentifierWidth = 50;

// The line where the engine's log echoes the seed it was given.
constexpr char kSeedEcho[] = " Integer random number seed =";

}  // namespace

namespace {

// The lines of a piece's results, its last line counted without a line end
// too.
qsizetype countLines(QIODevice* piece) {
  qsizetype lines = 0;
  char last = '\n';
  // Reads from the start in 64 KiB blocks, so the whole file never sits in memory; mergeResults
  // seeks back to 0 before copying.
  piece->seek(0);
  while (!piece->atEnd()) {
    const QByteArray block = piece->read(1 << 16);
    if (block.isEmpty()) break;
    lines += block.count('\n');
    last = block.back();
  }
  // Example: "a\nb" has one line end, plus one for the unended "b", giving 2. An empty device
  // gives 0 because last stays '\n'.
  return lines + (last == '\n' ? 0 : 1);
}

// Copies a line at a time: a piece's results may be larger than the
// memory at hand.
bool mergeResults(const QList<QIODevice*>& pieces, const QList<PieceJob>& jobs, const QString& out,
                  const QString& log, QIODevice* merged, QString* error) {
  // written turns false at the first short write and stays false; the && skips every later write,
  // and both loops end.
  bool written = true;
  auto write = [&](const QByteArray& bytes) {
    written = written && merged->write(bytes) == bytes.size();
  };
  for (qsizetype p = 0; p < jobs.size() && written; ++p) {
    QIODevice* piece = pieces.value(p);
    // A missing device (fewer pieces than jobs) counts as 0 lines and so fails the check below.
    const qsizetype lines = piece ? countLines(piece) : 0;
    // The lines before the piece's sample rows are whatever the file holds beyond one row per
    // sample. Example: 14 lines for 3 samples give 11.
    const qsizetype heading = lines - jobs[p].range.count;
    // Below 7 heading lines, rows 6 and 7 cannot be renamed. This is the only layout check here;
    // checkPieces checks the rows themselves.
    if (heading < kLogRow) {
      *error = QStringLiteral(
                   "The results of samples %1 to %2 (%3) hold %4 lines, too few for %5 samples")
                   .arg(jobs[p].range.first)
                   .arg(jobs[p].range.last())
                   .arg(QDir::toNativeSeparators(inPiece(jobs[p], mondrake::kResultsFile)))
                   .arg(lines)
                   .arg(jobs[p].range.count);
      return false;
    }
    piece->seek(0);
    for (qsizetype i = 0; i < lines && written; ++i) {
      const QByteArray line = piece->readLine();
      // Sample rows of every piece are copied as read, in the pieces' order; the heading lines of
      // later pieces are dropped.
      if (i >= heading)
        write(line);
      else if (p > 0)
        continue;
      // Each piece kept its own log; the heading names the analysis's.
      else if (i == kResultsRow - 1)
        write(fileNameRow("Results Output file : ,", out) + lineEnd(line));
      else if (i == kLogRow - 1)
        write(fileNameRow("Log Output file : ,", log) + lineEnd(line));
      else
        write(line);
    }
  }
  // written is false here only after a failed write, so the device's own message is passed on.
  if (!written) *error = merged->errorString();
  return written;
}

// A file written as it goes, in place of an earlier one once complete.
class SavedFile {
 public:
  explicit SavedFile(const QString& path) : file_(path) {
    dropLink(path);
    // With the direct-write fallback off, the target is replaced only when commit succeeds. If the
    // object is destroyed without a commit, QSaveFile discards what was written and any earlier
    // file stays.
    file_.setDirectWriteFallback(false);
    // A failed open is not reported here: callers check isOpen before writing, and commit reports
    // the failure.
    file_.open(QIODevice::WriteOnly);
  }
  QSaveFile* operator->() { return &file_; }
  QSaveFile* get() { return &file_; }
  // Also fails when the file never opened or a write failed, naming the file and Qt's message.
  bool commit(QString* error) {
    if (file_.isOpen() && file_.commit()) return true;
    *error = QStringLiteral("Cannot write %1: %2")
                 .arg(QDir::toNativeSeparators(file_.fileName()), file_.errorString());
    return false;
  }

 private:
  QSaveFile file_;
};

}  // namespace

// The list is copied so that each QBuffer can point at a byte array it may modify. The unique_ptrs
// keep the devices handed to mergeResults at fixed addresses.
bool mergeResultsText(const QList<QByteArray>& pieceResults, const QList<PieceJob>& jobs,
                      const QString& out, const QString& log, QByteArray* merged, QString* error) {
  QList<QByteArray> texts = pieceResults;
  std::vector<std::unique_ptr<QBuffer>> buffers;
  QList<QIODevice*> pieces;
  for (QByteArray& text : texts) {
    buffers.push_back(std::make_unique<QBuffer>(&text));
    buffers.back()->open(QIODevice::ReadOnly);
    pieces << buffers.back().get();
  }
  merged->clear();
  QBuffer to(merged);
  to.open(QIODevice::WriteOnly);
  return mergeResults(pieces, jobs, out, log, &to, error);
}

// The control file comes first, then one converted name per role of kInputs in that order. The
// digest lists, the manifest heading and checkPieces all index by this order.
QStringList pieceInputNames() {
  QStringList names{QString::fromLatin1(mondrake::kControlFile)};
  for (Role input : kInputs) names << QString::fromLatin1(convertedName(input));
  return names;
}

bool describePieces(const QList<PieceJob>& jobs, PiecesManifest* manifest, QString* error) {
  *manifest = PiecesManifest{jobs, {}, {}, -1, {}};
  for (const PieceJob& job : jobs) {
    QByteArrayList digests;
    for (const QString& name : pieceInputNames()) {
      QByteArray bytes;
      // Any unreadable input ends the whole description with its message, leaving the manifest
      // partly filled.
      if (!readAll(QDir(job.dir).filePath(name), &bytes, error)) return false;
      digests << digest(bytes);
      // indices comes from the first piece whose metric specification gives a count of 0 or more;
      // later pieces' copies are only digested.
      if (name == QString::fromLatin1(convertedName(Role::Metspec)) && manifest->indices < 0)
        manifest->indices = indexCount(readSheetRows(bytes));
      // Only the observed-values file gives sample names. Their count must equal the piece's
      // range, and they are appended in job order.
      if (name != QString::fromLatin1(convertedName(Role::Obs))) continue;
      const QByteArrayList names = observedSampleNames(bytes);
      if (names.size() != job.range.count) {
        *error = QStringLiteral("The observed values of samples %1 to %2 (%3) name %4 samples")
                     .arg(job.range.first)
                     .arg(job.range.last())
                     .arg(QDir::toNativeSeparators(QDir(job.dir).filePath(name)))
                     .arg(names.size());
        return false;
      }
      manifest->names += names;
    }
    manifest->digests << digests;
  }
  return true;
}

// Example for pieces of 3 and 2 samples with seed 4321 and no clock: "veltrasom pieces,2",
// "samples,5", the heading, "1,1,3,4321," with the digests, the line of piece 2, "sample,name",
// then "1,Site 1" to "5,Site 5". The samples count is the number of names.
QByteArray manifestText(const PiecesManifest& manifest) {
  QByteArray text = QByteArray(kManifestTitle) + '\n';
  text += "samples," + QByteArray::number(manifest.names.size()) + '\n';
  // Written only when known; parseManifest accepts it only directly after the samples line.
  if (manifest.indices >= 0) text += "indices," + QByteArray::number(manifest.indices) + '\n';
  if (!manifest.jobs.isEmpty() && manifest.jobs.first().clockSeed)
    text += kClockSeed + QByteArray::number(manifest.jobs.first().seed) + '\n';
  // Percent-encoding leaves '/' and space as they are but encodes commas and line breaks, so each
  // path stays on one line and fromPercentEncoding reads it back.
  for (const QString& input : manifest.inputs)
    text += kInputLine + input.toUtf8().toPercentEncoding("/ ") + '\n';
  text += pieceHeader() + '\n';
  for (qsizetype p = 0; p < manifest.jobs.size(); ++p) {
    const PieceJob& job = manifest.jobs[p];
    text += QByteArray::number(p + 1) + ',' + QByteArray::number(job.range.first) + ',' +
            QByteArray::number(job.range.last()) + ',' + QByteArray::number(job.seed);
    for (const QByteArray& d : manifest.digests.value(p)) text += ',' + d;
    text += '\n';
  }
  text += QByteArray(kSampleHeader) + '\n';
  for (qsizetype k = 0; k < manifest.names.size(); ++k)
    text += QByteArray::number(k + 1) + ',' + manifest.names[k] + '\n';
  return text;
}

bool parseManifest(const QByteArray& text, const QString& path, const QString& root,
                   PiecesManifest* manifest, QString* error) {
  *manifest = PiecesManifest{};
  const QString shown = QDir::toNativeSeparators(path);
  QList<QByteArray> lines = text.split('\n');
  // A final newline leaves an empty last element; dropping it lets the sample-name loop end at the
  // real last line. The CR is stripped so that CRLF line ends still parse.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  // Messages give a line number counted from 1 and the line itself; past the end, lines.value
  // gives an empty line.
  const auto bad = [&](qsizetype i, const char* what) {
    *error = QStringLiteral("%1 line %2 is not %3: %4")
                 .arg(shown)
                 .arg(i + 1)
                 .arg(QString::fromLatin1(what), QString::fromLocal8Bit(lines.value(i)));
    return false;
  };
  if (lines.value(0) != kManifestTitle) {
    *error = QStringLiteral(
                 "%1 is not a manifest of pieces this veltrasom can check (its first line is not "
                 "\"%2\"): prepare the pieces again")
                 .arg(shown, QString::fromLatin1(kManifestTitle));
    return false;
  }
  bool ok = false;
  // samples must be a positive integer; a missing or non-numeric line leaves ok false.
  const int samples = lines.value(1).startsWith("samples,") ? lines.value(1).mid(8).toInt(&ok) : 0;
  if (!ok || samples < 1) return bad(1, "the number of samples");
  qsizetype i = 2;
  // The optional lines must come in this order: indices, clock seed, inputs.
  if (lines.value(i).startsWith("indices,")) {
    manifest->indices = lines.value(i).mid(8).toInt(&ok);
    if (!ok || manifest->indices < 0) return bad(i, "the number of indices");
    ++i;
  }
  // -1 means no clock line. A clock line with a negative value is refused, so -1 is never read
  // from the text.
  qint32 clock = -1;
  if (lines.value(i).startsWith(kClockSeed)) {
    clock = lines.value(i).mid(qsizetype(sizeof kClockSeed) - 1).toInt(&ok);
    if (!ok || clock < 0) return bad(i, "the clock's random number seed");
    ++i;
  }
  for (; lines.value(i).startsWith(kInputLine); ++i)
    manifest->inputs << QString::fromUtf8(
        QByteArray::fromPercentEncoding(lines.value(i).mid(qsizetype(sizeof kInputLine) - 1)));
  if (lines.value(i) != pieceHeader()) return bad(i, "the heading of the pieces");
  ++i;
  // Piece lines run until "sample,name". If that heading never appears they run to the end, and a
  // check below reports the missing heading.
  for (; i < lines.size() && lines[i] != kSampleHeader; ++i) {
    const QByteArrayList f = lines[i].split(',');
    const qsizetype digests = pieceInputNames().size();
    bool n[4] = {};
    // With the wrong number of fields every n stays false and the line fails. Piece numbers must
    // run 1, 2, … in file order, and last must not be below first.
    const int piece = f.size() == 4 + digests ? f[0].toInt(&n[0]) : 0;
    const int first = f.size() == 4 + digests ? f[1].toInt(&n[1]) : 0;
    const int last = f.size() == 4 + digests ? f[2].toInt(&n[2]) : 0;
    const qint32 seed = f.size() == 4 + digests ? f[3].toInt(&n[3]) : 0;
    if (!(n[0] && n[1] && n[2] && n[3]) || piece != manifest->jobs.size() + 1 || last < first)
      return bad(i, "a piece");
    for (qsizetype d = 4; d < f.size(); ++d)
      if (!isDigest(f[d])) return bad(i, "a piece");
    // The folder comes from root and the piece's index, not from the text. The range stores a
    // count: first 4 and last 5 give {4, 2}.
    manifest->jobs << PieceJob{pieceDir(root, piece - 1), PieceRange{first, last - first + 1},
                               seed};
    manifest->digests << f.mid(4);
  }
  if (manifest->jobs.isEmpty()) {
    *error = QStringLiteral("%1 names no piece").arg(shown);
    return false;
  }
  // With a clock line, the first piece's seed must equal the clock value. Every job then gets
  // clockSeed, which manifestText reads from the first job to write the line again.
  if (clock >= 0 && manifest->jobs.first().seed != clock) {
    *error = QStringLiteral("%1: the first piece has the random number seed %2, not the clock's %3")
                 .arg(shown)
                 .arg(manifest->jobs.first().seed)
                 .arg(clock);
    return false;
  }
  for (PieceJob& job : manifest->jobs) job.clockSeed = clock >= 0;
  if (i >= lines.size()) return bad(i, "the heading of the sample names");
  for (++i; i < lines.size(); ++i) {
    const qsizetype comma = lines[i].indexOf(',');
    // Sample numbers must run 1, 2, … without a gap; a missing or repeated line fails at the first
    // number out of step. Everything after the first comma is the name, so names containing commas
    // survive.
    if (comma < 0 || lines[i].left(comma).toInt(&ok) != manifest->names.size() + 1 || !ok)
      return bad(i, "a sample");
    manifest->names << lines[i].mid(comma + 1);
  }

  // The pieces as --prepare cut them: consecutive, all samples, one name
  // each, and seeds derived from the first piece's.
  int next = 1;
  const int pieces = static_cast<int>(manifest->jobs.size());
  const qint32 seed = manifest->jobs.first().seed;
  // A seed the engine cannot read or will refuse is left to every piece
  // as it stands, for the engine to report.
  const bool derived = std::any_of(manifest->jobs.cbegin(), manifest->jobs.cend(),
                                   [seed](const PieceJob& j) { return j.seed != seed; });
  // Example: pieces 1–3 and 4–5 move next from 1 to 4 to 6, and 6 − 1 = 5 must equal the samples
  // line.
  for (int p = 0; p < pieces; ++p) {
    const PieceJob& job = manifest->jobs[p];
    if (job.range.first != next) {
      *error = QStringLiteral("%1: piece %2 begins at sample %3, not at sample %4")
                   .arg(shown)
                   .arg(p + 1)
                   .arg(job.range.first)
                   .arg(next);
      return false;
    }
    next = job.range.last() + 1;
  }
  if (next - 1 != samples) {
    *error = QStringLiteral("%1: the pieces end at sample %2, but the analysis has %3 samples")
                 .arg(shown)
                 .arg(next - 1)
                 .arg(samples);
    return false;
  }
  if (manifest->names.size() != samples) {
    *error = QStringLiteral("%1 names %2 samples, but the analysis has %3")
                 .arg(shown)
                 .arg(manifest->names.size())
                 .arg(samples);
    return false;
  }
  // Each later piece's seed must equal pieceSeed(first seed, index from 0, number of pieces). The
  // first piece is the base and is not checked.
  for (int p = 1; derived && p < pieces; ++p) {
    const qint32 expected = pieceSeed(seed, p, pieces);
    if (manifest->jobs[p].seed != expected) {
      *error = QStringLiteral(
                   "%1: piece %2 has the random number seed %3, not %4 as derived from the first "
                   "piece's %5")
                   .arg(shown)
                   .arg(p + 1)
                   .arg(manifest->jobs[p].seed)
                   .arg(expected)
                   .arg(seed);
      return false;
    }
  }
  return true;
}

// readManifest parses with the same root, so the piece folders it reads back are the ones under
// root.
bool writeManifest(const QString& root, const PiecesManifest& manifest, QString* error) {
  return saveFile(QDir(root).filePath(QString::fromLatin1(kManifest)), manifestText(manifest),
                  error);
}

bool readManifest(const QString& root, PiecesManifest* manifest, QString* error) {
  const QString path = QDir(root).filePath(QString::fromLatin1(kManifest));
  QByteArray text;
  return readAll(path, &text, error) && parseManifest(text, path, root, manifest, error);
}

QString resultsProblem(const QByteArray& results, const QByteArrayList& names, int fields) {
  const QString file = QString::fromLatin1(mondrake::kResultsFile);
  // Checked first: a missing final line end means the file was cut off.
  if (!results.endsWith('\n'))
    return QStringLiteral("the last line of %1 is cut short (it has no line end)").arg(file);
  QList<QByteArray> lines = results.split('\n');
  lines.removeLast();
  for (QByteArray& line : lines)
    if (line.endsWith('\r')) line.chop(1);
  // The identifier heading is line index 8: the 7 file-name rows, one empty row, then the first of
  // the three heading rows.
  if (lines.size() < kHeadingLines || !lines[kHeadingLines - 3].startsWith(kIdentifierHeading))
    return QStringLiteral("%1 does not begin with the engine's heading rows").arg(file);
  const qsizetype rows = lines.size() - kHeadingLines;
  for (qsizetype k = 0; k < qMin(rows, names.size()); ++k) {
    const QByteArray& row = lines[kHeadingLines + k];
    // The identifier is the text before the first comma. A row without a comma gives an empty
    // field, and the message then shows the row's first 40 characters.
    const QByteArray field = row.left(qMax<qsizetype>(row.indexOf(','), 0));
    const QByteArray shown = trimmedRight(field.isEmpty() ? row.left(40) : field);
    // Both sides are cut to 50 and right-trimmed, so a name longer than 50 matches its cut form
    // and padding spaces do not count.
    if (trimmedRight(field.left(kIdentifierWidth)) != trimmedRight(names[k].left(kIdentifierWidth)))
      return QStringLiteral("%1 line %2 should hold sample %3 \"%4\" but holds \"%5\"")
          .arg(file)
          .arg(kHeadingLines + k + 1)
          .arg(k + 1)
          .arg(QString::fromLocal8Bit(trimmedRight(names[k])), QString::fromLocal8Bit(shown));
    const qsizetype n = row.count(',') + 1;
    // With fields at -1, the first sample row sets the count that every later row must match.
    if (fields < 0) fields = static_cast<int>(n);
    if (n != fields)
      return QStringLiteral("%1 line %2 has %3 fields, not %4")
          .arg(file)
          .arg(kHeadingLines + k + 1)
          .arg(n)
          .arg(fields);
  }
  // Checked after the rows, so a deleted middle row is reported as the wrong sample at its line.
  // Example: 1 row for 2 names gives "holds 1 sample row, not 2".
  if (rows != names.size())
    return QStringLiteral("%1 holds %2, not %3")
        .arg(file, rows == 1 ? QStringLiteral("1 sample row")
                             : QStringLiteral("%1 sample rows").arg(rows))
        .arg(names.size());
  return {};
}

QString logSeedProblem(const QByteArray& log, qint32 seed) {
  const QString file = QString::fromLatin1(kPieceLog);
  // Only the first line carrying the echo is judged, and its verdict is returned either way.
  for (QByteArray line : log.split('\n')) {
    if (!line.startsWith(kSeedEcho)) continue;
    const QByteArray shown = line.mid(qsizetype(sizeof kSeedEcho) - 1).trimmed();
    bool ok = false;
    const qint32 reported = shown.toInt(&ok);
    // The log shows the seed in eight columns, stars for a wider one.
    const bool wide = seed > 99999999 || seed < -9999999;
    // A number must equal the seed, and stars pass only for a wide seed. Example: 4321 shows as "
    // 4321", which trims to "4321".
    if (ok ? reported == seed : wide && shown == QByteArray(8, '*')) return {};
    return QStringLiteral("%1 reports the random number seed %2, not %3")
        .arg(file, QString::fromLatin1(shown))
        .arg(seed);
  }
  return QStringLiteral("%1 reports no random number seed").arg(file);
}

bool checkPieces(const PiecesManifest& manifest, QString* error) {
  const QList<PieceJob>& jobs = manifest.jobs;
  // Set by the first piece that has sample rows and kept for every later piece, so all pieces'
  // rows must have that many fields.
  int fields = -1;
  for (qsizetype p = 0; p < jobs.size(); ++p) {
    const PieceJob& job = jobs[p];
    const QString what = QStringLiteral("Samples %1 to %2 (piece %3 of %4, %5)")
                             .arg(job.range.first)
                             .arg(job.range.last())
                             .arg(p + 1)
                             .arg(jobs.size())
                             .arg(QDir::toNativeSeparators(job.dir));
    // A task of the job script leaves its console in slurm.out: why it was
    // cancelled, or could not start the engine, stands only there.
    const QString slurmOut = inPiece(job, kPieceSlurmOutput);
    const bool ranBySlurm = QFile::exists(slurmOut);
    // Negative means no marker and any non-zero value an abnormal end. This is checked before the
    // inputs, so a piece that never ran is not reported as changed.
    const int marker = readRunMarker(inPiece(job, mondrake::kMarkerFile));
    if (marker < 0) {
      *error = what + QStringLiteral(" have not been run: there is no run marker");
      if (ranBySlurm) *error += QStringLiteral(" (see %1)").arg(QDir::toNativeSeparators(slurmOut));
      return false;
    }
    if (marker != 0) {
      *error = what + QStringLiteral(" did not end normally: see %1")
                          .arg(QDir::toNativeSeparators(inPiece(job, kPieceLog)));
      if (ranBySlurm) *error += QStringLiteral(" and %1").arg(QDir::toNativeSeparators(slurmOut));
      return false;
    }
    const QStringList inputs = pieceInputNames();
    for (qsizetype i = 0; i < inputs.size(); ++i) {
      // The kept copy a second run starts from must be what was prepared.
      const QString kept = QString::fromLatin1(kKeptInputs) + QLatin1Char('/') + inputs[i];
      QFile k(QDir(job.dir).filePath(kept));
      // Only the converted files' kept copies are compared (i > 0), and only when the copy opens;
      // the control file's kept copy is not checked.
      if (i > 0 && k.open(QIODevice::ReadOnly) &&
          digest(k.readAll()) != manifest.digests.value(p).value(i)) {
        *error = what + QStringLiteral(": its input file %1 has changed since it was prepared")
                            .arg(QDir::toNativeSeparators(kept));
        return false;
      }
      // At its normal end the engine removes the converted files; the
      // control file stays, and a converted file still there is checked.
      QFile f(QDir(job.dir).filePath(inputs[i]));
      if (!f.open(QIODevice::ReadOnly)) {
        // A converted file that is gone is skipped. The control file, or a file that exists but
        // will not open, is reported missing.
        if (i > 0 && !f.exists()) continue;
        *error = what + QStringLiteral(": its input file %1 is missing").arg(inputs[i]);
        return false;
      }
      // value() gives an empty digest when the manifest lacks one, and an empty digest never
      // matches.
      if (digest(f.readAll()) != manifest.digests.value(p).value(i)) {
        *error =
            what +
            QStringLiteral(": its input file %1 has changed since it was prepared").arg(inputs[i]);
        return false;
      }
    }
    QFile results(inPiece(job, mondrake::kResultsFile));
    if (!results.open(QIODevice::ReadOnly)) {
      *error = what + QStringLiteral(" left no results file");
      return false;
    }
    const QByteArray text = results.readAll();
    // The piece's own slice of names: first 4 with count 2 gives the names of samples 4 and 5.
    const QByteArrayList names = manifest.names.mid(job.range.first - 1, job.range.count);
    QString problem = resultsProblem(text, names, fields);
    // Taken from line index 11, the first sample row, and only when the results passed and have
    // rows.
    if (problem.isEmpty() && fields < 0 && !names.isEmpty())
      fields = static_cast<int>(text.split('\n').value(kHeadingLines).count(',')) + 1;
    // The log is read only once the results pass, so each piece yields at most one message.
    if (problem.isEmpty()) {
      QFile log(inPiece(job, kPieceLog));
      problem = log.open(QIODevice::ReadOnly)
                    ? logSeedProblem(log.readAll(), job.seed)
                    : QStringLiteral("%1 is missing").arg(QString::fromLatin1(kPieceLog));
    }
    if (!problem.isEmpty()) {
      *error = what + QStringLiteral(": ") + problem;
      return false;
    }
  }
  return true;
}

bool writeAnalysisLog(const QList<PieceJob>& jobs, int upTo, const QString& logFile,
                      QString* error) {
  // If the file cannot be opened, nothing is written and commit reports the failure.
  SavedFile text(logFile);
  // As one run's log says it: the seed asked for, and the clock's.  Each
  // piece's log then shows its own seed, derived from the clock's.
  if (!jobs.isEmpty() && jobs.first().clockSeed && text->isOpen())
    text->write(
        QStringLiteral(" Integer random number seed =%1\n (Clock-based random number seed =%2 )\n")
            .arg(-1, 8)
            .arg(jobs.first().seed, 8)
            .toUtf8());
  // upTo counts from 0 and is inclusive; the size check keeps a larger value within the pieces.
  for (int p = 0; p <= upTo && p < jobs.size() && text->isOpen(); ++p) {
    text->write(pieceHeading(jobs[p], p, static_cast<int>(jobs.size())).toUtf8() + '\n');
    QFile f(inPiece(jobs[p], kPieceLog));
    char last = '\n';
    // A piece without a readable log contributes its heading line only.
    if (f.open(QIODevice::ReadOnly)) {
      while (!f.atEnd()) {
        const QByteArray block = f.read(1 << 16);
        if (block.isEmpty()) break;
        text->write(block);
        last = block.back();
      }
    }
    // Adds a line end when a log lacks one, so the next heading starts on its own line.
    if (last != '\n') text->write("\n");
  }
  return text.commit(error);
}

bool mergePieces(const QList<PieceJob>& jobs, const QString& resultsCsv, const QString& logFile,
                 const QString& out, const QString& log, QString* error) {
  // The unique_ptrs keep each QFile at a fixed address for the device pointers. Every results file
  // is opened before the output is created, so an unreadable one leaves no output.
  std::vector<std::unique_ptr<QFile>> files;
  QList<QIODevice*> pieces;
  for (const PieceJob& job : jobs) {
    files.push_back(std::make_unique<QFile>(inPiece(job, mondrake::kResultsFile)));
    QFile& f = *files.back();
    if (!f.open(QIODevice::ReadOnly)) {
      *error = QStringLiteral("Cannot read %1: %2")
                   .arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
      return false;
    }
    pieces << &f;
  }
  SavedFile merged(resultsCsv);
  QString writeError;
  // When the save file did not open, merging is skipped and commit reports the open error.
  if (merged->isOpen() && !mergeResults(pieces, jobs, out, log, merged.get(), &writeError)) {
    // A piece that does not hold its samples; a failed write is told by
    // the commit.
    if (merged->error() == QFileDevice::NoError) {
      *error = writeError;
      return false;
    }
  }
  // The log is written only after the results commit succeeds. After a content failure above, the
  // SavedFile is dropped uncommitted, so no results file is left.
  return merged.commit(error) &&
         writeAnalysisLog(jobs, static_cast<int>(jobs.size()) - 1, logFile, error);
}

}  // namespace veltrasom
