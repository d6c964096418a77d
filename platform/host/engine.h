#pragma once

#include "platform/channels/binary_messenger.h"
#include "platform/channels/plugin_registrar.h"
#include "platform/host/engine_project.h"

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QEvent;
class QLibrary;
class QObject;
class QWidget;

namespace kv {

// The engine: loads the application library of the project and starts it on a view, carries the
// channels between the application and the native plug-ins, and tells when a frame was drawn.
class Engine : public PluginRegistry {
public:
    explicit Engine(EngineProject project);
    ~Engine() override; // plug-ins go first, then the channels

    // Loads the application library and calls its entry point with the view. False (with
    // error() set) when the library cannot be loaded, lacks the entry point or refuses to start.
    bool run(QWidget* view);
    QString error() const { return error_; }

    BinaryMessenger* messenger(); // the plug-ins' side of the channels
    BinaryMessenger* applicationMessenger();
    const UiTaskRunner& taskRunner() const;
    PluginRegistrar* registrarForPlugin(const std::string& name) override;
    // Plug-in names in the order their registrars were first asked for.
    std::vector<std::string> pluginNames() const;

    // Runs once after the next frame is drawn.
    void setNextFrameCallback(std::function<void()> callback);
    void reloadSystemFonts();
    // Offers a main-window event to the plug-ins' delegates; true when one consumed it.
    bool offerTopLevelEvent(QObject* window, QEvent* event);

    // Called by the view after each frame.
    void frameDrawn();

private:
    EngineProject project_;
    QString error_;
    QWidget* view_ = nullptr;
    std::unique_ptr<MessageBus> bus_;
    std::vector<std::pair<std::string, std::unique_ptr<PluginRegistrar>>> registrars_;
    std::vector<std::function<void()>> frameCallbacks_;
    std::unique_ptr<QLibrary> library_;
};

// The engine with its view, of the given size in logical pixels. When the engine cannot start,
// engine() and view() are null.
class ViewController {
public:
    ViewController(int width, int height, const EngineProject& project);
    ~ViewController(); // the view (and what the application put in it) first, then the engine
    ViewController(const ViewController&) = delete;
    ViewController& operator=(const ViewController&) = delete;

    Engine* engine() const { return engine_.get(); }
    QWidget* view() const { return view_; }
    QString error() const { return error_; }
    // Draws a frame soon, even if the application has scheduled nothing.
    void forceRedraw();

private:
    std::unique_ptr<Engine> engine_;
    QWidget* view_ = nullptr;
    QString error_;
};

} // namespace kv
