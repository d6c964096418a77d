/*
 * These tests pin how stored zone data becomes what the heart-rate card and the speed-zone
 * histogram show. Each test first feeds JSON or row values through the free functions, then, where
 * layout matters, puts the finished widget in a test window and looks up its labels by object
 * name. Input without usable data is expected to give a widget of zero size.
 */
#include "app/components/analytics/heart_rate_card.h"
#include "app/components/components_test_window.h"
#include "app/components/kv_label.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Gives a marker instead of dereferencing null, so a missing label shows up as a text mismatch.
QString hrText(const QWidget* root, const QString& name) {
    auto* l = root->findChild<KvLabel*>(name);
    return l ? l->text() : QStringLiteral("<none>");
}

TEST(HeartRateCard, DataZonesAndTimes) {
    EXPECT_FALSE(HeartRateCard::hasData(SessionDataModel{.hr_zone_times = Json::object()}));
    EXPECT_TRUE(HeartRateCard::hasData(SessionDataModel{.hr_load = 0}));
    // Z3 has no seconds and Z4 is not an object, so both are dropped and two zones remain.
    const Json map = {{"Z1", {{"seconds", 60}}}, {"Z2", {{"seconds", 120.5}}}, {"Z3", {{"minutes", 3}}}, {"Z4", 7}};
    const auto zones = heartRateZones(map);
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].label, QStringLiteral("Z1"));
    // The largest time of the row, 120.5, is the reference for both zones, so Z2 fills its bar.
    EXPECT_DOUBLE_EQ(zones[0].fill(), 60 / 120.5);
    EXPECT_EQ(zones[1].fill(), 1.0);
    // A row whose largest time is 0 has no positive reference; the fill is 0, not 0/0.
    EXPECT_EQ(heartRateZones(Json{{"Z1", {{"seconds", 0}}}})[0].fill(), 0.0);
    // Rounding comes before the split into minutes: 59.5 becomes 60 and reads 1:00, never 0:60.
    // Hours are not split off.
    const struct {
        double s;
        const char* text;
    } times[] = {{125.4, "2:05"}, {3600, "60:00"}, {0, "0:00"}, {59.5, "1:00"}};
    for (const auto& t : times) EXPECT_EQ(zoneTimeText(t.s), QLatin1String(t.text)) << t.s;
    EXPECT_EQ(trimmedFigure(42.0), QStringLiteral("42"));
    EXPECT_EQ(trimmedFigure(42.37), QStringLiteral("42.4"));
}

TEST(HeartRateCard, LoadAloneShowsTheCardWithoutZones) {
    test::Window w;
    auto* none = w.add(new HeartRateCard(SessionDataModel{.hr_zone_times = Json::object()}));
    EXPECT_EQ(none->size(), QSize(0, 0));
    // A load of 0 counts as present, so the card shows and only the absent maximum gets a dash.
    auto* card = w.add(new HeartRateCard(SessionDataModel{.hr_load = 0}));
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("stat:HR LOAD"))->findChild<KvLabel*>(QStringLiteral("statValue"))->text(),
              QStringLiteral("0"));
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("stat:MAX"))->findChild<KvLabel*>(QStringLiteral("statValue"))->text(),
              QStringLiteral("\u2014"));
    EXPECT_EQ(card->findChild<QWidget*>(QStringLiteral("timeInZone")), nullptr);
}

TEST(SpeedZoneHistogram, BandsLabelsColoursAndTexts) {
    const Json map = {{"zone_2", {{"distance_m", 500}, {"time_s", 60}}},
                      {"zone_10", {{"distance_m", 1234.4}, {"time_s", 95.6}}},
                      {"hsr", {{"time_s", 12}}},
                      {"zone_3a", {{"distance_m", 0}}},
                      {"zone_4", Json::object()},
                      {"odd", 3}};
    // zone_4 and odd carry no figures and drop out, while a distance of 0 keeps zone_3a. The order
    // is that of the key text, which puts zone_10 before zone_2.
    const auto bands = speedZoneBands(map);
    QStringList keys, labels;
    for (const auto& b : bands) keys << b.key, labels << b.label;
    EXPECT_EQ(keys, (QStringList{"hsr", "zone_10", "zone_2", "zone_3a"}));
    EXPECT_EQ(labels, (QStringList{"HSR", "ZONE 10", "ZONE 2", "ZONE_3A"}));
    // The digits are read as one number, 10, and not as a leading 1, which would be green.
    EXPECT_EQ(speedZoneColor(QStringLiteral("zone_10")), KvColor::red);
    EXPECT_EQ(speedZoneColor(QStringLiteral("zone_4")), KvColor::amber);
    EXPECT_EQ(speedZoneColor(QStringLiteral("zone_3a")), KvColor::green);
    EXPECT_EQ(speedZoneColor(QStringLiteral("hsr")), KvColor::accent);
    EXPECT_EQ(speedZoneValueText(bands[1]), QStringLiteral("1234 m \u00B7 96 s"));
    EXPECT_EQ(speedZoneValueText(bands[0]), QStringLiteral("12 s"));

    test::Window w;
    auto* h = w.add(new SpeedZoneHistogram(map, 1.84));
    EXPECT_EQ(hrText(h, QStringLiteral("workRatio")), QStringLiteral("WORK RATIO 1.8"));
    auto* alone = w.add(new SpeedZoneHistogram(map, std::nullopt));
    EXPECT_EQ(alone->findChild<KvLabel*>(QStringLiteral("workRatio")), nullptr);
    EXPECT_EQ(w.add(new SpeedZoneHistogram(Json::object(), 1.0))->size(), QSize(0, 0));
}

} // namespace
} // namespace kv
