// Handing files to the user's desktop: the log to the text editor, the
// results workbook to the spreadsheet program.  Nothing here waits: the
// window keeps painting while the desktop's opener runs.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include "frontend/workbooks/office.h"

namespace veltrasom {

// Whether a file could be opened, and if not a message that says where it is.
using OpenDone = std::function<void(bool opened, const QString& message)>;

// Runs `xdg-open path` under `context`; `done(true)` when it ended
// normally, `done(false)` when it could not start, failed or ran past
// `timeoutMs` (it is then ended).
void openWithDesktop(const QString& path, QObject* context, std::function<void(bool opened)> done,
                     int timeoutMs = 60000);

// The log in the desktop's text editor.
void openLogInEditor(const QString& path, QObject* context, OpenDone done);

// A workbook in the user's spreadsheet program: xdg-open, else the
// spreadsheet program itself.
void openWorkbook(const QString& workbook, const Office& office, QObject* context, OpenDone done);

}  // namespace veltrasom
