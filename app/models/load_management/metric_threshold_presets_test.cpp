/*
 * Checks the preset table, the lookup by name and the scaling of a set to an age group. The
 * presets act as the reference for the scaled values: accelerations and the sprint speed must
 * match them, while the other speeds follow the sprint ratio. Names that yield a factor of 1.0
 * must hand the given set back untouched.
 */
#include "app/models/load_management/metric_threshold_presets.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(MetricThresholdPresetsTest, PresetsInOrder) {
    const auto presets = MetricThresholdPresets::getPresets();
    const QStringList names = MetricThresholdPresets::getAgeGroupNames();
    EXPECT_EQ(names.size(), 17);
    // Ties the two listings together: the keys must come in the same order as the names, from
    // youngest to senior.
    EXPECT_EQ(presets.keys(), names);
    EXPECT_EQ(names.front(), "U6");
    EXPECT_EQ(names.back(), "Senior");
    const MetricThresholds& u14 = *presets.find("U14");
    EXPECT_EQ(u14.label, "Under 14");
    EXPECT_EQ(u14.ageGroupPreset, "U14");
    EXPECT_EQ(u14.impactDecelMs2, 2.25);
    EXPECT_EQ(u14.sprintPercentOfMax, 70.0);
    EXPECT_EQ(u14.ecms, 0.9);
    // A built-in preset carries no id.
    EXPECT_FALSE(u14.id);
    // The senior preset is the built-in set.
    EXPECT_EQ(*presets.find("Senior"), MetricThresholds::defaults());
    EXPECT_EQ(presets.find("Senior")->label, "Senior / Adult");
    // Every call builds new objects with equal values.
    const auto again = MetricThresholdPresets::getPresets();
    // Compares what find returns, not the thresholds. Both lists are alive at this point, so their
    // entries cannot share an address.
    EXPECT_NE(presets.find("U6"), again.find("U6"));
    EXPECT_EQ(*presets.find("U6"), *again.find("U6"));
}

TEST(MetricThresholdPresetsTest, LookupAndAliases) {
    EXPECT_EQ(MetricThresholdPresets::getPresetByAgeGroup("Professional")->label, "Senior / Adult");
    EXPECT_EQ(MetricThresholdPresets::getPresetByAgeGroup("Masters")->sprintThresholdMs, 4.4);
    // Lower case does not match, and neither does an empty name; both give no preset here but a
    // neutral factor of 1.0 below.
    EXPECT_FALSE(MetricThresholdPresets::getPresetByAgeGroup("u12"));
    EXPECT_FALSE(MetricThresholdPresets::getPresetByAgeGroup(""));
    EXPECT_EQ(MetricThresholdPresets::speedScaleFactor(""), 1.0);
    EXPECT_EQ(MetricThresholdPresets::speedScaleFactor("u12"), 1.0);
    EXPECT_EQ(MetricThresholdPresets::speedScaleFactor("Amateur"), 1.0);
    // The expected figures are the group's sprint speed over 4.4, for example 2.5 / 4.4 = 0.568
    // for U6 and 3.8 / 4.4 = 0.864 for U16.
    EXPECT_NEAR(MetricThresholdPresets::speedScaleFactor("U6"), 0.568, 1e-3);
    EXPECT_NEAR(MetricThresholdPresets::speedScaleFactor("U12"), 0.727, 1e-3);
    EXPECT_NEAR(MetricThresholdPresets::speedScaleFactor("U16"), 0.864, 1e-3);
    EXPECT_NEAR(MetricThresholdPresets::speedScaleFactor("U21"), 0.977, 1e-3);
}

TEST(MetricThresholdPresetsTest, ScalingForEachAgeGroup) {
    const MetricThresholds senior = MetricThresholds::defaults();
    const auto presets = MetricThresholdPresets::getPresets();
    for (const auto& [name, preset] : presets) {
        SCOPED_TRACE(name.toStdString());
        const MetricThresholds scaled = MetricThresholdPresets::scaleThresholdsForAge(senior, name);
        // Scaling the senior set reproduces the group's speeds and accelerations.
        EXPECT_NEAR(scaled.sprintThresholdMs, preset.sprintThresholdMs, 1e-9);
        EXPECT_NEAR(scaled.highAccelMs2, preset.highAccelMs2, 1e-9);
        EXPECT_NEAR(scaled.highDecelMs2, preset.highDecelMs2, 1e-9);
        EXPECT_NEAR(scaled.accelZone2Ms2, preset.accelZone2Ms2, 1e-9);
        EXPECT_NEAR(scaled.accelZone3Ms2, preset.accelZone3Ms2, 1e-9);
        EXPECT_NEAR(scaled.powerPlayAccelMs2, preset.powerPlayAccelMs2, 1e-9);
        EXPECT_NEAR(scaled.impactDecelMs2, preset.impactDecelMs2, 1e-9);
        // The remaining speeds are checked against this ratio and not against the preset. For U14
        // it is 3.5 / 4.4, so HSR becomes about 1.99 although the preset holds 2.0.
        const double f = preset.sprintThresholdMs / 4.4;
        EXPECT_NEAR(scaled.hsrThresholdMs, 2.5 * f, 1e-9);
        EXPECT_NEAR(scaled.activityThresholdMs, 1.5 * f, 1e-9);
        EXPECT_NEAR(scaled.jogRunBoundaryMs, 2.0 * f, 1e-9);
        EXPECT_NEAR(scaled.powerPlayVelocityMs, 3.5 * f, 1e-9);
        // Left as they were.
        EXPECT_EQ(scaled.hmldWkg, 25.5);
        EXPECT_EQ(scaled.impactThresholdG, 5.7);
        EXPECT_EQ(scaled.sprintPercentOfMax, senior.sprintPercentOfMax);
        EXPECT_EQ(scaled.label, senior.label);
        // For Senior the factor is 1.0 and the set comes back as given, so the group name is not
        // written into it.
        EXPECT_EQ(scaled.ageGroupPreset, name == "Senior" ? senior.ageGroupPreset : std::optional<QString>(name));
    }
}

TEST(MetricThresholdPresetsTest, ScalingExamples) {
    MetricThresholds senior = *MetricThresholdPresets::getPresetByAgeGroup("Senior");
    const auto u6 = MetricThresholdPresets::scaleThresholdsForAge(senior, "U6");
    EXPECT_NEAR(u6.sprintThresholdMs, 2.5, 1e-9);
    // About 1.42, where the U6 preset has 1.4.
    EXPECT_NEAR(u6.hsrThresholdMs, 2.5 * 2.5 / 4.4, 1e-9);
    EXPECT_NEAR(u6.highAccelMs2, 2.0, 1e-9);
    EXPECT_NEAR(u6.accelZone3Ms2, 2.5, 1e-9);
    EXPECT_EQ(u6.hmldWkg, 25.5);
    EXPECT_EQ(u6.label, "Senior / Adult");
    // Only the group name changes. The label still describes the set that was scaled.
    EXPECT_EQ(u6.ageGroupPreset, "U6");

    MetricThresholds custom;
    custom.sprintThresholdMs = 5.0;
    custom.id = QStringLiteral("t1");
    custom.ageGroupPreset = QStringLiteral("Custom");
    const auto u16 = MetricThresholdPresets::scaleThresholdsForAge(custom, "U16");
    // Scaling starts from the custom 5.0 and not from the senior 4.4, giving about 4.32 where the
    // U16 preset has 3.8.
    EXPECT_NEAR(u16.sprintThresholdMs, 5.0 * 3.8 / 4.4, 1e-9);
    EXPECT_EQ(u16.id, "t1");
    const auto unchanged = MetricThresholdPresets::scaleThresholdsForAge(custom, "u12");
    EXPECT_EQ(unchanged, custom);
    EXPECT_EQ(unchanged.ageGroupPreset, "Custom");
    // An alias of the senior group also has a factor of 1.0, so even a valid name leaves "Custom"
    // in place.
    EXPECT_EQ(MetricThresholdPresets::scaleThresholdsForAge(custom, "Professional").ageGroupPreset, "Custom");
}

} // namespace
} // namespace kv
