/*
 * Loads the application library, calls its entry function with a view, and tells waiting callbacks
 * when a frame was drawn. ViewController creates the EngineView, links it to an Engine and runs
 * it; on failure it keeps only the error text. Paint events of the view reach Engine::frameDrawn,
 * which posts the callbacks to the bus's task runner. Registrars are built with pointers into the
 * MessageBus, so they have to be destroyed before it.
 */
#include "platform/host/engine.h"
#include "platform/base/platform_log_categories.h"

#include "platform/host/app_entry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QLayout>
#include <QLibrary>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

namespace kv {
namespace {

using EntryPoint = int (*)(const AppLaunch*);
constexpr const char* defaultEntryPoint = "korvane_app_main";

// The widget the application draws into; every frame it draws is reported to the engine.
class EngineView : public QWidget {
public:
    explicit EngineView(QWidget* parent = nullptr) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        setFocusPolicy(Qt::StrongFocus);
    }
    void setEngine(Engine* engine) { engine_ = engine; }

protected:
    bool event(QEvent* e) override {
        bool handled = QWidget::event(e);
        if (e->type() == QEvent::Paint && engine_) engine_->frameDrawn();
        return handled;
    }

private:
    // Null whenever no live engine is linked. The controller clears it before deleting the view,
    // so a late paint cannot reach a destroyed engine.
    Engine* engine_ = nullptr;
};

} // namespace

Engine::Engine(EngineProject project) : project_(std::move(project)), bus_(std::make_unique<MessageBus>()) {}

// Drops the registrars from newest to oldest, then the bus whose messenger and task runner they
// were given. Destroying the QLibrary member does not unload the library.
Engine::~Engine() {
    while (!registrars_.empty()) registrars_.pop_back();
    bus_.reset();
    // The library stays loaded: code of the application may still be referenced until exit.
}

bool Engine::run(QWidget* view) {
    view_ = view;
    QString path = EngineProject::resolve(project_.aotLibraryPath);
    library_ = std::make_unique<QLibrary>(path);
    // With this hint an undefined function makes load() fail with an error text, instead of ending
    // the program at the first call to it.
    library_->setLoadHints(QLibrary::ResolveAllSymbolsHint);
    if (!library_->load()) {
        error_ = QStringLiteral("cannot load the application library: ") + library_->errorString();
        qCWarning(kvHost).noquote() << "[Engine]" << error_;
        return false;
    }
    QByteArray symbol = project_.entrypoint.isEmpty() ? QByteArray(defaultEntryPoint) : project_.entrypoint.toUtf8();
    auto entry = reinterpret_cast<EntryPoint>(library_->resolve(symbol.constData()));
    if (!entry) {
        error_ = QStringLiteral("the application library has no entry point ") + QString::fromUtf8(symbol);
        qCWarning(kvHost).noquote() << "[Engine]" << error_;
        return false;
    }
    // This local is gone once run() returns, so an application that needs the values later must
    // copy them during the call.
    AppLaunch launch;
    launch.arguments = project_.entrypointArguments;
    launch.view = view;
    launch.version = QCoreApplication::applicationVersion();
    launch.messenger = &bus_->application();
    launch.assetsDir = EngineProject::resolve(project_.assetsPath);
    int code = entry(&launch);
    if (code != 0) {
        error_ = QStringLiteral("the application did not start (code %1)").arg(code);
        qCWarning(kvHost).noquote() << "[Engine]" << error_;
        return false;
    }
    return true;
}

BinaryMessenger* Engine::messenger() { return &bus_->platform(); }
BinaryMessenger* Engine::applicationMessenger() { return &bus_->application(); }
const UiTaskRunner& Engine::taskRunner() const { return bus_->taskRunner(); }

PluginRegistrar* Engine::registrarForPlugin(const std::string& name) {
    for (auto& [n, r] : registrars_) {
        if (n == name) return r.get();
    }
    // Each registrar has its own heap object, so pointers handed out earlier stay valid when the
    // vector grows.
    registrars_.emplace_back(name, std::make_unique<PluginRegistrar>(&bus_->platform(), &bus_->taskRunner()));
    return registrars_.back().second.get();
}

std::vector<std::string> Engine::pluginNames() const {
    std::vector<std::string> names;
    for (const auto& [n, r] : registrars_) names.push_back(n);
    return names;
}

void Engine::setNextFrameCallback(std::function<void()> callback) {
    // An empty function is dropped, because calling it later would throw std::bad_function_call.
    if (callback) frameCallbacks_.push_back(std::move(callback));
}

// Ordinary repaints with nobody waiting post no task. Otherwise the list is moved into the task
// and left empty, so each callback runs once, and one registered from inside a callback waits for
// a later frame.
void Engine::frameDrawn() {
    if (frameCallbacks_.empty()) return;
    // Run after the paint has finished, never inside it.
    bus_->taskRunner().post([callbacks = std::exchange(frameCallbacks_, {})] {
        for (const auto& cb : callbacks) cb();
    });
}

void Engine::reloadSystemFonts() {
    // Qt keeps the font database itself; what is shown is laid out and drawn again.
    if (!view_) return;
    QEvent change(QEvent::ApplicationFontChange);
    QCoreApplication::sendEvent(view_, &change);
    view_->updateGeometry();
    view_->update();
}

bool Engine::offerTopLevelEvent(QObject* window, QEvent* event) {
    // Registrars are asked in the order they were created, and the first to consume the event
    // keeps it from the rest.
    for (const auto& [n, r] : registrars_) {
        if (r->offerTopLevelEvent(window, event)) return true;
    }
    return false;
}

ViewController::ViewController(int width, int height, const EngineProject& project) {
    auto engine = std::make_unique<Engine>(project);
    auto* view = new EngineView;
    view->resize(width, height);
    view->setEngine(engine.get());
    if (!engine->run(view)) {
        error_ = engine->error();
        // The local engine is destroyed only on return, so widgets the application already added
        // go while the channels still exist.
        view->setEngine(nullptr);
        delete view;
        return;
    }
    engine_ = std::move(engine);
    view_ = view;
}

ViewController::~ViewController() {
    if (view_) {
        static_cast<EngineView*>(view_)->setEngine(nullptr);
        delete view_;
    }
    engine_.reset();
}

void ViewController::forceRedraw() {
    if (!view_) return;
    QPointer<QWidget> view = view_;
    // Qt ignores update() on a hidden widget, which is why the deferred grab() follows.
    view_->update();
    QTimer::singleShot(0, view_, [view] {
        if (!view) return;
        // Layout changes may still be pending on a hidden view; applying them now gives the
        // grabbed frame the right geometry.
        if (view->layout()) view->layout()->activate();
        view->grab(); // draws a frame even while the window is hidden
    });
}

} // namespace kv
