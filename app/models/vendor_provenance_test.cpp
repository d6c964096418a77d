/*
 * Checks how vendor figures are taken from a session row, filtered, sorted and turned into text,
 * and covers two neighbouring models built on the same row type. The provenance tests wrap JSON in
 * a SessionDataModel through withDetails and look at what forSessionData returns, while the value
 * and label tests call their methods directly. The last two tests fill the rows field by field,
 * and the one on dates uses a fixed clock so that "now" is repeatable.
 */
#include "app/models/performance_data_point.h"
#include "app/models/pod_gps_data_model.h"
#include "app/models/session_data_model.h"
#include "app/models/vendor_provenance.h"

#include <gtest/gtest.h>

using namespace kv;

namespace {
SessionDataModel withDetails(const char* json) {
    // Only the detailed metrics are set; the other fields keep their defaults, since
    // forSessionData reads nothing else from the row.
    return SessionDataModel{.detailed_metrics = parseJson(std::string_view(json))};
}
} // namespace

TEST(VendorProvenance, TakesTheVendorFiguresSortedByLabel) {
    // Five raw entries go in and two come out. The blank label, the blank text and the null are
    // dropped, "  Distance " is trimmed, and 5230.0 loses its fraction.
    const auto row = withDetails(R"({"provider": "STATSports", "duration_seconds": 4800,
        "raw": {"  Distance ": 5230.0, "Sprints": 12, "   ": "x", "Blank": "   ", "None": null}})");
    const auto p = VendorProvenance::forSessionData(row);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->provider, "STATSports");
    EXPECT_EQ(p->providerLabel(), "STATSports");
    const std::vector<VendorMetric> expected{{"Distance", "5230"}, {"Sprints", "12"}};
    EXPECT_EQ(p->metrics, expected);
}

TEST(VendorProvenance, SortsByCodeUnits) {
    // The three labels separate code unit order from alphabetical order that ignores case.
    // Upper-case letters have lower codes than lower-case ones, so "A" comes before "a", and both
    // before "b".
    const auto p = VendorProvenance::forSessionData(withDetails(R"({"provider": "catapult", "raw": {"b": 1, "A": 2, "a": 3}})"));
    ASSERT_TRUE(p);
    ASSERT_EQ(p->metrics.size(), 3u);
    EXPECT_EQ(p->metrics[0].label, "A");
    EXPECT_EQ(p->metrics[1].label, "a");
    EXPECT_EQ(p->metrics[2].label, "b");
}

TEST(VendorProvenance, AbsentWhenThereIsNothingToShow) {
    struct Case { const char* name; std::optional<const char*> details; };
    // Each row is stopped at a different point: no metrics at all, no raw object, an empty
    // provider, a provider that is a number, raw as an array, and finally raw figures that all
    // lack text. The last one shows that an empty list of metrics is reported as no provenance.
    const Case cases[] = {
        {"no detailed metrics", std::nullopt},
        {"computed row", R"({"provider": "korvane", "duration_seconds": 600})"},
        {"empty provider", R"({"provider": "", "raw": {"Distance": 1}})"},
        {"provider not text", R"({"provider": 3, "raw": {"Distance": 1}})"},
        {"raw as a list", R"({"provider": "statsports", "raw": [["Distance", 1]]})"},
        {"no figure with text", R"({"provider": "statsports", "raw": {"Distance": null, "Sprints": "  "}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The case without details uses a default row, so that the optional itself is empty rather
        // than holding a JSON null.
        const SessionDataModel row = c.details ? withDetails(*c.details) : SessionDataModel{};
        EXPECT_FALSE(VendorProvenance::forSessionData(row));
    }
}

TEST(VendorProvenance, DisplayTextOfValues) {
    struct Case { const char* json; std::optional<QString> text; };
    // The large numbers sit on either side of the 1e15 limit: 999999999999999.0 is just below it
    // and prints as a whole number, while 1e16 keeps its ".0". An empty string and a null both
    // give no text, but true and a list give their JSON form.
    const Case cases[] = {
        {"30.0", QString("30")},         {"12.5", QString("12.5")},      {"12", QString("12")},
        {"-4.0", QString("-4")},         {"1e16", QString("10000000000000000.0")},     {"999999999999999.0", QString("999999999999999")},
        {"\" 7 km \"", QString("7 km")}, {"\"\"", std::nullopt},         {"null", std::nullopt},
        {"true", QString("true")},       {"[1,2]", QString("[1,2]")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(VendorProvenance::displayText(parseJson(std::string_view(c.json))), c.text);
    }
}

TEST(VendorProvenance, ProviderLabels) {
    struct Case { const char* provider; const char* label; };
    // "PLAYERTEK" shows that matching ignores case, and "Polar Team" that an unknown provider
    // comes back unchanged.
    const Case cases[] = {{"catapult", "Catapult"}, {"PLAYERTEK", "PlayerTek"}, {"statsports", "STATSports"},
                          {"Polar Team", "Polar Team"}};
    for (const auto& c : cases) {
        EXPECT_EQ((VendorProvenance{c.provider, {}}.providerLabel()), c.label);
    }
}

TEST(PodGPSDataModel, HasDataOnlyWithAStoredRow) {
    const PodGPSDataModel empty{.podId = "pod-1", .podName = "KV-1"};
    EXPECT_FALSE(empty.hasData());
    // A pod without a row still holds a default SessionDataModel, so its data can be read without
    // a check for absence.
    EXPECT_EQ(empty.data.toMap(), SessionDataModel{}.toMap());
    EXPECT_EQ(empty.syncStatus, PodSyncStatus::noData);

    const PodGPSDataModel synced{.podId = "pod-1",
                                 .playerName = "Ana Kim",
                                 .data = SessionDataModel{.id = "row-1"},
                                 .syncStatus = PodSyncStatus::synced,
                                 .batteryPercentage = 80};
    EXPECT_TRUE(synced.hasData());
    // Absent texts are printed as null, and the row appears only as the hasData flag.
    EXPECT_EQ(synced.toString(), "PodGPSDataModel(podId: pod-1, podName: null, playerId: null, playerName: Ana Kim, "
                                 "syncStatus: PodSyncStatus.synced, hasData: true, batteryPercentage: 80)");
}

TEST(PerformanceDataPoint, DateFallsBackToCreationThenNow) {
    const auto sessionDate = DateTime::utc(2024, 3, 5);
    const auto created = DateTime::utc(2024, 3, 6);
    const FixedClock clock(DateTime::utc(2024, 4, 1, 12));
    struct Case { const char* name; SessionDataModel row; DateTime date; };
    // The rows step through the fallback: with only created_at set the result is 6 March, with
    // both dates the session date of 5 March wins, and with neither the clock supplies 1 April at
    // noon.
    const Case cases[] = {
        {"session date", {.created_at = created}, created},
        {"both", {.session_date = sessionDate, .created_at = created}, sessionDate},
        {"neither", {}, clock.now()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PerformanceDataPoint::fromSessionData(c.row, clock).date, c.date);
    }
    const auto p = PerformanceDataPoint::fromSessionData(
        {.total_distance_m = 5000.0, .hmld_distance_m = 900.0, .created_at = created}, clock);
    EXPECT_DOUBLE_EQ(p.totalDistance, 5000.0);
    EXPECT_DOUBLE_EQ(p.hmldDistance, 900.0);
    // The row has no high-speed running distance, and the point reports 0 for it rather than an
    // absent value.
    EXPECT_DOUBLE_EQ(p.hsrDistance, 0.0);
}
