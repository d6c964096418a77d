#include "app/pages/sessions/desktop/components/macos_session_metrics_grid.h"

#include "app/components/kv_chip_row.h"
#include "app/design_system/desktop_icons.h"
#include "app/pages/sessions/desktop/components/metric_card.h"
#include "app/pages/sessions/desktop/components/metrics_grid_section_header.h"
#include "app/providers/display_preferences.h"
#include "app/providers/metric_selection.h"
#include "platform/base/number_format.h"

#include <QVBoxLayout>
#include <algorithm>

namespace kv {

MacOSSessionMetricsGrid::MacOSSessionMetricsGrid(ProviderContainer& container, QString sessionId, QString userId,
                                                 std::vector<SessionDataModel> rows, bool isCollapsed,
                                                 std::function<void()> onToggleCollapse, QWidget* parent)
    : KvWidget(parent), container_(container), sessionId_(std::move(sessionId)), userId_(std::move(userId)), rows_(std::move(rows)),
      isCollapsed_(isCollapsed), onToggleCollapse_(std::move(onToggleCollapse)) {
    setObjectName(QStringLiteral("sessionMetricsGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    if (rows_.empty()) {
        hide();
        return;
    }
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    header_ = new MetricsGridSectionHeader(QStringLiteral("KEY METRICS"), isCollapsed_, this);
    connect(header_, &KvButtonBase::tapped, this, [this] {
        if (onToggleCollapse_) onToggleCollapse_();
    });
    column->addWidget(header_);
    cardsHost_ = new QWidget(this);
    cardsHost_->setObjectName(QStringLiteral("metricsCards"));
    auto* flow = new KvFlowLayout(cardsHost_, 12, 12);
    flow->setStartAligned(true);
    flow->setContentsMargins(0, 0, 0, 0);
    column->addWidget(cardsHost_);

    const auto again = [this](const auto&) { rebuildCards(); };
    watches_.push_back(container_.listen(sessionMetricVisibilityProvider({sessionId_, userId_}), again));
    watches_.push_back(container_.listen(distanceUnitProvider, again));
    watches_.push_back(container_.listen(speedUnitProvider, again));
    rebuildCards();
}

AggregatedMetrics MacOSSessionMetricsGrid::calculateAggregatedMetrics(const std::vector<SessionDataModel>& rows) {
    // A sum and a count of the values that take part (present and above zero).
    struct Tally {
        double sum = 0;
        int n = 0;
        void add(std::optional<double> v) {
            if (v && *v > 0) sum += *v, ++n;
        }
        double mean() const { return n ? sum / n : 0; }
    } distance, speed, load, hie;
    double maxSpeed = 0;
    for (const SessionDataModel& r : rows) {
        distance.add(r.total_distance_m);
        speed.add(r.distance_per_min);
        load.add(r.load_score);
        hie.add(r.hie_count ? std::optional<double>(double(*r.hie_count)) : std::nullopt);
        if (r.max_speed_ms && *r.max_speed_ms > 0) maxSpeed = std::max(maxSpeed, *r.max_speed_ms * 3.6);
    }
    AggregatedMetrics m;
    m.avgDistance = distance.mean();
    m.avgSpeed = speed.mean() * 0.06; // metres per minute to km/h
    m.maxSpeed = maxSpeed;
    m.totalLoad = load.sum;
    m.avgLoad = load.mean();
    m.totalHie = int64_t(hie.sum);
    m.avgHie = hie.mean();
    return m;
}

void MacOSSessionMetricsGrid::setCollapsed(bool collapsed) {
    if (!header_ || collapsed == isCollapsed_) return;
    isCollapsed_ = collapsed;
    header_->setCollapsed(collapsed);
    cardsHost_->setVisible(!isCollapsed_ && !cards_.isEmpty());
}

QList<MetricCard*> MacOSSessionMetricsGrid::cards() const { return cards_; }

void MacOSSessionMetricsGrid::rebuildCards() {
    qDeleteAll(cards_);
    cards_.clear();
    const AggregatedMetrics m = calculateAggregatedMetrics(rows_);
    const DistanceUnit distance = container_.read(distanceUnitProvider);
    const SpeedUnit speed = container_.read(speedUnitProvider);
    const bool mac = container_.read(useMacOSStylingProvider);
    const MetricCardVisibility& visibility = container_.read(sessionMetricVisibilityProvider({sessionId_, userId_}));
    const auto shown = [&](const char* key) {
        const auto it = visibility.find(QString::fromLatin1(key));
        return it == visibility.end() || it->second;
    };
    const auto add = [&](KvIcon icon, const QString& label, const QString& value, const QString& subtitle) {
        auto* card = new MetricCard(icon, label, value, subtitle, cardsHost_);
        cardsHost_->layout()->addWidget(card);
        cards_ << card;
    };
    if (shown("distance"))
        add(DesktopIcons::map(mac), QStringLiteral("AVG DISTANCE"),
            formatDistanceWithUnit(distance, m.avgDistance, distance == DistanceUnit::kilometers ? 1 : 0),
            numToString(static_cast<long long>(rows_.size())) + QStringLiteral(" players"));
    if (shown("speed"))
        add(DesktopIcons::speedometer(mac), QStringLiteral("AVG SPEED"), formatSpeedWithUnit(speed, m.avgSpeed / 3.6),
            QStringLiteral("Max: ") + formatSpeedWithUnit(speed, m.maxSpeed / 3.6));
    if (shown("load"))
        add(DesktopIcons::bolt(mac), QStringLiteral("AVG LOAD"), toStringAsFixed(m.avgLoad, 1),
            QStringLiteral("Total: ") + toStringAsFixed(m.totalLoad, 0));
    if (shown("intensity"))
        add(DesktopIcons::flame(mac), QStringLiteral("HIE EVENTS"), numToString(static_cast<long long>(m.totalHie)),
            QStringLiteral("Avg: ") + toStringAsFixed(m.avgHie, 1) + QStringLiteral(" / player"));
    cardsHost_->setVisible(!isCollapsed_ && !cards_.isEmpty());
    updateGeometry();
}

void MacOSSessionMetricsGrid::resizeEvent(QResizeEvent* e) {
    KvWidget::resizeEvent(e);
    for (MetricCard* card : cards_) card->updateGeometry();
}

} // namespace kv
