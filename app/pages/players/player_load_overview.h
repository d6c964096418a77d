#pragma once
// A player's training-load panel: the return-to-play entry, the ACWR ring beside the load cards,
// the ACWR trend, the weekly trends, the training recommendation and the readiness. Each section
// follows its own holder and fails on its own; the panel is the way into the tracker page.

#include "app/design_system/kv_widget.h"
#include "app/models/player_performance.h"
#include "app/models/return_to_play.h"
#include "app/providers/player_performance/player_performance_provider.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <optional>
#include <vector>

class QGridLayout;
class QVBoxLayout;

namespace kv {

class ACWRRing;
class KvLineChart;
class LoadTrendsChart;
class LoadRecommendationsCard;

class PlayerLoadOverview : public KvWidget {
    Q_OBJECT
public:
    PlayerLoadOverview(ProviderContainer& container, QString playerId, QString playerName, PlayerPerformance performance,
                       QWidget* parent = nullptr);
    ~PlayerLoadOverview() override;

    // The colour of a fatigue value (strict thresholds: 75 itself is amber) and of a recovery
    // value (inclusive: 75 itself is green).
    static KvColor fatigueColor(double value);
    static KvColor recoveryColor(double value);
    struct ReadinessLook {
        QString label;
        char32_t icon = 0;
        KvColor color = KvColor::inkSubtle;
        bool operator==(const ReadinessLook&) const = default;
    };
    // The readiness card's entry; "MODERATE" and "FATIGUED" read as "Moderate Caution" and
    // "High Fatigue".
    static ReadinessLook readinessLook(const QString& readiness);
    // The top of the ACWR trend: 2.0, or 1.15 × the largest ratio rounded up to a half.
    static double acwrTrendMaxY(const std::vector<ACWRDataPoint>& points);

    // Pushes the tracker page and, once it has closed, reloads the return-to-play entry.
    void _openTracker();

    enum class RtpEntry { none, active, start };
    RtpEntry rtpEntry() const { return rtpEntry_; }
    QWidget* rtpButton() const { return rtpButton_; }
    bool ringAbove() const { return ringAbove_; }
    ACWRRing* ring() const { return ring_; }
    // The load cards' titles and value texts, in order.
    QStringList loadCardTitles() const;
    QStringList loadCardValues() const;
    std::vector<KvColor> loadCardColors() const;
    // The section notes shown.
    QStringList notes() const;
    KvLineChart* acwrChart() const { return acwrChart_; }
    LoadTrendsChart* trendsChart() const { return trends_; }
    LoadRecommendationsCard* recommendationCard() const { return recommendation_; }
    QString readinessText() const;
    QString recommendationText() const;
    // How often the tracker page has been opened and closed again.
    int trackerCloses() const { return trackerCloses_; }

protected:
    void paintBody(QPainter& p, const KvTokens& t) override;
    void resizeEvent(QResizeEvent*) override;

private:
    static QCoro::Task<void> openTracker(QPointer<PlayerLoadOverview> self);
    void showRtp();
    void showCards();
    void showAcwr();
    void showTrends();
    void showRecommendation();
    void showReadiness();
    void layoutRing();
    QWidget* note(const QString& message, bool error, QWidget* parent);

    ProviderContainer& container_;
    QString playerId_;
    QString playerName_;
    PlayerPerformance performance_;
    std::vector<ProviderSubscription> watches_;
    RtpEntry rtpEntry_ = RtpEntry::none;
    bool ringAbove_ = false;
    int trackerCloses_ = 0;
    QVBoxLayout* rtpHost_;
    QWidget* rtpBody_ = nullptr;
    QWidget* rtpButton_ = nullptr;
    QWidget* ringRow_;
    QGridLayout* ringGrid_;
    ACWRRing* ring_ = nullptr;
    QWidget* cards_;
    QGridLayout* cardsGrid_;
    QVBoxLayout* acwrHost_;
    QWidget* acwrBody_ = nullptr;
    KvLineChart* acwrChart_ = nullptr;
    QVBoxLayout* trendsHost_;
    QWidget* trendsBody_ = nullptr;
    LoadTrendsChart* trends_ = nullptr;
    QVBoxLayout* recommendationHost_;
    QWidget* recommendationBody_ = nullptr;
    LoadRecommendationsCard* recommendation_ = nullptr;
    QVBoxLayout* readinessHost_;
    QWidget* readinessBody_ = nullptr;
};

} // namespace kv
