/*
 * Builds the admin page for maintenance mode, feature flags and read-only system settings, all
 * drawn from one provider state. Each new state goes to apply(), which chooses between the loading
 * view and the panel and then updates the sections. Changes run the other way: a switch only asks
 * for a flip, the provider's holder carries it out, for maintenance after a confirming dialog, and
 * the switch moves when the resulting state comes back. Failures return by the same path, as the
 * state's error in the strip.
 */
#include "app/pages/admin/platform_settings_page.h"

#include "app/components/adaptive_app_bar.h"
#include "app/components/kv_chip.h"
#include "app/components/kv_dialog.h"
#include "app/components/kv_divider.h"
#include "app/components/kv_label.h"
#include "app/components/kv_panel.h"
#include "app/components/kv_button.h"
#include "app/components/kv_section.h"
#include "app/components/kv_switch.h"
#include "app/design_system/adaptive.h"
#include "app/design_system/kv_form_builder.h"
#include "app/design_system/overlay_host.h"
#include "app/pages/admin/admin_error_strip.h"
#include "app/pages/admin/admin_page_parts.h"
#include "app/providers/admin/system_settings_provider.h"
#include "app/theme/kv/kv_theme.h"
#include "platform/base/task_guard.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kv {

namespace {

// Makes the labels used across this page. Text that may run over several lines must ask for wrap,
// which selects another way of building the label; both kinds are set up to be readable on the
// panel's surface colour.
KvLabel* platformText(const QString& text, const TextStyle& style, KvColor color, bool wrap = false) {
    KvLabel* l = wrap ? KvLabel::wrapping(text, style, color) : new KvLabel(text, style, color);
    l->setReadableOn(KvColor::surface);
    return l;
}

TextStyle platformNameStyle() { return KvTheme::sansStyle({.fontSize = 14, .fontWeight = 600}); }
TextStyle platformSmallStyle() { return KvTheme::sansStyle({.fontSize = 12}); }

// Clears a column of rows, dividers included.
void platformClear(QVBoxLayout* layout) {
    // takeAt(0) shifts the remaining items down, so the loop always takes the first one until none
    // is left.
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater leaves the widget alive until control returns to the event loop. Hiding
            // it now keeps the old row from showing among the new ones, and the delay matters when
            // a row's own signal is still being handled.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands the layout item to the caller, and deleting the item does not delete the
        // widget it held.
        delete item;
    }
}

QWidget* platformEmptyLine(const QString& text) {
    auto* l = platformText(text, KvTheme::sansStyle({.fontSize = 13}), KvColor::inkSubtle);
    l->setObjectName(QStringLiteral("platformEmptyLine"));
    return l;
}

// One read-only setting: name and key at the left, the value and PUBLIC at the right.
QWidget* settingRow(const SystemSetting& s) {
    auto* w = new QWidget;
    w->setObjectName(QStringLiteral("settingRow"));
    KvFormBuilder h(KvFormBuilder::rowLayout(w, QMargins(0, 10, 0, 10), 16));
    auto* left = new QVBoxLayout;
    left->setSpacing(2);
    left->addWidget(platformText(s.name, platformNameStyle(), KvColor::ink));
    left->addWidget(platformText(s.key, platformSmallStyle(), KvColor::inkSubtle));
    h.add(left, 1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    // Only an absent value becomes a dash; a value that is present but empty is shown as it is.
    auto* value = platformText(s.value ? *s.value : QStringLiteral("—"), KvTheme::sansStyle({.fontSize = 14, .fontWeight = 700}), KvColor::ink);
    value->setObjectName(QStringLiteral("settingValue"));
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(value, 0, Qt::AlignRight);
    if (s.isPublic) {
        auto* chip = new KvChip(QStringLiteral("PUBLIC"));
        chip->setObjectName(QStringLiteral("settingPublicChip"));
        right->addWidget(chip, 0, Qt::AlignRight);
    }
    h.add(right);
    return w;
}

} // namespace

// ---- a flag ---------------------------------------------------------------------------------

FlagRow::FlagRow(const FeatureFlag& flag, QWidget* parent) : KvWidget(parent) {
    setObjectName(QStringLiteral("flagRow"));
    KvFormBuilder h(KvFormBuilder::rowLayout(this, QMargins(0, 10, 0, 10), 16));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    // Kept as a member because setFlag() adds and removes the category chip in this row.
    titleRow_ = new QHBoxLayout;
    titleRow_->setSpacing(8);
    name_ = platformText(QString(), platformNameStyle(), KvColor::ink);
    name_->setObjectName(QStringLiteral("flagName"));
    titleRow_->addWidget(name_);
    titleRow_->addStretch(1);
    texts->addLayout(titleRow_);
    key_ = platformText(QString(), platformSmallStyle(), KvColor::inkSubtle);
    key_->setObjectName(QStringLiteral("flagKey"));
    texts->addWidget(key_);
    description_ = platformText(QString(), platformSmallStyle(), KvColor::inkMuted, true);
    description_->setObjectName(QStringLiteral("flagDescription"));
    texts->addWidget(description_);
    h.add(texts, 1);
    switch_ = new KvSwitch(false);
    switch_->setObjectName(QStringLiteral("flagSwitch"));
    // The switch shows the stored value, not the click. It stays put until setFlag() brings the
    // new state, so a failed change needs no flip back.
    switch_->setFollowsClicks(false);
    h.add(switch_, 0, Qt::AlignVCenter);
    // The id is read from flag_ at the moment of the click, so the handler stays right after
    // setFlag() has replaced the flag. A flag without an id cannot be addressed, and its flip is
    // dropped.
    connect(switch_, &KvSwitch::flipRequested, this, [this](bool on) {
        if (flag_.id) emit flipRequested(*flag_.id, on);
    });
    // Comes last because setFlag() writes to the labels and the switch created above.
    setFlag(flag);
}

// Brings the whole row up to date with a flag. The constructor uses it for the first fill and
// showFlags() for later updates, so it must work on a row that is already on screen.
void FlagRow::setFlag(const FeatureFlag& flag) {
    flag_ = flag;
    name_->setText(flag.name);
    switch_->setAccessibleName(flag.name);
    // The chip is made anew each time because a category can appear, change or vanish. On the
    // first call there is none, and deleting a null pointer does nothing.
    delete category_;
    category_ = nullptr;
    if (flag.category) {
        category_ = new KvChip(flag.category->toUpper());
        category_->setObjectName(QStringLiteral("flagCategory"));
        // Position 1 lies between the name at 0 and the stretch, which keeps the chip next to the
        // name instead of at the far edge.
        titleRow_->insertWidget(1, category_, 0, Qt::AlignVCenter);
    }
    key_->setText(flag.key);
    description_->setText(flag.description.value_or(QString()));
    // A missing description hides its label, so the row does not keep an empty line.
    description_->setVisible(flag.description.has_value());
    switch_->setChecked(flag.enabled);
}

// ---- the page -------------------------------------------------------------------------------

PlatformSettingsPage::PlatformSettingsPage(ProviderContainer& container, QWidget* parent) : KvWidget(parent), container_(container) {
    QVBoxLayout* v = adminPageFrame(this, QStringLiteral("PlatformSettingsPage"), QStringLiteral("Platform"));

    // The handlers capture the holder itself, so a refresh that is already running does not need
    // to go through the page.
    SystemSettings* holder = &container_.notifier(systemSettingsProvider);

    error_ = new AdminErrorStrip;

    refresh_ = KvButton::secondary(QStringLiteral("REFRESH"), {}, true);
    refresh_->setObjectName(QStringLiteral("platformRefresh"));
    connect(refresh_, &KvButtonBase::tapped, this, [holder] { spawn(holder->refresh(), "PlatformSettingsPage.refresh"); });
    maintenanceBody_ = new QWidget;
    maintenanceBody_->setObjectName(QStringLiteral("maintenanceBody"));
    KvFormBuilder mh(KvFormBuilder::rowLayout(maintenanceBody_, {}, 16));
    auto* mv = new QVBoxLayout;
    mv->setSpacing(8);
    // apply() later inserts the status chip at the top of this column, above the line.
    maintenanceColumn_ = mv;
    maintenanceLine_ = platformText(QString(), KvTheme::sansStyle({.fontSize = 13}), KvColor::inkMuted, true);
    maintenanceLine_->setObjectName(QStringLiteral("maintenanceLine"));
    mv->addWidget(maintenanceLine_);
    mh.add(mv, 1);
    maintenanceSwitch_ = new KvSwitch(false);
    maintenanceSwitch_->setObjectName(QStringLiteral("maintenanceSwitch"));
    maintenanceSwitch_->setAccessibleName(QStringLiteral("Maintenance mode"));
    maintenanceSwitch_->setFollowsClicks(false);
    mh.add(maintenanceSwitch_, 0, Qt::AlignVCenter);
    // The flip only opens the confirmation. The coroutine is spawned because a signal handler
    // cannot wait for the answer.
    connect(maintenanceSwitch_, &KvSwitch::flipRequested, this,
            [this](bool on) { spawn(confirmMaintenance(on), "PlatformSettingsPage.confirmMaintenance"); });

    flagsBody_ = new QWidget;
    flagsBody_->setObjectName(QStringLiteral("flagsBody"));
    flagsLayout_ = new QVBoxLayout(flagsBody_);
    flagsLayout_->setContentsMargins(0, 0, 0, 0);
    flagsLayout_->setSpacing(0);
    settingsBody_ = new QWidget;
    settingsBody_->setObjectName(QStringLiteral("settingsBody"));
    settingsLayout_ = new QVBoxLayout(settingsBody_);
    settingsLayout_->setContentsMargins(0, 0, 0, 0);
    settingsLayout_->setSpacing(0);

    auto* panel = new KvPanel(QStringLiteral("Platform"), QStringLiteral("Runtime configuration, changeable without a deploy."),
                              {error_, new KvSection(QStringLiteral("Maintenance mode"), maintenanceBody_, refresh_),
                               new KvSection(QStringLiteral("Feature flags"), flagsBody_),
                               new KvSection(QStringLiteral("System settings"), settingsBody_)});
    panel_ = panel;
    const AdminPanelBody body = addAdminPanelBody(v, panel_, QStringLiteral("platformLoading"));
    body_ = body.stack;
    loading_ = body.loading;

    // Listening starts last because apply() uses the views, layouts and maintenance widgets
    // created above.
    watch_ = container_.listen(systemSettingsProvider, [this](const SystemSettingsState& s) { apply(s); }, true);
}

PlatformSettingsPage::~PlatformSettingsPage() = default;

// Asks the stack which view is current, so the answer cannot drift from what is displayed.
bool PlatformSettingsPage::showsLoading() const { return body_->currentWidget() == loading_; }

void PlatformSettingsPage::apply(const SystemSettingsState& s) {
    // The loading view appears only while there are no flags to show. A refresh with flags on
    // screen leaves the panel up, so rows and focus survive it.
    if (s.isLoading && s.featureFlags.empty()) {
        body_->setCurrentWidget(loading_);
        return;
    }
    body_->setCurrentWidget(panel_);
    // Set on each state that reaches the panel, so a state without an error also clears the strip.
    error_->setError(s.error);

    // A platform without a maintenance setting counts as off and is shown as LIVE.
    const bool on = s.maintenanceMode && s.maintenanceMode->enabled;
    // The chip and the line are rebuilt only when the mode changes. Before the first state
    // shownMaintenance_ must not compare equal to false, or a platform that starts out live would
    // get no chip.
    if (shownMaintenance_ != on) {
        shownMaintenance_ = on;
        delete maintenanceChip_;
        maintenanceChip_ = new KvChip(on ? QStringLiteral("MAINTENANCE ON") : QStringLiteral("LIVE"), on ? KvChipTone::amber : KvChipTone::green);
        maintenanceChip_->setObjectName(QStringLiteral("maintenanceChip"));
        maintenanceColumn_->insertWidget(0, maintenanceChip_, 0, Qt::AlignLeft);
        maintenanceLine_->setText(on ? QStringLiteral("Everyone but administrators sees the app as read-only.")
                                     : QStringLiteral("The app is serving normally."));
    }
    // Stands outside the change check so that each state sets the switch again, even when the mode
    // is the same.
    maintenanceSwitch_->setChecked(on);
    showFlags(s.featureFlags);
    showSettings(s.systemSettings);
}

// Shows the flags either by updating the existing rows or by rebuilding the column. With flags A
// and B on screen, a new list A, B updates in place, while B, A or A, B, C rebuilds everything.
void PlatformSettingsPage::showFlags(const std::vector<FeatureFlag>& flags) {
    // The same flags in the same order: update the rows in place, so focus stays on a switch.
    bool same = !flagRows_.isEmpty() && size_t(flagRows_.size()) == flags.size();
    for (size_t i = 0; same && i < flags.size(); ++i) same = flagRows_[int(i)]->flag().id == flags[i].id;
    if (same) {
        for (size_t i = 0; i < flags.size(); ++i) flagRows_[int(i)]->setFlag(flags[i]);
        return;
    }
    // No rows but a filled layout means that the empty line is already there. On the first call
    // the layout is empty too, so the line still gets added.
    const bool wasEmpty = flagRows_.isEmpty() && flagsLayout_->count() > 0;
    if (flags.empty() && wasEmpty) return;
    platformClear(flagsLayout_);
    // The old rows are on their way to deletion, so their pointers must not be used in the next
    // comparison.
    flagRows_.clear();
    if (flags.empty()) {
        flagsLayout_->addWidget(platformEmptyLine(QStringLiteral("No feature flags defined")));
        return;
    }
    SystemSettings* holder = &container_.notifier(systemSettingsProvider);
    for (const FeatureFlag& f : flags) {
        // A divider goes before each row but the first, so three flags get two dividers.
        if (!flagRows_.isEmpty()) flagsLayout_->addWidget(new KvDivider);
        auto* row = new FlagRow(f);
        connect(row, &FlagRow::flipRequested, this, [holder](const QString& id, bool enabled) {
            // The page does not wait: the holder shows a failure in the error strip.
            auto run = [](SystemSettings* holder, QString id, bool enabled) -> QCoro::Task<void> {
                try {
                    co_await holder->toggleFeatureFlag(id, enabled);
                } catch (const std::exception&) {
                }
            };
            // The coroutine receives the holder, id and state as parameters, which are kept in its
            // own frame. Values captured by the lambda would be gone once this handler returns,
            // while the request may still be running.
            spawn(run(holder, id, enabled), "PlatformSettingsPage.toggleFeatureFlag");
        });
        flagsLayout_->addWidget(row);
        flagRows_ << row;
    }
}

void PlatformSettingsPage::showSettings(const std::vector<SystemSetting>& settings) {
    // shownSettings_ is unset before the first call, so even an empty first list gets past this
    // check and draws its empty line.
    if (shownSettings_ && *shownSettings_ == settings) {
        // Equality compares id, key and value only: names and flags may still have changed.
        bool same = true;
        for (size_t i = 0; same && i < settings.size(); ++i)
            same = (*shownSettings_)[i].name == settings[i].name && (*shownSettings_)[i].isPublic == settings[i].isPublic;
        if (same) return;
    }
    // Stored before the rows are built, including for an empty list, so that the next identical
    // state changes nothing on screen.
    shownSettings_ = settings;
    platformClear(settingsLayout_);
    if (settings.empty()) {
        settingsLayout_->addWidget(platformEmptyLine(QStringLiteral("No system settings defined")));
        return;
    }
    for (size_t i = 0; i < settings.size(); ++i) {
        if (i > 0) settingsLayout_->addWidget(new KvDivider);
        settingsLayout_->addWidget(settingRow(settings[i]));
    }
}

// Asks before switching maintenance either way and sends the change only after a yes. The switch
// has not moved in the meantime, so cancelling leaves nothing to undo.
QCoro::Task<void> PlatformSettingsPage::confirmMaintenance(bool enabled) {
    // The page can be destroyed while the dialog is open or the update is running. This pointer
    // then becomes null, where a plain this would dangle.
    QPointer<PlatformSettingsPage> self(this);
    // Fetched before the first wait, so that nothing has to be read from the page afterwards.
    SystemSettings* holder = &container_.notifier(systemSettingsProvider);
    const QString title = enabled ? QStringLiteral("Enable maintenance mode") : QStringLiteral("End maintenance mode");
    const QString body = enabled ? QStringLiteral("Every coach on the platform sees the app as read-only until maintenance is ended. "
                                                  "Administrators are unaffected.")
                                 : QStringLiteral("The app returns to serving normally for everyone.");
    KvDialog::Options options;
    options.width = 440;
    // Only switching maintenance on is styled as destructive, since that is the direction that
    // takes access away from coaches.
    options.primary = KvDialogAction{.label = enabled ? QStringLiteral("TAKE PLATFORM READ-ONLY") : QStringLiteral("GO LIVE"),
                                     .destructive = enabled};
    options.secondary = KvDialogAction{.label = QStringLiteral("CANCEL")};
    auto* text = KvLabel::wrapping(body, KvTheme::sansStyle({.fontSize = 13, .height = 1.5}), KvColor::inkMuted);
    text->setReadableOn(KvColor::surface);
    auto* dialog = new KvDialog(title, KvDialog::body(text), options);
    dialog->setObjectName(QStringLiteral("maintenanceDialog"));
    dialog->answerWithButtons();
    const std::optional<bool> answer = co_await dialog->show<bool>(this);
    // A cancel gives false and a dialog that ends without an answer gives no value; both stop
    // here, as does a page that no longer exists.
    if (!answer.value_or(false) || !self) co_return;
    try {
        // Success needs no step here: the new state reaches apply(), which changes the chip, the
        // line and the switch.
        co_await holder->updateMaintenanceMode(enabled);
    } catch (const std::exception&) {
        // The holder has put the failure in the error strip.
    }
}

} // namespace kv
