#include "frontend/analysis/run_checks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <climits>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "frontend/basics/files.h"
#include "frontend/basics/output_guard.h"

namespace veltrasom {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

// What the system says about `path` as a folder: 0 when it is one,
// ENOTDIR when it is something else, else the error of looking at it.
int folderError(const QString& path) {
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// `subject` ("The working directory /x") refused for `error` of folderError.
QString folderRefusal(const QString& subject, int error) {
  if (error == ENOENT) return subject + QStringLiteral(" does not exist");
  return subject + QStringLiteral(" cannot be used: ") + systemErrorText(error);
}

// The length of the UTF-8 character that `p` begins (`left` bytes there);
// 0 when its bytes are none (a stray byte, a character cut short, an
// overlong or surrogate form).
int utf8CharLength(const uchar* p, qsizetype left) {
  const uchar lead = p[0];
  if (lead < 0x80) return 1;
  int length = 0;
  char32_t c = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  if (left < length) return 0;
  for (int k = 1; k < length; ++k) {
    if ((p[k] & 0xC0) != 0x80) return 0;
    c = (c << 6) | (p[k] & 0x3F);
  }
  static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
  return length;
}

}  // namespace

bool isRunFileName(const QString& fileName) {
  static const QRegularExpression kRunFile(
      QStringLiteral("^VELTRASOM(.*\\.CSV|\\.INP|\\.ERR|\\.LCK)$"),
      QRegularExpression::CaseInsensitiveOption);
  return kRunFile.match(fileName).hasMatch();
}

QString checkRunNames(const RunNames& names) {
  const QDir dir(names.dir);
  QString ids[kRoleCount];
  FileKey keys[kRoleCount];
  for (const FileRole& r : kFileRoles) {
    const QString& name = names.name(r.role);
    if (name.trimmed().isEmpty()) return QStringLiteral("No %1 is named").arg(roleNoun(r.role));
    // The engine drops trailing blanks of the names it is given, so
    // "notes.txt " would write into "notes.txt".
    if (name.front().isSpace() || name.back().isSpace())
      return QStringLiteral(
                 "The name of the %1 \"%2\" begins or ends with a blank: remove the blank")
          .arg(roleNoun(r.role), name);
    ids[static_cast<int>(r.role)] = fileIdentity(dir.absoluteFilePath(name));
    keys[static_cast<int>(r.role)] = fileKey(dir.absoluteFilePath(name));
  }

  // The files the run writes, replaces or deletes in the working directory.
  QStringList runFiles = names.runFiles();
  for (QString& f : runFiles) f = fileIdentity(f);

  for (const FileRole& r : kFileRoles) {
    const int i = static_cast<int>(r.role);
    const QString path = native(dir.absoluteFilePath(names.name(r.role)));
    for (const FileRole& earlier : kFileRoles) {
      const int j = static_cast<int>(earlier.role);
      if (j >= i) break;
      if (ids[i] != ids[j] && !(keys[i].exists() && keys[i] == keys[j])) continue;
      if (!r.written && !earlier.written)
        return QStringLiteral(
                   "The same workbook %1 is named as the %2 and as the %3: name each input "
                   "workbook once")
            .arg(path, roleNoun(earlier.role), roleNoun(r.role));
      return QStringLiteral(
                 "The %1 %2 is also named as the %3: the analysis would overwrite it. Choose "
                 "another name")
          .arg(roleNoun(r.role), path, roleNoun(earlier.role));
    }
    if (r.written && (runFiles.contains(ids[i]) || isRunFileName(QFileInfo(ids[i]).fileName())))
      return QStringLiteral(
                 "The %1 %2 carries the name of a file that the engine writes or deletes in the "
                 "working directory: choose another name")
          .arg(roleNoun(r.role), path);
    if (!r.written && runFiles.contains(ids[i]))
      return QStringLiteral(
                 "The %1 %2 carries the name of a file that the engine deletes at the end of a "
                 "run: rename it or move it out of the working directory %3")
          .arg(roleNoun(r.role), path, native(names.dir));
  }

  // Where the results go must be there before the analysis runs.
  for (Role written : {Role::Out, Role::Log}) {
    const QFileInfo target(dir.absoluteFilePath(names.name(written)));
    if (const int error = folderError(target.absolutePath()))
      return folderRefusal(QStringLiteral("The folder %1 of the %2")
                               .arg(native(target.absolutePath()), roleNoun(written)),
                           error);
    if (target.isDir())
      return QStringLiteral("The %1 %2 is a folder")
          .arg(roleNoun(written), native(target.absoluteFilePath()));
  }
  // The rest the output guard sees: a link as the results workbook or the
  // log, and names alike but for letter case where the file system ignores it.
  OutputGuard guard;
  for (Role in : kInputs) guard.addInput(dir.absoluteFilePath(names.input(in)), roleNoun(in));
  for (const QString& f : names.runFiles())
    if (QString refused = guard.claimRunFile(f, names.dir); !refused.isEmpty()) return refused;
  for (Role written : {Role::Out, Role::Log})
    if (QString refused =
            guard.claimFile(dir.absoluteFilePath(names.name(written)), roleNoun(written));
        !refused.isEmpty())
      return refused;
  const HeldWorkbook held = heldWorkbook(dir.absoluteFilePath(names.out));
  if (held.held) return held.message;
  return {};
}

QString shownBytes(const QByteArray& raw) {
  QString shown;
  const auto* bytes = reinterpret_cast<const uchar*>(raw.constData());
  for (qsizetype i = 0; i < raw.size();) {
    const int length = utf8CharLength(bytes + i, raw.size() - i);
    if (length == 0) {
      shown += QStringLiteral("\\x%1").arg(
          QString::number(bytes[i], 16).toUpper().rightJustified(2, QLatin1Char('0')));
      ++i;
    } else {
      shown += QString::fromUtf8(raw.mid(i, length));
      i += length;
    }
  }
  return shown;
}

QString currentWorkingDirectory(QString* problem) {
  // The system's name in full, however long: a buffer of the path limit
  // would only say that it is too small.
  std::vector<char> buffer(PATH_MAX + 1);
  while (!::getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE || buffer.size() > (1u << 24)) {
      *problem =
          QStringLiteral("The working directory cannot be named: %1").arg(systemErrorText(errno));
      return {};
    }
    buffer.resize(buffer.size() * 2);
  }
  const QByteArray raw(buffer.data());
  const QString dir = QString::fromUtf8(raw);
  if (dir.toUtf8() != raw) {
    *problem = QStringLiteral(
                   "The name of the working directory %1 is not valid UTF-8 (\\xNN marks a byte "
                   "that is not): rename the folder")
                   .arg(shownBytes(raw));
    return {};
  }
  if (raw.size() >= PATH_MAX) {
    *problem = QStringLiteral(
                   "The working directory %1 is %2 bytes long, at or beyond the system's limit of "
                   "%3 bytes for a path: %4. Choose a folder nearer the root")
                   .arg(dir, QString::number(raw.size()), QString::number(PATH_MAX),
                        systemErrorText(ENAMETOOLONG));
    return {};
  }
  return dir;
}

QString checkWorkingDirectory(const QString& dir) {
  if (dir.isEmpty()) return QStringLiteral("No working directory is named");
  if (const int error = folderError(dir))
    return folderRefusal(QStringLiteral("The working directory %1").arg(native(dir)), error);
  return {};
}

}  // namespace veltrasom
