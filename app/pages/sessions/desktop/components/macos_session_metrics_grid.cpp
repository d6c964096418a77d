/*
 * Turns a session's rows into a flow of metric cards under a foldable header. The constructor
 * builds the header and an empty card host, listens to the card visibility and the two unit
 * preferences, and then fills the host through rebuildCards(), which runs again on each change.
 * The rows stay fixed for the widget's life, so new data needs a new widget. A tap on the header
 * only emits collapseToggled(); the cards fold when the host answers with setCollapsed().
 */
#include "app/pages/sessions/desktop/components/macos_session_metrics_grid.h"
#include "app/config/metric_catalog.h"

#include "app/components/kv_chip_row.h"
#include "app/design_system/desktop_icons.h"
#include "app/pages/sessions/desktop/components/metric_card.h"
#include "app/pages/sessions/desktop/components/session_section_header.h"
#include "app/pages/sessions/desktop/components/session_figures.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "app/utils/plural_text.h"
#include "platform/base/number_format.h"

#include <QVBoxLayout>

namespace kv {

MacOSSessionMetricsGrid::MacOSSessionMetricsGrid(ProviderContainer& container, QString sessionId, QString userId,
                                                 std::vector<SessionDataModel> rows, bool isCollapsed, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), userId_(std::move(userId)), rows_(std::move(rows)),
      isCollapsed_(isCollapsed) {
    setObjectName(QStringLiteral("sessionMetricsGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Checks the member, because the rows parameter has already been moved from. Returning here
    // leaves header_ and cardsHost_ null and nothing listened to.
    if (rows_.empty()) {
        hide();
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    header_ = new SessionSectionHeader(SessionSectionHeaderLooks::keyMetrics(), QStringLiteral("KEY METRICS"), this);
    header_->setObjectName(QStringLiteral("metricsSectionHeader"));
    header_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    header_->setFolded(isCollapsed_, false);
    connect(header_, &KvButtonBase::tapped, this, &MacOSSessionMetricsGrid::collapseToggled);
    column->addWidget(header_);
    cardsHost_ = new QWidget(this);
    cardsHost_->setObjectName(QStringLiteral("metricsCards"));
    auto* flow = new KvFlowLayout(cardsHost_, 12, 12);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cardsHost_);

    // Generic because the three providers carry different types. The new value is ignored, since
    // rebuildCards() reads all three again.
    const auto again = [this](const auto&) { rebuildCards(); };
    watches_.push_back(container_.listen(sessionMetricVisibilityProvider({sessionId_, userId_}), again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    rebuildCards();
}

void MacOSSessionMetricsGrid::setCollapsed(bool collapsed) {
    // Without rows there is no header, and then there is nothing to fold either.
    if (!header_ || collapsed == isCollapsed_) return;
    isCollapsed_ = collapsed;
    header_->setFolded(collapsed);
    // With all four cards switched off the host stays hidden even when unfolded, so it takes no
    // room below the header.
    cardsHost_->setVisible(!isCollapsed_ && !cards_.isEmpty());
}

QList<MetricCard*> MacOSSessionMetricsGrid::cards() const { return cards_; }

void MacOSSessionMetricsGrid::rebuildCards() {
    // Deleting a card also takes it out of the flow layout. The list must be cleared right after,
    // as it still holds the dead pointers.
    qDeleteAll(cards_);
    cards_.clear();
    const SessionFigures m = SessionFigures::of(rows_);
    const DistanceUnit distance = container_.read(distanceUnitProvider);
    const SpeedUnit speed = container_.read(speedUnitProvider);
    const MetricCardVisibility& visibility = container_.read(sessionMetricVisibilityProvider({sessionId_, userId_}));
    // A key that is missing counts as shown; only a stored false hides a card. With just "load"
    // set to false, the other three remain.
    const auto shown = [&](const char* key) {
        const auto it = visibility.find(QString::fromLatin1(key));
        return it == visibility.end() || it->second;
    };
    // The order of the calls below is the order on screen and in cards().
    const auto add = [&](KvIcon icon, const QString& label, const QString& value, const QString& subtitle) {
        auto* card = new MetricCard(icon, label, value, subtitle, cardsHost_);
        cardsHost_->layout()->addWidget(card);
        cards_ << card;
    };
    const MetricColumnDef& distanceMetric = metricDef(QStringLiteral("total_distance_m"));
    // The average speed is formatted with this definition too, so average and maximum share unit
    // and rounding.
    const MetricColumnDef& speedMetric = metricDef(QStringLiteral("max_speed_ms"));
    // The subtitle counts one player for each row, so the rows must not hold the same player
    // twice.
    if (shown("distance"))
        add(DesktopIcons::map(), QStringLiteral("AVG DISTANCE"),
            metricText(distanceMetric, m.avgDistance, {distance, speed}, wholeMetres(distanceMetric)),
            countOf(qint64(rows_.size()), QStringLiteral("player")));
    if (shown("speed"))
        add(DesktopIcons::speedometer(), QStringLiteral("AVG SPEED"), metricText(speedMetric, m.avgSpeed, {distance, speed}),
            QStringLiteral("Max: ") + metricText(speedMetric, m.maxSpeed, {distance, speed}));
    // The load score, not the player load of the headline tile and the player rows.
    if (shown("load")) {
        const MetricColumnDef& loadScore = metricDef(QStringLiteral("load_score"));
        add(DesktopIcons::bolt(), QStringLiteral("AVG ") + loadScore.label.toUpper(), metricText(loadScore, m.avgLoadScore, {}),
            QStringLiteral("Total: ") + metricText(loadScore, m.totalLoadScore, {}));
    }
    // The total is cut to a whole number while the average keeps one decimal: 2.33 reads "Avg: 2.3
    // / player".
    if (shown("intensity"))
        add(DesktopIcons::flame(), QStringLiteral("HIE EVENTS"), numToString(static_cast<long long>(m.totalHie)),
            QStringLiteral("Avg: ") + toStringAsFixed(m.avgHie, 1) + QStringLiteral(" / player"));
    // Repeats the rule of setCollapsed(), because a change of visibility can bring the first card
    // or remove the last one, also while folded.
    cardsHost_->setVisible(!isCollapsed_ && !cards_.isEmpty());
    updateGeometry();
}

// A new width can wrap the cards differently, so each card's cached size is dropped and the flow
// layout asks for it again.
void MacOSSessionMetricsGrid::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    for (MetricCard* card : cards_) card->updateGeometry();
}

} // namespace kv
