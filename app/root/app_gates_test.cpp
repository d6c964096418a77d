/*
 * Mounts the Windows update gate and the maintenance gate around a plain label and checks which
 * one is shown, what it says, and how installs and re-checks run. Most gate tests take the update
 * check and the maintenance answer from function-local statics, which provider overrides read when
 * they run; GateScope fills these, builds the gates and lets them settle. The other tests put a
 * local HTTP server or the development server behind the real providers. The statics, download
 * folder, exit handler, launcher and installed version are process-wide, so they must be set
 * before whatever reads them starts.
 */
#include "app/root/app_gates.h"
#include "app/flavors.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_button_base.h"
#include "app/components/kv_label.h"
#include "app/graphql/client.h"
#include "app/providers/admin/system_settings_provider.h"
#include "app/providers/auth_providers.h"
#include "app/providers/feature_flags.h"
#include "app/providers/maintenance_provider.h"
#include "app/providers/windows_update_provider.h"
#include "app/services/system_settings_service.h"
#include "app/services/windows_update/windows_update_service.h"
#include "devserver/devserver.h"
#include "platform/system/url_launcher.h"
#include "platform/testing/run_task.h"
#include "platform/testing/test_output.h"

#include <QCryptographicHash>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace kv {
namespace {

// The override below is a plain function pointer and cannot capture a test's value, so it reads
// this static. Writing through the reference changes only what the next run of gatesCheck returns;
// a result the provider already holds stays until it is invalidated.
std::optional<WindowsUpdateCheck>& gatesCheckSlot() {
    static std::optional<WindowsUpdateCheck> check;
    return check;
}
// One value for the whole process: building another GateScope overwrites what an older scope would
// get on a re-check.
bool& gatesMaintenanceSlot() {
    static bool on = false;
    return on;
}
QCoro::Task<std::optional<WindowsUpdateCheck>> gatesCheck(Ref) { co_return gatesCheckSlot(); }
QCoro::Task<bool> gatesMaintenance(Ref) { co_return gatesMaintenanceSlot(); }

// Builds a check result without fetching a manifest. An empty url selects the loopback address.
// The sha256 has the length of a SHA-256 digest in hex (32 bytes, two characters each); the test
// that downloads a served package overwrites it with that package's own hash.
WindowsUpdateCheck gatesCheckOf(WindowsUpdateStatus status, const QString& version = "1.0.1", const QString& url = {}) {
    WindowsUpdateManifest m;
    m.version = version;
    m.build = 54;
    m.url = url.isEmpty() ? QStringLiteral("http://127.0.0.1:1/pkg.deb") : url;
    m.sha256 = QString(64, QLatin1Char('a'));
    return {m, status};
}

// The id follows the role, so going from role 2 to role 4 also changes the user, from "u2" to
// "u4".
UserModel gatesUser(int role) {
    UserModel u;
    u.id = QStringLiteral("u%1").arg(role);
    u.role_id = role;
    return u;
}

// Searches the whole subtree, and root must not be null. A missing label gives an empty string, so
// comparing with a non-empty text also proves that the label exists.
QString gatesText(QWidget* root, const char* name) {
    auto* label = root->findChild<KvLabel*>(name);
    return label ? label->text() : QString();
}

// The two gates around a plain page, with the check and the maintenance state given.
struct GateScope {
    // The slots, the overrides and the user are in place before the gates are built, so the first
    // read made by a gate already gets the test's values.
    GateScope(std::optional<WindowsUpdateCheck> check, bool maintenance, int role, QString manifestUrl = {}) {
        gatesCheckSlot() = std::move(check);
        gatesMaintenanceSlot() = maintenance;
        container.overrideWith(windowsUpdateCheckProvider,
                               FutureProvider<std::optional<WindowsUpdateCheck>>(&gatesCheck, Lifetime::keepAlive));
        container.overrideWith(underMaintenanceProvider, FutureProvider<bool>(&gatesMaintenance));
        // Tests that press an install button pass a manifest address. The status still comes from
        // the slot, not from that address.
        container.overrideWith(windowsUpdateServiceProvider,
                               Provider<std::shared_ptr<WindowsUpdateService>>(
                                   [manifestUrl](Ref&) { return std::make_shared<WindowsUpdateService>(manifestUrl); },
                                   Lifetime::keepAlive));
        // Role 0 leaves userStateProvider at its initial value, which stands for nobody signed in.
        if (role) container.notifier(userStateProvider).set(gatesUser(role));
        // The label goes into the maintenance gate and that into the update gate. Only the
        // outermost one is held by a unique_ptr; the scope never deletes the other two itself.
        page = new QLabel(QStringLiteral("page"));
        maintenanceGate = new MaintenanceGate(container, page);
        gate = std::make_unique<WindowsUpdateGate>(container, maintenanceGate);
        gate->resize(1024, 768);
        gate->show();
        settle();
    }
    // The predicate is never true, so the wait runs to its limit. Running out is the purpose here,
    // which is why the result is ignored.
    void settle() { test::waitUntil([] { return false; }, 30); }
    // "required", "banner+maintenance", "page" …
    QString shown() const {
        // Parts are added in a fixed order, so a banner above the page reads "banner+page" and
        // never the other way round. isVisible() is false for a widget with a hidden ancestor, so
        // covered layers drop out.
        QStringList parts;
        if (gate->requiredScreen() && gate->requiredScreen()->isVisible()) parts << "required";
        if (gate->banner() && gate->banner()->isVisible()) parts << "banner";
        // Both conditions are needed: under a required update the maintenance gate may still be in
        // its maintenance state while hidden, and the expected text is then "required" alone.
        if (maintenanceGate->isVisible() && maintenanceGate->showsMaintenance()) parts << "maintenance";
        if (page->isVisible()) parts << "page";
        return parts.join('+');
    }
    // Declared first and therefore destroyed last: the container outlives the gate that was built
    // on it.
    ProviderContainer container;
    QLabel* page;
    MaintenanceGate* maintenanceGate;
    std::unique_ptr<WindowsUpdateGate> gate;
};

TEST(AppGates, OrderForEachUpdateAndMaintenanceCombination) {
    struct Row {
        std::optional<WindowsUpdateStatus> status;
        bool maintenance;
        int role; // 0: nobody signed in
        const char* shown;
    };
    // The rows fix the precedence. A required update hides everything else, even for role 4, which
    // maintenance lets through. An available update only adds a banner above whatever the
    // maintenance gate shows, and an up-to-date result behaves like having no check at all.
    const Row rows[] = {
        {std::nullopt, false, 2, "page"},
        {std::nullopt, true, 2, "maintenance"},
        {std::nullopt, true, 4, "page"},
        {WindowsUpdateStatus::upToDate, true, 2, "maintenance"},
        {WindowsUpdateStatus::available, false, 2, "banner+page"},
        {WindowsUpdateStatus::available, true, 2, "banner+maintenance"},
        {WindowsUpdateStatus::available, true, 4, "banner+page"},
        {WindowsUpdateStatus::required, false, 2, "required"},
        {WindowsUpdateStatus::required, true, 2, "required"},
        {WindowsUpdateStatus::required, true, 4, "required"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        std::optional<WindowsUpdateCheck> check;
        if (row.status) check = gatesCheckOf(*row.status);
        // Built inside the loop, so the gates of one row are gone before the next row overwrites
        // the shared slots.
        GateScope scope(check, row.maintenance, row.role);
        EXPECT_EQ(scope.shown(), QString(row.shown));
    }
}

TEST(AppGates, TextsOfTheScreensAndTheBanner) {
    // Three scopes live side by side in this test and share the slots. Each settles in its
    // constructor before the next one writes, and only the last, banner, is checked again later.
    GateScope maintenance(std::nullopt, true, 2);
    EXPECT_EQ(gatesText(maintenance.gate.get(), "gateText"),
              "We are making some changes and will be back shortly. Any sessions already on your device are safe.");
    EXPECT_NE(maintenance.gate->findChild<QWidget*>("MaintenanceScreen"), nullptr);
    QStringList offered;
    for (auto* button : maintenance.gate->findChildren<KvButton*>()) offered << button->label();
    // Comparing the whole list pins the order as well and fails if a third button turns up.
    EXPECT_EQ(offered, QStringList({"Try again", "Sign out"}));
    test::saveSnapshot(maintenance.gate.get(), "gate_maintenance_dark_1024x768");

    GateScope required(gatesCheckOf(WindowsUpdateStatus::required, "2.0.0"), false, 2);
    // The search starts at requiredScreen() because the maintenance screen has a label named
    // "gateText" too.
    EXPECT_EQ(gatesText(required.gate->requiredScreen(), "gateText"),
              "Update to 2.0.0 to keep using it. Your sessions and settings stay as they are.");
    auto* now = required.gate->findChild<KvButton*>("updateNow");
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now->label(), "Update now");
    test::saveSnapshot(required.gate.get(), "gate_update_required_dark_1024x768");

    GateScope banner(gatesCheckOf(WindowsUpdateStatus::available), false, 2);
    EXPECT_EQ(gatesText(banner.gate->banner(), "bannerText"), "Korvane 1.0.1 is available.");
    auto* later = banner.gate->findChild<KvButton*>("later");
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(later->shownLabel(), "LATER");
    test::saveSnapshot(banner.gate.get(), "gate_update_banner_dark_1024x768");
    QTest::mouseClick(later, Qt::LeftButton);
    banner.settle();
    EXPECT_TRUE(banner.gate->isDismissed());
    EXPECT_EQ(banner.shown(), "page");
    // A later re-check with a newer version: still no banner; a required one still blocks.
    gatesCheckSlot() = gatesCheckOf(WindowsUpdateStatus::available, "1.0.2");
    // The slot is read only when the provider runs, so each new check has to be followed by
    // invalidate().
    banner.container.invalidate(windowsUpdateCheckProvider);
    banner.settle();
    EXPECT_EQ(banner.shown(), "page");
    gatesCheckSlot() = gatesCheckOf(WindowsUpdateStatus::required, "1.0.3");
    banner.container.invalidate(windowsUpdateCheckProvider);
    banner.settle();
    // The earlier dismissal still holds at this point, which shows that it covers available
    // updates but not required ones.
    EXPECT_EQ(banner.shown(), "required");
}

TEST(AppGates, AFailedInstallShowsTheErrorAndTheButtonsAgain) {
    GateScope scope(gatesCheckOf(WindowsUpdateStatus::available), false, 2, "https://download.korvane.app/windows/latest.json");
    QTest::mouseClick(scope.gate->banner()->findChild<KvButton*>("update"), Qt::LeftButton);
    // Checked without a wait in between: the click itself must switch the gate to installing and
    // change the banner.
    EXPECT_TRUE(scope.gate->isInstalling());
    EXPECT_EQ(gatesText(scope.gate->banner(), "bannerText"), "Downloading Korvane 1.0.1…");
    // No buttons during the download, so the banner cannot start a second install.
    EXPECT_EQ(scope.gate->banner()->findChildren<KvButton*>().size(), 0);
    // An ASSERT, because the error text and the buttons below mean something only once the install
    // has ended.
    ASSERT_TRUE(test::waitUntil([&] { return !scope.gate->isInstalling(); }, 10000));
    scope.settle();
    EXPECT_EQ(gatesText(scope.gate->banner(), "bannerText"),
              "The update couldn't be installed. Check your connection and try again. You can also download it from "
              "https://download.korvane.app/download.");
    EXPECT_EQ(scope.gate->banner()->findChildren<KvButton*>().size(), 2);
}

TEST(AppGates, AVerifiedPackageIsHandedOnAndTheProgramEnds) {
    const QByteArray package = "package bytes";
    QHttpServer host;
    host.route("/pkg.deb", [package] { return QHttpServerResponse("application/octet-stream", package); });
    // Port 0 lets the system pick a free port, so the package address can be put together only
    // after listen() has returned.
    const quint16 port = host.listen(QHostAddress::LocalHost, 0);
    WindowsUpdateCheck check = gatesCheckOf(WindowsUpdateStatus::required, "1.0.1", QStringLiteral("http://127.0.0.1:%1/pkg.deb").arg(port));
    // Replaces the default hash with the lower-case hex digest of exactly the bytes the server
    // hands out.
    check.manifest.sha256 = QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Sha256).toHex());
    QTemporaryDir folder;
    WindowsUpdateGate::setDownloadFolder(folder.path());
    std::optional<int> exitCode;
    // Records the code instead of ending the test process. The optional tells "not called yet"
    // from "called with 0".
    WindowsUpdateGate::setExitHandler([&exitCode](int code) { exitCode = code; });
    RecordingUrlLauncher launcher;
    UrlLauncher::setInstance(&launcher);
    GateScope scope(check, false, 2, "https://download.korvane.app/windows/latest.json");
    auto* now = scope.gate->findChild<KvButton*>("updateNow");
    ASSERT_NE(now, nullptr);
    QTest::mouseClick(now, Qt::LeftButton);
    EXPECT_TRUE(test::waitUntil([&] { return exitCode.has_value(); }, 10000));
    EXPECT_EQ(exitCode, 0);
    ASSERT_EQ(launcher.launched.size(), 1);
    // The file name joins version and build from the manifest: "1.0.1" and 54 give "1.0.1+54". The
    // launcher received a URL, hence toLocalFile().
    EXPECT_EQ(launcher.launched[0].toLocalFile(), folder.filePath("Korvane-Setup-1.0.1+54.deb"));
    // The launcher and exitCode are locals, so the process-wide pointer and the handler that
    // refers to exitCode are replaced before they go out of scope.
    UrlLauncher::setInstance(nullptr);
    WindowsUpdateGate::setExitHandler([](int code) { QCoreApplication::exit(code); });
    WindowsUpdateGate::setDownloadFolder({});
}

TEST(WindowsUpdateCheck, ComparesTheManifestWithTheRunnersBuildAndCarriesOnAfterFailures) {
    QHttpServer host;
    const Json manifest = {{"version", "1.0.1"}, {"build", 54}, {"url", "https://download.korvane.app/p.deb"},
                           {"sha256", QString(64, QLatin1Char('a')).toStdString()}, {"minimumBuild", 0}};
    host.route("/windows/latest.json", [manifest] { return QHttpServerResponse("application/json", QByteArray::fromStdString(manifest.dump())); });
    const quint16 port = host.listen(QHostAddress::LocalHost, 0);
    struct Row {
        const char* path;
        const char* version;
        std::optional<WindowsUpdateStatus> status;
        const char* logged;
    };
    // The part after "+" is the installed build. Against manifest build 54, "1.0.0+53" is behind
    // and gives available, while "1.0.1+54" is level and gives upToDate. "1.0.0" has no build to
    // compare, and the last row gets no manifest; both end without a check and with a log line.
    const Row rows[] = {
        {"/windows/latest.json", "1.0.0+53", WindowsUpdateStatus::available, ""},
        {"/windows/latest.json", "1.0.1+54", WindowsUpdateStatus::upToDate, ""},
        {"/windows/latest.json", "1.0.0", std::nullopt, "[WindowsUpdate] check failed, carrying on without it: installed build number does not parse"},
        {"/missing.json", "1.0.0+53", std::nullopt, "[WindowsUpdate] check failed, carrying on without it: Update check failed: "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.version);
        // Must come before the check provider runs, since the installed version is process-wide
        // and read from there.
        setInstalledVersion(row.version);
        const QString address = QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(row.path);
        ProviderContainer c;
        c.overrideWith(windowsUpdateServiceProvider, Provider<std::shared_ptr<WindowsUpdateService>>(
                                                         [address](Ref&) { return std::make_shared<WindowsUpdateService>(address); },
                                                         Lifetime::keepAlive));
        // A Qt message handler is a plain function pointer, so the lambda cannot capture the row's
        // list and reaches it through this static pointer, set anew for each row.
        static QStringList* sink = nullptr;
        QStringList logged;
        sink = &logged;
        auto previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { sink->push_back(m); });
        const auto check = test::runTask(c.future(windowsUpdateCheckProvider));
        // Put back before the expectations run, so that sink is not used after logged has gone.
        qInstallMessageHandler(previous);
        EXPECT_EQ(check ? std::optional(check->status) : std::nullopt, row.status);
        if (*row.logged) {
            ASSERT_FALSE(logged.isEmpty());
            // Only the beginning is compared; for the missing manifest the detail after the colon
            // is left open.
            EXPECT_TRUE(logged.last().startsWith(row.logged)) << logged.last().toStdString();
        }
    }
    setInstalledVersion({});
    // Development builds have no manifest address: no service, no check.
    F::setCurrentFlavor(Flavor::dev);
    // No override in this container: the provider's own decision for the flavor is what is read.
    ProviderContainer dev;
    EXPECT_EQ(dev.read(windowsUpdateServiceProvider), nullptr);
    EXPECT_FALSE(test::runTask(dev.future(windowsUpdateCheckProvider)));
}

bool& gatesSignedInSlot() {
    static bool signedIn = false;
    return signedIn;
}
QString& gatesTokenSlot() {
    static QString token;
    return token;
}
// The flag and the token are read on each call, so one client changes from signed out to signed in
// without being rebuilt. The exception is kept in the task and reaches whoever awaits it.
QCoro::Task<QString> gatesAuth() {
    if (!gatesSignedInSlot()) throw std::runtime_error("signed out");
    co_return QStringLiteral("Bearer ") + gatesTokenSlot();
}

TEST(AppGates, MaintenanceIsCheckedAgainWhenTheSignedInUserChanges) {
    devserver::DevServer server;
    server.start();
    server.execute("mutation { insert_system_settings_one(object: {key: \"maintenance_mode\", value: \"true\"}) { id } }");
    devserver::TokenSpec spec;
    spec.userId = "0a000000-0000-4000-8000-00000000000a";
    // The token exists from the start; only the signed-in flag holds it back.
    gatesTokenSlot() = QString::fromStdString(server.mintToken(spec));
    gatesSignedInSlot() = false;
    auto client = std::make_shared<GraphQLClient>(QUrl(server.graphqlUrl()), createGraphHttpClient(), &gatesAuth);
    ProviderContainer container;
    container.overrideWith(systemSettingsServiceProvider, Provider<std::shared_ptr<SystemSettingsService>>(
                                                              [client](Ref&) { return std::make_shared<SystemSettingsService>(client); }));
    auto* page = new QLabel(QStringLiteral("welcome"));
    MaintenanceGate gate(container, page);
    gate.show();
    // Signed out: the check fails for want of a token and the page is shown.
    test::waitUntil([&] { return container.read(underMaintenanceProvider).kind() == AsyncValue<bool>::Kind::data; }, 10000);
    // The wait above was for data, not for an error: a failed check ends as an ordinary value,
    // here one that lets the page through.
    EXPECT_FALSE(gate.showsMaintenance());
    // A coach signs in during maintenance: checked again with the coach's session.
    gatesSignedInSlot() = true;
    // Nothing invalidates the maintenance provider here, so the new user alone must cause the
    // second check. The signed-in flag is set first because that check asks gatesAuth for a token.
    container.notifier(userStateProvider).set(gatesUser(2));
    EXPECT_TRUE(test::waitUntil([&] { return gate.showsMaintenance(); }, 10000));
    // An administrator is never stopped.
    container.notifier(userStateProvider).set(gatesUser(4));
    // No wait: the role decides at once, without another answer from the server.
    EXPECT_FALSE(gate.showsMaintenance());
    EXPECT_TRUE(page->isVisibleTo(&gate));
    server.stop();
}

// Separate from gatesTokenSlot so that the administrator's and the coach's clients can be signed
// in at the same time.
QString& gatesAdminTokenSlot() {
    static QString token;
    return token;
}
QCoro::Task<QString> gatesAdminAuth() { co_return QStringLiteral("Bearer ") + gatesAdminTokenSlot(); }

// The administrator's maintenance switch stops a coach (the gate and the backend) but not the
// administrator, until it is switched off again.
TEST(AppGates, TheAdministratorsMaintenanceSwitchStopsACoachButNotTheAdministrator) {
    // The console and the coach's app are separate containers with separate clients, so the switch
    // can reach the coach only through the server.
    devserver::DevServer server;
    server.start();
    const std::string admin = "0ad00000-0000-4000-8000-0000000000ad";
    const std::string coach = "0a000000-0000-4000-8000-00000000000a";
    const std::string flag = "f0000000-0000-4000-8000-000000000001";
    // The ids inserted here are the ones the tokens carry below, which ties each session to its
    // role.
    for (const auto& [id, role] : {std::pair{admin, 4}, std::pair{coach, 2}})
        server.execute("mutation($o: user_insert_input!) { insert_user_one(object: $o) { id } }",
                       {{"o", {{"id", id}, {"name", "N"}, {"email", id + "@example.com"}, {"role_id", role}}}});
    server.execute("mutation { insert_system_settings_one(object: {key: \"maintenance_mode\", value: \"false\"}) { id } }");
    server.execute("mutation($id: uuid!) { insert_feature_flags_one(object: {id: $id, key: \"templates\", name: \"Templates\", enabled: true}) { id } }",
                   {{"id", flag}});
    devserver::TokenSpec adminSpec;
    adminSpec.userId = admin;
    adminSpec.allowedRoles = {"platform_admin", "user"};
    gatesAdminTokenSlot() = QString::fromStdString(server.mintToken(adminSpec));
    devserver::TokenSpec coachSpec;
    coachSpec.userId = coach;
    gatesTokenSlot() = QString::fromStdString(server.mintToken(coachSpec));
    gatesSignedInSlot() = true;
    auto adminClient = std::make_shared<GraphQLClient>(QUrl(server.graphqlUrl()), createGraphHttpClient(), &gatesAdminAuth);
    auto coachClient = std::make_shared<GraphQLClient>(QUrl(server.graphqlUrl()), createGraphHttpClient(), &gatesAuth);
    // The provider's lambda holds the client by shared_ptr, so it stays alive as long as the
    // override does.
    auto over = [](std::shared_ptr<GraphQLClient> client) {
        return Provider<std::shared_ptr<SystemSettingsService>>([client](Ref&) { return std::make_shared<SystemSettingsService>(client); });
    };

    ProviderContainer console;
    console.overrideWith(systemSettingsServiceProvider, over(adminClient));
    UserModel consoleUser; // without an id: the audit recorder stays out of this test
    consoleUser.role_id = 4;
    console.notifier(userStateProvider).set(consoleUser);
    ProviderSubscription watch = console.listen(systemSettingsProvider, [](const SystemSettingsState&) {});
    // An optional without a value means the settings have not loaded; the later reads dereference
    // it unchecked.
    ASSERT_TRUE(test::waitUntil([&] { return console.read(systemSettingsProvider).maintenanceMode.has_value(); }, 10000));
    SystemSettings& holder = console.notifier(systemSettingsProvider);
    test::runTask(holder.updateMaintenanceMode(true));
    EXPECT_TRUE(console.read(systemSettingsProvider).maintenanceMode->enabled);
    // The settings list below the switch says the same.
    auto settingValue = [&console](const char* key) {
        // A key that is not listed and a setting without a value both come out as an empty string.
        for (const SystemSetting& s : console.read(systemSettingsProvider).systemSettings)
            if (s.key == QLatin1String(key)) return s.value.value_or(QString());
        return QString();
    };
    EXPECT_EQ(settingValue("maintenance_mode"), "true");

    // Override and user are set before the gate is built, and the container passed in must outlive
    // the returned gate.
    auto coachGate = [&](ProviderContainer& c) {
        c.overrideWith(systemSettingsServiceProvider, over(coachClient));
        c.notifier(userStateProvider).set(gatesUser(2));
        return std::make_unique<MaintenanceGate>(c, new QLabel(QStringLiteral("home")));
    };
    ProviderContainer coachApp;
    auto gate = coachGate(coachApp);
    gate->show();
    EXPECT_TRUE(test::waitUntil([&] { return gate->showsMaintenance(); }, 10000));
    // The same write is sent twice, during maintenance and after it, so only the switch differs
    // between the two answers.
    MutationOptions write;
    write.document = QStringLiteral("mutation($o: teams_insert_input!) { insert_teams_one(object: $o) { id } }");
    write.variables = Json{{"o", {{"name", "Lions"}, {"coach_user_id", coach}, {"sport", "rugby"}}}};
    const QueryResult refused = test::runTask(coachClient->mutate(write));
    ASSERT_TRUE(refused.hasException());
    EXPECT_TRUE(refused.exception->toString().contains(QStringLiteral("maintenance"))) << refused.exception->toString().toStdString();

    // The administrator carries on.
    test::runTask(holder.toggleFeatureFlag(QString::fromStdString(flag), false));
    // Index 0 is the one flag inserted above. That it changed shows the administrator's writes go
    // through during maintenance.
    EXPECT_FALSE(console.read(systemSettingsProvider).featureFlags[0].enabled);
    test::runTask(holder.updateMaintenanceMode(false));
    EXPECT_FALSE(console.read(systemSettingsProvider).maintenanceMode->enabled);
    EXPECT_EQ(settingValue("maintenance_mode"), "false");

    // A fresh container has no answer kept from the maintenance period and must ask the server.
    ProviderContainer nextRun;
    auto after = coachGate(nextRun);
    after->show();
    EXPECT_TRUE(test::waitUntil([&] { return nextRun.read(underMaintenanceProvider).kind() == AsyncValue<bool>::Kind::data; }, 10000));
    EXPECT_FALSE(after->showsMaintenance());
    const QueryResult taken = test::runTask(coachClient->mutate(write));
    // Judges only that maintenance is not the reason for a refusal; another error would not fail
    // this line.
    EXPECT_FALSE(taken.hasException() && taken.exception->toString().contains(QStringLiteral("maintenance")));
    // The gates go before the server stops and before the containers they were built on.
    gate.reset();
    after.reset();
    server.stop();
}

} // namespace
} // namespace kv
