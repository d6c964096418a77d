#pragma once

#include "app/components/analytics/analytics_metric_card.h"
#include "app/models/session_data_model.h"

namespace kv {

class BarChartCompact;

// The colour and glyph that rate a session intensity text (compared upper-cased).
struct IntensityRating {
    KvColor color = KvColor::inkSubtle;
    char32_t glyph = 0;
    bool operator==(const IntensityRating&) const = default;
};
IntensityRating intensityRating(const std::optional<QString>& sessionIntensity);

// High-intensity events, the acceleration counts and the session's intensity rating; in the
// detail the intensity, acceleration and session rows.
class AnalyticsIntensityCard : public AnalyticsMetricCard {
    Q_OBJECT
public:
    AnalyticsIntensityCard(ProviderContainer& container, SessionDataModel row, bool compact = false, QWidget* parent = nullptr);
    // The accel / decel chart; null unless both counts are there.
    BarChartCompact* accelDecelChart() const { return chart_; }

protected:
    void themeChanged() override;

private:
    SessionDataModel row_;
    BarChartCompact* chart_ = nullptr;
};

} // namespace kv
