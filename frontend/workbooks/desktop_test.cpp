// Handing files to the desktop, with stand-ins for xdg-open on the search
// path: its answer, a hang, and a log that is not there.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <optional>

#include "frontend/testing/test_support.h"
#include "frontend/workbooks/desktop.h"

namespace veltrasom {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  QTemporaryDir tmp;
  QByteArray savedPath = qgetenv("PATH");

  void TearDown() override { qputenv("PATH", savedPath); }

  QString file(const QString& name) const { return QDir(tmp.path()).filePath(name); }

  // An xdg-open that runs `script` and notes what it was given.
  void opener(const QByteArray& script) {
    QDir(tmp.path()).mkpath(QStringLiteral("bin"));
    const QString path = file(QStringLiteral("bin/xdg-open"));
    test::writeFile(path, "#!/bin/sh\necho \"$1\" > \"" + file(QStringLiteral("given")).toUtf8() +
                              "\"\n" + script);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", file(QStringLiteral("bin")).toUtf8() + ":/usr/bin:/bin");
  }

  // Waits for an opener's answer.
  std::optional<std::pair<bool, QString>> answer(
      const std::function<void(QObject*, OpenDone)>& start) {
    std::optional<std::pair<bool, QString>> got;
    QEventLoop loop;
    QObject context;
    start(&context, [&](bool opened, const QString& message) {
      got = {opened, message};
      loop.quit();
    });
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    if (!got) loop.exec();
    return got;
  }
};

TEST_F(DesktopTest, LogOpenedOrNamedWhereItIs) {
  const QString log = file(QStringLiteral("run.LOG"));
  test::writeFile(log, "log\n");
  struct Case {
    const char* what;
    QByteArray script;
    QString path;
    bool opened;
    const char* message;  // start of the message when not opened
  } cases[] = {
      {"opener succeeds", "exit 0\n", log, true, ""},
      {"opener fails", "exit 3\n", log, false,
       "The log file could not be opened in a text editor; it is "},
      {"no log", "exit 0\n", file(QStringLiteral("none.LOG")), false, "The log file "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    opener(c.script);
    QFile::remove(file(QStringLiteral("given")));
    const auto got =
        answer([&](QObject* context, OpenDone done) { openLogInEditor(c.path, context, done); });
    ASSERT_TRUE(got);
    EXPECT_EQ(got->first, c.opened);
    // The opener gets the log, and is not asked for one that is missing.
    if (QFile::exists(c.path)) {
      EXPECT_EQ(test::readFile(file(QStringLiteral("given"))), c.path.toUtf8() + "\n");
    } else {
      EXPECT_FALSE(QFile::exists(file(QStringLiteral("given"))));
    }
    if (!c.opened) {
      EXPECT_TRUE(got->second.startsWith(QString::fromLatin1(c.message)))
          << got->second.toStdString();
      EXPECT_TRUE(got->second.contains(c.path));
    }
  }
}

TEST_F(DesktopTest, AnOpenerThatHangsCountsAsNotOpened) {
  opener("sleep 30\n");
  std::optional<bool> opened;
  QEventLoop loop;
  QObject context;
  QElapsedTimer clock;
  clock.start();
  openWithDesktop(
      file(QStringLiteral("x.xlsx")), &context,
      [&](bool ok) {
        opened = ok;
        loop.quit();
      },
      300);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);
  loop.exec();
  ASSERT_TRUE(opened);
  EXPECT_FALSE(*opened);
  EXPECT_LT(clock.elapsed(), 5000);
}

}  // namespace
}  // namespace veltrasom
