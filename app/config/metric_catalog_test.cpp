/*
 * Checks the metric catalogue from key lookup to display text, and then the glossary's search
 * text, names and colours. The tests follow a value along the path it takes to the screen: a
 * column is found by its key, reads an optional number from a session row, and that number is
 * converted and rounded for the chosen units. The tests share no state, so they can run in any
 * order. Expected results are written out in full, so a changed column order, unit or rounding
 * rule fails at a specific entry.
 */
#include "app/config/metric_catalog.h"
#include "app/config/metric_definition.h"
#include "app/models/session_data_model.h"

#include <gtest/gtest.h>

using namespace kv;

TEST(MetricCatalog, HoldsTheColumnsInOrder) {
    const QStringList expected{
        "total_distance_m", "distance_per_min", "hmld_distance_m", "hmld_percentage", "hmld_per_min",
        "activity_distance_2ms", "activity_percentage", "hsr_distance_m", "hsr_efforts", "sprint_distance_m",
        "sprint_efforts", "explosive_distance_m", "max_speed_ms", "personal_max_percentage", "above_90_percent_max",
        "accelerations_3ms", "accelerations_per_min", "max_acceleration", "decelerations_3ms", "hie_count",
        "hie_per_min", "load_score", "fatigue_index", "recovery_score", "power_play_count", "impact_count",
        "distance_to_max_speed_m", "momentum_peak", "energy_kcal", "player_load", "acceleration_index", "jump_count",
        "jump_load", "rhie_bout_count", "movement_area_m2", "cod_count", "cod_severity_avg",
        "lateral_movement_distance_m", "collision_load", "peak_distance_1min_m", "peak_distance_3min_m",
        "peak_distance_5min_m", "time_on_pitch_seconds", "bowling_delivery_count", "metabolic_power_avg", "work_ratio"};
    EXPECT_EQ(metricColumnKeys(allMetricColumns()), expected);
    // The keyed list has to keep the catalogue's order. A container sorted by key would put
    // "above_90_percent_max" first and fail here.
    EXPECT_EQ(metricColumnsByKey().keys(), expected);
    for (const auto& c : allMetricColumns()) {
        // Both functions are called without a check in the tests below, so a catalogue column must
        // have the two of them set.
        EXPECT_TRUE(c->readValue && c->formatValue) << c->key.toStdString();
        EXPECT_EQ(metricColumnForKey(c->key), c); // the same shared object
    }
    // The vendor view has an order of its own, and other tests take its first entry to be the
    // total distance.
    EXPECT_EQ(metricColumnKeys(playertekColumns()),
              (QStringList{"total_distance_m", "sprint_distance_m", "power_play_count", "energy_kcal", "impact_count",
                           "max_speed_ms", "distance_per_min", "metabolic_power_avg", "work_ratio", "player_load",
                           "momentum_peak"}));
    EXPECT_EQ(metricColumnForKey("total_distance_m")->label, "Total Distance"); // never the vendor view's
    EXPECT_EQ(metricColumnForKey("accelerations_3ms")->label, "Accelerations (>3m/s²)");
    EXPECT_EQ(metricColumnForKey("momentum_peak")->unit, "kg·m/s");
    // An unknown key gives a null pointer, not a fallback column. The next check shows that case
    // counts as well.
    EXPECT_FALSE(metricColumnForKey("gps_quality_percentage"));
    EXPECT_FALSE(metricColumnForKey("Total_Distance_M"));
}

TEST(MetricCatalog, ReadsAndFormatsValues) {
    // Fields not named here stay unset, which is what the sprint distance case relies on. The
    // work_ratio field is set to 1.8 while the detailed metrics hold text, so the case below can
    // tell which of the two is read.
    const SessionDataModel row{
        .total_distance_m = 12345.0, .hsr_efforts = 7, .max_speed_ms = 8.04, .personal_max_percentage = 87.5,
        .seconds_above_90_percent_max = 42, .detailed_metrics = Json{{"metabolic_power_avg", 3}, {"work_ratio", "n/a"}},
        .energy_kcal = 812.5, .movement_area_m2 = 1234.5, .work_ratio = 1.8, .time_on_pitch_seconds = 5400};
    struct Case { const char* key; std::optional<double> value; const char* text; };
    // The expected value is in the column's own unit, which can differ from the stored one: 5400
    // stored seconds are read as 5400 / 60 = 90 minutes.
    const Case cases[] = {
        {"total_distance_m", 12345.0, "12345.0"},
        {"hsr_efforts", 7.0, "7"},
        {"personal_max_percentage", 87.5, "87.5"},
        {"above_90_percent_max", 42.0, "42"},
        {"energy_kcal", 812.5, "813"}, // half away from zero
        {"movement_area_m2", 1234.5, "1235"},
        {"time_on_pitch_seconds", 90.0, "90.0"},
        {"metabolic_power_avg", 3.0, "3.0"}, // a whole number in the detailed metrics
        {"work_ratio", std::nullopt, nullptr}, // the column is not read, and text there is no value
        {"sprint_distance_m", std::nullopt, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const auto col = metricColumnForKey(c.key);
        // A failed ASSERT leaves the test at once, which keeps the null pointer from being used in
        // the next line.
        ASSERT_TRUE(col);
        EXPECT_EQ(col->readValue(row), c.value);
        // The formatter takes a plain double, so a missing value has to be sorted out before it;
        // those cases carry no text.
        if (c.value) {
            EXPECT_EQ(col->formatValue(*c.value), c.text);
        }
    }
    EXPECT_EQ(metricColumnForKey("time_on_pitch_seconds")->unit, "min");

    // This entry has the same key as the catalogue's total distance but its own label, unit and
    // reader: 12345 m is read as 12.345 km and shown with two decimals.
    const auto& km = *playertekColumns()[0];
    EXPECT_EQ(km.label, "Distance");
    EXPECT_EQ(km.unit, "km");
    EXPECT_DOUBLE_EQ(km.readValue(row).value(), 12.345);
    EXPECT_EQ(km.formatValue(12.345), "12.35");
    // Halves round away from zero below zero too; rounding by floor(x + 0.5) would give -2.
    EXPECT_EQ(_formatInt(-2.5), "-3");
}

TEST(MetricCatalog, PersonalMaxColumnsNeedAPositivePercentage) {
    const auto pct = metricColumnForKey("personal_max_percentage");
    const auto above = metricColumnForKey("above_90_percent_max");
    // Missing, zero and negative percentages all count as no personal maximum. The 42 seconds in
    // the row are then withheld too, because they mean nothing without a maximum to measure
    // against.
    for (std::optional<double> p : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-1.0)}) {
        const SessionDataModel row{.personal_max_percentage = p, .seconds_above_90_percent_max = 42};
        EXPECT_FALSE(pct->readValue(row));
        EXPECT_FALSE(above->readValue(row));
    }
}

TEST(MetricCatalog, ResolvesDisplayUnits) {
    const SessionDataModel row{.total_distance_m = 1234.5, .max_speed_ms = 8.04, .hie_count = 3};
    const auto& total = *metricColumnForKey("total_distance_m");
    const auto& vendorTotal = *playertekColumns()[0];
    const auto& speed = *metricColumnForKey("max_speed_ms");
    const auto& hie = *metricColumnForKey("hie_count");
    struct Case { const MetricColumnDef* col; DistanceUnit d; SpeedUnit s; double value; const char* text; };
    // Values start from the row in metres and metres per second: 1234.5 m becomes 1.2345 km, and
    // 8.04 m/s becomes 28.944 km/h, shown as 28.9. The count in the last entry has no such unit
    // and passes through unchanged. Metres are rounded to whole numbers here, while metricText()
    // below keeps one decimal.
    const Case cases[] = {
        {&total, DistanceUnit::meters, SpeedUnit::ms, 1234.5, "1235"},
        {&total, DistanceUnit::kilometers, SpeedUnit::ms, 1.2345, "1.23"},
        {&vendorTotal, DistanceUnit::meters, SpeedUnit::ms, 1234.5, "1235"}, // the unit decides, not the column
        {&speed, DistanceUnit::meters, SpeedUnit::ms, 8.04, "8.0"},
        {&speed, DistanceUnit::meters, SpeedUnit::kmh, 8.04 * 3.6, "28.9"},
        {&hie, DistanceUnit::kilometers, SpeedUnit::kmh, 3.0, "3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.col->key.toStdString() + " " + c.text);
        const auto v = resolveColumnValue(*c.col, row, c.d, c.s);
        ASSERT_TRUE(v);
        // The conversion is floating-point arithmetic, so the comparison allows for tiny rounding
        // differences.
        EXPECT_DOUBLE_EQ(*v, c.value);
        EXPECT_EQ(resolveColumnFormat(*c.col, c.d, *v), c.text);
    }
    // A row without the metric stays without a value; the conversion must not turn it into 0.
    EXPECT_FALSE(resolveColumnValue(total, SessionDataModel{}, DistanceUnit::meters, SpeedUnit::ms));
    // A column may come without a reader and a formatter. It then has no value, and a number given
    // to it directly is written with one decimal.
    const MetricColumnDef bare{"custom", "Custom", "", nullptr, nullptr};
    EXPECT_FALSE(resolveColumnValue(bare, row, DistanceUnit::meters, SpeedUnit::ms));
    EXPECT_EQ(resolveColumnFormat(bare, DistanceUnit::meters, 2.25), "2.3");
}

TEST(MetricCatalog, WritesEachMetricInTheDisplayUnits) {
    const MetricUnits metres{DistanceUnit::meters, SpeedUnit::ms};
    const MetricUnits kilometres{DistanceUnit::kilometers, SpeedUnit::kmh};
    struct Case { const char* key; MetricUnits units; double stored; const char* label; const char* unit; const char* text; };
    // The stored number goes in as metres or metres per second, and the unit and text follow from
    // the units chosen: 412.44 m is 0.41244 km, shown as "0.41 km". An empty unit adds no trailing
    // space, and an unknown key serves as its own label with one decimal.
    const Case cases[] = {
        {"load_score", metres, 9.61, "Load Score", "AU", "9.6 AU"},
        {"load_score", kilometres, 9.61, "Load Score", "AU", "9.6 AU"},
        {"player_load", metres, 12.66, "Player Load", "AU", "12.7 AU"},
        {"player_load", kilometres, 12.66, "Player Load", "AU", "12.7 AU"},
        {"max_speed_ms", metres, 8.59, "Max Speed", "m/s", "8.6 m/s"},
        {"max_speed_ms", kilometres, 8.59, "Max Speed", "km/h", "30.9 km/h"},
        {"hsr_distance_m", metres, 412.44, "HSR Distance", "m", "412.4 m"},
        {"hsr_distance_m", kilometres, 412.44, "HSR Distance", "km", "0.41 km"},
        {"hmld_distance_m", metres, 1520.0, "HMLD", "m", "1520.0 m"},
        {"hmld_distance_m", kilometres, 1520.0, "HMLD", "km", "1.52 km"},
        {"total_distance_m", kilometres, 5234.0, "Total Distance", "km", "5.23 km"},
        {"hmld_per_min", kilometres, 12.345, "HMLD Per Min", "m/min", "12.35 m/min"}, // a rate keeps its unit
        {"sprint_efforts", kilometres, 7.0, "Sprint Efforts", "", "7"},
        {"unknown_key", metres, 2.25, "unknown_key", "", "2.3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " " + c.text);
        const MetricColumnDef& def = metricDef(QString::fromUtf8(c.key));
        EXPECT_EQ(def.label, QString::fromUtf8(c.label));
        EXPECT_EQ(metricUnit(def, c.units), QString::fromUtf8(c.unit));
        EXPECT_EQ(metricText(def, c.stored, c.units), QString::fromUtf8(c.text));
    }
    // A caller's decimals hold for the stored unit only; a converted value keeps the unit's rounding.
    EXPECT_EQ(metricText(metricDef("hsr_distance_m"), 300.4, metres, 0), "300 m");
    // The 0 decimals asked for are ignored after the conversion to 0.3004 km; applying them would
    // show the distance as "0 km".
    EXPECT_EQ(metricText(metricDef("hsr_distance_m"), 300.4, kilometres, 0), "0.30 km");
    EXPECT_EQ(metricText(metricDef("max_speed_ms"), 8.59, kilometres, 2), "30.9 km/h");
    EXPECT_EQ(metricText(metricDef("max_speed_ms"), 8.59, metres, 2), "8.59 m/s");
}

TEST(MetricGlossary, SearchTextAndColours) {
    MetricDefinition d{.key = "total_distance_m",
                       .name = "Total Distance",
                       .shortDescription = "How Far.",
                       .description = "Metres Covered",
                       .keywords = {"Volume", "KM"}};
    // The double spaces are expected: the missing abbreviation and calculation each leave an empty
    // part between two separators. Setting both below closes the gaps.
    EXPECT_EQ(d.searchableText(), "total distance  how far. metres covered  volume km");
    d.abbreviation = "TD";
    d.calculation = "Sum";
    EXPECT_EQ(d.searchableText(), "total distance td how far. metres covered sum volume km");

    EXPECT_EQ(label(MetricCategory::quality), "Quality");
    EXPECT_EQ(toString(MetricCategory::acceleration), "MetricCategory.acceleration");
    EXPECT_EQ(description(MetricComplexity::advanced), "Technical metric for experienced coaches");
    EXPECT_EQ(toString(MetricComplexity::intermediate), "MetricComplexity.intermediate");
    EXPECT_EQ(MetricCategoryColors::getColor(MetricCategory::distance, true), 0xFF64B5F6u);
    EXPECT_EQ(MetricCategoryColors::getColor(MetricCategory::distance, false), 0xFF1976D2u);
    EXPECT_EQ(MetricCategoryColors::getColor(MetricCategory::quality, false), 0xFF00796Bu);
}
