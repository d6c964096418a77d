/*
 * Wraps a coroutine nobody awaits in a second one that catches what it throws and logs it under
 * the given name.
 */
#include "platform/base/task_guard.h"
#include "platform/base/platform_log_categories.h"

#include <QDebug>
#include <exception>

namespace kv {

namespace {
// Both parameters are taken by value so the coroutine frame owns them across suspension.
QCoro::Task<void> guarded(QCoro::Task<void> task, QString name) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qCWarning(kvTasks).noquote() << name + QStringLiteral(" failed: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCWarning(kvTasks).noquote() << name + QStringLiteral(" failed: unknown error");
    }
}
} // namespace

void spawn(QCoro::Task<void> task, const char* name) {
    auto t = guarded(std::move(task), QString::fromUtf8(name));
    Q_UNUSED(t);
}

} // namespace kv
