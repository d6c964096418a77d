/*
 * Carries tasks to the creating thread through a QObject living there, with a mutex-guarded Core
 * shared by the runner and its posters.
 */
#include "platform/channels/ui_task_runner.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <mutex>

namespace kv {

struct UiTaskRunner::Core {
    std::mutex mutex;
    QObject* context = nullptr; // lives on the UI thread; deleted with the runner
    QThread* thread = nullptr;

    void post(Task task) {
        // Held until the task is queued, so the destructor cannot delete context between the check
        // and the call.
        std::lock_guard lock(mutex);
        if (!context) return;
        QMetaObject::invokeMethod(context, std::move(task), Qt::QueuedConnection);
    }
};

UiTaskRunner::UiTaskRunner() : core_(std::make_shared<Core>()) {
    core_->context = new QObject;
    core_->thread = QThread::currentThread();
}

UiTaskRunner::~UiTaskRunner() {
    QObject* context;
    {
        std::lock_guard lock(core_->mutex);
        context = core_->context;
        core_->context = nullptr;
    }
    // Done after unlocking: destroying dropped tasks destroys their captures, and one that posts
    // would deadlock on the mutex.
    delete context; // drops the tasks still queued for it
}

void UiTaskRunner::post(Task task) const { core_->post(std::move(task)); }

UiTaskRunner::Poster UiTaskRunner::poster() const {
    return [core = core_](Task task) { core->post(std::move(task)); };
}

bool UiTaskRunner::isUiThread() const { return QThread::currentThread() == core_->thread; }

} // namespace kv
