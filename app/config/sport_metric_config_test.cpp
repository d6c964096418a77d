/*
 * Pins the per-sport highlight table and the zone label texts to literal expected values. The
 * first test walks its own table of cases, looks each sport up in the configuration and compares
 * the highlights position by position, so a change of order fails as much as a change of text.
 * Each highlight key must also resolve to a column of the metric catalogue, which ties the two
 * headers together.
 */
#include "app/config/metric_catalog.h"
#include "app/config/sport_metric_config.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(SportMetricConfig, HighlightsOfEachSport) {
    using A = MetricAggregation;
    struct H { const char* key; const char* label; const char* icon; A aggregation; };
    struct Case { const char* sport; std::vector<H> highlights; };
    // A key may appear twice within a sport: netball has decelerations_3ms as an average and as a
    // sum, so a highlight is identified by its position, not by its key.
    const std::vector<Case> cases{
        {"rugby", {{"distance_to_max_speed_m", "Avg Meters After Impact", "sports_rugby", A::avg},
                   {"impact_count", "Total Impacts", "flash_on", A::sum},
                   {"sprint_distance_m", "Sprint Distance Leader", "directions_run", A::leader}}},
        {"netball", {{"decelerations_3ms", "Avg Direction Changes", "swap_horiz", A::avg},
                     {"decelerations_3ms", "Deceleration Events", "trending_down", A::sum},
                     {"hie_per_min", "Movement Intensity", "speed", A::avg}}},
        {"soccer", {{"total_distance_m", "Total Distance", "straighten", A::sum},
                    {"hsr_distance_m", "HSR Distance", "directions_run", A::sum},
                    {"sprint_efforts", "Sprint Count", "bolt", A::sum}}},
        {"hockey", {{"distance_per_min", "Distance/Min", "timer", A::avg},
                    {"hie_count", "High Intensity Events", "local_fire_department", A::sum},
                    {"max_speed_ms", "Top Speed", "speed", A::max}}},
        {"cricket", {{"sprint_distance_m", "Sprint Distance", "directions_run", A::sum},
                     {"accelerations_3ms", "Acceleration Bursts", "flash_on", A::sum},
                     {"recovery_score", "Recovery Time", "refresh", A::avg}}},
    };
    EXPECT_EQ(sportConfigs().keys(), (QStringList{"rugby", "netball", "soccer", "hockey", "cricket"}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sport);
        const auto* config = sportConfigs().find(c.sport);
        // Both assertions stop the test here, since the loop below dereferences config and indexes
        // both lists with one counter.
        ASSERT_TRUE(config);
        ASSERT_EQ(config->highlightMetrics.size(), c.highlights.size());
        for (size_t i = 0; i < c.highlights.size(); ++i) {
            const auto& h = config->highlightMetrics[i];
            EXPECT_EQ(h.key, c.highlights[i].key);
            EXPECT_EQ(h.label, c.highlights[i].label);
            EXPECT_EQ(h.icon.name, c.highlights[i].icon);
            EXPECT_EQ(h.aggregation, c.highlights[i].aggregation);
            EXPECT_TRUE(metricColumnForKey(h.key)) << "every highlight names a catalogue column";
        }
    }
    // Lookup is case-sensitive, and an unknown sport finds nothing rather than a default entry.
    EXPECT_FALSE(sportConfigs().find("Rugby"));
    EXPECT_FALSE(sportConfigs().find("general"));
    EXPECT_EQ(toString(MetricAggregation::leader), "MetricAggregation.leader");
}

TEST(SportMetricConfig, ZoneLabels) {
    EXPECT_EQ(sprintZoneLabel(), "Sprint (>4.4 m/s)");
    EXPECT_EQ(hsrZoneLabel(), "HSR (2.5-4.4 m/s)");
    // 5.25 is exact in binary, so this is a true tie: it must round up to 5.3, where rounding half
    // to even would give 5.2.
    EXPECT_EQ(_ms(5.25), "5.3");
}
