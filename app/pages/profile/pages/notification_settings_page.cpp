/*
 * Shows the signed-in user's notification opt-out as one switch that mirrors the stored record and
 * never its own clicks. The constructor builds a spinner and a hidden list holding the row, then
 * subscribes to the user state and the stored preferences. Both subscriptions lead to follow(),
 * which picks spinner or list and passes the user's unsub flag to setOn(). A tap only starts
 * updateUnsub(); the new value comes back through userStateProvider. Widgets are built before the
 * subscriptions because follow() uses them unchecked.
 */
#include "app/pages/profile/pages/notification_settings_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_switch.h"
#include "app/components/kv_tile_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_spinner.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/auth_providers.h"
#include "app/providers/notifications/notifications_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kv {

NotificationSettingsPage::NotificationSettingsPage(ProviderContainer& container, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("NotificationSettingsPage"));
    KvFormBuilder v(this);
    auto* title = new KvLabel(QStringLiteral("Notifications"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v.add(new AdaptiveAppBar({.title = title}, this));
    spinner_ = new KvSpinner(28, 2.5, this);
    v.add(spinner_, 1, Qt::AlignCenter);
    list_ = new QWidget(this);
    KvFormBuilder col(list_, QMargins(20, 20, 20, 20), -1);
    row_ = new KvTileButton({.fill = kvTone(KvColor::surface),
                             .border = kvTone(KvColor::line),
                             .focusBorder = kvTone(KvColor::accent),
                             .radius = 8,
                             .focus = KvTileFocus::border,
                             .padding = {16, 14, 16, 14}},
                            list_);
    row_->setObjectName(QStringLiteral("notificationToggleRow"));
    switch_ = new KvSwitch(true, row_);
    // A click yields flipRequested instead of a move, so the switch cannot show a value the record
    // does not hold.
    switch_->setFollowsClicks(false);
    // Leaves the row as the one keyboard stop; Space then arrives through the row's tapped signal.
    switch_->setFocusPolicy(Qt::NoFocus);
    auto* h = row_->hostLayout<QHBoxLayout>();
    h->setSpacing(14);
    h->addWidget(new KvIconView(KvIcon::material(MaterialIcons::notificationsActive), 22, KvColor::accent, row_));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new KvLabel(QStringLiteral("Enable Notifications"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, row_);
    subtitle_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, row_);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    h->addLayout(texts, 1);
    h->addWidget(switch_, 0, Qt::AlignVCenter);
    // Matches what follow() shows when there is no user, and gives the subtitle and accessible
    // name their first text.
    setOn(true);
    row_->setMaximumWidth(720);
    // The row takes 100 of 102 stretch parts until its 720 maximum; beyond that the outer parts
    // share the rest. With 1000 to fill, about 140 is left on each side.
    col.row(-1, [&](KvFormBuilder& centred) { centred.stretch(1).add(row_, 100).stretch(1); });
    col.stretch(1);
    v.add(list_, 1);
    list_->hide();
    ProviderContainer* c = &container_;
    // The switch moves only when the reloaded user arrives.
    auto flip = [c](bool on) { spawn(c->notifier(userProvider).updateUnsub(!on), "UserNotifier.updateUnsub"); };
    // A row tap carries no value, so the opposite of the shown one is asked for; the switch passes
    // the wanted value itself.
    connect(row_, &KvButtonBase::tapped, this, [this, flip] { flip(!isOn()); });
    connect(switch_, &KvSwitch::flipRequested, this, flip);
    // The empty callback is deliberate: the subscription only holds userProvider for as long as
    // the page lives.
    userKeep_ = container_.listen(userProvider, [](const AsyncValue<UserModel>&) {});
    userWatch_ = container_.listen(userStateProvider, [this](const std::optional<UserModel>&) { follow(); });
    preferencesWatch_ = container_.listen(
        notificationPreferencesProvider, [this](const AsyncValue<StoredNotificationPreferences>&) { follow(); }, true);
}

NotificationSettingsPage::~NotificationSettingsPage() = default;

void NotificationSettingsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

void NotificationSettingsPage::follow() {
    // A failed read of the stored choices shows the switch all the same.
    if (!loaded_ && !container_.read(notificationPreferencesProvider).isLoading()) loaded_ = true;
    spinner_->setVisible(!loaded_);
    list_->setVisible(loaded_);
    const std::optional<UserModel> user = container_.read(userStateProvider);
    // The flag is stored inverted. No user or an unset flag counts as on; only unsub == true turns
    // the switch off.
    setOn(!user || !user->unsub.value_or(false));
}

bool NotificationSettingsPage::isOn() const { return switch_->isChecked(); }
QString NotificationSettingsPage::rowSubtitle() const { return subtitle_->text(); }

void NotificationSettingsPage::setOn(bool on) {
    switch_->setChecked(on);
    subtitle_->setText(on ? QStringLiteral("You will receive push notifications") : QStringLiteral("All notifications are turned off"));
    // Title and state are read as one phrase, so this must follow the subtitle change above.
    row_->setAccessibleName(title_->text() + QStringLiteral(". ") + subtitle_->text());
}

} // namespace kv
