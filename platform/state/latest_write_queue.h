#pragma once

#include "platform/base/task_guard.h"
#include "platform/base/platform_log_categories.h"

#include <QCoroTask>
#include <QDebug>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace kv {

// Sends values to storage one at a time; while one is being written only the newest waiting
// value is kept, so the stored value always ends as the last one submitted.
template <typename T>
class LatestWriteQueue {
public:
    // Writes one value; it may throw, which ends that write only.
    using Write = std::function<QCoro::Task<void>(T)>;
    // Whether the queue's owner is still there; checked before each write.
    using Alive = std::function<bool()>;

    // A write that fails is logged as "<name> failed: <reason>" (as `spawn` logs a task).
    void submit(T value, Write write, Alive alive, const char* name) {
        shared_->waiting = std::move(value);
        if (!shared_->writing) spawn(drain(shared_, std::move(write), std::move(alive), QString::fromUtf8(name)), name);
    }
    bool writing() const { return shared_->writing; }
    bool hasWaiting() const { return shared_->waiting.has_value(); }

private:
    struct Shared {
        std::optional<T> waiting;
        bool writing = false;
    };

    static QCoro::Task<void> drain(std::shared_ptr<Shared> shared, Write write, Alive alive, QString name) {
        shared->writing = true;
        while (shared->waiting && alive()) {
            T value = std::move(*shared->waiting);
            shared->waiting.reset();
            // That write is lost; the next one still goes.
            try {
                auto step = write(std::move(value));
                co_await std::move(step);
            } catch (const std::exception& e) {
                qCWarning(kvTasks).noquote() << name + QStringLiteral(" failed: ") + QString::fromUtf8(e.what());
            } catch (...) {
                qCWarning(kvTasks).noquote() << name + QStringLiteral(" failed: unknown error");
            }
        }
        shared->writing = false;
    }

    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

} // namespace kv
