#pragma once

// The declarative router: a route table with path and query parameters, stateful shell
// branches that keep their own page stacks, one top-level redirect function re-run on refresh,
// per-route redirects and an in-memory extra value per navigation.

#include <QObject>
#include <QString>
#include <any>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

class QWidget;

namespace kv {

// Identity of a navigator (the root one, or one per shell branch).
struct NavigatorKey {
    QString debugLabel;
};

// A map extra with text keys.
using ExtraMap = std::map<QString, std::any>;

// Thrown by a page builder when its arguments are missing or of the wrong type; the router view
// shows the error page with the message instead of the page.
class RouteArgumentError : public std::runtime_error {
public:
    explicit RouteArgumentError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

struct RouterState {
    QString uri;             // normalised path and query
    QString path;            // without the query
    QString matchedLocation; // the part of the path the page's route matched
    QString fullPath;        // the matched route's pattern, parents included
    QString name;            // the matched route's name (may be empty)
    std::map<QString, QString> pathParameters;
    std::map<QString, QString> queryParameters;  // decoded; "+" is a space; last value wins
    std::any extra;                              // never stored; dropped by a redirect
    std::optional<QString> error;                // set on the error page

    // The path parameter when present and not empty.
    std::optional<QString> pathParam(const QString& name) const;
    std::optional<QString> queryParam(const QString& name) const;
    // The extra when it holds a T, else null.
    template <typename T>
    const T* extraAs() const { return std::any_cast<T>(&extra); }
    // The value under `key` of a map extra when it holds a T, else null.
    template <typename T>
    const T* extraValue(const QString& key) const {
        const auto* map = extraAs<ExtraMap>();
        if (!map) return nullptr;
        auto it = map->find(key);
        return it == map->end() ? nullptr : std::any_cast<T>(&it->second);
    }
    bool hasExtra() const { return extra.has_value(); }
};

using PageBuilder = std::function<QWidget*(const RouterState&)>;
// A redirect: the location to go to, or nullopt to stay.
using RedirectFn = std::function<std::optional<QString>(const RouterState&)>;

struct GoRoute {
    QString path{}; // absolute at the top level, relative for a child
    QString name{};
    PageBuilder builder{}; // may be empty for redirect-only routes
    RedirectFn redirect{};
    const NavigatorKey* parentNavigatorKey = nullptr; // the root key opens a branch child full screen
    std::vector<GoRoute> routes{};
};

class NavigationShell;
using ShellBuilder = std::function<QWidget*(const RouterState&, NavigationShell&)>;

struct ShellBranch {
    const NavigatorKey* navigatorKey = nullptr;
    std::vector<GoRoute> routes{};
    QString initialLocation{}; // empty: the path of the branch's first route
};

struct StatefulShellRoute {
    std::vector<ShellBranch> branches;
    ShellBuilder builder;
};

using RouteBase = std::variant<GoRoute, StatefulShellRoute>;

class GoRouter;

// What a shell page gets: the current branch, the branch switch and the branch's content.
class NavigationShell {
public:
    NavigationShell(GoRouter& router, const StatefulShellRoute* shell, int index, QWidget* content)
        : router_(router), shell_(shell), index_(index), content_(content) {}
    int currentIndex() const { return index_; }
    // Shows the branch: its last location and stack, or its start when `initialLocation` is set
    // or the branch has not been shown yet.
    void goBranch(int index, bool initialLocation = false);
    QWidget* branchContent() const { return content_; }
    GoRouter& router() const { return router_; }
    const StatefulShellRoute* shellRoute() const { return shell_; }

private:
    GoRouter& router_;
    const StatefulShellRoute* shell_;
    int index_;
    QWidget* content_;
};

struct RouterConfig {
    std::vector<RouteBase> routes;
    RedirectFn redirect;
    PageBuilder errorBuilder;
    QString initialLocation = QStringLiteral("/");
    int redirectLimit = 5;
    const NavigatorKey* rootNavigatorKey = nullptr;
};

// One page on a navigator.
struct RoutePage {
    const GoRoute* route = nullptr; // null for the error page
    RouterState state;
};

class GoRouter : public QObject {
    Q_OBJECT
public:
    explicit GoRouter(RouterConfig config, QObject* parent = nullptr);
    ~GoRouter() override;

    // Replaces the stacks with the pages of the location.
    void go(const QString& location, std::any extra = {});
    // Puts the location's page on top of the current stack.
    void push(const QString& location, std::any extra = {});
    // Removes the top page; false when there is nothing to pop.
    bool pop();
    bool canPop() const;
    // Runs the redirects on the current location again (the refresh signal).
    void refresh();
    void goBranch(const StatefulShellRoute* shell, int index, bool initialLocation);
    // Forgets the last pages of the branches of every shell not shown now: each branch opens at
    // its start again.
    void forgetBranches();

    // The location shown now and its page.
    QString location() const;
    const RoutePage& currentPage() const;

    // What the view shows: the root stack; a shell entry shows its current branch's stack.
    struct RootEntry {
        const StatefulShellRoute* shell = nullptr; // set for a shell entry
        RoutePage page;                            // the page (for a shell: the shell's own state)
    };
    const std::vector<RootEntry>& rootStack() const { return rootStack_; }
    int currentBranch(const StatefulShellRoute* shell) const;
    const std::vector<RoutePage>& branchStack(const StatefulShellRoute* shell, int index) const;
    const RouterConfig& config() const { return config_; }

    // Matching alone (no redirects): the chain of routes for a path, empty when none matches.
    struct Match {
        std::vector<const GoRoute*> chain;
        std::vector<QString> matchedLocations; // one per chain entry
        std::vector<QString> fullPaths;        // one per chain entry
        std::map<QString, QString> params;
        const StatefulShellRoute* shell = nullptr;
        int branch = -1;
        bool ok() const { return !chain.empty(); }
    };
    Match match(const QString& path) const;

    static QString normalize(const QString& location);
    // The decoded query parameters of a location ("+" is a space; the last value wins).
    static std::map<QString, QString> queryOf(const QString& location);

signals:
    void changed();

private:
    struct Resolution {
        Match match;
        RouterState state;
        std::optional<QString> error;
    };
    struct BranchState {
        std::vector<RoutePage> stack;
        bool visited = false;
    };
    struct ShellState {
        int current = 0;
        std::vector<BranchState> branches;
    };

    Resolution resolve(const QString& location, std::any extra) const;
    RouterState stateFor(const QString& uri, const Match& m, std::size_t index, const std::any& extra) const;
    void applyGo(const Resolution& r);
    void applyPush(const Resolution& r);
    void showError(const Resolution& r);
    ShellState& shellState(const StatefulShellRoute* shell);
    const NavigatorKey* navigatorOf(const Match& m, std::size_t index) const;
    QString branchInitialLocation(const StatefulShellRoute* shell, int index) const;

    RouterConfig config_;
    std::vector<RootEntry> rootStack_;
    std::map<const StatefulShellRoute*, ShellState> shells_;
};

} // namespace kv
