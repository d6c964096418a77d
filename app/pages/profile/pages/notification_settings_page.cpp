#include "app/pages/profile/pages/notification_settings_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_switch.h"
#include "app/design_system/kv_paint.h"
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

NotificationToggleRow::NotificationToggleRow(QWidget* parent) : KvButtonBase(parent), switch_(new KvSwitch(true, this)) {
    setObjectName(QStringLiteral("notificationToggleRow"));
    switch_->setFollowsClicks(false);
    switch_->setFocusPolicy(Qt::NoFocus);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 14, 16, 14);
    h->setSpacing(14);
    h->addWidget(new KvIconView(KvIcon::material(MaterialIcons::notificationsActive), 22, KvColor::accent, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = new KvLabel(QStringLiteral("Enable Notifications"), KvTheme::sansStyle({.fontSize = 15, .fontWeight = 600}), KvColor::ink, this);
    subtitle_ = KvLabel::wrapping(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, this);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    h->addLayout(texts, 1);
    h->addWidget(switch_, 0, Qt::AlignVCenter);
    connect(this, &KvButtonBase::tapped, this, [this] { emit flipRequested(!isOn()); });
    connect(switch_, &KvSwitch::flipRequested, this, &NotificationToggleRow::flipRequested);
    setOn(true);
}

bool NotificationToggleRow::isOn() const { return switch_->isChecked(); }
QString NotificationToggleRow::subtitle() const { return subtitle_->text(); }

void NotificationToggleRow::setOn(bool on) {
    switch_->setChecked(on);
    subtitle_->setText(on ? QStringLiteral("You will receive push notifications") : QStringLiteral("All notifications are turned off"));
    setAccessibleName(title_->text() + QStringLiteral(". ") + subtitle_->text());
    update();
}

void NotificationToggleRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().surface,
                 keyboardFocused() ? tokens().accent : tokens().line);
}

NotificationSettingsPage::NotificationSettingsPage(ProviderContainer& container, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("NotificationSettingsPage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* title = new KvLabel(QStringLiteral("Notifications"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v->addWidget(new AdaptiveAppBar({.title = title}, this));
    spinner_ = new KvSpinner(28, 2.5, this);
    v->addWidget(spinner_, 1, Qt::AlignCenter);
    list_ = new QWidget(this);
    auto* col = new QVBoxLayout(list_);
    col->setContentsMargins(20, 20, 20, 20);
    row_ = new NotificationToggleRow(list_);
    row_->setMaximumWidth(720);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(row_, 100);
    centred->addStretch(1);
    col->addLayout(centred);
    col->addStretch(1);
    v->addWidget(list_, 1);
    list_->hide();
    ProviderContainer* c = &container_;
    // The switch moves only when the reloaded user arrives.
    connect(row_, &NotificationToggleRow::flipRequested, this, [c](bool on) {
        spawn(c->notifier(userProvider).updateUnsub(!on), "UserNotifier.updateUnsub");
    });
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
    row_->setOn(!user || !user->unsub.value_or(false));
}

} // namespace kv
