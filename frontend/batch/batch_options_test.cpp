// The batch mode's options, one per file of the analysis.
#include <gtest/gtest.h>

#include <QCommandLineParser>
#include <QDir>
#include <QTemporaryDir>

#include "frontend/basics/file_roles.h"
#include "frontend/basics/run_names.h"
#include "frontend/batch/batch.h"

namespace veltrasom {
namespace {

// Each option lands in its own name and in no other; names not given come
// from the control file, relative to the working directory.
TEST(BatchOptions, ReachTheirOwnNames) {
  QTemporaryDir tmp;
  RunNames saved = RunNames::defaults(tmp.path());
  for (const FileRole& r : kFileRoles)
    saved.name(r.role) = QStringLiteral("saved-%1").arg(QLatin1String(r.id));
  ASSERT_TRUE(writeControlFile(saved.controlFile(), saved));
  for (const FileRole& given : kFileRoles) {
    SCOPED_TRACE(given.id);
    QCommandLineParser parser;
    addBatchOptions(parser);
    ASSERT_TRUE(
        parser.parse({QStringLiteral("veltrasom"), QStringLiteral("--dir"), tmp.path(),
                      QStringLiteral("--") + QLatin1String(given.id), QStringLiteral("chosen")}));
    const RunNames names = batchNames(parser, QStringLiteral("/start"));
    for (const FileRole& r : kFileRoles) {
      const QString expected =
          r.role == given.role
              ? QStringLiteral("/start/chosen")
              : QDir(tmp.path()).filePath(QStringLiteral("saved-%1").arg(QLatin1String(r.id)));
      EXPECT_EQ(names.name(r.role), expected) << r.id;
    }
  }
}

}  // namespace
}  // namespace veltrasom
