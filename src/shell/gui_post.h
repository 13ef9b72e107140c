#pragma once
// Work handed to the GUI thread: queued on a context object; dropped when the context is gone.

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <utility>

namespace orvane::shell {

using callback_sink = std::function<void(std::function<void()>)>;

template <class F>
void post_to_gui(QObject* context, F&& f) {
  if (!context) return;
  QPointer<QObject> guard(context);
  QMetaObject::invokeMethod(
      context,
      [guard, fn = std::forward<F>(f)]() mutable {
        if (guard) fn();
      },
      Qt::QueuedConnection);
}

// A sink for the core's callbacks that runs each of them, in order, on the GUI thread.
inline callback_sink gui_sink(QObject* context) {
  QPointer<QObject> guard(context);
  return [guard](std::function<void()> fn) {
    if (QObject* c = guard.data()) post_to_gui(c, std::move(fn));
  };
}

}  // namespace orvane::shell
