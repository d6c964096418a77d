#pragma once

#include "app/design_system/kv_navigator.h"
#include "platform/state/provider.h"

#include <QString>
#include <memory>
#include <optional>

namespace kv {

class GoRouter;

// The navigator over the router: go goes to the location, push stacks it (with its extra); canPop
// and pop work on the current stack (the current branch's inside a shell).
class RouterNavigator final : public KvNavigator {
public:
    explicit RouterNavigator(std::shared_ptr<GoRouter> router);
    void go(const QString& location) override;
    void push(const QString& location) override;
    void pushWith(const QString& location, std::any extra) override;
    bool canPop() const override;
    void pop() override;
    void back() override;
    bool showsFullScreenPage() const override;

    // Where back leads from a full-screen location with nothing beneath it: the nearest enclosing
    // location that opens inside a shell ("/sessions/compare" to "/sessions"), else "/home"; none
    // for the signed-out and onboarding pages, which have their own ways on.
    static std::optional<QString> parentLocation(const GoRouter& router, const QString& location);

private:
    std::shared_ptr<GoRouter> router_;
};

// The one navigator over the one router, handed to every page the routes build.
extern const Provider<std::shared_ptr<RouterNavigator>> routerNavigatorProvider;
// The pages' navigator: the router's one.
KvNavigator& routeNavigator(ProviderContainer& container);

} // namespace kv
