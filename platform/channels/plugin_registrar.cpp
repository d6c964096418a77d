/*
 * Keeps a plug-in's objects and window event delegates, and forwards its tasks to the task runner.
 */
#include "platform/channels/plugin_registrar.h"

namespace kv {

PluginRegistrar::PluginRegistrar(BinaryMessenger* messenger, const UiTaskRunner* taskRunner)
    : messenger_(messenger), taskRunner_(taskRunner) {}

// Popping one by one fixes the order, so a later plug-in may still use an earlier one while it is
// destroyed.
PluginRegistrar::~PluginRegistrar() {
    while (!plugins_.empty()) plugins_.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin) {
    if (plugin) plugins_.push_back(std::move(plugin));
}

void PluginRegistrar::postTask(std::function<void()> task) const { taskRunner_->post(std::move(task)); }

int PluginRegistrar::registerTopLevelEventDelegate(TopLevelEventDelegate delegate) {
    // Ids only grow, so map order is registration order and an old id never removes a newer
    // delegate.
    int id = nextDelegateId_++;
    delegates_[id] = std::move(delegate);
    return id;
}

void PluginRegistrar::unregisterTopLevelEventDelegate(int id) { delegates_.erase(id); }

bool PluginRegistrar::offerTopLevelEvent(QObject* window, QEvent* event) const {
    for (const auto& [id, delegate] : delegates_) {
        if (delegate && delegate(window, event)) return true;
    }
    return false;
}

} // namespace kv
