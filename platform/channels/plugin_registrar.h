#pragma once

#include "platform/channels/binary_messenger.h"
#include "platform/channels/ui_task_runner.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QObject;

namespace kv {

// A native plug-in object; its registrar owns it and destroys it with the engine.
class Plugin {
public:
    virtual ~Plugin() = default;
};

// What the engine gives one plug-in: the platform side of the channels, ownership of the plug-in
// object, the hand-off of tasks to the UI thread, and a look at the main window's events.
class PluginRegistrar {
public:
    // Offered every event of the main window before the window handles it; true consumes it.
    using TopLevelEventDelegate = std::function<bool(QObject* window, QEvent* event)>;

    PluginRegistrar(BinaryMessenger* messenger, const UiTaskRunner* taskRunner);
    ~PluginRegistrar(); // destroys the plug-ins, the last added first
    PluginRegistrar(const PluginRegistrar&) = delete;
    PluginRegistrar& operator=(const PluginRegistrar&) = delete;

    BinaryMessenger* messenger() const { return messenger_; }
    void addPlugin(std::unique_ptr<Plugin> plugin);
    // Runs the task on the UI thread, after the tasks posted before it. Callable from any thread.
    void postTask(std::function<void()> task) const;
    UiTaskRunner::Poster taskPoster() const { return taskRunner_->poster(); }

    int registerTopLevelEventDelegate(TopLevelEventDelegate delegate);
    void unregisterTopLevelEventDelegate(int id);
    // Used by the engine: offers the event to the delegates in registration order.
    bool offerTopLevelEvent(QObject* window, QEvent* event) const;

private:
    BinaryMessenger* messenger_;
    const UiTaskRunner* taskRunner_;
    std::vector<std::unique_ptr<Plugin>> plugins_;
    std::map<int, TopLevelEventDelegate> delegates_;
    int nextDelegateId_ = 0;
};

// Where registration functions get the registrar of a named plug-in.
class PluginRegistry {
public:
    virtual ~PluginRegistry() = default;
    // The registrar for the plug-in name; the same one for the same name.
    virtual PluginRegistrar* registrarForPlugin(const std::string& name) = 0;
};

} // namespace kv
