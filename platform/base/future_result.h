#pragma once
// Awaits a background computation and moves its result out. `co_await future` hands back a copy
// and leaves the stored result to be freed on the awaiting thread when the future goes; for a
// large result (a recording, a parsed document) both cost more than the computation.
#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>

namespace kv {

template <typename T>
QCoro::Task<T> takeFutureResult(QFuture<T> future) {
    co_await QFuture<void>(future);
    co_return future.takeResult();
}

} // namespace kv
