#pragma once

#include "platform/host/engine_project.h"
#include "runner/runner_window.h"

#include <memory>

namespace kv {

class Engine;
class ViewController;

// The main window hosting the engine: on creation it starts the engine and its view, registers
// the plug-ins, embeds the view and shows itself once the engine has drawn its first frame.
class HostWindow : public RunnerWindow {
public:
    explicit HostWindow(EngineProject project, ColorSchemeSource* colorScheme = nullptr,
                        TitleBarStyler* titleBar = nullptr);
    ~HostWindow() override;

    Engine* engine() const;

protected:
    bool onCreate() override;
    bool handleEvent(QEvent* event) override;
    void onDestroy() override;

private:
    EngineProject project_;
    std::unique_ptr<ViewController> controller_;
    QMetaObject::Connection fontConnection_;
};

} // namespace kv
