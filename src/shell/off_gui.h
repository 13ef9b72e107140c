#pragma once
// Work that may wait on the system (reading a file the user picked) run off the GUI thread; its
// result comes back on the GUI thread, and not at all once the context object is gone.

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QThreadPool>

#include <memory>
#include <utility>

namespace orvane::shell {

// work() runs on a pool thread and returns a T; done(T) runs later on the context's thread.
template <class Work, class Done>
void run_off_gui(QObject* context, Work work, Done done) {
  using result_t = decltype(work());
  auto result = std::make_shared<result_t>();
  auto promise = std::make_shared<QPromise<void>>();
  // The watcher lives with the context: destroying the context drops the reply safely, whatever
  // the pool thread is doing at the time.
  auto* watcher = new QFutureWatcher<void>(context);
  QObject::connect(watcher, &QFutureWatcherBase::finished, watcher,
                   [watcher, result, done = std::move(done)]() mutable {
                     watcher->deleteLater();
                     done(std::move(*result));
                   });
  watcher->setFuture(promise->future());
  QThreadPool::globalInstance()->start([promise, result, work = std::move(work)]() mutable {
    promise->start();
    *result = work();
    promise->finish();
  });
}

}  // namespace orvane::shell
