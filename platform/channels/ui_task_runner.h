#pragma once

#include <functional>
#include <memory>

namespace kv {

// Hands tasks from any thread to the thread that created the runner (the UI thread); they run
// there in the order they were posted. Tasks still pending when the runner is destroyed are
// dropped, and posts after that are ignored.
class UiTaskRunner {
public:
    using Task = std::function<void()>;
    using Poster = std::function<void(Task)>;

    UiTaskRunner();
    ~UiTaskRunner();
    UiTaskRunner(const UiTaskRunner&) = delete;
    UiTaskRunner& operator=(const UiTaskRunner&) = delete;

    void post(Task task) const;
    // A function that posts to this runner; safe to keep and call after the runner is gone.
    Poster poster() const;
    bool isUiThread() const;

    struct Core;

private:
    std::shared_ptr<Core> core_;
};

} // namespace kv
