#pragma once

#include "app/app_entry.h"
#include "app/flavors.h"

#include <QWidget>
#include <memory>

namespace kv {

class ProviderContainer;
class RouterView;

// The root component: hosts the router's current page in the flavour's title and keeps the
// whole-run holders (theme mode, router) watched.
class App : public QWidget {
    Q_OBJECT
public:
    explicit App(ProviderContainer& container, QWidget* parent = nullptr);
    ~App() override;
    RouterView* routerView() const { return view_; }

private:
    struct Watches;
    std::unique_ptr<Watches> watches_;
    RouterView* view_ = nullptr;
};

// The root scope of the application (lives for the whole process).
ProviderContainer& rootContainer();

// Starts the application in `flavor` (unless an entry point set one already): the root
// component on the view at once, then the launch services. Returns 0 once it runs.
int runApp(Flavor flavor, const AppLaunch& launch);

} // namespace kv
