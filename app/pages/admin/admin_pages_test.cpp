// The administration dashboard, settings and profile pages, against the local backend with the
// demo data, signed in as the demo administrator.
#include "app/pages/admin/admin_home_screen.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/pages/admin/admin_page_test_support.h"
#include "app/pages/admin/admin_settings_pages.h"

#include "app/components/components_test_window.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_button.h"
#include "app/components/kv_label.h"
#include "app/components/kv_metric_grid.h"
#include "app/components/kv_metric_tile.h"
#include "app/design_system/recording_navigator.h"
#include "app/providers/admin/platform_stats_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/sign_out.h"
#include "app/services/service_test_support.h"
#include "app/utils/legal_pages.h"
#include "devserver/demo_data.h"
#include "devserver/demo_users.h"

#include <QLineSeries>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

namespace kv {
namespace {

using test::waitUntil;

// Fixture with a seeded backend, an administrator signed in on both sides (a token for the
// backend, user and auth state for the app) and a navigator that records where pages lead instead
// of going there. Tests open a page with open() or openDashboard() and then look at its widgets.
class AdminPagesTest : public test::ServiceBackendTest {
protected:
    bool seedsTwoCoaches() const override { return false; }
    void SetUp() override {
        ServiceBackendTest::SetUp();
        // A failed assertion ends SetUp here, and the test body is then skipped, so no test runs
        // against a half-filled backend.
        ASSERT_TRUE(devserver::seedDemoData(*server));
        devserver::ensureDemoUsers(*server, dir.path());
        // The roles in the token are what the backend judges the reads by, so it has to be in
        // place before a page is opened. The user published below only tells the app who is signed
        // in.
        auth->token = QString::fromStdString(tokenFor(devserver::demoAdminId, {"platform_admin", "user"}));
        container = std::make_unique<ProviderContainer>();
        UserModel admin;
        admin.id = QString::fromLatin1(devserver::demoAdminId);
        admin.name = QStringLiteral("Dana");
        admin.surname = QStringLiteral("Admin");
        admin.email = QStringLiteral("admin@korvane.local");
        container->notifier(userStateProvider).set(admin);
        container->notifier(authStateProvider).set(AuthState::loggedIn);
    }
    // The order matters: the page holds a reference to the container and subscriptions on it, so
    // the window goes first, then the container, and the backend last.
    void TearDown() override {
        window.reset();
        container.reset();
        ServiceBackendTest::TearDown();
    }
    // Opening a second page in one test replaces the window, which takes the earlier page with it;
    // pointers to that page must not be used afterwards.
    template <typename Page>
    Page* open(int w = 1400, int h = 900) {
        return test::openAdminPage<Page>(*container, navigator, window, w, h);
    }
    AdminHomeScreen* openDashboard(int w = 1400, int h = 900) {
        AdminHomeScreen* page = open<AdminHomeScreen>(w, h);
        // Each of the four widgets belongs to another section and appears once that section's read
        // has been answered, so together they mean that the whole page is loaded. The check is an
        // EXPECT because ASSERT cannot be used in a function that returns a value; on a timeout
        // the page is still returned.
        EXPECT_TRUE(waitUntil([page] { return page->findChild<KvMetricGrid*>() && page->findChild<QListView*>() &&
                                              page->findChild<KvChip*>(QStringLiteral("healthChip")) &&
                                              page->findChild<UsageTrendsChart*>(); }, 15000));
        QTest::qWait(250); // the chart's 150 ms animation
        test::settle(5);
        return page;
    }
    // One string per tile with its label texts joined by "|", for example "TOTAL PLAYERS|16". A
    // tile with a third label has a third part, so an exact match also proves that there is none.
    static QStringList tileTexts(QWidget* page) {
        QStringList out;
        for (auto* tile : page->findChildren<KvMetricTile*>()) {
            QStringList texts;
            for (auto* l : tile->findChildren<KvLabel*>()) texts << l->text();
            out << texts.join(QLatin1Char('|'));
        }
        return out;
    }

    QTemporaryDir dir;
    std::unique_ptr<ProviderContainer> container;
    std::unique_ptr<test::PageWindow> window;
    test::RecordingNavigator navigator;
};

TEST_F(AdminPagesTest, TheDashboardShowsTheDemoPlatform) {
    AdminHomeScreen* page = openDashboard();
    const QStringList tiles = tileTexts(page);
    ASSERT_EQ(tiles.size(), 8);
    // Only the start is compared: title, figure and the plus sign of the third label. The number
    // behind the plus is left open.
    EXPECT_TRUE(tiles[0].startsWith("TOTAL COACHES|2|+")) << tiles[0].toStdString();
    EXPECT_TRUE(tiles[1].startsWith("TOTAL TEAMS|2|+"));
    EXPECT_EQ(tiles[2], "TOTAL PLAYERS|16");
    EXPECT_TRUE(tiles[3].startsWith("TOTAL SESSIONS|41|")) << tiles[3].toStdString();
    EXPECT_EQ(tiles[4], "ACTIVE PODS|10"); // of the 14 pods, the ones in service
    EXPECT_TRUE(tiles[5].endsWith("|coaches online"));
    EXPECT_EQ(page->findChild<KvMetricGrid*>()->rowCount(), 2); // four a row
    auto* feed = page->findChild<QListView*>();
    EXPECT_EQ(feed->model()->rowCount(), 10); // the first ten of 20
    EXPECT_EQ(page->findChild<KvChip*>(QStringLiteral("healthChip"))->shownLabel(), "HEALTHY");
    EXPECT_TRUE(page->findChild<KvLabel*>(QStringLiteral("healthMessage"))->text().startsWith("Responded in "));
    auto* chart = page->findChild<UsageTrendsChart*>();
    EXPECT_GT(chart->sessionsSeries()->count(), 0);
    // Both lines are drawn over the same days, so they must have equally many points.
    EXPECT_EQ(chart->sessionsSeries()->count(), chart->coachesSeries()->count());
    EXPECT_FALSE(chart->bottomLabels().isEmpty());

    // Each quick action replaces the location with its page.
    const auto buttons = page->quickActions()->findChildren<KvButtonBase*>(QStringLiteral("quickAction"));
    ASSERT_EQ(buttons.size(), 9);
    // All nine can be pressed in a row because the navigator only records: the dashboard stays
    // open, and `went` collects the routes in the order of the buttons.
    for (auto* b : buttons) b->activate();
    QStringList routes;
    for (const auto& [label, route] : AdminHomeScreen::quickActionRoutes()) routes << route;
    EXPECT_EQ(navigator.went, routes);
    EXPECT_TRUE(navigator.pushed.isEmpty());
    EXPECT_EQ(routes.front(), "/admin/users");
    EXPECT_EQ(routes.back(), "/admin/settings");

    window->snapshots(QStringLiteral("admin_home_1400x900"));
    // 1024 is the narrowest width tested that still fits four tiles a row. The next test starts
    // one pixel below it, at 1023, and expects three rows.
    window->window->resize(1024, 768);
    test::settle(5);
    EXPECT_EQ(page->findChild<KvMetricGrid*>()->rowCount(), 2);
    window->snapshots(QStringLiteral("admin_home_1024x768"));
}

TEST_F(AdminPagesTest, TheDashboardNarrowStacksTheSections) {
    struct Case {
        int width;
        int rows; // of the eight tiles
        bool list;
    };
    // Eight tiles fill three rows when three stand side by side (3 + 3 + 2) and four rows when two
    // do. Only at 599 do the quick actions become menu rows; at 1023 the search for KvTileButton
    // must find none.
    for (const Case& k : {Case{1023, 3, false}, Case{599, 4, true}}) {
        SCOPED_TRACE(k.width);
        AdminHomeScreen* page = openDashboard(k.width, 900);
        EXPECT_EQ(page->findChild<KvMetricGrid*>()->rowCount(), k.rows);
        const auto rows = page->quickActions()->findChildren<KvTileButton*>();
        EXPECT_EQ(rows.size(), k.list ? 9 : 0);
        for (auto* r : rows) {
            // The minimum height set by adminMenuRow() has to survive the layout of the narrow
            // page.
            EXPECT_GE(r->height(), 48);
        }
        window->snapshots(QStringLiteral("admin_home_%1x900").arg(k.width));
    }
}

// Stands in for the statistics read and fails the way a refused query does. The exception is kept
// in the task and surfaces when it is awaited.
QCoro::Task<std::optional<PlatformStats>> refusedStats(Ref) {
    GraphQLError error;
    error.message = QStringLiteral("field 'user_aggregate' not found");
    throw OperationException({error});
    // Never reached, but the co_return is what makes this function a coroutine; without it the
    // exception would leave the call itself.
    co_return std::nullopt;
}

// A failing read shows only in its own section.
TEST_F(AdminPagesTest, AFailureStaysInItsSection) {
    // Replaced before the page is opened, so that its very first read already fails.
    container->overrideWith(platformStatsProvider, FutureProvider<std::optional<PlatformStats>>(&refusedStats));
    AdminHomeScreen* page = open<AdminHomeScreen>();
    ASSERT_TRUE(waitUntil([page] { return page->findChild<QListView*>() && page->findChild<UsageTrendsChart*>() &&
                                          page->findChild<KvChip*>(QStringLiteral("healthChip")); }, 15000));
    ASSERT_TRUE(waitUntil([page] { return page->statsBody()->findChild<KvLabel*>(QStringLiteral("adminErrorText")); }));
    // The backend's own words are not shown.
    EXPECT_EQ(page->statsBody()->findChild<KvLabel*>(QStringLiteral("adminErrorText"))->text(), kDefaultErrorSentence);
    // Counted over the whole page: one error body means that the other sections show none.
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("adminErrorBody")).size(), 1);
    EXPECT_EQ(page->findChild<KvChip*>(QStringLiteral("healthChip"))->shownLabel(), "HEALTHY");
}

// REFRESH keeps every figure until its reply, then each section shows its own outcome.
TEST_F(AdminPagesTest, RefreshKeepsTheFiguresUntilTheReplies) {
    AdminHomeScreen* page = openDashboard();
    // The pointer is kept to tell the same grid from an equal one built anew.
    QWidget* grid = page->findChild<KvMetricGrid*>();
    auth->token = QString::fromStdString(tokenFor(devserver::demoCoachId)); // the next reads are refused
    page->refreshButton()->activate();
    // No event loop turn lies between the press and this check, so the replies cannot have arrived
    // yet.
    EXPECT_EQ(page->findChild<KvMetricGrid*>(), grid); // still shown while the reads run
    EXPECT_EQ(page->findChildren<QWidget*>(QStringLiteral("adminLoadingBody")).size(), 0);
    // Three and not four: the figures, the feed and the chart turn into error bodies, while the
    // health section reports its failure through its chip, checked below.
    ASSERT_TRUE(waitUntil([page] { return page->findChildren<QWidget*>(QStringLiteral("adminErrorBody")).size() == 3; }, 15000));
    // A replaced body is hidden and deleted later, so the event loop has to turn before the old
    // grid can no longer be found.
    test::settle(3);
    EXPECT_EQ(page->findChild<KvChip*>(QStringLiteral("healthChip"))->shownLabel(), "DOWN");
    EXPECT_EQ(page->findChild<KvMetricGrid*>(), nullptr);
    for (auto* e : page->findChildren<KvLabel*>(QStringLiteral("adminErrorText"))) EXPECT_FALSE(e->text().isEmpty());
}

// The backend is stopped before the page exists, so even the first health read has no one to
// answer it. The section must still settle on a chip, not stay loading.
TEST_F(AdminPagesTest, HealthDownWithTheBackendStopped) {
    server->stop();
    AdminHomeScreen* page = open<AdminHomeScreen>();
    ASSERT_TRUE(waitUntil([page] { return page->findChild<KvChip*>(QStringLiteral("healthChip")); }, 15000));
    auto* chip = page->findChild<KvChip*>(QStringLiteral("healthChip"));
    EXPECT_EQ(chip->shownLabel(), "DOWN");
    // Compared with a fresh red chip and not with a fixed colour, so the check holds whatever
    // shade the theme gives to red.
    EXPECT_EQ(chip->textColor(), KvChip(QStringLiteral("x"), KvChipTone::red).textColor());
    // The backend runs again before the fixture is torn down.
    server->start();
}

// The first row with exactly this title, or null when there is none.
KvTileButton* rowTitled(const QList<KvTileButton*>& rows, const QString& title) {
    for (auto* r : rows)
        if (r->title() == title) return r;
    return nullptr;
}

// In each case just one of `went` and `pushed` is set. The null one is checked too: that list must
// stay empty, so an entry that both replaces and pushes would fail.
TEST_F(AdminPagesTest, SettingsEntriesGoOrPush) {
    SettingScreen* page = open<SettingScreen>();
    struct Case {
        const char* title;
        const char* went;
        const char* pushed;
    };
    const Case cases[] = {
        {"Profile", "/admin/profile", nullptr},
        {"Change password", nullptr, "/profile/password-reset"},
        {"Feature flags & system settings", nullptr, "/admin/settings/platform"},
        {"Audit & security", nullptr, "/admin/settings/audit"},
        {"Peer benchmarks", nullptr, "/admin/settings/benchmarks"},
        {"Notifications", nullptr, "/profile/notifications"},
        {"About", nullptr, "/profile/about"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.title);
        // The navigator keeps its records between clicks, so they are emptied for each case.
        navigator.went.clear();
        navigator.pushed.clear();
        KvTileButton* row = rowTitled(page->rows(), QString::fromUtf8(k.title));
        ASSERT_TRUE(row);
        QTest::mouseClick(row, Qt::LeftButton);
        EXPECT_EQ(navigator.went, k.went ? QStringList{k.went} : QStringList{});
        EXPECT_EQ(navigator.pushed, k.pushed ? QStringList{k.pushed} : QStringList{});
    }
    // The legal entries open the site's pages; only sign-out is destructive.
    QStringList destructive;
    for (auto* r : page->rows())
        if (isDestructiveMenuRow(r)) destructive << r->title();
    EXPECT_EQ(destructive, QStringList{"Sign out"});
    const auto sections = SettingScreen::sections();
    // Picked by position: the second and third entries of the fourth section. Reordering the
    // settings means changing these indexes.
    EXPECT_EQ(sections[3].second[1].target, legal_pages::privacyAddress());
    EXPECT_EQ(sections[3].second[2].target, legal_pages::termsAddress());
    window->window->resize(1400, 900);
    window->snapshots(QStringLiteral("admin_settings_1400x900"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("admin_settings_1024x768"));
}

// Searches all widgets of the application, so it does not matter where the dialog is parented.
// Visibility counts because a closed dialog may exist a little longer. The cast relies on the
// object name, which adminSignOutFlow() gives to its confirmation dialog.
KvDialog* shownSignOutDialog() {
    for (QWidget* w : QApplication::allWidgets())
        if (w->objectName() == QLatin1String("adminSignOutDialog") && w->isVisible()) return static_cast<KvDialog*>(w);
    return nullptr;
}

// Dismissing the dialog keeps the session; confirming signs out and goes to the welcome page.
TEST_F(AdminPagesTest, SignOutIsConfirmedFirst) {
    SettingScreen* page = open<SettingScreen>();
    KvTileButton* signOutRow = rowTitled(page->rows(), QStringLiteral("Sign out"));
    ASSERT_TRUE(signOutRow);
    // Both ways out of the dialog are tried on the same page, which also shows that the row can
    // open it again after a dismissal.
    for (bool viaClose : {true, false}) {
        SCOPED_TRACE(viaClose ? "closed" : "cancelled");
        signOutRow->activate();
        ASSERT_TRUE(waitUntil([] { return shownSignOutDialog() != nullptr; }));
        KvDialog* dialog = shownSignOutDialog();
        EXPECT_EQ(dialog->shownTitle(), "SIGN OUT");
        QTest::mouseClick(viaClose ? static_cast<QWidget*>(dialog->closeButton()) : dialog->secondaryButton(), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([] { return shownSignOutDialog() == nullptr; }));
        // The flow resumes after the dialog has closed. Without these turns of the event loop the
        // checks below could pass before a wrongly started sign-out had any effect.
        test::settle(5);
        EXPECT_TRUE(container->read(userStateProvider).has_value());
        EXPECT_EQ(container->read(authStateProvider), AuthState::loggedIn);
        EXPECT_TRUE(navigator.went.isEmpty());
    }
    signOutRow->activate();
    ASSERT_TRUE(waitUntil([] { return shownSignOutDialog() != nullptr; }));
    QTest::mouseClick(shownSignOutDialog()->primaryButton(), Qt::LeftButton);
    // Navigation is the last step of the flow, so once it is recorded the sign-out is over and the
    // user can be checked without another wait.
    ASSERT_TRUE(waitUntil([this] { return !navigator.went.isEmpty(); }));
    EXPECT_EQ(navigator.went, QStringList{"/welcome"});
    EXPECT_FALSE(container->read(userStateProvider).has_value());
}

// The title joins the parts of the name that are there. A missing part and an empty one must give
// the same result, with no stray space: none or "" with "Admin" is "Admin". Without either part
// the title falls back to "Profile".
TEST_F(AdminPagesTest, TheProfileTitleAndRows) {
    struct Case {
        std::optional<QString> name, surname;
        const char* title;
    };
    const Case cases[] = {
        {QStringLiteral("Dana"), QStringLiteral("Admin"), "Dana Admin"},
        {std::nullopt, QStringLiteral("Admin"), "Admin"},
        {QString(), QStringLiteral("Admin"), "Admin"},
        {QStringLiteral("Dana"), QString(), "Dana"},
        {QString(), QString(), "Profile"},
    };
    AdminProfilePage* page = open<AdminProfilePage>();
    // The same open page is used for all cases, and the title is read straight after the user is
    // set, so it has to follow the change without a turn of the event loop.
    for (const Case& k : cases) {
        UserModel u = *container->read(userStateProvider);
        u.name = k.name;
        u.surname = k.surname;
        container->notifier(userStateProvider).set(u);
        EXPECT_EQ(page->title(), k.title);
    }
    // No user at all gives the same title as a user without a name.
    container->notifier(userStateProvider).clear();
    EXPECT_EQ(page->title(), "Profile");
    UserModel u;
    u.id = QString::fromLatin1(devserver::demoAdminId);
    u.name = QStringLiteral("Dana");
    u.surname = QStringLiteral("Admin");
    u.email = QStringLiteral("admin@korvane.local");
    // The version is the installed one the sign-in page shows too, not a text of its own.
    const QString before = QCoreApplication::applicationVersion();
    // The version belongs to the whole process, so the test value is in place only while the user
    // is published and the page updates, and is put back right after. The label checked below must
    // have taken its text during that time.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0+53"));
    container->notifier(userStateProvider).set(u);
    test::settle(3);
    QCoreApplication::setApplicationVersion(before);
    rowTitled(page->rows(), QStringLiteral("Change password"))->activate();
    rowTitled(page->rows(), QStringLiteral("About"))->activate();
    EXPECT_EQ(navigator.pushed, (QStringList{"/profile/password-reset", "/profile/about"}));
    EXPECT_TRUE(isDestructiveMenuRow(rowTitled(page->rows(), QStringLiteral("Sign out"))));
    EXPECT_EQ(page->findChild<KvLabel*>(QStringLiteral("adminVersionLine"))->text(), "Version 1.0.0+53");
    window->snapshots(QStringLiteral("admin_profile_1400x900"));
    window->window->resize(1024, 768);
    test::settle(3);
    window->snapshots(QStringLiteral("admin_profile_1024x768"));
}

} // namespace
} // namespace kv
