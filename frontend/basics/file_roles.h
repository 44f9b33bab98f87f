// The seven files of an analysis and everything the front end knows about
// each of them: the window's row, its file dialog, the batch option, the
// line of the control file, the name of its converted file and how messages
// call it.  The window, the batch mode, the conversion and the control file
// all walk this one table, in its order (which is the control file's).
#pragma once

#include <QString>
#include <QStringList>

namespace veltrasom {

enum class Role { Metspec, Obs, EZero, EOne, Corr, Out, Log };

struct FileRole {
  Role role;
  const char* id;             // batch option and short name ("metspec")
  const char* caption;        // caption of the window's row
  const char* dialogTitle;    // title of the row's file dialog
  const char* dialogFilters;  // name filters, ";;" between them; the first is shown
  const char* defaultSuffix;  // added by the dialog to a name without one, or ""
  bool written;               // the analysis writes this file (a save dialog)
  const char* convertedName;  // the engine's file in the working directory, or nullptr
  const char* optionHelp;     // help text of the batch option
  const char* noun;           // for messages: "metric specification workbook"
  const char* defaultName;    // the file's name in a working directory never used before
  int controlLine;            // line of the control file, counted from 1

  // The row's name filters, the first one shown.
  QStringList filters() const;
};

inline constexpr int kRoleCount = 7;
extern const FileRole kFileRoles[kRoleCount];

// The five inputs, in the order they are converted.
inline constexpr Role kInputs[] = {Role::Metspec, Role::Obs, Role::EZero, Role::EOne, Role::Corr};

const FileRole& fileRole(Role role);

// Name of the converted input file in the working directory.
inline const char* convertedName(Role input) { return fileRole(input).convertedName; }
// What the file holds, for messages ("metric specification workbook").
inline QString roleNoun(Role role) { return QString::fromLatin1(fileRole(role).noun); }

}  // namespace veltrasom
