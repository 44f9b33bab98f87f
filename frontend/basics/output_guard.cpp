/*
 * Checks and carries out the front end's writes so that no run overwrites or deletes a user's
 * file. A path is reduced to an identity by resolving links, "." and ".." through its nearest
 * existing folder and case-folding it where trials show that folder ignores letter case; a device
 * and inode key catches hard links. OutputGuard keeps the inputs, run files, outputs and folders
 * of one command, and each claim is checked against the earlier ones. The owned-folder functions
 * make, recognise, remove and renew folders carrying the marker file, and saveFile writes by
 * renaming into place after dropping a link at the name.
 */
#include "frontend/basics/output_guard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QTemporaryFile>

#include <sys/stat.h>

namespace veltrasom {

namespace {

QString native(const QString& path) { return QDir::toNativeSeparators(path); }

QString absolute(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// The nearest folder of `path` that exists (itself when it does).
QString nearestExisting(QString path, QStringList* rest = nullptr) {
  path = absolute(path);
  while (!QFileInfo(path).exists()) {
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash <= 0) return QStringLiteral("/");
    if (rest) rest->prepend(path.mid(slash + 1));
    path.truncate(slash);
  }
  return path;
}

// Shared by every caller of foldsCase and guarded by the mutex: the cache of trial results, keyed
// by the nearest existing folder, and the test override, which bypasses the cache.
QMutex foldingMutex;
QHash<QString, bool> foldingSeen;
std::function<bool(const QString&)> foldingProbe;

// Swaps every letter, so the probe's name, whose fixed part holds letters, always differs from its
// swapped form.
QString swappedCase(const QString& name) {
  QString s = name;
  for (QChar& c : s) c = c.isUpper() ? c.toLower() : c.toUpper();
  return s;
}

// A file of a made-up name in the folder: is it also there under the name
// in the other letter case?
bool probeFolding(const QString& folder) {
  // The temporary file is removed when `probe` goes out of scope, so the trial leaves nothing
  // behind.
  QTemporaryFile probe(QDir(folder).filePath(QStringLiteral(".veltrasom-case-XXXXXX")));
  if (probe.open()) {
    const QFileInfo made(probe.fileName());
    return QFileInfo::exists(QDir(folder).filePath(swappedCase(made.fileName())));
  }
  // A folder that cannot be written to: its own name in the other case.
  const QFileInfo self(folder);
  return !self.isRoot() && self.fileName() != swappedCase(self.fileName()) &&
         QFileInfo::exists(self.dir().filePath(swappedCase(self.fileName())));
}

// Hidden and system entries count, so a folder holding only a dotfile or a broken link is not
// empty.
bool isEmptyFolder(const QString& path) {
  return QDir(path)
      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System)
      .isEmpty();
}

// The added '/' keeps "/a/bc" from counting as inside "/a/b"; a path equal to the folder is not
// within it either.
bool within(const QString& identity, const QString& folderIdentity) {
  return identity.startsWith(folderIdentity + QLatin1Char('/'));
}

// Everything in a folder of veltrasom's; links are removed, not followed.
// The folder's own marker goes last, by the caller, so that a folder left
// half removed is still known as veltrasom's.
bool removeInside(const QString& path, bool keepMarker) {
  // `ok` is placed after each removal in the &&, so every entry is still tried after an earlier
  // failure; the result is false when any of them failed.
  bool ok = true;
  const QFileInfoList entries = QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                         QDir::Hidden | QDir::System);
  for (const QFileInfo& e : entries) {
    if (keepMarker && e.fileName() == QLatin1String(kOwnedFolderMarker)) continue;
    // A link to a folder reports isDir too; it takes the QFile::remove branch, so the link goes
    // and its target stays. Folders inside lose their own markers, because keepMarker is false
    // below the top.
    if (e.isDir() && !e.isSymLink())
      ok = removeInside(e.filePath(), false) && QDir().rmdir(e.filePath()) && ok;
    else
      ok = QFile::remove(e.filePath()) && ok;
  }
  return ok;
}

constexpr char kMarkerText[] =
    "Made by veltrasom: it deletes this folder with everything in it when it runs again.\n";

}  // namespace

// The cache key is the nearest existing folder, so every missing path below one existing folder
// shares a single trial.
bool foldsCase(const QString& folder) {
  const QString existing = nearestExisting(folder);
  QMutexLocker lock(&foldingMutex);
  if (foldingProbe) return foldingProbe(existing);
  const auto seen = foldingSeen.constFind(existing);
  if (seen != foldingSeen.cend()) return *seen;
  const bool folds = probeFolding(existing);
  foldingSeen.insert(existing, folds);
  return folds;
}

void setCaseFoldingProbe(std::function<bool(const QString& folder)> probe) {
  QMutexLocker lock(&foldingMutex);
  foldingProbe = std::move(probe);
  // Clearing the cache means results found under an earlier probe are not reused once the probe
  // changes or is restored.
  foldingSeen.clear();
}

QString fileIdentity(const QString& path) {
  // Links, "." and ".." are resolved by the file system as far as the
  // names exist; the rest cannot be a link and is cleaned as text.
  QStringList rest;
  const QString existing = nearestExisting(path, &rest);
  // canonicalFilePath is empty when it cannot resolve; the absolute existing name is used then.
  QString canonical = QFileInfo(existing).canonicalFilePath();
  if (canonical.isEmpty()) canonical = existing;
  QString identity = QDir::cleanPath(
      rest.isEmpty() ? canonical : canonical + QLatin1Char('/') + rest.join(QLatin1Char('/')));
  const QFileInfo info(canonical);
  // A file's own folder decides the case folding; for a missing name, the existing folder it hangs
  // from decides.
  if (foldsCase(info.isDir() ? canonical : info.absolutePath())) identity = identity.toCaseFolded();
  return identity;
}

FileKey fileKey(const QString& path) {
  struct stat st;
  // stat follows links, so a link and its target share a key; a failed stat gives the zero key,
  // which exists() rejects.
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
  return {static_cast<quint64>(st.st_dev), static_cast<quint64>(st.st_ino)};
}

bool sameFile(const QString& a, const QString& b) {
  // Identity covers links and letter case; the key then covers two hard links of one file. A
  // missing `a` is never matched by key, so two missing names with different identities stay
  // different.
  if (fileIdentity(a) == fileIdentity(b)) return true;
  const FileKey ka = fileKey(a);
  return ka.exists() && ka == fileKey(b);
}

// The name itself, its folder resolved: a link at the name is that name,
// not the file it leads to.
static QString nameIdentity(const QString& path) {
  // Only the folder is resolved; for obs-link.csv this is the link's own name, while fileIdentity
  // gives the file it leads to.
  const QFileInfo info(absolute(path));
  const QString folder = info.absolutePath();
  return fileIdentity(folder) + QLatin1Char('/') +
         (foldsCase(folder) ? info.fileName().toCaseFolded() : info.fileName());
}

// inputs_ and inputNames_ grow together, so index i names the same input in both; claimRunFile
// relies on that.
void OutputGuard::addInput(const QString& path, const QString& noun) {
  inputs_ << Entry{absolute(path), fileIdentity(path), noun, fileKey(path)};
  inputNames_ << nameIdentity(path);
}

QString OutputGuard::claimRunFile(const QString& path, const QString& workingDir) {
  // Run files are unlinked or replaced, never written through a link.
  const QString id = nameIdentity(path);
  // A run file is replaced by renaming, so only a link at its own name is
  // the name itself; a hard link is the file.
  const FileKey key = QFileInfo(path).isSymLink() ? FileKey{} : fileKey(path);
  for (int i = 0; i < inputs_.size(); ++i) {
    const Entry& in = inputs_[i];
    // Refused when the run file is the input itself, or when the input sits at the run file's name
    // (an input that is a link named like a run file would lose the link).
    if (!in.is(id, key) && inputNames_[i] != id) continue;
    return QStringLiteral(
               "The %1 %2 carries the name of a file that the engine deletes at the end of a "
               "run: rename it or move it out of the working directory %3")
        .arg(in.noun, native(in.path), native(absolute(workingDir)));
  }
  // Stored with its name identity, so later output claims compare against the name the engine
  // replaces.
  runFiles_ << Entry{absolute(path), id, QString(), key};
  return {};
}

// Checks run cheapest first: a link or a folder is refused before any identity is worked out. Then
// inputs and earlier outputs, run files, and claimed folders are checked, and only an accepted
// file is recorded.
QString OutputGuard::claimFile(const QString& path, const QString& noun) {
  const QFileInfo info(path);
  const QString shown = native(QDir::cleanPath(absolute(path)));
  if (info.isSymLink())
    return QStringLiteral("The %1 %2 is a symbolic link: name the file itself, not a link to it")
        .arg(noun, shown);
  if (info.isDir()) return QStringLiteral("The %1 %2 is a folder").arg(noun, shown);
  const QString id = fileIdentity(path);
  const FileKey key = fileKey(path);
  for (const QList<Entry>* claimed : {&inputs_, &outputs_})
    for (const Entry& other : *claimed)
      if (other.is(id, key))
        return QStringLiteral(
                   "The %1 %2 is also named as the %3: the analysis would overwrite it. Choose "
                   "another name")
            .arg(noun, shown, other.noun);
  for (const Entry& run : runFiles_)
    if (run.is(id, key))
      return QStringLiteral(
                 "The %1 %2 carries the name of a file that the engine writes or deletes in the "
                 "working directory: choose another name")
          .arg(noun, shown);
  // Only folders already claimed are checked; a file claimed before its folder is checked from
  // claimFolder's side against outputs.
  for (const Entry& folder : folders_)
    if (within(id, folder.identity))
      return QStringLiteral(
                 "The %1 %2 lies in the %3 %4, which veltrasom empties: choose "
                 "another place")
          .arg(noun, shown, folder.noun, native(folder.path));
  outputs_ << Entry{absolute(path), id, noun, key};
  return {};
}

// Not marked owned and not empty is a refusal, so a folder of the user's files is never emptied. A
// missing folder passes these checks and is only compared by identity.
QString OutputGuard::claimFolder(const QString& path, const QString& noun) {
  const QFileInfo info(path);
  const QString shown = native(QDir::cleanPath(absolute(path)));
  if (info.isSymLink())
    return QStringLiteral("The %1 %2 is a symbolic link: name the folder itself, not a link to it")
        .arg(noun, shown);
  if (info.exists() && !info.isDir())
    return QStringLiteral("The %1 %2 is not a folder").arg(noun, shown);
  if (info.exists() && !isOwnedFolder(path) && !isEmptyFolder(path))
    return QStringLiteral(
               "The %1 %2 already holds files that veltrasom did not write: choose a new or "
               "empty folder")
        .arg(noun, shown);
  const QString id = fileIdentity(path);
  for (const QList<Entry>* claimed : {&inputs_, &outputs_})
    for (const Entry& other : *claimed)
      if (other.identity == id || within(other.identity, id))
        return QStringLiteral(
                   "The %1 %2 holds the %3 %4: veltrasom empties this folder, choose "
                   "another one")
            .arg(noun, shown, other.noun, native(other.path));
  // Folders are compared by identity only, so no key is kept.
  folders_ << Entry{absolute(path), id, noun, {}};
  return {};
}

bool isOwnedFolder(const QString& path) {
  const QFileInfo info(path);
  // A link to a folder never counts as owned, even when the folder it leads to carries the marker.
  return info.isDir() && !info.isSymLink() &&
         QFileInfo(QDir(path).filePath(QLatin1String(kOwnedFolderMarker))).isFile();
}

// `error` must point to a string here. An owned folder is accepted as it is, its contents kept;
// emptying it is renewOwnedFolder's work.
bool makeOwnedFolder(const QString& path, QString* error) {
  const QFileInfo info(path);
  const QString shown = native(QDir::cleanPath(absolute(path)));
  if (info.isSymLink()) {
    *error = QStringLiteral(
                 "The folder %1 is a symbolic link: veltrasom writes only into folders that it "
                 "made itself")
                 .arg(shown);
    return false;
  }
  if (isOwnedFolder(path)) return true;
  if (info.exists() && !info.isDir()) {
    *error = QStringLiteral("%1 is not a folder").arg(shown);
    return false;
  }
  if (info.exists() && !isEmptyFolder(path)) {
    *error = QStringLiteral(
                 "The folder %1 already holds files that veltrasom did not write: choose a new "
                 "or empty folder")
                 .arg(shown);
    return false;
  }
  // mkpath also makes missing parents and succeeds on an existing empty folder.
  if (!QDir().mkpath(path)) {
    *error = QStringLiteral("Cannot make the folder %1").arg(shown);
    return false;
  }
  // The marker is written last: when writing it fails, the folder exists but is unmarked and
  // refuses later removal.
  return saveFile(QDir(path).filePath(QLatin1String(kOwnedFolderMarker)), kMarkerText, error);
}

bool removeOwnedFolder(const QString& path, QString* error) {
  const QFileInfo info(path);
  const QString shown = native(QDir::cleanPath(absolute(path)));
  // A dangling link reports exists() false; the isSymLink test keeps it from counting as absent,
  // so it is refused below.
  if (!info.exists() && !info.isSymLink()) return true;
  if (info.isSymLink()) {
    *error = QStringLiteral(
                 "The folder %1 is a symbolic link: veltrasom deletes only folders that it made "
                 "itself")
                 .arg(shown);
    return false;
  }
  if (!isOwnedFolder(path)) {
    *error = QStringLiteral(
                 "The folder %1 was not made by veltrasom: it deletes only folders that it made "
                 "itself")
                 .arg(shown);
    return false;
  }
  // The marker goes only after the rest is gone, and rmdir fails if anything remains, so a partial
  // failure leaves a marked folder that a later run can still remove.
  if (!removeInside(path, true) || !QFile::remove(QDir(path).filePath(kOwnedFolderMarker)) ||
      !QDir().rmdir(path)) {
    *error = QStringLiteral("Cannot delete the folder %1").arg(shown);
    return false;
  }
  return true;
}

bool renewOwnedFolder(const QString& path, QString* error) {
  const QFileInfo info(path);
  // An empty unmarked folder is only marked, as removeOwnedFolder would refuse it for lacking the
  // marker. A missing path passes the removal as true and is then made.
  if (info.isDir() && !info.isSymLink() && !isOwnedFolder(path) && isEmptyFolder(path))
    return makeOwnedFolder(path, error);
  return removeOwnedFolder(path, error) && makeOwnedFolder(path, error);
}

void dropLink(const QString& path) {
  // A failure to remove is not reported; saveFile then writes wherever the name leads.
  if (QFileInfo(path).isSymLink()) QFile::remove(path);
}

bool saveFile(const QString& path, const QByteArray& bytes, QString* error) {
  dropLink(path);
  QSaveFile f(path);
  // Without the fallback, QSaveFile refuses to write straight into the target when it cannot make
  // its temporary file, so the old file is never left half written.
  f.setDirectWriteFallback(false);
  // A short write fails the whole save; without commit the temporary file is discarded and the
  // target keeps its old content.
  if (f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit()) return true;
  if (error)
    *error =
        QStringLiteral("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), f.errorString());
  return false;
}

}  // namespace veltrasom
