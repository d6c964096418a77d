/*
 * Two window frames that put navigation around a router's branch content, one for coaches and one
 * for administrators. A tap on a rail or tab bar is turned into a branch or a path and handed to
 * the router, while Log Out starts an asynchronous task instead. Both frames build their wide and
 * narrow navigation up front and switch visibility on resize and show. The coach frame also runs a
 * list of refresh callbacks, shared by all its instances, when the connection returns. Branch and
 * location are read once, at construction.
 */
#include "app/pages/shells/app_shell.h"
#include "app/components/sign_out_question.h"
#include "app/config/route_paths.h"
#include "platform/base/log_categories.h"

#include "app/components/kv_mobile_tab.h"
#include "app/components/kv_sidebar.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/desktop_styling.h"
#include "app/design_system/kv_text.h"
#include "app/providers/account/account_access_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/coach_data_reload.h"
#include "app/providers/display_preferences.h"
#include "app/providers/feature_flags.h"
#include "app/providers/metric_selection.h"
#include "app/providers/players_provider.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/providers/sessions/session_list_providers.h"
#include "app/providers/sidebar_state.h"
#include "app/providers/sign_out.h"
#include "app/providers/teams/teams_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"
#include "platform/router/router.h"
#include "platform/system/connectivity_service.h"

#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {

// Asks, signs out, then shows the welcome page unless the shell has gone meanwhile.
QCoro::Task<void> signOutThenWelcome(QPointer<QWidget> shell, ProviderContainer* container, GoRouter* router);

// The list is a function-local static, so it exists from the first call on, even if that call
// comes during static initialisation elsewhere.
std::vector<AppShell::Refresh>& shellRefreshes() {
    static std::vector<AppShell::Refresh> list;
    return list;
}

// Glyphs and labels pair up by position, and the positions are branch indexes: 0 is Home, 4 is
// Profile. A change of order has to be made in both lists and in the branches.
const QStringList kShellTabGlyphs{QStringLiteral("◰"), QStringLiteral("▣"), QStringLiteral("⌬"), QStringLiteral("◉"),
                                  QStringLiteral("◐")};
const QStringList kShellTabLabels{QStringLiteral("Home"), QStringLiteral("Sessions"), QStringLiteral("Teams"),
                                  QStringLiteral("Players"), QStringLiteral("Profile")};

TextStyle shellBarlow(double size, int weight, double spacing = 0) {
    TextStyle s = KvTheme::sansStyle();
    s.family = QStringLiteral("Barlow");
    s.fontSize = size;
    s.fontWeight = weight;
    s.letterSpacing = spacing;
    return s;
}

SidebarItem shellItem(const char* label, char32_t icon) {
    return {QString::fromLatin1(label), KvIcon::material(icon), KvIcon::material(icon)};
}

} // namespace

// ---- PhoneTabBar ----------------------------------------------------------------------------

PhoneTabBar::PhoneTabBar(int currentTab, QStringList glyphs, QStringList labels, QWidget* parent)
    : KvTapWidget(parent), current_(currentTab), glyphs_(std::move(glyphs)), labels_(std::move(labels)) {
    setObjectName(QStringLiteral("PhoneTabBar"));
    setFocusPolicy(Qt::TabFocus);
    connect(this, &KvButtonBase::partTapped, this, &PhoneTabBar::tabRequested);
    setFixedHeight(sizeHint().height());
}

double PhoneTabBar::cappedScale() const { return cappedTextScaler(TextScaler{textScale()}, 1.3).factor; }

QSize PhoneTabBar::sizeHint() const { return QSize(360, int(56 * cappedScale())); }

QRect PhoneTabBar::tabRect(int index) const {
    const int n = std::max<int>(1, int(labels_.size()));
    // An empty bar counts as one tab to avoid a division by zero. Both edges use the same formula,
    // so neighbouring tabs share an edge and rounding leaves no gap: at width 360 with 7 tabs the
    // edges run 0, 51, 102, 154.
    const int x0 = width() * index / n;
    const int x1 = width() * (index + 1) / n;
    return QRect(x0, 0, x1 - x0, height());
}

void PhoneTabBar::paintBody(QPainter& p, const KvTokens& t) {
    p.fillRect(rect(), t.surface);
    p.fillRect(QRect(0, 0, width(), 1), t.line);
    const double scale = cappedScale();
    const TextStyle glyph = shellBarlow(18 * scale, 700);
    const TextStyle label = shellBarlow(10 * scale, 700, 0.8);
    for (int i = 0; i < labels_.size(); ++i) {
        const QRect r = tabRect(i);
        const bool selected = i == current_;
        const QColor color = selected ? t.accent : t.inkSubtle;
        if (selected) {
            const double bar = r.width() * 0.4;
            p.fillRect(QRectF(r.center().x() - bar / 2, 0, bar, 2), t.accent);
        }
        p.setPen(color);
        // At a height of 56 the glyph box spans 6 to 34 and the label box 32.8 to 55.2. value(i)
        // yields an empty string if there are fewer glyphs than labels.
        KvText::draw(p, QRectF(r.left(), r.top() + 6, r.width(), r.height() * 0.5), glyph, glyphs_.value(i),
                     {.alignment = Qt::AlignHCenter | Qt::AlignBottom});
        KvText::draw(p, QRectF(r.left(), r.top() + r.height() * 0.55 + 2, r.width(), r.height() * 0.4), label,
                     labels_.value(i).toUpper(), {.alignment = Qt::AlignHCenter | Qt::AlignTop, .ellipsis = true});
    }
}

int PhoneTabBar::partAt(const QPoint& pos) const {
    for (int i = 0; i < labels_.size(); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

void PhoneTabBar::keyPressEvent(QKeyEvent* e) {
    const int n = int(labels_.size());
    if (n && (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right)) {
        // Adding n - 1 is one step back without going negative, and the modulo wraps at both ends:
        // with 6 tabs, Left from 0 gives 5 and Right from 5 gives 0. The test of n keeps an empty
        // bar away from the modulo.
        const int next = (current_ + (e->key() == Qt::Key_Right ? 1 : n - 1)) % n;
        emit tabRequested(next);
        return;
    }
    KvTapWidget::keyPressEvent(e);
}

// ---- AppShell -------------------------------------------------------------------------------

QList<SidebarSection> AppShell::sidebarSections(bool loadManagementEnabled) {
    // The order is a contract: desktopSidebarIndex and onDesktopSidebarSelected count the items
    // across sections, so an item added or moved here means changing both.
    QList<SidebarSection> sections;
    sections << SidebarSection{QStringLiteral("Navigation"),
                               {shellItem("Home", 0xe871), shellItem("Sessions", 0xe614), shellItem("Teams", 0xf233),
                                shellItem("Players", 0xe7fb)}};
    if (loadManagementEnabled) sections << SidebarSection{QStringLiteral("Performance"), {shellItem("Load", 0xeaa2)}};
    sections << SidebarSection{QStringLiteral("Account"), {shellItem("Profile", 0xe853)}};
    return sections;
}

int AppShell::desktopSidebarIndex(int branch, const QString& path, bool loadManagementEnabled) {
    // The location is tested before the branch because Load has a path but no branch index of its
    // own. With load management on, it takes slot 4 and pushes Profile, branch 4, to slot 5; with
    // it off, branches and slots are the same.
    if (loadManagementEnabled && path.startsWith(paths::loadManagement())) return 4;
    if (branch == 4) return loadManagementEnabled ? 5 : 4;
    return branch;
}

int AppShell::branchToMobileIndex(int branch) { return branch >= 0 && branch <= 4 ? branch : 0; }

// followWidth is pure virtual here and needs the navigation widgets, so this constructor leaves it
// alone and the derived ones call it last.
BranchShell::BranchShell(NavigationShell& shell, QWidget* parent)
    : KvWidget(parent), router_(&shell.router()), route_(shell.shellRoute()), branch_(shell.currentIndex()) {}

void BranchShell::goBranch(int index) { router_->goBranch(route_, index, index == branch_); }

void BranchShell::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    followWidth();
}

void BranchShell::showEvent(QShowEvent* e) {
    KvWidget::showEvent(e);
    followWidth();
}

AppShell::AppShell(ProviderContainer& container, NavigationShell& shell, QWidget* parent)
    : AppShell(container, shell, ConnectivityService::instance(), parent) {}

// The base is constructed first, so router_ can already be used in the initialisers. The path is
// kept without its query: a normalised location of /a?b=1 is stored as /a.
AppShell::AppShell(ProviderContainer& container, NavigationShell& shell, ConnectivityService& connectivity, QWidget* parent)
    : BranchShell(shell, parent), container_(container), path_(GoRouter::normalize(router_->location()).section(QLatin1Char('?'), 0, 0)),
      content_(shell.branchContent()) {
    setObjectName(QStringLiteral("AppShell"));
    registerDataRefreshes();
    const bool load = container_.read(loadManagementEnabledProvider);
    const bool collapsed = container_.read(sidebarCollapsedProvider);
    // The sign-out task can outlast this widget, so it gets a guarded pointer to the shell, and
    // plain pointers to the container and router, which have to outlive the task.
    QPointer<AppShell> self(this);
    ProviderContainer* c = &container_;
    GoRouter* router = router_;
    auto* footer = new DesktopSidebarFooter(collapsed);
    connect(footer, &DesktopSidebarFooter::signOutRequested, this, [self, c, router] {
        spawn(signOutThenWelcome(QPointer<QWidget>(self.data()), c, router), "AppShell.signOut");
    });
    sidebar_ = new DesktopSidebar(container_, sidebarSections(load), desktopSidebarIndex(branch_, path_, load),
                                  new DesktopSidebarHeader(collapsed), footer);
    connect(sidebar_, &DesktopSidebar::itemSelected, this, &AppShell::onDesktopSidebarSelected);
    // Narrow windows: the sidebar's destinations in its order, then Log Out.
    QStringList glyphs = kShellTabGlyphs.mid(0, 4), labels = kShellTabLabels.mid(0, 4);
    // Load goes in before Profile so that a tab's index equals the sidebar's flat index and both
    // can share one handler. With load management on, Load is 4, Profile 5 and Log Out 6; with it
    // off, Profile is 4 and Log Out 5.
    if (load) {
        glyphs << QStringLiteral("\u25D4");
        labels << QStringLiteral("Load");
    }
    glyphs << kShellTabGlyphs[4] << QStringLiteral("\u21E5");
    labels << kShellTabLabels[4] << QStringLiteral("Log Out");
    const int signOutTab = int(labels.size()) - 1;
    tabs_ = new PhoneTabBar(desktopSidebarIndex(branch_, path_, load), glyphs, labels);
    connect(tabs_, &PhoneTabBar::tabRequested, this, [self, c, router, signOutTab](int tab) {
        if (!self) return;
        // Log Out has to be caught before the shared handler, which would pass its index to
        // goBranch as if it were a branch.
        if (tab == signOutTab) spawn(signOutThenWelcome(QPointer<QWidget>(self.data()), c, router), "AppShell.signOut");
        else self->onDesktopSidebarSelected(tab);
    });
    // The offline banner stands once, above the whole window (the root component's), so the
    // content goes in as it is.
    contentFrame_ = content_ ? content_ : new QWidget();
    connect(&connectivity, &ConnectivityService::onConnectivityChanged, this, &AppShell::onConnectivity);
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(sidebar_, 0, 0, 2, 1);
    grid->addWidget(contentFrame_, 0, 1);
    grid->addWidget(tabs_, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    followWidth();
}

AppShell::~AppShell() = default;

void AppShell::addReconnectRefresh(Refresh refresh) { shellRefreshes().push_back(std::move(refresh)); }

void AppShell::registerDataRefreshes() {
    // The flag covers the whole process because the refresh list outlives any one shell. Without
    // it every new shell would add the reloads again, and one reconnect would run them several
    // times.
    static bool registered = false;
    if (registered) return;
    registered = true;
    addReconnectRefresh(&reloadCoachData);
    // Joining an account changes which teams, sessions and players the coach reaches.
    addAccessDependent(&reloadCoachReach);
}

bool AppShell::usesDesktopLayout() const { return ResponsiveHelper::getScreenType(this) == ScreenType::desktop; }

void AppShell::followWidth() {
    const bool desktop = usesDesktopLayout();
    sidebar_->setVisible(desktop);
    tabs_->setVisible(!desktop);
}

void AppShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), KvTheme::of(this).colorScheme.surface);
    if (sidebar_->isVisible()) {
        p.fillRect(QRect(contentFrame_->x(), 0, 1, height()), KvLook::of(this).sidebarLine);
    }
}


// The inverse of desktopSidebarIndex: slots 0 to 3 are branches as they stand, and the last slot,
// 5 or 4, goes back to branch 4. Load is reached by its path.
void AppShell::onDesktopSidebarSelected(int index) {
    const bool load = container_.read(loadManagementEnabledProvider);
    if (load && index == 4) {
        router_->go(paths::loadManagement());
        return;
    }
    const int last = load ? 5 : 4;
    goBranch(index == last ? 4 : index);
}

void AppShell::onConnectivity(bool online) {
    // The change from offline to online is what refreshes. A first report of online finds
    // wasOffline_ false and does nothing, as does a repeated one; a report of offline just sets
    // the flag for the next call.
    if (online && wasOffline_) {
        qCDebug(kvApp).noquote() << QStringLiteral("Reconnected — refreshing data providers");
        for (const auto& refresh : shellRefreshes()) refresh(container_);
    }
    wasOffline_ = !online;
}

namespace {

QCoro::Task<void> signOutThenWelcome(QPointer<QWidget> shell, ProviderContainer* container, GoRouter* router) {
    // The profile's sign-out asks first; so does the rail's.
    const bool confirmed = co_await askSignOut(shell.data());
    // The shell may have been destroyed while the question was open, and then nobody is signed
    // out, whatever the answer.
    if (!confirmed || !shell) co_return;
    co_await signOut(*container);
    // Tested again because the shell can also go during the sign-out; the route is then left as it
    // is.
    if (shell) router->go(paths::welcome());
}

} // namespace

// ---- AdminShell -----------------------------------------------------------------------------

AdminShell::AdminShell(NavigationShell& shell, SignOutFlow signOut, QWidget* parent)
    : BranchShell(shell, parent) {
    setObjectName(QStringLiteral("AdminShell"));
    const QList<KvNavItem> entries = kvAdminNavItems();
    // A branch without an entry selects the first one, so the list must not be empty.
    const KvNavId selected = branch_ >= 0 && branch_ < entries.size() ? entries[branch_].id : entries.front().id;
    QPointer<AdminShell> self(this);
    // Both connections below store a copy of this handler, so it holds the entries and the flow by
    // value.
    auto onTap = [self, entries, signOut = std::move(signOut)](const KvNavItem& tapped) {
        if (!self) return;
        // Handled before the search because Log Out is added to the navigation separately from
        // entries. With an empty flow the tap does nothing.
        if (tapped.id == KvNavId::signOut) {
            if (signOut) spawn(signOut(self.data()), "AdminShell.signOut");
            return;
        }
        // An entry's position is its branch index, so kvAdminNavItems has to keep the order of the
        // router's branches.
        for (int i = 0; i < entries.size(); ++i)
            if (entries[i].id == tapped.id) {
                self->goBranch(i);
                return;
            }
    };
    // Log Out below the destinations; narrow windows list every destination too.
    auto* rail = new KvSidebar(selected, entries, {kvSignOutNavItem()}, 0, QStringLiteral("KV"));
    auto* tabs = new KvMobileTab(selected, entries + QList<KvNavItem>{kvSignOutNavItem()});
    connect(rail, &KvSidebar::selected, this, onTap);
    connect(tabs, &KvMobileTab::selected, this, onTap);
    rail_ = rail;
    tabs_ = tabs;
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(0);
    grid->addWidget(rail_, 0, 0, 2, 1);
    grid->addWidget(shell.branchContent() ? shell.branchContent() : new QWidget(), 0, 1);
    grid->addWidget(tabs_, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(0, 1);
    followWidth();
}

bool AdminShell::usesRail() const { return ResponsiveHelper::getScreenType(this) != ScreenType::mobile; }

void AdminShell::followWidth() {
    rail_->setVisible(usesRail());
    tabs_->setVisible(!usesRail());
}

void AdminShell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), tokens().background);
}

} // namespace kv
