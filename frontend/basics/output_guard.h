// Every file and folder the front end writes goes through here first, so
// that no run overwrites or deletes a file of the user's: an output may not
// be an input, another output or one of the engine's run files (however it
// is named: through links, "." and "..", and letter case where the file
// system ignores it); it may not be a link; and a folder is written into
// only when it is new, empty or one that veltrasom made.  Folders that
// veltrasom makes carry a marker file, and only marked folders are ever
// deleted whole.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

namespace veltrasom {

// The marker file in every folder that veltrasom makes.
inline constexpr char kOwnedFolderMarker[] = ".veltrasom-folder";

// One file however it is named: the absolute name with links, "." and ".."
// resolved (as far as the file or its folders exist), and every part in
// lower case where the folder holding it ignores letter case.
QString fileIdentity(const QString& path);

// The file itself, as the system knows it: its device and inode, so that
// two hard links to one file are one file whatever their names.  Zero for
// a name where no file is.
struct FileKey {
  quint64 device = 0, inode = 0;
  bool exists() const { return inode != 0; }
  bool operator==(const FileKey&) const = default;
};
FileKey fileKey(const QString& path);

// Whether two names lead to one file: the same identity, or (both
// existing) the same device and inode.
bool sameFile(const QString& a, const QString& b);

// Whether the file system of `folder` (or of its nearest existing parent)
// ignores letter case in names; found by trying, once per folder.
bool foldsCase(const QString& folder);
// For tests: replaces the trial by `probe` (an empty function restores it).
void setCaseFoldingProbe(std::function<bool(const QString& folder)> probe);

// The files of one command: what it reads, and what it has claimed to
// write.  Each claim is checked against everything claimed before.
class OutputGuard {
 public:
  // A file the command reads; `noun` says what it holds ("observed metric
  // values workbook").
  void addInput(const QString& path, const QString& noun);

  // An engine's run file: written, replaced or deleted by the run.  Refused
  // when it is one of the inputs.  `workingDir` names the folder in the
  // message.
  QString claimRunFile(const QString& path, const QString& workingDir);

  // A file to write: empty when it may be written, else why not.
  QString claimFile(const QString& path, const QString& noun);

  // A folder to write into (and to empty when the command runs again):
  // empty when it is new, empty or made by veltrasom, else why not.
  QString claimFolder(const QString& path, const QString& noun);

 private:
  struct Entry {
    QString path, identity, noun;
    FileKey key;
    // Whether `identity`/`key` are the same file as this entry's.
    bool is(const QString& otherIdentity, const FileKey& otherKey) const {
      return identity == otherIdentity || (key.exists() && key == otherKey);
    }
  };
  QList<Entry> inputs_, outputs_, runFiles_, folders_;
  QStringList inputNames_;  // each input's name, a link at it not followed
};

// Whether `path` is a folder (not a link) holding the marker.
bool isOwnedFolder(const QString& path);

// Makes the folder `path` (and its parents) and marks it as veltrasom's.
// An existing empty folder is marked; an existing unmarked folder that
// holds anything, or a link, is refused.
bool makeOwnedFolder(const QString& path, QString* error);

// Removes the folder `path` and everything in it, when it is a marked
// folder; links inside are removed, never followed; folders inside are
// removed only when marked too.  True when `path` is gone (or never was).
bool removeOwnedFolder(const QString& path, QString* error);

// removeOwnedFolder, then makeOwnedFolder: a folder of veltrasom's made
// anew.
bool renewOwnedFolder(const QString& path, QString* error);

// Removes a link at `path`: the file written there next replaces the link,
// never the file it leads to (a save file writes through links).
void dropLink(const QString& path);

// Writes `bytes` to `path` under a temporary name in its folder and renames
// it into place.  "Cannot write PATH: reason" in `error` when it cannot.
bool saveFile(const QString& path, const QByteArray& bytes, QString* error);

}  // namespace veltrasom
