/*
 * Turns location strings into stacks of pages. A location is normalized, matched against the route
 * tree and sent through the redirects by resolve(); applyGo() then rebuilds the stacks from the
 * result, while applyPush() adds one page on top. The root stack holds full-screen pages and shell
 * entries; the pages inside a shell live in shells_, one stack per branch, and so outlast a switch
 * to another branch. Navigation ends with changed(), after the stacks are in their new state.
 * Matches and pages point at routes inside config_, which must therefore stay unchanged.
 */
#include "platform/router/router.h"

#include <QStringList>
#include <algorithm>
#include <QUrl>
#include <set>

namespace kv {

namespace {

// "/a/b" gives [a, b] and "/" gives an empty list. An inner empty segment stays, so "/a//b" gives
// three parts, and matchRoute() refuses the empty one.
QStringList segmentsOf(const QString& path) {
    QStringList parts = path.split(QLatin1Char('/'));
    if (!parts.isEmpty() && parts.first().isEmpty()) parts.removeFirst();
    if (parts.size() == 1 && parts.first().isEmpty()) parts.clear();
    return parts;
}

// Plus signs must be replaced before percent decoding, or an encoded plus would turn into a space
// too: "a+b%2Bc" becomes "a b+c".
QString decodeComponent(QString text, bool plusIsSpace) {
    if (plusIsSpace) text.replace(QLatin1Char('+'), QLatin1Char(' '));
    return QUrl::fromPercentEncoding(text.toUtf8());
}

// The first "=" splits a pair, so "a=b=c" gives "b=c" for a. A key without "=" gets an empty
// value, and of repeated keys the last one wins.
std::map<QString, QString> parseQuery(const QString& query) {
    std::map<QString, QString> out;
    if (query.isEmpty()) return out;
    for (const auto& pair : query.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        auto eq = pair.indexOf(QLatin1Char('='));
        QString key = decodeComponent(eq < 0 ? pair : pair.left(eq), true);
        QString value = eq < 0 ? QString() : decodeComponent(pair.mid(eq + 1), true);
        out[key] = value;
    }
    return out;
}

// A child with a leading slash replaces the parent path instead of extending it; otherwise "/a"
// and "b" give "/a/b".
QString joinPath(const QString& parent, const QString& child) {
    if (child.startsWith(QLatin1Char('/'))) return child;
    if (parent.isEmpty() || parent == QLatin1String("/")) return QLatin1Char('/') + child;
    return parent + QLatin1Char('/') + child;
}

// Matches `route` at segment `pos`; on success fills the chain up to a route covering the path.
bool matchRoute(const GoRoute& route, const QStringList& segs, int pos, const QString& parentLoc,
                const QString& parentFull, GoRouter::Match& m) {
    // The path "/" has no segments, so such a route uses none up and its children are tried from
    // the same position.
    const QStringList pattern = segmentsOf(route.path);
    if (pos + pattern.size() > segs.size()) return false;
    std::map<QString, QString> params;
    for (int i = 0; i < pattern.size(); ++i) {
        const QString& p = pattern[i];
        const QString& s = segs[pos + i];
        if (s.isEmpty()) return false;
        if (p.startsWith(QLatin1Char(':'))) {
            // Parameters are percent-decoded, with "+" left as it is; fixed segments are compared
            // in their raw form.
            params[p.mid(1)] = decodeComponent(s, false);
        } else if (p != s) {
            return false;
        }
    }
    int next = pos + int(pattern.size());
    QString loc = parentLoc;
    // The location takes the real segments and the full path the pattern: "users/:id" on
    // "/users/7" gives "/users/7" and "/users/:id".
    for (int i = pos; i < next; ++i) loc = joinPath(loc, segs[i]);
    if (loc.isEmpty()) loc = QStringLiteral("/");
    QString full = joinPath(parentFull, route.path);
    // The route goes in before its children are tried, so the chain runs from the outermost route
    // to the leaf.
    m.chain.push_back(&route);
    m.matchedLocations.push_back(loc);
    m.fullPaths.push_back(full);
    auto saved = m.params;
    // insert() keeps a key that is already there, so a parent's parameter wins over a child's of
    // the same name.
    m.params.insert(params.begin(), params.end());
    // A route that uses up the path ends the search here, before its children are looked at.
    if (next == segs.size()) return true;
    for (const auto& child : route.routes) {
        if (matchRoute(child, segs, next, loc, full, m)) return true;
    }
    // No child covered the rest: the match goes back to the state in which the caller passed it,
    // ready for the next sibling.
    m.chain.pop_back();
    m.matchedLocations.pop_back();
    m.fullPaths.pop_back();
    m.params = saved;
    return false;
}

const std::vector<RoutePage>& emptyStack() {
    static const std::vector<RoutePage> empty;
    return empty;
}

} // namespace

// An empty parameter counts as absent here, unlike in queryParam(), where "?q=" gives an empty
// string.
std::optional<QString> RouterState::pathParam(const QString& n) const {
    auto it = pathParameters.find(n);
    if (it == pathParameters.end() || it->second.isEmpty()) return std::nullopt;
    return it->second;
}

std::optional<QString> RouterState::queryParam(const QString& n) const {
    auto it = queryParameters.find(n);
    if (it == queryParameters.end()) return std::nullopt;
    return it->second;
}

void NavigationShell::goBranch(int index, bool initialLocation) { router_.goBranch(shell_, index, initialLocation); }

// The first navigation runs inside the constructor: redirect functions in the config are called at
// once, and this changed() comes before a caller can connect to it.
GoRouter::GoRouter(RouterConfig config, QObject* parent) : QObject(parent), config_(std::move(config)) {
    go(config_.initialLocation);
}

GoRouter::~GoRouter() = default;

// Gives one spelling per location so that locations can be compared as strings: "users/?tab=1#x"
// becomes "/users?tab=1". The fragment goes first, because a "?" behind "#" belongs to it.
QString GoRouter::normalize(const QString& location) {
    QString text = location;
    auto hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0) text = text.left(hash);
    auto q = text.indexOf(QLatin1Char('?'));
    QString path = q < 0 ? text : text.left(q);
    QString query = q < 0 ? QString() : text.mid(q + 1);
    if (path.isEmpty()) path = QStringLiteral("/");
    // The length check keeps the root path "/" from being cut down to nothing.
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    if (!path.startsWith(QLatin1Char('/'))) path.prepend(QLatin1Char('/'));
    return query.isEmpty() ? path : path + QLatin1Char('?') + query;
}

std::map<QString, QString> GoRouter::queryOf(const QString& location) {
    const QString uri = normalize(location);
    auto q = uri.indexOf(QLatin1Char('?'));
    return parseQuery(q < 0 ? QString() : uri.mid(q + 1));
}

// Routes are tried in config order and the first one to cover the whole path wins, so a parameter
// route placed before a fixed one hides it.
GoRouter::Match GoRouter::match(const QString& rawPath) const {
    QString path = normalize(rawPath);
    auto q = path.indexOf(QLatin1Char('?'));
    if (q >= 0) path = path.left(q);
    const QStringList segs = segmentsOf(path);
    for (const auto& base : config_.routes) {
        Match m;
        if (const auto* route = std::get_if<GoRoute>(&base)) {
            if (matchRoute(*route, segs, 0, QString(), QString(), m)) return m;
        } else {
            const auto& shell = std::get<StatefulShellRoute>(base);
            for (std::size_t b = 0; b < shell.branches.size(); ++b) {
                for (const auto& route : shell.branches[b].routes) {
                    Match sm;
                    if (matchRoute(route, segs, 0, QString(), QString(), sm)) {
                        // The shell and branch recorded here later decide which stack the pages go
                        // to.
                        sm.shell = &shell;
                        sm.branch = int(b);
                        return sm;
                    }
                }
            }
        }
    }
    return {};
}

// `index` picks the level of the chain whose location, pattern and name are reported. The path
// parameters are those of the whole match, so a parent's state also holds its child's.
RouterState GoRouter::stateFor(const QString& uri, const Match& m, std::size_t index, const std::any& extra) const {
    RouterState s;
    s.uri = uri;
    auto q = uri.indexOf(QLatin1Char('?'));
    s.path = q < 0 ? uri : uri.left(q);
    s.queryParameters = parseQuery(q < 0 ? QString() : uri.mid(q + 1));
    s.extra = extra;
    if (m.ok()) {
        std::size_t i = std::min(index, m.chain.size() - 1);
        s.matchedLocation = m.matchedLocations[i];
        s.fullPath = m.fullPaths[i];
        s.name = m.chain[i]->name;
        s.pathParameters = m.params;
    } else {
        s.matchedLocation = s.path;
    }
    return s;
}

// Loops until a location matches and no redirect moves it on. The result holds either a match or
// an error, with the state of the last location tried in both cases.
GoRouter::Resolution GoRouter::resolve(const QString& location, std::any extra) const {
    Resolution r;
    QString loc = normalize(location);
    // The start counts as reached, so a redirect back to it is a loop: A to B to A stops with "A
    // => B => A".
    std::vector<QString> reached{loc};
    int redirects = 0;
    bool topDone = false;
    auto redirectTo = [&](const std::optional<QString>& target) -> int {
        // 0: stay, 1: redirected, -1: error
        if (!target) return 0;
        QString next = normalize(*target);
        // A redirect to the current location means stay; without this test the loop check below
        // would report it as an error.
        if (next == loc) return 0;
        if (std::find(reached.begin(), reached.end(), next) != reached.end()) {
            QStringList chain;
            for (const auto& l : reached) chain << l;
            chain << next;
            r.error = QStringLiteral("redirect loop detected ") + chain.join(QStringLiteral(" => "));
            return -1;
        }
        // Counting comes before the comparison: a limit of 5 lets five redirects through and stops
        // at the sixth.
        if (++redirects > config_.redirectLimit) {
            r.error = QStringLiteral("too many redirects ") + QString::number(redirects) + QStringLiteral(" (limit ") +
                      QString::number(config_.redirectLimit) + QStringLiteral(") at ") + next;
            return -1;
        }
        reached.push_back(next);
        loc = next;
        // The extra value belongs to the location first asked for and does not travel to the
        // redirect's target.
        extra.reset();
        return 1;
    };
    // Runs one redirect function on `rs` and follows its answer; one that throws is an error.
    auto runRedirect = [&](const RedirectFn& redirect, const RouterState& rs) -> int {
        std::optional<QString> target;
        try {
            target = redirect(rs);
        } catch (const std::exception& e) {
            r.error = QStringLiteral("redirect failed: ") + QString::fromUtf8(e.what());
            return -1;
        }
        return redirectTo(target);
    };

    for (;;) {
        Match m = match(loc);
        // The chain is empty when nothing matched, and size() - 1 would then wrap around.
        RouterState state = stateFor(loc, m, m.chain.empty() ? 0 : m.chain.size() - 1, extra);
        if (!topDone) {
            // The top-level redirect runs once per resolve() call, on the first location. It comes
            // before the check for a missing match, so it can still lead an unknown location
            // elsewhere.
            topDone = true;
            if (config_.redirect) {
                int outcome = runRedirect(config_.redirect, state);
                if (outcome < 0) {
                    r.state = state;
                    return r;
                }
                if (outcome > 0) continue;
            }
        }
        if (!m.ok()) {
            r.error = QStringLiteral("no routes for location: ") + loc;
            r.state = state;
            return r;
        }
        bool moved = false;
        // Route redirects run from the outermost route inwards, and the first one that moves ends
        // the pass. The new location is then matched from scratch and its own route redirects run.
        for (std::size_t i = 0; i < m.chain.size() && !moved; ++i) {
            const GoRoute* route = m.chain[i];
            if (!route->redirect) continue;
            int outcome = runRedirect(route->redirect, stateFor(loc, m, i, extra));
            if (outcome < 0) {
                r.state = state;
                return r;
            }
            moved = outcome > 0;
        }
        if (moved) continue;
        r.match = m;
        r.state = state;
        return r;
    }
}

// Finds the navigator for one route of the chain: its own key, else that of the nearest ancestor
// with one, else the matched branch's, else the root's.
const NavigatorKey* GoRouter::navigatorOf(const Match& m, std::size_t index) const {
    const GoRoute* route = m.chain[index];
    if (route->parentNavigatorKey) return route->parentNavigatorKey;
    // Without a key a route goes where its parent goes (a shell branch for routes in a shell).
    for (std::size_t i = index; i-- > 0;) {
        if (m.chain[i]->parentNavigatorKey) return m.chain[i]->parentNavigatorKey;
    }
    if (m.shell) return m.shell->branches[m.branch].navigatorKey;
    return config_.rootNavigatorKey;
}

// Creates the state on first use and sizes it to the shell's branches, so a branch index from a
// match can be used directly.
GoRouter::ShellState& GoRouter::shellState(const StatefulShellRoute* shell) {
    auto& s = shells_[shell];
    if (s.branches.size() != shell->branches.size()) s.branches.resize(shell->branches.size());
    return s;
}

QString GoRouter::branchInitialLocation(const StatefulShellRoute* shell, int index) const {
    const auto& b = shell->branches[index];
    if (!b.initialLocation.isEmpty()) return b.initialLocation;
    return b.routes.empty() ? QStringLiteral("/") : b.routes.front().path;
}

// The error page replaces the root stack, while the branch stacks stay as they are. refresh()
// later looks at the error set here and applies the location again.
void GoRouter::showError(const Resolution& r) {
    rootStack_.clear();
    RootEntry e;
    e.page.state = r.state;
    e.page.state.error = r.error;
    rootStack_.push_back(std::move(e));
}

// Replaces the root stack with one page per matched route that has a builder, parents beneath
// children.
void GoRouter::applyGo(const Resolution& r) {
    if (r.error) {
        showError(r);
        return;
    }
    const Match& m = r.match;
    rootStack_.clear();
    ShellState* shell = m.shell ? &shellState(m.shell) : nullptr;
    const NavigatorKey* branchKey = m.shell ? m.shell->branches[m.branch].navigatorKey : nullptr;
    // Just the target branch starts over; the others keep their pages for goBranch() to restore.
    if (shell) shell->branches[m.branch].stack.clear();
    bool shellPlaced = false;
    auto placeShell = [&] {
        if (shellPlaced) return;
        shellPlaced = true;
        RootEntry e;
        e.shell = m.shell;
        // currentPage() falls back to this state when the branch has no page of its own.
        e.page.state = r.state;
        rootStack_.push_back(std::move(e));
    };
    for (std::size_t i = 0; i < m.chain.size(); ++i) {
        const GoRoute* route = m.chain[i];
        if (!route->builder) continue;
        RoutePage page{route, stateFor(r.state.uri, m, i, r.state.extra)};
        // A parent page gets its own location without the query, the leaf keeps the full one: for
        // "/a/b?x=1" they are "/a" and "/a/b?x=1". refresh() and goBranch() resolve this value
        // again.
        if (i + 1 < m.chain.size()) page.state.uri = m.matchedLocations[i];
        page.state.path = m.matchedLocations[i];
        if (i + 1 == m.chain.size()) page.state.path = r.state.path;
        const NavigatorKey* nav = navigatorOf(m, i);
        if (shell && nav == branchKey) {
            placeShell();
            shell->branches[m.branch].stack.push_back(std::move(page));
        } else {
            // A page outside the branch covers the shell, so the shell's entry has to be on the
            // stack first.
            if (shell) placeShell();
            rootStack_.push_back(RootEntry{nullptr, std::move(page)});
        }
    }
    if (shell) {
        shell->current = m.branch;
        shell->branches[m.branch].visited = true;
        // The branch root is always beneath a full-screen child: keep at least the branch start.
        if (shell->branches[m.branch].stack.empty()) placeShell();
    }
    // Reached when the match lies outside a shell and no route in its chain has a builder.
    if (rootStack_.empty()) {
        Resolution err = r;
        err.error = QStringLiteral("no page for location: ") + r.state.uri;
        showError(err);
    }
}

// Adds a single page and leaves out the parents that applyGo() would place beneath it. An error,
// or an empty stack with nothing to push onto, is handled as a go.
void GoRouter::applyPush(const Resolution& r) {
    if (r.error || rootStack_.empty()) {
        applyGo(r);
        return;
    }
    const Match& m = r.match;
    // The pushed page comes from the innermost route with a builder. An error-free resolve() has a
    // matched chain, so this index starts in range.
    std::size_t leaf = m.chain.size() - 1;
    while (leaf > 0 && !m.chain[leaf]->builder) --leaf;
    RoutePage page{m.chain[leaf], r.state};
    const NavigatorKey* nav = navigatorOf(m, leaf);
    const bool inBranch = m.shell && nav == m.shell->branches[m.branch].navigatorKey;
    if (!inBranch) {
        rootStack_.push_back(RootEntry{nullptr, std::move(page)});
        return;
    }
    // A branch page can be stacked just while its shell is on top of the root stack.
    if (rootStack_.back().shell == m.shell) {
        auto& s = shellState(m.shell);
        s.current = m.branch;
        s.branches[m.branch].visited = true;
        s.branches[m.branch].stack.push_back(std::move(page));
        return;
    }
    // Another shell or a full-screen page is on top, so the stacks are rebuilt around the target's
    // shell.
    applyGo(r);
}

void GoRouter::go(const QString& location, std::any extra) {
    applyGo(resolve(location, std::move(extra)));
    emit changed();
}

void GoRouter::push(const QString& location, std::any extra) {
    applyPush(resolve(location, std::move(extra)));
    emit changed();
}

// With a shell on top, the current branch's stack decides alone: its first page cannot be popped,
// even if root entries lie beneath the shell.
bool GoRouter::canPop() const {
    if (rootStack_.empty()) return false;
    if (!rootStack_.back().shell) return rootStack_.size() > 1;
    auto it = shells_.find(rootStack_.back().shell);
    return it != shells_.end() && it->second.branches[it->second.current].stack.size() > 1;
}

bool GoRouter::pop() {
    if (!canPop()) return false;
    if (!rootStack_.back().shell) {
        rootStack_.pop_back();
    } else {
        // canPop() has found this entry, so the lookup does not create a new one.
        auto& s = shells_[rootStack_.back().shell];
        s.branches[s.current].stack.pop_back();
    }
    emit changed();
    return true;
}

// Resolves the shown location again, which reruns its redirects. When it still leads to the same
// place, the stacks stay and changed() is not emitted; otherwise applyGo() rebuilds them, and
// pages pushed beneath the top one are lost.
void GoRouter::refresh() {
    const RoutePage& current = currentPage();
    QString loc = current.state.uri;
    Resolution r = resolve(loc, current.state.extra);
    if (!r.error && normalize(r.state.uri) == normalize(loc) && !current.state.error) return; // stays
    // `current` refers into the stacks this call replaces, so it must not be read afterwards.
    applyGo(r);
    emit changed();
}

// Switches to a branch, back to its last page if it was visited and still has pages, or to its
// start when initialLocation is set or there is nothing to restore.
void GoRouter::goBranch(const StatefulShellRoute* shell, int index, bool initialLocation) {
    auto& s = shellState(shell);
    if (index < 0 || index >= int(s.branches.size())) return;
    auto& b = s.branches[index];
    const bool restore = !initialLocation && b.visited && !b.stack.empty();
    QString target = restore ? b.stack.back().state.uri : branchInitialLocation(shell, index);
    Resolution r = resolve(target, restore ? b.stack.back().state.extra : std::any());
    // The redirects have run again for the old top page. The kept stack is shown just if they lead
    // to the same location in the same branch; a redirect elsewhere is followed by applyGo().
    if (restore && !r.error && normalize(r.state.uri) == normalize(target) && r.match.shell == shell &&
        r.match.branch == index) {
        // The root entries alone are replaced; the branch's stack is untouched, so the pages
        // beneath its top one come back too.
        rootStack_.clear();
        RootEntry e;
        e.shell = shell;
        e.page.state = r.state;
        rootStack_.push_back(std::move(e));
        s.current = index;
    } else {
        applyGo(r);
    }
    emit changed();
}

// Drops the kept stacks of shells that are not on the root stack; a later visit to one starts
// afresh.
void GoRouter::forgetBranches() {
    for (auto it = shells_.begin(); it != shells_.end();) {
        bool shown = false;
        for (const RootEntry& e : rootStack_) shown = shown || e.shell == it->first;
        // erase() returns the next iterator, which keeps the loop valid after a removal.
        it = shown ? std::next(it) : shells_.erase(it);
    }
}

// The result refers into the live stacks, so it holds until the next navigation. With nothing
// shown it is a shared empty page.
const RoutePage& GoRouter::currentPage() const {
    static const RoutePage none;
    if (rootStack_.empty()) return none;
    const auto& top = rootStack_.back();
    if (!top.shell) return top.page;
    auto it = shells_.find(top.shell);
    if (it == shells_.end()) return top.page;
    const auto& stack = it->second.branches[it->second.current].stack;
    return stack.empty() ? top.page : stack.back();
}

QString GoRouter::location() const { return currentPage().state.uri; }

// Gives -1 while no state is kept for the shell, as before its first use or after forgetBranches()
// dropped it.
int GoRouter::currentBranch(const StatefulShellRoute* shell) const {
    auto it = shells_.find(shell);
    return it == shells_.end() ? -1 : it->second.current;
}

// An unknown shell or an index out of range gives a shared empty stack, so the returned reference
// stays valid.
const std::vector<RoutePage>& GoRouter::branchStack(const StatefulShellRoute* shell, int index) const {
    auto it = shells_.find(shell);
    if (it == shells_.end() || index < 0 || index >= int(it->second.branches.size())) return emptyStack();
    return it->second.branches[index].stack;
}

} // namespace kv
