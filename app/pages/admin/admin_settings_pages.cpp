/*
 * Builds the two admin account screens, each a KvPanel of sections whose rows come from
 * AdminMenuEntry values. rowsBlock turns a list of entries into buttons, and a tap hands its entry
 * to runEntry, which chooses navigation, the legal page or sign-out by kind. The settings menu is
 * laid out once, in its constructor, from a static table, while the profile page throws its
 * content away and builds it again when the user state changes. Both collect their buttons in
 * rows_, in the order they appear on screen.
 */
#include "app/pages/admin/admin_settings_pages.h"
#include "app/components/kv_desktop.h"

#include "app/components/kv_chip.h"
#include "app/components/kv_label.h"
#include "app/components/kv_panel.h"
#include "app/components/kv_section.h"
#include "app/components/legal_link.h"
#include "app/config/route_paths.h"
#include "app/design_system/kv_navigator.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/auth_providers.h"
#include "app/theme/kv/kv_theme.h"
#include "app/utils/legal_pages.h"
#include "platform/base/task_guard.h"

#include <QCoreApplication>
#include <QVBoxLayout>

namespace kv {

namespace {

using Kind = AdminMenuEntry::Kind;

// Runs an entry: go or push through the page's navigator, the legal page, or the sign-out flow.
void runEntry(QWidget* page, ProviderContainer* container, const AdminMenuEntry& e) {
    switch (e.kind) {
    case Kind::go:
    case Kind::push:
        // The navigator is looked up at tap time rather than when the row is built. If none is
        // found for the page, the tap does nothing.
        if (KvNavigator* nav = navigatorFor(page)) e.kind == Kind::go ? nav->go(e.target) : nav->push(e.target);
        return;
    case Kind::legal:
        spawn(legal_links::openLegalPage(page, e.target), "AdminMenu.openLegalPage");
        return;
    case Kind::signOut:
        spawn(adminSignOutFlow(page, container), "AdminMenu.signOut");
        return;
    }
}

// Rows are appended to the caller's list, not assigned, so several blocks can fill one list in
// turn. A caller that builds again has to clear the list first. The widget comes back without a
// parent, so the caller must place it.
QWidget* rowsBlock(QWidget* page, ProviderContainer* container, const QList<AdminMenuEntry>& entries,
                   QList<KvTileButton*>& rows, QWidget* lead = nullptr) {
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    if (lead) v->addWidget(lead, 0, Qt::AlignLeft);
    for (const AdminMenuEntry& e : entries) {
        auto* row = adminMenuRow(e.title, e.subtitle, e.kind == Kind::signOut);
        row->setObjectName(QStringLiteral("adminMenuRow"));
        // The entry is copied into the lambda because the list it comes from is gone by the time
        // of a tap. With the page as context object, the connection ends when the page is
        // destroyed.
        QObject::connect(row, &KvButtonBase::tapped, page, [page, container, e] { runEntry(page, container, e); });
        v->addWidget(row);
        rows << row;
    }
    return w;
}

// Shared by the settings menu, which uses it whole, and the profile page, which takes only its
// title. The target stays empty because runEntry reads none for this kind.
const AdminMenuEntry kSignOut{QStringLiteral("Sign out"), QStringLiteral("Sign out of your account"), Kind::signOut, {}};

} // namespace

// Section and entry order here is the order on screen. Profile is the only entry that uses go; the
// other routes are pushed.
QList<std::pair<QString, QList<AdminMenuEntry>>> SettingScreen::sections() {
    return {
        {QStringLiteral("Account"),
         {{QStringLiteral("Profile"), QStringLiteral("View and edit your profile"), Kind::go, paths::adminProfile()},
          {QStringLiteral("Change password"), QStringLiteral("Update your password"), Kind::push, paths::profilePasswordReset()}}},
        {QStringLiteral("Platform"),
         {{QStringLiteral("Feature flags & system settings"), QStringLiteral("Maintenance mode, flags, runtime configuration"), Kind::push,
           paths::adminPlatformSettings()},
          {QStringLiteral("Audit & security"), QStringLiteral("Activity trail and unresolved security events"), Kind::push, paths::adminAudit()},
          {QStringLiteral("Peer benchmarks"), QStringLiteral("Default comparison values by sport, age group and position"), Kind::push,
           paths::adminBenchmarks()}}},
        {QStringLiteral("App settings"),
         {{QStringLiteral("Notifications"), QStringLiteral("Manage notification preferences"), Kind::push, paths::profileNotifications()}}},
        {QStringLiteral("About"),
         {{QStringLiteral("About"), QStringLiteral("App version and information"), Kind::push, paths::profileAbout()},
          {QStringLiteral("Privacy policy"), QStringLiteral("Read our privacy policy"), Kind::legal, legal_pages::privacyAddress()},
          {QStringLiteral("Terms & conditions"), QStringLiteral("Read our terms and conditions"), Kind::legal, legal_pages::termsAddress()}}},
        {QStringLiteral("Session"), {kSignOut}},
    };
}

SettingScreen::SettingScreen(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("SettingScreen"));
    QList<QWidget*> blocks;
    // The temporary list from sections() lives until the loop ends, which is enough because the
    // tap handlers keep their own copies.
    for (const auto& [title, entries] : sections())
        blocks << new KvSection(title, rowsBlock(this, &container_, entries, rows_));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(new KvPanel(QStringLiteral("Settings"), QStringLiteral("Manage your admin account and preferences."), blocks, this));
}

AdminProfilePage::AdminProfilePage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("AdminProfilePage"));
    // The layout has to be installed before the first rebuild, which empties and fills it through
    // layout().
    new QVBoxLayout(this);
    layout()->setContentsMargins(0, 0, 0, 0);
    // The callback ignores the value it receives, since rebuild reads the user from the container
    // again.
    userWatch_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { rebuild(); });
    rebuild();
}

AdminProfilePage::~AdminProfilePage() = default;

void AdminProfilePage::rebuild() {
    const std::optional<UserModel> user = container_.read(userStateProvider);
    QStringList parts;
    if (user && user->name && !user->name->isEmpty()) parts << *user->name;
    if (user && user->surname && !user->surname->isEmpty()) parts << *user->surname;
    // Name "Ada" without a surname gives "Ada"; with neither, or with no user, the title is
    // "Profile".
    title_ = parts.isEmpty() ? QStringLiteral("Profile") : parts.join(QLatin1Char(' '));
    const std::optional<QString> subtitle = user ? user->email : std::nullopt;

    while (QLayoutItem* item = layout()->takeAt(0)) {
        // Deferred deletion lets the old panel outlive the current call, in case one of its own
        // widgets led here. The layout item doesn't own the widget, so it is deleted separately.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
    }
    // The old pointers belong to the panel just discarded, and rowsBlock only appends, so they
    // must go before new rows are made.
    rows_.clear();
    auto* chip = new KvChip(QStringLiteral("ADMIN"), KvChipTone::accent);
    const QList<AdminMenuEntry> account = {{QStringLiteral("Change password"), {}, Kind::push, paths::profilePasswordReset()},
                                           {QStringLiteral("About"), {}, Kind::push, paths::profileAbout()}};
    // The installed version, as the sign-in page shows it.
    const QString installed = QCoreApplication::applicationVersion();
    auto* version = new KvLabel(QStringLiteral("Version ") + (installed.isEmpty() ? QStringLiteral("—") : installed), KvTheme::sansStyle({.fontSize = 12}), KvColor::inkSubtle);
    version->setObjectName(QStringLiteral("adminVersionLine"));
    version->setAlignment(Qt::AlignCenter);
    version->setReadableOn(KvColor::background);
    // A braced list is evaluated from left to right, so rows_ ends up as Change password, About,
    // Sign out.
    auto* panel = new KvPanel(title_, subtitle,
                              {new KvSection(QStringLiteral("Account"), rowsBlock(this, &container_, account, rows_, chip)),
                               new KvSection(QStringLiteral("Session"),
                                             rowsBlock(this, &container_, {{kSignOut.title, {}, Kind::signOut, {}}}, rows_)),
                               version},
                              this);
    layout()->addWidget(panel);
}

} // namespace kv
