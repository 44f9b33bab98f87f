// The table of file roles against what the engine and the user see: the
// engine's file for each input, the control file's line, the batch option.
#include <gtest/gtest.h>

#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include "frontend/basics/file_roles.h"
#include "frontend/basics/run_names.h"
#include "frontend/testing/test_support.h"

namespace veltrasom {
namespace {

TEST(FileRoles, EachRoleHasItsEngineFileLineAndOption) {
  struct Case {
    Role role;
    const char* converted;  // nullptr for the files the analysis writes
    int line;
    const char* option;
    const char* noun;
  } cases[] = {
      {Role::Metspec, "VELTRASOM_METSPEC.csv", 2, "metspec", "metric specification workbook"},
      {Role::Obs, "VELTRASOM_OBS.csv", 3, "obs", "observed metric values workbook"},
      {Role::EZero, "VELTRASOM_EZERO.csv", 4, "ezero", "E0 (EZERO) workbook"},
      {Role::EOne, "VELTRASOM_EONE.csv", 5, "eone", "E1 (EONE) workbook"},
      {Role::Corr, "VELTRASOM_CORR.csv", 6, "corr", "sampling correlation workbook"},
      {Role::Out, nullptr, 7, "out", "results workbook"},
      {Role::Log, nullptr, 8, "log", "log file"},
  };
  for (const Case& c : cases) {
    const FileRole& r = fileRole(c.role);
    SCOPED_TRACE(r.id);
    EXPECT_EQ(r.role, c.role);
    if (c.converted) {
      EXPECT_STREQ(r.convertedName, c.converted);
    } else {
      EXPECT_EQ(r.convertedName, nullptr);
    }
    // Only the files the analysis writes get a save dialog.
    EXPECT_EQ(r.written, c.converted == nullptr);
    EXPECT_EQ(r.controlLine, c.line);
    EXPECT_STREQ(r.id, c.option);
    EXPECT_EQ(roleNoun(c.role), QString::fromLatin1(c.noun));
  }
}

TEST(FileRoles, ControlLinesFollowTheTable) {
  RunNames n = RunNames::defaults(QStringLiteral("/w"));
  for (const FileRole& r : kFileRoles) n.name(r.role) = QString::fromLatin1(r.id);
  EXPECT_EQ(n.controlLines(),
            (QStringList{"/w", "metspec", "obs", "ezero", "eone", "corr", "out", "log"}));
  EXPECT_EQ(n.convertedFile(Role::EOne), QStringLiteral("/w/VELTRASOM_EONE.csv"));
  EXPECT_EQ(n.controlFile(), QStringLiteral("/w/VELTRASOM.INP"));
  EXPECT_EQ(n.markerFile(), QStringLiteral("/w/VELTRASOM.ERR"));
  EXPECT_EQ(n.resultsFile(), QStringLiteral("/w/VELTRASOM_OUT.csv"));
}

}  // namespace
}  // namespace veltrasom
