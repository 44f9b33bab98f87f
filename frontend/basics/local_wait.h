// Waits for an asynchronous job where there is no window to keep alive
// (the batch mode, tools, tests): the job runs exactly as it does under the
// window, and a local event loop turns until it reports.
#pragma once

#include <QEventLoop>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

namespace veltrasom {

// `start(context, done)` starts the job; its processes live under
// `context`, and `done` receives the result (possibly before `start`
// returns).  Needs a QCoreApplication.
template <typename Result>
Result waitForResult(
    const std::function<void(QObject* context, std::function<void(Result)> done)>& start) {
  std::optional<Result> result;
  QEventLoop loop;
  QObject context;
  start(&context, [&](Result r) {
    result = std::move(r);
    loop.quit();
  });
  if (!result) loop.exec();
  return std::move(*result);
}

}  // namespace veltrasom
