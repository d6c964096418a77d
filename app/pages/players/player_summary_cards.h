#pragma once
// The player pages' summary cards: the peer benchmark card, one player against the players of
// the same playing category this competition year.

#include "app/design_system/kv_widget.h"
#include "app/config/metric_catalog.h"
#include "app/providers/player_performance/player_benchmark_funnel.h"
#include "app/providers/player_performance/player_cohort_comparison_provider.h"
#include "platform/state/provider.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace kv {

class KvFilterChip;
class KvLabel;

// The metric key of a comparison row's label ("Top speed" → "max_speed_ms"); none for others.
std::optional<QString> benchmarkMetricKeyFor(const QString& label);

// One comparison row: the label and the difference against the peers' mean, a bar with the
// mean's mark at its middle, the figures and, with a benchmark, its p50 line.
class ComparisonRowView : public KvWidget {
    Q_OBJECT
public:
    ComparisonRowView(MetricComparison row, std::optional<AgeBenchmarkOverlay> overlay, QWidget* parent = nullptr, MetricUnits units = {});

    // (mine - mean) / mean × 100, 0 for a mean of 0; ahead at 0 or more.
    double difference() const;
    bool ahead() const { return difference() >= 0; }
    QString differenceText() const;   // "+12%", "-0%"
    KvColor differenceColor() const;  // green ahead, amber behind
    double fillFraction() const;      // mine / (2 × mean), within 0..1
    QString detailText() const;       // "11.2 m/s  ·  peers 10.0 m/s  ·  beats 80% of peers"
    QString benchText() const;        // the overlay's subtitle, empty without one
    const MetricComparison& row() const { return row_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    MetricComparison row_;
    std::optional<AgeBenchmarkOverlay> overlay_;
    MetricUnits units_;
};

class PlayerComparisonCard : public KvWidget {
    Q_OBJECT
public:
    PlayerComparisonCard(ProviderContainer& container, QString playerId, QWidget* parent = nullptr);
    ~PlayerComparisonCard() override;

    // The current category first, then the played ones in their order without it.
    static QStringList _orderedCategories(const QString& current, const std::vector<QString>& played);

    // What the card shows (empty while it is absent).
    std::optional<QString> shownCategory() const { return shown_; }
    QString title() const;
    QString subtitle() const;
    QList<KvFilterChip*> categoryChips() const { return categoryChips_; }
    QList<KvFilterChip*> positionChips() const { return positionChips_; }
    QList<ComparisonRowView*> rows() const { return rows_; }
    // The chip with that label (upper case) among either row, or null.
    KvFilterChip* chip(const QString& label) const;

protected:
    bool event(QEvent* e) override;
    void paintBody(QPainter& p, const KvTokens& t) override;

private:
    void queueRefresh();
    void refresh();
    void follow(const std::optional<PlayerCohortKey>& key);

    ProviderContainer& container_;
    QString playerId_;
    std::vector<ProviderSubscription> watches_;
    ProviderSubscription cohortWatch_;
    std::optional<PlayerCohortKey> key_;
    std::optional<QString> shown_;
    bool refreshQueued_ = false;
    bool hydrateQueued_ = false;
    KvLabel* title_;
    KvLabel* subtitle_;
    QWidget* body_ = nullptr;
    QVBoxLayout* layout_;
    QList<KvFilterChip*> categoryChips_;
    QList<KvFilterChip*> positionChips_;
    QList<ComparisonRowView*> rows_;
};

} // namespace kv
