/*
 * Shows the user's metric switches in one column and keeps them in step with two providers, the
 * visible metrics and the preferred sports. The constructor lays out the column and the optional
 * editor; after that a change in either provider runs follow(), which updates the switches in
 * place or swaps in a new list. Clicks travel the other way: the list's signals call the
 * visible-metrics notifier, and the changed state comes back through follow().
 */
#include "app/pages/profile/metrics_preferences_body.h"

#include "app/components/metrics_visibility_list.h"
#include "app/config/metric_profiles.h"
#include "app/design_system/kv_scroll_area.h"
#include "app/providers/metric_selection.h"
#include "app/providers/preferred_sports_provider.h"

#include <QVBoxLayout>

namespace kv {

namespace {
// The function-local static is created on first use, so a factory can be registered before any
// body exists. It starts empty, which tests as false.
MetricsPreferencesBody::DefaultPanelFactory& registeredOverridePanel() {
    static MetricsPreferencesBody::DefaultPanelFactory factory;
    return factory;
}
} // namespace

void MetricsPreferencesBody::setDefaultPanelFactory(DefaultPanelFactory factory) { registeredOverridePanel() = std::move(factory); }

QWidget* MetricsPreferencesBody::defaultPanel(ProviderContainer& container, QWidget* parent) {
    return registeredOverridePanel() ? registeredOverridePanel()(container, parent) : nullptr;
}

MetricsPreferencesBody::MetricsPreferencesBody(ProviderContainer& container, PanelFactory overridePanel, Layout layout, QWidget* parent)
    : KvWidget(parent), container_(container) {
    setObjectName(QStringLiteral("MetricsPreferencesBody"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const bool embedded = layout == Layout::embedded;
    auto* content = embedded ? static_cast<QWidget*>(this) : new QWidget;
    column_ = embedded ? outer : new QVBoxLayout(content);
    if (!embedded) column_->setContentsMargins(20, 16, 20, 32);
    column_->setSpacing(0);
    // A page gets the gap even when no editor follows; an embedded body gets it only together with
    // its own factory.
    if (overridePanel || !embedded) column_->addSpacing(28); // the list goes above this gap
    // A factory passed in wins over the registered one, which an embedded body never places.
    if (overridePanel) column_->addWidget(overridePanel(content));
    else if (!embedded && registeredOverridePanel()) column_->addWidget(registeredOverridePanel()(container_, content));
    if (!embedded) {
        column_->addStretch(1);
        auto* scroll = new KvScrollArea(content);
        scroll->setParent(this);
        outer->addWidget(scroll);
    }

    // column_ must be set before this point, because follow() inserts the list into it.
    visibleWatch_ = container_.listen(visibleMetricsProvider, [this](const MetricKeySet&) { follow(); });
    sportsWatch_ = container_.listen(preferredSportsProvider, [this](const AsyncValue<std::vector<UserPreferredSportModel>>&) { follow(); });
    follow();
}

MetricsPreferencesBody::~MetricsPreferencesBody() = default;

// Rebuilds the list when the preferred sports change the groups; otherwise only its switches follow.
void MetricsPreferencesBody::follow() {
    const MetricKeySet& visibleKeys = container_.read(visibleMetricsProvider);
    const QSet<QString> visible(visibleKeys.keys().begin(), visibleKeys.keys().end());
    QSet<QString> sports;
    const AsyncValue<std::vector<UserPreferredSportModel>>& preferred = container_.read(preferredSportsProvider);
    // Loading, failed and empty loads all leave the set empty, which lists the full catalogue.
    if (!preferred.isLoading() && !preferred.hasError() && preferred.hasValue())
        for (const UserPreferredSportModel& s : *preferred.valueOrNull()) sports.insert(s.sport_value);
    // With the same sports the list object stays, so keyboard focus on a switch survives a toggle.
    if (list_ && sports_ == sports) {
        list_->setVisibleKeys(visible);
        return;
    }
    sports_ = sports;
    auto* next = new MetricsVisibilityList(catalogGroupsForPreferredSports(sports), visible, false);
    next->setObjectName(QStringLiteral("metricsVisibilityList"));
    ProviderContainer* c = &container_;
    connect(next, &MetricsVisibilityList::toggled, this, [c](const QString& key) { c->notifier(visibleMetricsProvider).toggleMetric(key); });
    connect(next, &MetricsVisibilityList::selectAllRequested, this, [c] { c->notifier(visibleMetricsProvider).selectAll(); });
    connect(next, &MetricsVisibilityList::deselectAllRequested, this, [c] { c->notifier(visibleMetricsProvider).selectNone(); });
    connect(next, &MetricsVisibilityList::resetRequested, this, [c] { c->notifier(visibleMetricsProvider).resetToDefault(); });
    if (list_) {
        // The new list takes the old one's place above the gap. The old one is hidden at once
        // because deleteLater() keeps it alive until control returns to the event loop.
        column_->replaceWidget(list_, next);
        list_->hide();
        list_->deleteLater();
    } else {
        column_->insertWidget(0, next);
    }
    list_ = next;
}

} // namespace kv
