/*
 * Builds the profile area and keeps it in step with two providers: the user and the selected
 * section. Both listeners run the same method, which re-reads the current values, shows one of
 * three areas (loading, error, loaded) and then brings the sidebar and the panel up to date.
 * Choosing a sidebar entry does not switch the panel directly: by default it writes the section
 * provider, whose listener comes back to that method. The sidebar is rebuilt when the user
 * changes, the panel when its id changes or when it was made from user data that is now stale.
 */
#include "app/pages/profile/profile_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_back_link.h"
#include "app/components/kv_icon_view.h"
#include "app/components/kv_label.h"
#include "app/components/kv_button.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/kv_paint.h"
#include "app/design_system/kv_spinner.h"
#include "app/pages/account_access/team_access_page.h"
#include "app/pages/profile/desktop/macos_profile_sidebar.h"
#include "app/pages/profile/desktop/panels/account_panel.h"
#include "app/pages/profile/desktop/panels/appearance_panel.h"
#include "app/pages/profile/desktop/panels/general_panel.h"
#include "app/pages/profile/desktop/panels/glossary_panel.h"
#include "app/pages/profile/desktop/panels/help_panels.h"
#include "app/pages/profile/desktop/panels/notifications_panel.h"
#include "app/pages/profile/desktop/panels/password_panel.h"
#include "app/pages/profile/desktop/panels/sports_panel.h"
#include "app/pages/profile/desktop/panels/units_panel.h"
#include "app/pages/profile/metrics_preferences_body.h"
#include "app/providers/auth/auth_flow.h"
#include "app/providers/auth/user_providers.h"
#include "app/providers/profile/profile_section_provider.h"
#include "app/theme/kv/kv_theme.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// These are the ids panelIdFor lets through, so they must match the branches of makePanel. A
// branch there without an entry here is never reached, because the id has become "general" by
// then; an entry without a branch shows the general panel under its own id.
const char* const kPanelIds[] = {"general", "appearance", "account", "team_access", "notifications", "sports",
                                 "units",   "metrics",    "about",   "glossary",    "support",       "password"};

// The error state's icon: a 64 by 64 rounded box in the red tone.
class ProfileErrorBadge : public KvWidget {
public:
    explicit ProfileErrorBadge(QWidget* parent) : KvWidget(parent) { setFixedSize(64, 64); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor red = tokens().red;
        // The half-pixel inset turns the 64 by 64 rect into 63 by 63 starting at 0.5, so a
        // one-pixel outline centred on that edge is not cut off by the widget's border.
        KvPaint::box(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, withOpacity(red, 0.10), withOpacity(red, 0.4));
        paintKvIcon(p, rect(), KvIcon::material(MaterialIcons::errorOutline), 30, red);
    }
};

// The sidebar column: surface colour with a line along its right edge.
class ProfileSidebarColumn : public KvWidget {
public:
    explicit ProfileSidebarColumn(QWidget* parent) : KvWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), tokens().surface);
        p.fillRect(QRectF(width() - 1, 0, 1, height()), tokens().line);
    }
};

// Follows Qt's general UI effects setting; showPanel then swaps panels without the fade.
bool reducedMotion() { return !QApplication::isEffectEnabled(Qt::UI_General); }

} // namespace

// The comparison is exact, case included, so "", "nowhere" and "Units" all give "general".
QString MacOSProfilePage::panelIdFor(const QString& id) {
    for (const char* known : kPanelIds)
        if (id == QLatin1String(known)) return id;
    return QStringLiteral("general");
}

// Creates the three areas as siblings, then the listeners, then calls follow() for the first
// state. The widgets have to exist before the listeners, since follow() touches all of them. The
// container is kept by reference and must outlive the page.
MacOSProfilePage::MacOSProfilePage(ProviderContainer& container, std::optional<QString> fixedId, Select onSelect, QWidget* parent)
    : KvWidget(parent), container_(container), fixedId_(std::move(fixedId)), onSelect_(std::move(onSelect)) {
    setObjectName(QStringLiteral("MacOSProfilePage"));
    KvFormBuilder v(this);

    loading_ = new QWidget(this);
    auto* lv = new QVBoxLayout(loading_);
    lv->addStretch(1);
    lv->addWidget(new KvSpinner(22, 2.5, loading_), 0, Qt::AlignHCenter);
    lv->addSpacing(12);
    auto* caption = new KvLabel(QStringLiteral("LOADING PROFILE…"), KvTheme::sansStyle({.fontSize = 12, .fontWeight = 800, .letterSpacing = 1.2}),
                                KvColor::inkMuted, loading_);
    caption->setReadableOn(KvColor::background);
    lv->addWidget(caption, 0, Qt::AlignHCenter);
    lv->addStretch(1);
    v.add(loading_, 1);

    error_ = new QWidget(this);
    auto* ev = new QVBoxLayout(error_);
    ev->setSpacing(10);
    ev->addStretch(1);
    ev->addWidget(new ProfileErrorBadge(error_), 0, Qt::AlignHCenter);
    auto* title = new KvLabel(QStringLiteral("UNABLE TO LOAD PROFILE"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 800, .letterSpacing = 0.8}),
                              KvColor::ink, error_);
    title->setReadableOn(KvColor::background);
    ev->addWidget(title, 0, Qt::AlignHCenter);
    auto* line = new KvLabel(QStringLiteral("Please try again later."), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, error_);
    line->setReadableOn(KvColor::background);
    ev->addWidget(line, 0, Qt::AlignHCenter);
    auto* retry = KvButton::primary(QStringLiteral("RETRY"), {}, false, error_);
    retry->setObjectName(QStringLiteral("retryButton"));
    retry_ = retry;
    ProviderContainer* c = &container_;
    // Retry only invalidates the provider; the page changes when userWatch_ reports the new value.
    connect(retry, &KvButtonBase::tapped, this, [c] { c->invalidate(userProvider); });
    ev->addWidget(retry, 0, Qt::AlignHCenter);
    ev->addStretch(1);
    v.add(error_, 1);

    loaded_ = new QWidget(this);
    KvFormBuilder row(KvFormBuilder::rowLayout(loaded_, {}, 0));
    sidebarColumn_ = new ProfileSidebarColumn(loaded_);
    sidebarColumn_->setFixedWidth(240);
    KvFormBuilder sv(sidebarColumn_);
    auto* back = KvBackLink::dashboard(sidebarColumn_);
    sv.add(back);
    row.add(sidebarColumn_);
    stack_ = new QStackedWidget(loaded_);
    row.add(stack_, 1);
    // All three areas have stretch 1, but follow() leaves one visible, and a box layout gives
    // hidden widgets no room.
    v.add(loaded_, 1);

    userWatch_ = container_.listen(userProvider, [this](const AsyncValue<UserModel>&) { follow(); });
    // With a fixed id the section provider is not listened to, so selections made elsewhere do not
    // move this page.
    if (!fixedId_) sectionWatch_ = container_.listen(profileSelectedSectionProvider, [this](const QString&) { follow(); });
    follow();
}

MacOSProfilePage::~MacOSProfilePage() = default;

void MacOSProfilePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

void MacOSProfilePage::follow() {
    const AsyncValue<UserModel>& value = container_.read(userProvider);
    const UserModel* user = value.valueOrNull();
    // The error is tested first, so it wins even if a value is also present; neither error nor
    // value means loading.
    state_ = value.hasError() ? State::error : user ? State::loaded : State::loading;
    loading_->setVisible(state_ == State::loading);
    error_->setVisible(state_ == State::error);
    loaded_->setVisible(state_ == State::loaded);
    // Returning here leaves the sidebar, panel and user_ untouched, so a reload that ends with an
    // equal user rebuilds nothing.
    if (state_ != State::loaded) return;
    const QString selected = fixedId_ ? *fixedId_ : container_.read(profileSelectedSectionProvider);
    // Must be worked out before user_ is overwritten. An empty user_ counts as a change, which
    // guarantees that sidebar_ exists by the time setSelected is called on the first load.
    const bool userChanged = !user_ || !(*user_ == *user);
    user_ = *user;
    if (userChanged) {
        ProviderContainer* c = &container_;
        Select select = onSelect_ ? onSelect_ : Select([c](const QString& id) { c->notifier(profileSelectedSectionProvider).select(id); });
        auto* next = new MacOSProfileSidebar(container_, *user, selected, std::move(select), sidebarColumn_);
        auto* sv = static_cast<QVBoxLayout*>(sidebarColumn_->layout());
        if (sidebar_) {
            // Swapping in place keeps the sidebar below the back link. The layout only lets go of
            // the old widget, so it is deleted separately.
            sv->replaceWidget(sidebar_, next);
            delete sidebar_;
        } else {
            sv->addWidget(next, 1);
        }
        sidebar_ = next;
    }
    // The sidebar gets the raw selection, the panel the mapped one: for "nowhere" the general
    // panel shows while the sidebar is told "nowhere".
    sidebar_->setSelected(selected);
    const QString id = panelIdFor(selected);
    // The panels built from the user follow its changes; the others keep their state.
    showPanel(id, *user, userChanged && (id == QLatin1String("general") || id == QLatin1String("account")));
}

void MacOSProfilePage::showPanel(const QString& id, const UserModel& user, bool force) {
    // If the user changes while "units" is shown, id is the same and force is false, so the panel
    // and its state survive.
    if (panel_ && id == panelId_ && !force) return;
    QWidget* old = panel_;
    panel_ = makePanel(id, user);
    panel_->setObjectName(panel_->objectName().isEmpty() ? id : panel_->objectName());
    // The id is also stored on the widget because panelId_ already holds the new one when the fade
    // is decided. A forced rebuild of the same id thus swaps without fading.
    panel_->setProperty("panelId", id);
    panelId_ = id;
    stack_->addWidget(panel_);
    if (old && isVisible() && !reducedMotion() && id != old->property("panelId").toString()) {
        // The old panel's picture fades out over the new one.
        auto* cover = new QLabel(stack_);
        // The picture has to be taken before the old panel is deleted below.
        cover->setPixmap(old->grab());
        // The label is a child of the stack but not one of its pages, so no layout sizes it.
        cover->setGeometry(0, 0, stack_->width(), stack_->height());
        auto* fade = new QGraphicsOpacityEffect(cover);
        cover->setGraphicsEffect(fade);
        cover->show();
        cover->raise();
        auto* a = new QPropertyAnimation(fade, "opacity", cover);
        a->setDuration(180);
        a->setStartValue(1.0);
        a->setEndValue(0.0);
        // Deleting the label also removes its effect; deleteLater waits until the signal has
        // returned.
        connect(a, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
        a->start(QAbstractAnimation::DeleteWhenStopped);
    }
    // The new panel becomes current before the old one leaves. removeWidget does not delete the
    // page, hence the explicit delete.
    stack_->setCurrentWidget(panel_);
    if (old) {
        stack_->removeWidget(old);
        delete old;
    }
}

// Panels are made without a parent; adding them to the stack in showPanel gives them one. Those
// that take user are the ones follow() must force.
QWidget* MacOSProfilePage::makePanel(const QString& id, const UserModel& user) {
    if (id == QLatin1String("appearance")) return new AppearancePanel(container_);
    if (id == QLatin1String("account")) return new AccountPanel(container_, user);
    if (id == QLatin1String("team_access")) return new TeamAccessPanel(container_);
    if (id == QLatin1String("notifications")) return new NotificationsPanel;
    if (id == QLatin1String("sports")) return new SportsPanel(container_);
    if (id == QLatin1String("units")) return new UnitsPanel(container_);
    if (id == QLatin1String("metrics")) return new MetricsPanel(container_);
    if (id == QLatin1String("about")) return new AboutPanel;
    if (id == QLatin1String("glossary")) return new GlossaryPanel;
    if (id == QLatin1String("support")) return new SupportPanel;
    if (id == QLatin1String("password")) return new PasswordPanel(container_, AuthFlow::instance());
    return new GeneralPanel(container_, user);
}

// Hands the switch a factory that captures the container by reference, so the container must
// outlive this page. With no fixed id and no callback, the page it makes reads and writes the
// shared section provider.
ProfilePage::ProfilePage(ProviderContainer& container, QWidget* parent)
    : WebPageSwitch([&container](QWidget* p) -> QWidget* { return new MacOSProfilePage(container, std::nullopt, {}, p); }, false, parent) {
    setObjectName(QStringLiteral("ProfilePage"));
}

// The body has stretch 1 and fills the height left under the app bar.
MetricsPreferencesPage::MetricsPreferencesPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("MetricsPreferencesPage"));
    KvFormBuilder v(this);
    auto* title = new KvLabel(QStringLiteral("Metrics"), KvTheme::sansStyle({.fontSize = 16, .fontWeight = 700}), KvColor::ink);
    v.add(new AdaptiveAppBar({.title = title}, this));
    v.add(new MetricsPreferencesBody(container, {}, MetricsPreferencesBody::Layout::page, this), 1);
}

void MetricsPreferencesPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), tokens().background); }

} // namespace kv
