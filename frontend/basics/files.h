// Files replaced whole: a reader never sees half of one.
#pragma once

#include <QString>

namespace veltrasom {

// Copies `from` over `to`, replacing `to` only once the copy is complete.
// False and the system's reason in `error` when it cannot.
bool replaceWith(const QString& from, const QString& to, QString* error);

// The system's own text for the error number `error` ("Permission denied",
// "No space left on device", "File name too long" ...).
QString systemErrorText(int error);

// Whether a new file can be made in `folder`, tried by making one and
// removing it at once: 0 when it can, else the system's error number.
// Tells a folder that takes no file (read-only, not a folder, gone) from a
// file that cannot be written for a reason of its own.
int folderWriteError(const QString& folder);

// `word` as one word for a POSIX shell: in single quotes (a quote inside
// as '\''), or as it is when it holds only the characters of plain paths
// and `quotePlain` is false.  The one quoting of every command the
// programs print or write.
QString shellWord(const QString& word, bool quotePlain = false);

}  // namespace veltrasom
