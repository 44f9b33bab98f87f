// Handing files to the user's desktop: the log to the text editor, the
// results workbook to the spreadsheet program.  Nothing here waits: the
// window keeps painting while the desktop's opener runs.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

#include "frontend/workbooks/office.h"

namespace veltrasom {

// Whether a file could be opened, and if not a message that says where it is.
using OpenDone = std::function<void(bool opened, const QString& message)>;

// How long an opener is watched: one still running then shows the file.
constexpr int kViewerGraceMs = 10000;

// Starts `program` with `args` as a program of the user's own, which may
// outlive veltrasom (a spreadsheet program the user keeps open), and
// watches it for `graceMs`: `done(true)` when it ended with status 0 or
// still runs then, `done(false)` when it could not start or ended with
// another status before.  `done` comes through the event loop, under
// `context`; never when `context` has gone.
void startViewer(const QString& program, const QStringList& args, QObject* context,
                 std::function<void(bool opened)> done, int graceMs = kViewerGraceMs);

// `xdg-open path`, watched as startViewer() watches a program.
void openWithDesktop(const QString& path, QObject* context, std::function<void(bool opened)> done,
                     int graceMs = kViewerGraceMs);

// The log in the desktop's text editor.
void openLogInEditor(const QString& path, QObject* context, OpenDone done);

// A workbook in the user's spreadsheet program: xdg-open, else the
// spreadsheet program itself.  When neither opens it, the message names
// the workbook; a lock file of the spreadsheet program that the failed
// attempt left beside it (one that was not there before, written by this
// login on this host) is removed, so that it holds no later run back.
void openWorkbook(const QString& workbook, const Office& office, QObject* context, OpenDone done,
                  int graceMs = kViewerGraceMs);

}  // namespace veltrasom
